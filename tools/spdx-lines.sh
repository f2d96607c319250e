#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Puts the licence line "SPDX-License-Identifier: MIT" at the top of every
# source file that git tracks, as a comment of the file's own kind: the
# first line, or the line after a "#!" or a roff preprocessor line. Files
# that already carry it are left alone, so running it again changes
# nothing.
#
#   tools/spdx-lines.sh           add the line wherever it is missing
#   tools/spdx-lines.sh --check   list the source files without it; status 1 if any
#
# Source files: C and C++ (.c .cc .cpp .cxx .h .hh .hpp .inl), assembly
# (.S .s), CMake (CMakeLists.txt, .cmake), shell (.sh .bash), Python (.py),
# the manual pages in man/, and any other file that starts with "#!".
# Not source, so never touched: documents (README, LICENSE), the Debian
# metadata in packaging/debian/ (formats of their own), the fuzzers' input
# corpora and other data files.
set -euo pipefail

check=0
case ${1:-} in
  --check) check=1 ;;
  '') ;;
  *)
    echo "usage: $0 [--check]" >&2
    exit 2
    ;;
esac

cd "$(git -C "$(dirname "$0")" rev-parse --show-toplevel)"
tag='SPDX-License-Identifier: MIT'

# The comment that carries the line in a file; nothing for a file that is
# not source.
comment_for() {
  local file=$1 first=$2
  case $file in
    *.c | *.cc | *.cpp | *.cxx | *.h | *.hh | *.hpp | *.inl) echo "// $tag" ;;
    # Assembly keeps the comment style the file already uses; a C comment
    # is safe for any file that goes through the preprocessor.
    *.S | *.s)
      case $first in
        '#'*) echo "# $tag" ;;
        '//'*) echo "// $tag" ;;
        *) echo "/* $tag */" ;;
      esac
      ;;
    CMakeLists.txt | */CMakeLists.txt | *.cmake | *.sh | *.bash | *.py) echo "# $tag" ;;
    man/*.[1-9]) echo ".\\\" $tag" ;;
    *)
      case $first in
        '#!'*) echo "# $tag" ;;
      esac
      ;;
  esac
}

# How many lines stay above the licence line: a "#!" line, or the roff
# line that names the preprocessors a page needs, must remain the first.
lines_above() {
  case $1 in
    '#!'* | "'\\\""*) echo 1 ;;
    *) echo 0 ;;
  esac
}

missing=0
while IFS= read -r -d '' file; do
  [ -f "$file" ] && [ ! -L "$file" ] || continue
  case $file in
    fuzz/corpus/* | packaging/*) continue ;;
  esac
  first=$(head -c 512 -- "$file" | head -n 1 | tr -d '\0')
  comment=$(comment_for "$file" "$first")
  [ -n "$comment" ] || continue
  above=$(lines_above "$first")
  if sed -n "$((above + 1))p" -- "$file" | grep -qF -- "$tag"; then
    continue
  fi
  if [ "$check" = 1 ]; then
    echo "$file"
    missing=1
    continue
  fi
  # Written back through the same file, so its mode stays as it was.
  copy=$(mktemp)
  {
    head -n "$above" -- "$file"
    printf '%s\n' "$comment"
    tail -n +"$((above + 1))" -- "$file"
  } >"$copy"
  cat "$copy" >"$file"
  rm -f "$copy"
  echo "added: $file"
done < <(git ls-files -z)

if [ "$check" = 1 ] && [ "$missing" = 1 ]; then
  echo "the files above lack the line '$tag' at the top (tools/spdx-lines.sh adds it)" >&2
  exit 1
fi
exit 0
