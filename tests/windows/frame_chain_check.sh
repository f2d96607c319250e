#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Checks that the code of a Windows image or object keeps the frame chain
# the run-time error report walks: wherever a procedure sets up its frame
# (push %rbp, at its start or, shrink-wrapped, on the path that calls), the
# first later instruction that touches RSP or RBP is mov %rsp,%rbp (the
# compiler may schedule others in between), so that RBP points at the saved
# RBP with the return address above it. GCC's default for Windows x64 (SEH
# frames) instead points RBP into the middle of any frame larger than 240
# bytes: push %rbp; sub $N,%rsp; lea M(%rsp),%rbp.
#
#   frame_chain_check.sh OBJDUMP NM CODE SYMBOLS
# CODE holds the instructions (the stripped program, or an object), SYMBOLS
# the symbol table that names the procedures in the messages (the
# program's debug file, or the same object). Prints each frame set up
# otherwise and fails when there is one, or when no frame was found.
set -euo pipefail
objdump=$1 nm=$2 code=$3 symbols=$4
list=$(mktemp)
trap 'rm -f "$list"' EXIT
"$nm" --defined-only "$symbols" | awk '$2 == "T" || $2 == "t" { print $1, $3 }' | sort > "$list"

"$objdump" -d --no-show-raw-insn "$code" | awk -v list="$list" '
  BEGIN {
    while ((getline line < list) > 0) { split(line, f, " "); a = f[1]; sub(/^0+/, "", a); name[a] = f[2] }
  }
  /^ *[0-9a-f]+:\t/ {
    address = $1; sub(/:$/, "", address); sub(/^0+/, "", address)
    if (address in name) current = name[address]
    text = $0; sub(/^[^\t]*\t/, "", text); gsub(/[ \t]+/, " ", text)
    if (pending != "" && text ~ /%[re]sp|%[re]bp|call|ret/) {
      if (text !~ /^mov %rsp,%rbp/) { printf "%s: push %%rbp; %s\n", pending, text; bad++ }
      pending = ""
    }
    if (text ~ /^push %rbp/) { pending = current; frames++ }
  }
  END {
    printf "%d frames checked, %d break the frame chain\n", frames, bad
    exit bad > 0 || frames == 0
  }'
