#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The Windows cases, one group per ctest test (tests/windows/CMakeLists.txt
# sets the environment): countl.exe run under wine as a user runs it, and
# what it leaves (its exit status, the file's bytes and attributes, the
# report on standard output and what addr2line makes of it, the console's
# cells read back by wintool.exe).
#
#   windows_cases.sh image|frame_chain|zip|prefix|black_box|screen|sharing|kills|stop_server
set -uo pipefail
group=$1
failures=0

fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
check() { # check WHAT EXPECTED ACTUAL
  if [ "$2" != "$3" ]; then fail "$1: expected '$2', got '$3'"; else echo "ok: $1"; fi
}
finish() { [ "$failures" -eq 0 ] || { echo "$failures checks failed"; exit 1; }; exit 0; }
need_wine() {
  if [ -z "$WINE" ] || [ -z "$WINESERVER" ] || [ -z "$WINEBOOT" ]; then
    echo "SKIP: wine not found (Debian packages wine and wine64; bash tests/install-dependencies.sh)"
    exit 77
  fi
  if [ "$group" != prefix ] && [ ! -f "$WINEPREFIX/countl-prefix-ready" ]; then
    echo "FAIL: the suite's wine prefix was not made (the test windows.prefix)"
    exit 1
  fi
}
# wintool's whole result file, once a check of it has failed.
results_if_failed() {
  [ "$failures" -eq 0 ] || { echo "wintool's results:"; tr -d '\r' < result.txt; }
}
# A scratch directory of the case's own, empty.
fresh() {
  dir="$COUNTL_SCRATCH/$group/$1"
  rm -rf "$dir" && mkdir -p "$dir" && cd "$dir" || exit 1
}
# Runs countl.exe here under wine: $status, the report in out.txt.
run() {
  "$WINE" "$COUNTL_EXE" "$@" < /dev/null > out.txt 2> err.txt
  status=$?
}
bytes() { if [ -e countl.cfg ]; then od -An -c countl.cfg | tr -s ' ' | sed 's/^ //;s/ $//'; else echo absent; fi; }
tool() { "$WINE" "$COUNTL_WINTOOL" "$@" < /dev/null; }
# The value of KEY in wintool's result file.
result() { sed -n "s/^$1=//p" result.txt | tr -d '\r'; }
# Runs wintool in a pseudo-terminal of its own, the console wine makes on it.
# Its second argument is its result file, which it makes first of all; a
# tool that never made it never ran (wine, with the whole suite at once on
# an overloaded machine, now and then starts nothing and says nothing), so
# it is started once more; $pty_status is the last attempt's status.
in_pty() {
  local attempt
  for attempt in 1 2; do
    "$SCRIPT" -qec "$(printf '%q ' "$WINE" "$COUNTL_WINTOOL" "$@")" /dev/null > pty.log 2>&1 < /dev/null
    pty_status=$?
    [ -e "$2" ] && return
    echo "note: wintool $1 did not start (status $pty_status)"
  done
}
# addr2line's function names for every location of the report in out.txt.
resolved_functions() {
  grep -ao '^  0x[0-9A-F]*' out.txt | xargs "$ADDR2LINE" -f -e "$COUNTL_EXE" | awk 'NR % 2 == 1' | tr '\n' ' ' |
    sed 's/ $//'
}

case $group in
image)
  dump=$("$COUNTL_OBJDUMP" -p "$COUNTL_EXE")
  check "imports" "KERNEL32.dll" "$(echo "$dump" | sed -n 's/^\tDLL Name: //p' | tr '\n' ' ' | sed 's/ $//')"
  check "console program" "00000003 (Windows CUI)" "$(echo "$dump" | sed -n 's/^Subsystem[[:space:]]*//p' | tr -s '\t ' ' ')"
  check "lowest Windows (6.1: Windows 7)" "6.1" \
    "$(echo "$dump" | awk '/^MajorSubsystemVersion/ {M = $2} /^MinorSubsystemVersion/ {m = $2} END {print M "." m}')"
  check "no time stamp: two builds make the same bytes" "Thu Jan  1 00:00:00 1970" \
    "$(echo "$dump" | sed -n 's/^Time\/Date[[:space:]]*//p')"
  check "image base" "0000000000400000" "$(echo "$dump" | awk '/^ImageBase/ {print $2}')"
  size=$(stat -c %s "$COUNTL_EXE")
  [ "$size" -le 65536 ] && echo "ok: size $size bytes" || fail "size $size bytes, more than 64 KiB"
  sections=$("$COUNTL_OBJDUMP" -h "$COUNTL_EXE")
  echo "$sections" | grep -q '\.debug_' && fail "debugging information left in countl.exe"
  echo "$sections" | grep -q 'gnu_debuglink' && echo "ok: names its debug file" || fail "no .gnu_debuglink"
  [ -s "$COUNTL_EXE.debug" ] && echo "ok: countl.exe.debug beside it" || fail "no countl.exe.debug"
  finish ;;
frame_chain)
  bash "$COUNTL_FRAME_CHECK" "$COUNTL_OBJDUMP" "$COUNTL_NM" "$COUNTL_EXE" "$COUNTL_EXE.debug" |
    tail -1 || fail "countl.exe breaks the frame chain"
  bash "$COUNTL_FRAME_CHECK" "$COUNTL_OBJDUMP" "$COUNTL_NM" "$COUNTL_PROBES/frame_probe_chain.o" \
    "$COUNTL_PROBES/frame_probe_chain.o" || fail "a large frame built as countl.exe is breaks the chain"
  if bash "$COUNTL_FRAME_CHECK" "$COUNTL_OBJDUMP" "$COUNTL_NM" "$COUNTL_PROBES/frame_probe_seh.o" \
    "$COUNTL_PROBES/frame_probe_seh.o"; then
    fail "the check passes a large frame built with unwind tables, which breaks the chain"
  else
    echo "ok: the check rejects the frames of GCC's default flags"
  fi
  finish ;;
prefix)
  need_wine
  "$WINESERVER" -k > /dev/null 2>&1
  rm -rf "$WINEPREFIX" && mkdir -p "$WINEPREFIX"
  # One server for the whole suite, kept until windows.stop_server; it and
  # the processes wineboot leaves running hold none of this test's output
  # open, so that the test ends when the prefix is made.
  "$WINESERVER" -p < /dev/null > "$WINEPREFIX.log" 2>&1 || fail "wineserver -p"
  if "$WINEBOOT" -i < /dev/null >> "$WINEPREFIX.log" 2>&1; then
    touch "$WINEPREFIX/countl-prefix-ready"
    echo "ok: wine prefix in $WINEPREFIX"
  else
    cat "$WINEPREFIX.log"
    fail "wineboot -i"
  fi
  finish ;;
zip)
  # cpack -G ZIP: countl.exe, its licence and the text for Windows users.
  if ! grep -q 'release_windows.cmake' "$COUNTL_BUILD/CPackConfig.cmake"; then
    echo "SKIP: cmake/release.cmake does not include cmake/release_windows.cmake, which makes the zip"
    exit 77
  fi
  fresh zip
  (cd "$COUNTL_BUILD" && "$CPACK" -G ZIP -B "$dir" > "$dir/cpack.log" 2>&1) || { cat cpack.log; fail "cpack -G ZIP"; }
  zip=$(ls "$dir"/countl-*-windows-x64.zip 2>/dev/null | head -1)
  [ -n "$zip" ] || { cat cpack.log; fail "no zip"; finish; }
  top=$(basename "$zip" .zip)
  check "the zip's files" "$top/LICENSE.txt $top/README.txt $top/countl.exe" \
    "$("$CMAKE" -E tar tf "$zip" | grep -v '/$' | LC_ALL=C sort | tr '\n' ' ' | sed 's/ $//')"
  mkdir unpacked && (cd unpacked && "$CMAKE" -E tar xf "$zip")
  cmp -s "unpacked/$top/countl.exe" "$COUNTL_EXE" && echo "ok: countl.exe as built" || fail "countl.exe differs"
  check "README.txt ends its lines with CR LF" '\r \n' \
    "$(head -1 "unpacked/$top/README.txt" | tail -c 2 | od -An -c | tr -s ' ' | sed 's/^ //;s/ $//')"
  finish ;;
stop_server)
  need_wine
  "$WINESERVER" -k > /dev/null 2>&1
  echo "ok: wine server ended"
  exit 0 ;;
esac

need_wine
case $group in
black_box)
  # name | the file's bytes before (printf; "absent", "directory") | attributes | status | bytes after
  while IFS='|' read -r name before attributes expected after; do
    [ -z "$name" ] && continue
    fresh "$name"
    case $before in
      absent) ;;
      directory) mkdir countl.cfg ;;
      upper:*) printf "${before#upper:}" > COUNTL.CFG ;;
      *) printf "$before" > countl.cfg ;;
    esac
    [ -n "$attributes" ] && tool attrib countl.cfg "$attributes"
    run
    check "$name: status" "$expected" "$status"
    if [ "$after" = directory ]; then
      [ -d countl.cfg ] && echo "ok: $name: the directory stays" || fail "$name: the directory went"
    elif [ "${before%%:*}" = upper ]; then
      check "$name: the file as spelt" "$after" "$(od -An -c COUNTL.CFG | tr -s ' ' | sed 's/^ //;s/ $//')"
    else
      check "$name: bytes" "$after" "$(bytes)"
    fi
    if [ "$expected" = 0 ]; then
      check "$name: nothing on standard output" "0" "$(stat -c %s out.txt)"
    else
      check "$name: the report's first line" "Runtime error $expected at 0x" \
        "$(head -1 out.txt | grep -ao "^Runtime error $expected at 0x")"
      check "$name: the report ends with an empty line" '\r \n \r \n' \
        "$(tail -c 4 out.txt | od -An -c | tr -s ' ' | sed 's/^ //;s/ $//')"
    fi
    [ -n "$(ls -A | grep '^\.countl\.cfg\.')" ] && fail "$name: a staging file is left"
  done <<'CASES'
created|absent||0|1 \r \n
counted|41\r\n||0|4 2 \r \n
out of range, cut|2000000005\r\n||0|1 \r \n
hexadecimal, cut|  $1F\r\nmore\r\n||0|3 2 \r \n
no number|abc\r\n||106|a b c \r \n
too large for 32 bits|99999999999\r\n||106|9 9 9 9 9 9 9 9 9 9 9 \r \n
read-only|7\r\n|r|5|7 \r \n
hidden|7\r\n|h|5|7 \r \n
system|7\r\n|s|5|7 \r \n
directory of that name|directory||5|directory
spelt in capitals|upper:5\r\n||0|6 \r \n
CASES
  # An empty file: 106, the file left empty, the report resolves.
  fresh empty_file; : > countl.cfg; run
  check "empty file: status" 106 "$status"
  check "empty file: left empty" 0 "$(stat -c %s countl.cfg)"
  check "empty file: the report resolves" "MainProgram WindowsEntry" "$(resolved_functions)"

  # A deep stop: the create inside the reset fails (a directory of that
  # name), and every frame of the report is named.
  fresh deep_stop; mkdir countl.cfg; run
  check "deep stop: the report resolves" \
    "_Z16ResetCounterFilev _Z17EnsureCounterFilev MainProgram WindowsEntry" "$(resolved_functions)"

  # Held open by another process: 32, and the file as it was.
  fresh held; printf '9\r\n' > countl.cfg
  tool hold countl.cfg ready 3000 &
  holder=$!
  for _ in $(seq 100); do [ -e ready ] && break; sleep 0.05; done
  run
  wait "$holder"
  check "held by another process: status" 32 "$status"
  check "held by another process: bytes" "9 \r \n" "$(bytes)"

  # What the platform answers from Windows: the stack from the thread's
  # limits (a few pages above the reservation's lowest, where the guard
  # page ends its growth), and the handle limit, which is the table's:
  # asking to raise it changes nothing, and the 62nd file opened (after
  # the standard handles and 61 files) is refused with 4.
  fresh limits; tool limits result.txt
  check "stack: its top is the thread's" 1 "$(result stack.top_is_the_threads)"
  check "stack: its base three pages above the reservation's lowest" 12288 "$(result stack.base_above_reservation)"
  check "stack: a frame lies within it" 1 "$(result stack.here_inside)"
  check "handle limit: the table's size" 64 "$(result handles.maximum)"
  check "handle limit: raising it changes nothing" 64 "$(result handles.after_raise)"
  check "handle limit: files opened" 61 "$(result handles.opened)"
  check "handle limit: then too many open files" 4 "$(result handles.then)"

  # --help and --version answer on standard output and count nothing.
  fresh help; run --help
  check "--help: status" 0 "$status"
  check "--help: first line" "Usage: countl" "$(head -1 out.txt | tr -d '\r')"
  check "--help: no file" absent "$(bytes)"
  run --version
  check "--version" "countl 1.0.0" "$(head -1 out.txt | tr -d '\r')"
  finish ;;
screen)
  fresh screen
  for name in line midline redirected window_moves buffer_scrolls keys detached; do
    rm -f result.txt
    in_pty screen result.txt "$COUNTL_EXE" "$name"
    [ -s result.txt ] || { cat pty.log; fail "$name: no result (status $pty_status)"; continue; }
    check "$name: status" 0 "$(result status)"
    case $name in
    line|redirected)
      check "$name: the line at the cursor" "Reloads counted: $(tr -d '\r\n' < countl.cfg)" "$(result row3.text)"
      check "$name: in attribute 7" "777777777777777777" "$(result row3.attributes | cut -c1-18)"
      check "$name: the cursor at the next row's start" "4,0" "$(result cursor.row),$(result cursor.column)" ;;
    midline)
      check "$name: the line after the text before it" "abcReloads counted: $(tr -d '\r\n' < countl.cfg)" \
        "$(result row3.text)"
      check "$name: the cursor at the next row's start" "4,0" "$(result cursor.row),$(result cursor.column)" ;;
    window_moves)
      check "$name: the window moved down the buffer" "1" "$(result window.top)"
      check "$name: the scroll-back keeps the top line" "row0" "$(result row0.text | awk '{print $NF}')"
      check "$name: the line on the old bottom row" "Reloads counted:" "$(result row24.text | cut -c1-16)"
      check "$name: the cursor on the new bottom row" "25,0" "$(result cursor.row),$(result cursor.column)" ;;
    buffer_scrolls)
      last=$(( $(result buffer.rows) - 1 ))
      check "$name: the window stays at the buffer's bottom" "$((last - 24))" "$(result window.top)"
      check "$name: the buffer scrolled, its oldest line gone" "row1" "$(result row0.text | awk '{print $NF}')"
      check "$name: the line one row above the bottom" "Reloads counted:" "$(result rowlast1.text | cut -c1-16)"
      check "$name: the bottom row blank" "" "$(result rowlast.text)" ;;
    keys)
      check "$name: keys typed ahead stay" "$(result keys.before)" "$(result keys.after)" ;;
    detached)
      check "$name: nothing shown on the console" "" "$(result row3.text)" ;;
    esac
    [ "$name" = redirected ] && check "redirected: nothing on standard output" 0 "$(stat -c %s stdout.txt)"
  done
  check "all runs counted, the detached one too" "7 \r \n" "$(bytes)"
  rm -f result.txt
  in_pty glyphs result.txt
  check "glyphs: bytes above 127 as code page 437 shows them" "  █░é£ß ☺" "$(result row5.text)"
  check "glyphs: in their attribute" "77EEEEEEE777" "$(result row5.attributes)"
  check "glyphs: the console's code page untouched" 1 "$(result codepage.same)"
  finish ;;
sharing)
  # Rounds of runs at once on a file that is there: each ends 0 or 32, and
  # the count is the number of runs that ended 0.
  fresh overlap
  printf '0\r\n' > countl.cfg
  tool overlap result.txt "$COUNTL_EXE" 8 6
  check "overlapping runs: the file" whole "$(result file)"
  check "overlapping runs: the count is the runs that ended 0" "$(result ended0)" "$(result count)"
  check "overlapping runs: no other status than 0 and 32" 0 "$(result other)"
  echo "overlapping runs: $(result ended0) ended 0, $(result ended32) ended 32"
  # Runs at once that all find the file missing and race to create it.
  fresh creators
  tool creators result.txt "$COUNTL_EXE" 6 6
  check "creating runs: each round counts the runs that ended 0" 0 "$(result rounds.wrong)"
  check "creating runs: no other status than 0, 32 and 101" 0 "$(result other)"
  echo "creating runs: $(result ended0) ended 0, $(result ended32) ended 32, $(result ended101) ended 101"
  finish ;;
kills)
  # Runs ended by TerminateProcess at random moments leave the count whole,
  # never empty or partial, and no staging file.
  fresh kills
  tool kills result.txt "$COUNTL_EXE" 150
  check "killed runs: the file" whole "$(result file)"
  check "killed runs: never empty or partial after a kill" 0 "$(result broken)"
  check "killed runs: no staging file left" 0 "$(result leftovers)"
  count=$(result count) ended0=$(result ended0) stopped=$(result stopped)
  [ "$count" -ge "$ended0" ] && [ "$count" -le $((ended0 + stopped)) ] &&
    echo "ok: killed runs: $count counted, $ended0 ended 0, $stopped killed" ||
    fail "killed runs: $count counted, $ended0 ended 0, $stopped killed"
  results_if_failed
  # Ctrl-C at random moments from the one at which the program's start-up
  # has registered it (before that, the system's own handling ends the
  # process): each run goes on to its end and counts. The moment is seen
  # as the layout record's first word, written right after Ctrl-C is held
  # off; its place in the image comes from the debugging information.
  fresh control_c
  layout=$("$COUNTL_NM" "$COUNTL_EXE.debug" | awk '$2 == "B" && $3 == "ProgramLayout" { print $1 }')
  base=$("$COUNTL_OBJDUMP" -p "$COUNTL_EXE" | awk '$1 == "ImageBase" { print $2 }')
  in_pty ctrlc result.txt "$COUNTL_EXE" 40 "$(printf '0x%x' $((0x$layout - 0x$base)))"
  check "Ctrl-C: the file" whole "$(result file)"
  check "Ctrl-C: the count is the runs that ended 0" "$(result ended0)" "$(result count)"
  check "Ctrl-C: every run ended 0" 0 "$(result stopped)"
  # A run can end between two looks at its memory (they are a millisecond
  # apart, its own part of a run about ten under wine, and a loaded machine
  # stretches the gap): it was sent nothing and counts as any run. A place
  # that is never written would leave every run unseen and none sent a
  # Ctrl-C, which the next check refuses.
  echo "note: Ctrl-C: $(result unregistered) of the runs ended before their registration was seen"
  [ "$(result sent)" -ge 1 ] && echo "ok: Ctrl-C: sent to $(result sent) runs still running" ||
    fail "Ctrl-C: sent to no run still running (span $(result span) ms)"
  results_if_failed
  finish ;;
*)
  echo "unknown group $group"; exit 2 ;;
esac
