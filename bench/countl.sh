#!/bin/sh
# SPDX-License-Identifier: MIT
# The counter as a shell script: the job of countl done with the shell's own
# means, as a user would write it. Reads the count from countl.cfg (creating
# it with 0 when missing), resets a value outside 0..2000000000 to 0, adds
# one, shows the line on the terminal when there is one and stores the count.
file=countl.cfg
[ -f "$file" ] || printf '0\r\n' > "$file"

IFS=' 	' read -r count rest < "$file" || :
# Drop the line end and whatever follows the digits.
count=${count%"${count##*[0-9]}"}
case $count in
'' | *[!0-9]*) count=0 ;;
esac
# Leading zeros would make the shell read octal.
while :; do
  case $count in
  0?*) count=${count#0} ;;
  *) break ;;
  esac
done
if [ ${#count} -gt 10 ] || [ "$count" -gt 2000000000 ]; then count=0; fi
count=$((count + 1))

{ printf 'Reloads counted: %d\r\n' "$count" > /dev/tty; } 2> /dev/null || :
printf '%d\r\n' "$count" > "$file"
