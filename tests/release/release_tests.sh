#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The release: the install rules, the manual page, the Debian packages, the
# debug package, the run-time error report of the program in each build
# type, the reproducibility of the packages and the licence line of every
# source file, each checked with the
# real tools (cmake --install, groff, mandoc, man, cpack, dpkg-deb, lintian,
# addr2line) in a scratch directory that is removed afterwards (the Release
# build of the report's check stays in the build tree, to be built again
# incrementally).
#
#   release_tests.sh install|manpage|package|lintian|debug|error_report|reproducible|hardening|spdx|dependencies
#
# Settings come from the environment (the test's CMakeLists.txt sets them):
# COUNTL_BUILD_DIR, COUNTL_SOURCE_DIR, COUNTL_VERSION, CMAKE_COMMAND,
# CPACK_COMMAND, COUNTL_STATIC_PIE (1 when the program is a static PIE),
# COUNTL_DEBUG_INFO (1 when the build keeps debugging information),
# COUNTL_SANITIZE (1 in the sanitizer build, which is never released),
# COUNTL_BUILD_TYPE and COUNTL_C_LIBRARY (glibc or musl).
# A check that does not apply to this build exits with 77 (skipped).
set -euo pipefail

: "${COUNTL_BUILD_DIR:?}" "${COUNTL_SOURCE_DIR:?}" "${COUNTL_VERSION:?}" "${CMAKE_COMMAND:?}" "${CPACK_COMMAND:?}"
: "${COUNTL_STATIC_PIE:?}" "${COUNTL_DEBUG_INFO:?}" "${COUNTL_SANITIZE:?}" "${COUNTL_C_LIBRARY:?}"
: "${COUNTL_BUILD_TYPE?}"

scratch=$(mktemp -d "${TMPDIR:-/tmp}/countl-release.XXXXXX")
trap 'rm -rf "$scratch"' EXIT

fail() {
  echo "FAIL: $*" >&2
  exit 1
}

skip() {
  echo "SKIP: $*"
  exit 77
}

need() {
  for tool in "$@"; do
    command -v "$tool" >/dev/null || fail "$tool is missing (bash tests/install-dependencies.sh installs it)"
  done
}

# Runs a program in a directory of its own with no controlling terminal
# (so the counter's screen line never reaches the terminal of whoever runs
# the tests), standard input from /dev/null and standard output kept in
# $run_out. Sets $run_status.
run_detached() {
  local directory=$1
  shift
  run_status=0
  (cd "$directory" && exec setsid --wait "$@" </dev/null >"$scratch/run.out" 2>"$scratch/run.err") || run_status=$?
  run_out=$(cat -v "$scratch/run.out")
}

# A first run in an empty directory: exit status 0, the file created and
# holding exactly 1 and CR LF, no report.
check_first_run() {
  local program=$1
  local work="$scratch/work-$2"
  mkdir "$work"
  run_detached "$work" "$program"
  [ "$run_status" -eq 0 ] || fail "$program: exit status $run_status, expected 0 (output: $run_out)"
  [ -f "$work/countl.cfg" ] || fail "$program: no countl.cfg after the first run"
  [ "$(od -An -c "$work/countl.cfg" | tr -s ' ')" = " 1 \r \n" ] ||
    fail "$program: countl.cfg holds '$(od -An -c "$work/countl.cfg")', expected 1 CR LF"
  case $run_out in *"Runtime error"*) fail "$program: a run-time error report on a normal run: $run_out" ;; esac
}

# Lists every file and link below a directory, relative to it, sorted.
list_files() {
  (cd "$1" && find . \( -type f -o -type l \) | sed 's|^\./||' | LC_ALL=C sort)
}

# Every entry of a package with its mode: "drwxr-xr-x ./usr/", one a line.
package_modes() {
  dpkg-deb -c "$1" | awk '{ print $1, $6 }'
}

# The modes a package's entries must have whatever the packager's umask:
# directories 0755, the program 0755, every other file 0644, links as links.
check_package_modes() {
  local bad
  bad=$(package_modes "$1" | awk '
    $1 ~ /^d/ { if ($1 != "drwxr-xr-x") print; next }
    $1 ~ /^l/ { next }
    $2 == "./usr/bin/countl" { if ($1 != "-rwxr-xr-x") print; next }
    { if ($1 != "-rw-r--r--") print }')
  [ -z "$bad" ] || fail "entries of $(basename "$1") with the wrong mode:"$'\n'"$bad"
}

# The Debian package that holds the static C library the build links.
c_library_package() {
  case $COUNTL_C_LIBRARY in
    glibc) echo libc6-dev ;;
    musl) echo musl-dev ;;
    *) fail "COUNTL_C_LIBRARY is '$COUNTL_C_LIBRARY'" ;;
  esac
}

# Whether an ELF file has a section of that name.
has_section() {
  LC_ALL=C readelf -S -W "$1" | grep -q " $2 "
}

# The DOS program's image as shipped: the linked ELF file of the build,
# whose loaded bytes are the shipped COUNTL.COM, with the debugging
# information that resolves the main program to its source.
check_dos_image() {
  local image=$1 com=$2 elf=$3
  cmp -s "$image" "$COUNTL_BUILD_DIR/$elf" || fail "$image is not the $elf built"
  objcopy -O binary "$image" "$scratch/loaded.com" || fail "objcopy -O binary $image failed"
  cmp -s "$scratch/loaded.com" "$com" || fail "the loaded bytes of $image are not $com"
  has_section "$image" .debug_info || fail "$image has no debugging information"
  local address
  address=$(nm "$image" | sed -n 's/^\([0-9a-f]*\) T MainProgram$/0x\1/p')
  [ -n "$address" ] || fail "$image names no MainProgram"
  [[ $(addr2line -e "$image" "$address") =~ /counter/main_program\.cpp:[0-9]+$ ]] ||
    fail "MainProgram resolves to '$(addr2line -e "$image" "$address")' in $image"
}

# A file compressed as Debian wants it, gzip -9n: no name and no time in the
# header, the flag for the best compression, and the given content inside.
check_gzip() {
  local file=$1 original=$2
  [ -f "$file" ] || fail "$file is missing"
  local header
  header=$(od -An -tx1 -N10 "$file" | tr -d ' \n')
  # ID 1f8b, method 08, flags 00 (no name), time 00000000, extra flags 02 (-9).
  [[ $header == 1f8b08000000000002* ]] || fail "$file is not compressed with gzip -9n (header $header)"
  gzip -dc "$file" | cmp -s - "$original" || fail "$file does not hold $original"
}

# Every control file of a package (control, md5sums, ...) ends with one
# line end and holds no empty line: dpkg reads an empty line, or one of
# blanks only, as the end of the paragraph.
check_control_files() {
  local package=$1 name control
  control="$scratch/control-$(basename "$package")"
  rm -rf "$control" && mkdir "$control"
  dpkg-deb --control "$package" "$control" || fail "dpkg-deb --control $(basename "$package") failed"
  local -a members
  mapfile -t members < <(cd "$control" && find . -type f | sed 's|^\./||' | LC_ALL=C sort)
  [[ " ${members[*]} " == *" control "* ]] || fail "$(basename "$package") has no control file: ${members[*]}"
  for name in "${members[@]}"; do
    local file="$control/$name"
    [ -s "$file" ] || fail "the control file $name of $(basename "$package") is empty"
    [ "$(tail -c 1 "$file" | od -An -tx1 | tr -d ' ')" = 0a ] ||
      fail "the control file $name of $(basename "$package") does not end with a line end"
    ! grep -nE '^[[:blank:]]*$' "$file" >"$scratch/empty-lines" ||
      fail "the control file $name of $(basename "$package") has empty lines (line $(cut -d: -f1 "$scratch/empty-lines" | paste -sd,)):"$'\n'"$(cat -A "$file")"
  done
}

# The copyright file in the machine-readable format (DEP-5): paragraphs
# apart by one empty line each, the header first; every pattern of a Files
# paragraph names files of the source tree, as the format has them
# relative to its root; and every licence that a paragraph names has its
# text, in that paragraph or in a stand-alone License paragraph.
check_dep5() {
  local copyright=$1
  ! grep -nE '^[[:blank:]]+$' "$copyright" || fail "the copyright file has lines of blanks only"
  [ "$(tail -c 1 "$copyright" | od -An -tx1 | tr -d ' ')" = 0a ] || fail "the copyright file does not end with a line end"
  [ -n "$(tail -n 1 "$copyright")" ] || fail "the copyright file ends with an empty line"
  ! awk 'previous == "" && $0 == "" && NR > 1 { bad = 1 } { previous = $0 } END { exit !bad }' "$copyright" ||
    fail "the copyright file has two empty lines in a row"
  # One line a paragraph: its kind, its Files patterns, its License field's
  # first line, and 1 when the License field carries a text.
  local paragraphs
  paragraphs=$(awk -v OFS=$'\037' '
    function flush() {
      if (!seen) return
      kind = files != "" ? "files" : format ? "header" : licence != "" ? "licence" : "other"
      print kind, files, licence, text
      seen = 0; files = ""; licence = ""; text = 0; format = 0; field = ""
    }
    $0 == "" { flush(); next }
    /^[ \t]/ { if (field == "Files") files = files " " $0; if (field == "License") text = 1; next }
    {
      seen = 1
      field = substr($0, 1, index($0, ":") - 1)
      value = substr($0, index($0, ":") + 1)
      sub(/^[ \t]+/, "", value)
      if (field == "Files") files = value
      if (field == "License") licence = value
      if (field == "Format") format = 1
    }
    END { flush() }' "$copyright")
  [ "$(head -1 <<<"$paragraphs" | cut -d $'\037' -f1)" = header ] || fail "the copyright file does not start with its header paragraph"
  [ "$(grep -c '^header' <<<"$paragraphs")" = 1 ] || fail "the copyright file has more than one header paragraph"
  ! grep -q '^other' <<<"$paragraphs" || fail "the copyright file has a paragraph that is neither header, Files nor License"
  grep -q '^files' <<<"$paragraphs" || fail "the copyright file has no Files paragraph"
  # The licences with a text of their own.
  local -A texts=()
  local kind files licence text name pattern
  while IFS=$'\037' read -r kind files licence text; do
    [ "$kind" = licence ] || continue
    [ "$text" = 1 ] || fail "the stand-alone License: $licence paragraph has no text"
    [ -z "${texts[$licence]:-}" ] || fail "two stand-alone License: $licence paragraphs"
    texts[$licence]=1
  done <<<"$paragraphs"
  local source_files
  if git -C "$COUNTL_SOURCE_DIR" rev-parse --git-dir >/dev/null 2>&1; then
    source_files=$(git -C "$COUNTL_SOURCE_DIR" ls-files)
  else
    source_files=$(cd "$COUNTL_SOURCE_DIR" && find . -path './build*' -prune -o -type f -print | sed 's|^\./||')
  fi
  while IFS=$'\037' read -r kind files licence text; do
    [ "$kind" = licence ] && continue
    if [ "$kind" = files ]; then
      [ -n "$licence" ] || fail "the Files: $files paragraph names no licence"
      local -a patterns
      read -r -a patterns <<<"$files"
      for pattern in "${patterns[@]}"; do
        local matched=0 file
        while IFS= read -r file; do
          # shellcheck disable=SC2053
          if [[ $file == $pattern ]]; then
            matched=1
            break
          fi
        done <<<"$source_files"
        [ "$matched" = 1 ] || fail "the copyright file's pattern Files: $pattern names no file of the source tree"
      done
    fi
    [ -n "$licence" ] || continue
    [ "$text" = 1 ] && continue
    while IFS= read -r name; do
      [ -n "$name" ] || continue
      [ -n "${texts[$name]:-}" ] || fail "the licence $name (License: $licence) has no text in the copyright file"
    done < <(sed -E 's/,? with [^ ]+ exception//g; s/ (and|or) /\n/g; s/, /\n/g' <<<"$licence")
  done <<<"$paragraphs"
}

# The packages of this build, made with cpack into a directory of the
# scratch area. Sets $deb and $ddeb (empty when the build makes no debug
# package). Extra arguments go into cpack's environment.
make_packages() {
  need dpkg
  local out=$1
  shift
  local architecture
  architecture=$(dpkg --print-architecture)
  (cd "$scratch" && env CMAKE_BUILD_PARALLEL_LEVEL="$(nproc)" "$@" "$CPACK_COMMAND" --config "$COUNTL_BUILD_DIR/CPackConfig.cmake" -G DEB -B "$out") \
    >"$scratch/cpack.log" 2>&1 || fail "cpack -G DEB failed:"$'\n'"$(cat "$scratch/cpack.log")"
  ! grep -qi 'warning' "$scratch/cpack.log" || fail "cpack warns:"$'\n'"$(cat "$scratch/cpack.log")"
  deb="$out/countl_${COUNTL_VERSION}_${architecture}.deb"
  [ -f "$deb" ] || fail "no $(basename "$deb") in the package directory: $(ls "$out")"
  ddeb="$out/countl-dbgsym_${COUNTL_VERSION}_${architecture}.ddeb"
  if [ "$COUNTL_DEBUG_INFO" = 1 ]; then
    [ -f "$ddeb" ] || fail "no $(basename "$ddeb") in the package directory: $(ls "$out")"
  else
    [ ! -e "$ddeb" ] || fail "a build without debugging information made $(basename "$ddeb")"
    ddeb=
  fi
}

test_install() {
  need setsid addr2line od
  local prefix="$scratch/prefix"
  # Under the tightest umask, to show that the modes do not come from it.
  (umask 077 && "$CMAKE_COMMAND" --install "$COUNTL_BUILD_DIR" --prefix "$prefix") >"$scratch/install.log" ||
    fail "cmake --install failed: $(cat "$scratch/install.log")"

  # The program, its page and the licence (and the DOS program with its
  # image): the copyright file, the changelog and the lintian override
  # belong to the Debian package.
  local expected=$'bin/countl'
  [ "$COUNTL_DOS_COM" = 1 ] && expected+=$'\nshare/countl/COUNTL.COM\nshare/countl/COUNTL.ELF'
  [ "$COUNTL_DOS32_COM" = 1 ] && expected+=$'\nshare/countl/COUNTL32.COM\nshare/countl/COUNTL32.ELF'
  expected+=$'\nshare/doc/countl/LICENSE\nshare/man/man1/countl.1.gz'
  [ "$(list_files "$prefix")" = "$expected" ] ||
    fail "installed files are"$'\n'"$(list_files "$prefix")"$'\n'"expected"$'\n'"$expected"
  cmp -s "$prefix/share/doc/countl/LICENSE" "$COUNTL_SOURCE_DIR/LICENSE" || fail "the installed LICENSE differs"
  if [ "$COUNTL_DOS_COM" = 1 ]; then
    need objcopy nm
    cmp -s "$prefix/share/countl/COUNTL.COM" "$COUNTL_BUILD_DIR/COUNTL.COM" || fail "share/countl/COUNTL.COM is not the one built"
    check_dos_image "$prefix/share/countl/COUNTL.ELF" "$prefix/share/countl/COUNTL.COM" COUNTL.ELF
  fi
  if [ "$COUNTL_DOS32_COM" = 1 ]; then
    cmp -s "$prefix/share/countl/COUNTL32.COM" "$COUNTL_BUILD_DIR/COUNTL32.COM" ||
      fail "share/countl/COUNTL32.COM is not the one built"
    check_dos_image "$prefix/share/countl/COUNTL32.ELF" "$prefix/share/countl/COUNTL32.COM" COUNTL32.ELF
  fi
  # The files' modes are the install rules' own; directories that did not
  # exist are made as mkdir -p makes them, under the installer's umask.
  local modes
  modes=$(cd "$prefix" && find . -type f -printf '%m %P\n' | LC_ALL=C sort -k2)
  local expected_modes=$'755 bin/countl'
  [ "$COUNTL_DOS_COM" = 1 ] && expected_modes+=$'\n644 share/countl/COUNTL.COM\n644 share/countl/COUNTL.ELF'
  [ "$COUNTL_DOS32_COM" = 1 ] && expected_modes+=$'\n644 share/countl/COUNTL32.COM\n644 share/countl/COUNTL32.ELF'
  expected_modes+=$'\n644 share/doc/countl/LICENSE\n644 share/man/man1/countl.1.gz'
  [ "$modes" = "$expected_modes" ] || fail "installed under umask 077, the files' modes are"$'\n'"$modes"
  check_gzip "$prefix/share/man/man1/countl.1.gz" "$COUNTL_BUILD_DIR/man/countl.1"
  gzip -dc "$prefix/share/man/man1/countl.1.gz" | grep -q "^\\.TH COUNTL 1 [^ ]* \"countl $COUNTL_VERSION\"" ||
    fail "the installed page does not carry version $COUNTL_VERSION in its title line"
  # A developer's install keeps the program as built, symbols and all.
  cmp -s "$prefix/bin/countl" "$COUNTL_BUILD_DIR/countl" || fail "the installed program differs from the built one"
  if [ "$COUNTL_DEBUG_INFO" = 1 ]; then
    has_section "$prefix/bin/countl" .debug_info || fail "the installed program lost its debugging information"
  fi

  check_first_run "$prefix/bin/countl" first

  # A failure and its report, resolved against the installed program: an
  # empty file stops the run with 106 at the check after the read, in the
  # main program, called from the start-up code.
  local work="$scratch/work-failure"
  mkdir "$work"
  : >"$work/countl.cfg"
  run_detached "$work" "$prefix/bin/countl"
  [ "$run_status" -eq 106 ] || fail "empty countl.cfg: exit status $run_status, expected 106"
  [ ! -s "$work/countl.cfg" ] || fail "empty countl.cfg was changed by the failed run"
  # The whole of standard output: four lines, each ended by CR LF.
  local -a report
  mapfile -t report <"$scratch/run.out"
  [ "${#report[@]}" -eq 4 ] || fail "report of ${#report[@]} lines, expected 4:"$'\n'"$run_out"
  [[ ${report[0]} =~ ^Runtime\ error\ 106\ at\ (0x[0-9A-F]{8})$'\r'$ ]] ||
    fail "first report line is '$(cat -v <<<"${report[0]}")'"
  local location=${BASH_REMATCH[1]}
  [ "${report[1]}" = "  $location"$'\r' ] || fail "second report line is not the location: '$(cat -v <<<"${report[1]}")'"
  [[ ${report[2]} =~ ^\ \ 0x[0-9A-F]{8}$'\r'$ ]] || fail "third report line is '$(cat -v <<<"${report[2]}")'"
  [ "${report[3]}" = $'\r' ] || fail "the report does not end with an empty line"

  # Without debugging information (a Release build) there is nothing to
  # resolve against.
  [ "$COUNTL_DEBUG_INFO" = 1 ] || return 0
  local resolved
  resolved=$(grep -a -o '^  0x[0-9A-F]*' "$scratch/run.out" | xargs addr2line -f -C -e "$prefix/bin/countl")
  local lines
  mapfile -t lines <<<"$resolved"
  [ "${#lines[@]}" -eq 4 ] || fail "addr2line gave"$'\n'"$resolved"
  [ "${lines[0]}" = MainProgram ] || fail "$location resolves to function '${lines[0]}', expected MainProgram"
  [[ ${lines[1]} =~ ^(.*/counter/main_program\.cpp):([0-9]+)$ ]] ||
    fail "$location resolves to '${lines[1]}', expected a line of counter/main_program.cpp"
  local source_line
  source_line=$(sed -n "${BASH_REMATCH[2]}p" "$COUNTL_SOURCE_DIR/counter/main_program.cpp")
  [[ $source_line == *"CheckIo();"* ]] ||
    fail "$location resolves to line ${BASH_REMATCH[2]}, which holds no check: '$source_line'"
  [ "${lines[2]}" = main ] || fail "the dump line resolves to '${lines[2]}', expected the start-up code's main"
}

test_manpage() {
  need groff man mandoc gzip
  local pages=("$COUNTL_SOURCE_DIR/man/countl.1" "$COUNTL_BUILD_DIR/man/countl.1")
  # The page that is installed is the build's, gzipped.
  local installed="$scratch/prefix/share/man/man1/countl.1.gz"
  "$CMAKE_COMMAND" --install "$COUNTL_BUILD_DIR" --prefix "$scratch/prefix" >"$scratch/install.log" ||
    fail "cmake --install failed: $(cat "$scratch/install.log")"
  check_gzip "$installed" "$COUNTL_BUILD_DIR/man/countl.1"
  local page
  for page in "${pages[@]}"; do
    [ -f "$page" ] || fail "$page is missing"
    local device
    for device in ps utf8; do
      LC_ALL=C.UTF-8 groff -man -ww -z -T"$device" "$page" 2>"$scratch/groff.err" ||
        fail "groff -T$device failed on $page"
      [ ! -s "$scratch/groff.err" ] || fail "groff -man -ww -T$device warns on $page:"$'\n'"$(cat "$scratch/groff.err")"
    done
    # mandoc's checker, down to its style remarks.
    mandoc -Tlint -W style "$page" >"$scratch/mandoc.out" 2>&1 ||
      fail "mandoc -Tlint finds faults in $page:"$'\n'"$(cat "$scratch/mandoc.out")"
    [ ! -s "$scratch/mandoc.out" ] || fail "mandoc -Tlint remarks on $page:"$'\n'"$(cat "$scratch/mandoc.out")"
    local width
    for width in 80 60; do
      LC_ALL=C.UTF-8 MANWIDTH=$width MANPAGER=cat man --warnings -l "$page" >"$scratch/page.txt" 2>"$scratch/man.err" ||
        fail "man -l failed on $page: $(cat "$scratch/man.err")"
      [ ! -s "$scratch/man.err" ] || fail "man --warnings -l warns at width $width on $page:"$'\n'"$(cat "$scratch/man.err")"
      # A path is never cut by hyphenation where a line wraps.
      ! grep -E '(^|[[:space:]])/[^[:space:]]*[-‐]$' "$scratch/page.txt" ||
        fail "a path is hyphenated at width $width on $page"
    done
  done

  # apropos finds the page by the word counter: its NAME line, as man-db
  # indexes it, has the word.
  if command -v lexgrog >/dev/null; then
    lexgrog "$installed" | grep -qw counter || fail "the NAME line as apropos sees it lacks 'counter': $(lexgrog "$installed")"
  fi

  # What the page has to tell, in the rendered text of the installed page.
  LC_ALL=C.UTF-8 MANWIDTH=80 MANPAGER=cat man -l "$installed" >"$scratch/page.txt" 2>/dev/null ||
    fail "man -l failed"
  # The sections that man-pages(7) names, in its order; TERMINAL and
  # DIAGNOSTICS are the page's own.
  local found
  found=$(grep -E '^[A-Z][A-Z ]+$' "$scratch/page.txt" | tr '\n' ',')
  local expected='NAME,SYNOPSIS,DESCRIPTION,OPTIONS,EXIT STATUS,DIAGNOSTICS,ENVIRONMENT,FILES,TERMINAL,NOTES,BUGS,EXAMPLES,SEE ALSO,'
  [ "$found" = "$expected" ] || fail "the page's sections are $found"$'\n'"expected $expected"
  # The phrases are looked for in one long line per paragraph, without
  # hyphenation, so that none is cut where the page wraps.
  gzip -dc "$installed" |
    LC_ALL=C.UTF-8 groff -man -Tutf8 -rLL=5000n -rHY=0 -P-cbou 2>/dev/null | tr -s ' ' >"$scratch/page.txt"
  local phrase
  for phrase in 'countl - run counter: count how many times it has been run' 'countl.cfg' 'CR LF' '2000000000' \
      'Reloads counted: ' '/dev/tty' 'never to standard output' "default colours" '--help' '--version' \
      'Runtime error 106 at 0x' 'report.txt' 'addr2line -f -C -e' 'countl-dbgsym' '/usr/lib/debug/.build-id/' \
      'Build ID' 'countl-dos' 'countl-dpmi' 'not installed' 'reads two environment variables: TERM itself' \
      "TZ through its own reading of time zones" 'see tzset(3)' '/etc/localtime' 'when TZ is unset' 'unset, empty or dumb' \
      'ESC [ 6 n' 'half a second' 'costs a run a whole second' 'a CI job given a pty' 'dbgsym/usr/lib/debug/.build-id/' \
      'countl: write error: ' 'background' 'stty tostop' 'TIOCSTI' 'stty sane' 'same moment' "tr -d '\\r'" \
      'addr2line(1), flock(1), readelf(1), script(1), tzset(3), tty(4), cron(8)' "countl $COUNTL_VERSION"; do
    grep -qF -- "$phrase" "$scratch/page.txt" || fail "the rendered page does not mention '$phrase'"
  done
  for phrase in 'light grey' ' countl | grep' 'reads no environment variable' 'TZ is not read' 'or the keyboard' "the C library's local time"; do
    ! grep -qF -- "$phrase" "$scratch/page.txt" || fail "the rendered page still says '$phrase'"
  done
  # Each exit status the program can give has its entry in EXIT STATUS.
  awk '$0 == "EXIT STATUS" { on = 1; next } on && /^[A-Z][A-Z ]+$/ { exit } on' "$scratch/page.txt" >"$scratch/exit-status.txt"
  local status
  for status in 0 1 2 3 4 5 31 32 101 106; do
    grep -qE "^ $status [^ ]" "$scratch/exit-status.txt" || fail "EXIT STATUS has no entry for status $status"
  done
}

test_package() {
  need dpkg-deb dpkg setsid od gzip readelf
  local architecture
  architecture=$(dpkg --print-architecture)
  # Packaged under the tightest umask, the packages have the usual modes
  # and the same entries as ever.
  make_packages "$scratch/package-usual"
  local usual_deb=$deb usual_ddeb=$ddeb
  local saved_umask
  saved_umask=$(umask)
  umask 077
  make_packages "$scratch/package"
  umask "$saved_umask"
  local package
  for package in "$deb" "$ddeb"; do
    [ -n "$package" ] || continue
    check_package_modes "$package"
  done
  [ "$(package_modes "$deb")" = "$(package_modes "$usual_deb")" ] ||
    fail "packaged under umask 077, countl differs:"$'\n'"$(diff <(package_modes "$usual_deb") <(package_modes "$deb"))"
  if [ -n "$ddeb" ]; then
    [ "$(package_modes "$ddeb")" = "$(package_modes "$usual_ddeb")" ] || fail "packaged under umask 077, countl-dbgsym differs"
  fi

  [ "$(dpkg-deb -f "$deb" Package)" = countl ] || fail "package name is '$(dpkg-deb -f "$deb" Package)'"
  [ "$(dpkg-deb -f "$deb" Version)" = "$COUNTL_VERSION" ] || fail "package version is '$(dpkg-deb -f "$deb" Version)'"
  [ "$(dpkg-deb -f "$deb" Architecture)" = "$architecture" ] || fail "package architecture is wrong"
  local maintainer
  maintainer=$(dpkg-deb -f "$deb" Maintainer)
  [[ $maintainer =~ ^[^\<]+\ \<[^@\>]+@[a-z0-9.-]+\.[a-z]+\>$ && $maintainer != *localhost* ]] ||
    fail "the maintainer is '$maintainer'"
  # It tells a user of Linux what the program does for them.
  local description
  description=$(dpkg-deb -f "$deb" Description)
  local phrase
  for phrase in countl.cfg 'Reloads counted: N' /dev/tty 'standard output' 'exit status' countl-dbgsym; do
    [[ $description == *"$phrase"* ]] || fail "the package description does not mention '$phrase':"$'\n'"$description"
  done
  for phrase in OS/2 DOS emx; do
    [[ $description != *"$phrase"* ]] || fail "the package description speaks of $phrase:"$'\n'"$description"
  done
  # A static PIE needs no other package; a dynamic build needs the C library.
  local depends
  depends=$(dpkg-deb -f "$deb" Depends)
  local built_using static_built_using
  built_using=$(dpkg-deb -f "$deb" Built-Using)
  static_built_using=$(dpkg-deb -f "$deb" Static-Built-Using)
  if [ "$COUNTL_STATIC_PIE" = 1 ]; then
    [ -z "$depends" ] || fail "the package depends on '$depends'"
    # The C library the program carries, by its Debian source package, in
    # Static-Built-Using; in Built-Using too only for glibc, whose LGPL
    # wants the library's source kept with a program linked statically.
    local wanted
    wanted=$(dpkg-query -W -f='${source:Package} (= ${source:Version})' "$(c_library_package)" 2>/dev/null) || wanted=
    [ -n "$wanted" ] || fail "dpkg-query knows no package $(c_library_package), which the build linked"
    [ "$static_built_using" = "$wanted" ] ||
      fail "the package's Static-Built-Using is '$static_built_using', expected '$wanted'"
    local -A wanted_built_using=([glibc]=$wanted [musl]='')
    [ "$built_using" = "${wanted_built_using[$COUNTL_C_LIBRARY]}" ] ||
      fail "the package's Built-Using is '$built_using', expected '${wanted_built_using[$COUNTL_C_LIBRARY]}'"
  else
    [[ $depends == *libc6* ]] || fail "the package of a dynamic build depends on '$depends', not on libc6"
    [ -z "$built_using$static_built_using" ] ||
      fail "a dynamic build's package names Built-Using '$built_using' and Static-Built-Using '$static_built_using'"
  fi
  for package in "$deb" "$ddeb"; do
    [ -n "$package" ] || continue
    check_control_files "$package"
    [ -z "$(dpkg-deb -f "$package" Built-Using Static-Built-Using)" ] || [ "$package" = "$deb" ] ||
      fail "the debug package names the C library: $(dpkg-deb -f "$package" Built-Using Static-Built-Using)"
  done
  dpkg-deb -c "$deb" | awk '$2 != "root/root" { bad = 1 } END { exit bad }' ||
    fail "files in the package not owned by root:"$'\n'"$(dpkg-deb -c "$deb")"

  local root="$scratch/root"
  dpkg-deb -x "$deb" "$root" || fail "dpkg-deb -x failed"
  (cd "$root" && dpkg-deb --ctrl-tarfile "$deb" | tar -xO ./md5sums | md5sum -c --quiet) ||
    fail "the package's md5sums do not match its files"
  local expected=$'usr/bin/countl'
  [ "$COUNTL_DOS_COM" = 1 ] && expected+=$'\nusr/share/countl/COUNTL.COM'
  [ "$COUNTL_DOS32_COM" = 1 ] && expected+=$'\nusr/share/countl/COUNTL32.COM'
  expected+=$'\nusr/share/doc/countl/changelog.gz\nusr/share/doc/countl/copyright'
  [ "$COUNTL_STATIC_PIE" = 1 ] && expected+=$'\nusr/share/lintian/overrides/countl'
  expected+=$'\nusr/share/man/man1/countl.1.gz'
  [ "$(list_files "$root")" = "$expected" ] ||
    fail "the package holds"$'\n'"$(list_files "$root")"$'\n'"expected"$'\n'"$expected"
  if [ "$COUNTL_DOS_COM" = 1 ]; then
    cmp -s "$root/usr/share/countl/COUNTL.COM" "$COUNTL_BUILD_DIR/COUNTL.COM" || fail "the package's COUNTL.COM is not the one built"
  fi
  if [ "$COUNTL_DOS32_COM" = 1 ]; then
    cmp -s "$root/usr/share/countl/COUNTL32.COM" "$COUNTL_BUILD_DIR/COUNTL32.COM" ||
      fail "the package's COUNTL32.COM is not the one built"
  fi
  check_gzip "$root/usr/share/man/man1/countl.1.gz" "$COUNTL_BUILD_DIR/man/countl.1"
  check_gzip "$root/usr/share/doc/countl/changelog.gz" "$COUNTL_SOURCE_DIR/packaging/debian/changelog"
  gzip -dc "$root/usr/share/doc/countl/changelog.gz" | head -1 | grep -q "^countl ($COUNTL_VERSION) " ||
    fail "the changelog's latest entry is not for version $COUNTL_VERSION"

  # The licence: the machine-readable copyright file carries the very text
  # of LICENSE.
  local copyright="$root/usr/share/doc/countl/copyright"
  head -1 "$copyright" | grep -q '^Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/$' ||
    fail "the copyright file is not in the machine-readable format"
  grep -q '^Files: \*$' "$copyright" || fail "the copyright file has no Files: * paragraph"
  grep -q '^Copyright: 2026 the countl developers$' "$copyright" || fail "the copyright file names no holder"
  local licence_text
  # The stand-alone licence paragraph, with its continuation lines unfolded.
  licence_text=$(awk 'on && $0 == "" { exit } on { print; next }
    previous == "" && $0 == "License: Expat" { on = 1 } { previous = $0 }' "$copyright" | sed 's/^ //; s/^\.$//')
  [ "$licence_text" = "$(tail -n +5 "$COUNTL_SOURCE_DIR/LICENSE")" ] ||
    fail "the licence in the copyright file differs from LICENSE"
  grep -q '^Copyright (c) 2026 the countl developers$' "$COUNTL_SOURCE_DIR/LICENSE" || fail "LICENSE names no holder"
  check_dep5 "$copyright"
  # A static program carries its C library: the header paragraph, which
  # speaks for the package as a whole, names its holders and its licence,
  # whose text the file has (the LGPL's in common-licenses, as Debian
  # Policy has it).
  local header
  header=$(awk '$0 == "" { exit } { print }' "$copyright")
  if [ "$COUNTL_STATIC_PIE" = 1 ]; then
    local -A library_licence=([glibc]='Expat and LGPL-2.1+' [musl]='Expat')
    local -A library_holder=([glibc]='Free Software Foundation' [musl]='Rich Felker, et al.')
    grep -qxF "License: ${library_licence[$COUNTL_C_LIBRARY]}" <<<"$header" ||
      fail "the copyright file's header does not give the licence of the C library:"$'\n'"$header"
    grep -qF "${library_holder[$COUNTL_C_LIBRARY]}" <<<"$header" ||
      fail "the copyright file's header does not name the C library's holders:"$'\n'"$header"
    grep -qF 'Static-Built-Using' <<<"$header" || fail "the copyright file's header does not name Static-Built-Using"
    if [ "$COUNTL_C_LIBRARY" = glibc ]; then
      grep -q '^License: LGPL-2.1+$' "$copyright" || fail "the copyright file does not give the LGPL-2.1+ paragraph"
      grep -q '/usr/share/common-licenses/LGPL-2.1\.$' "$copyright" ||
        fail "the copyright file does not point to the LGPL's text"
      [ -f /usr/share/common-licenses/LGPL-2.1 ] || fail "/usr/share/common-licenses/LGPL-2.1 is missing"
    fi
  else
    ! grep -qE 'musl|GNU C Library|LGPL' "$copyright" || fail "a dynamic build's copyright file names a C library it does not carry"
  fi

  # The packaged program is stripped and still counts.
  has_section "$root/usr/bin/countl" .symtab && fail "the packaged program keeps its symbol table"
  has_section "$root/usr/bin/countl" .debug_info && fail "the packaged program keeps its debugging information"
  has_section "$root/usr/bin/countl" .comment && fail "the packaged program keeps its .comment section"
  check_first_run "$root/usr/bin/countl" package
}

# Lintian, the Debian package checker, finds no error and no warning in
# either package; the one override it needs is shipped, explained, and used.
test_lintian() {
  [ "$COUNTL_SANITIZE" = 0 ] || skip "the sanitizer build is never packaged for release"
  need lintian
  make_packages "$scratch/package"
  local packages=("$deb")
  [ -n "$ddeb" ] && packages+=("$ddeb")
  local status=0
  lintian --fail-on error,warning "${packages[@]}" >"$scratch/lintian.out" 2>&1 || status=$?
  grep -v '^running with root privileges' "$scratch/lintian.out" >"$scratch/lintian.txt" || true
  [ "$status" -eq 0 ] || fail "lintian (status $status):"$'\n'"$(cat "$scratch/lintian.txt")"
  ! grep -E '^[EW]: ' "$scratch/lintian.txt" || fail "lintian reports:"$'\n'"$(cat "$scratch/lintian.txt")"
  # Once more with the overridden tags shown: each one is used.
  lintian --show-overrides "${packages[@]}" >"$scratch/lintian.out" 2>&1 ||
    fail "lintian --show-overrides failed:"$'\n'"$(cat "$scratch/lintian.out")"
  # The override for Static-Built-Using is for a lintian that does not know
  # the field: it is used exactly when lintian without overrides reports it.
  local field_unknown=0
  lintian --no-override "${packages[@]}" >"$scratch/lintian-plain.out" 2>&1 ||
    fail "lintian --no-override failed:"$'\n'"$(cat "$scratch/lintian-plain.out")"
  if grep -q '^W: countl: unknown-field Static-Built-Using$' "$scratch/lintian-plain.out"; then
    field_unknown=1
    grep -q '^O: countl: unknown-field Static-Built-Using$' "$scratch/lintian.out" ||
      fail "the override for Static-Built-Using was not used:"$'\n'"$(cat "$scratch/lintian.out")"
  fi
  local mismatched
  mismatched=$(grep -E 'unused-override|mismatched-override' "$scratch/lintian.out" || true)
  if [ "$field_unknown" = 0 ]; then
    mismatched=$(grep -v 'unknown-field Static-Built-Using' <<<"$mismatched" || true)
  fi
  [ -z "$mismatched" ] || fail "an override does not match:"$'\n'"$(cat "$scratch/lintian.out")"
  if [ "$COUNTL_STATIC_PIE" = 1 ]; then
    grep -q '^O: countl: shared-library-lacks-prerequisites \[usr/bin/countl\]' "$scratch/lintian.out" ||
      fail "the override for the static PIE was not used:"$'\n'"$(cat "$scratch/lintian.out")"
    # Each override is preceded by a comment that says why.
    local overrides
    overrides=$(dpkg-deb --fsys-tarfile "$deb" | tar -xO ./usr/share/lintian/overrides/countl)
    awk '/^#/ { comment = 1; next } /^[^[:space:]]/ { if (!comment) bad = 1; comment = 0 } END { exit bad }' \
      <<<"$overrides" || fail "an override without a comment:"$'\n'"$overrides"
  fi
}

# The stripped program of the package makes a report; the debug package's
# file, found by the program's build id, resolves it to the failed check.
test_debug() {
  [ "$COUNTL_DEBUG_INFO" = 1 ] || skip "a build without debugging information makes no debug package"
  need dpkg-deb readelf addr2line setsid
  make_packages "$scratch/package"
  [ "$(dpkg-deb -f "$ddeb" Package)" = countl-dbgsym ] || fail "the debug package is '$(dpkg-deb -f "$ddeb" Package)'"
  [ "$(dpkg-deb -f "$ddeb" Depends)" = "countl (= $COUNTL_VERSION)" ] ||
    fail "the debug package depends on '$(dpkg-deb -f "$ddeb" Depends)'"
  local root="$scratch/root"
  dpkg-deb -x "$deb" "$root" && dpkg-deb -x "$ddeb" "$root" || fail "dpkg-deb -x failed"
  local program="$root/usr/bin/countl"
  has_section "$program" .symtab && fail "the packaged program is not stripped"

  local build_id
  build_id=$(LC_ALL=C readelf -n "$program" | sed -n 's/^ *Build ID: \([0-9a-f]*\)$/\1/p')
  [ -n "$build_id" ] || fail "the packaged program has no build id"
  local debug_file="$root/usr/lib/debug/.build-id/${build_id:0:2}/${build_id:2}.debug"
  [ -f "$debug_file" ] || fail "no debug file for build id $build_id:"$'\n'"$(dpkg-deb -c "$ddeb")"
  # Its debugging information is compressed (the flag C of each section).
  local uncompressed
  uncompressed=$(LC_ALL=C readelf -S -W "$debug_file" | awk '$2 ~ /^\.debug_/ && $0 !~ / [A-Z]*C[A-Z]* / { print $2 }')
  [ -z "$uncompressed" ] || fail "debug sections left uncompressed: $uncompressed"
  has_section "$debug_file" .debug_info || fail "the debug file has no .debug_info"
  # The DOS program's image, as the debug file of COUNTL.COM.
  if [ "$COUNTL_DOS_COM" = 1 ]; then
    need objcopy nm
    check_dos_image "$root/usr/lib/debug/usr/share/countl/COUNTL.COM.debug" "$root/usr/share/countl/COUNTL.COM" COUNTL.ELF
  fi
  if [ "$COUNTL_DOS32_COM" = 1 ]; then
    check_dos_image "$root/usr/lib/debug/usr/share/countl/COUNTL32.COM.debug" "$root/usr/share/countl/COUNTL32.COM" \
      COUNTL32.ELF
  fi
  # Everything else in the debug package: its link to countl's documents.
  [ "$(readlink "$root/usr/share/doc/countl-dbgsym")" = countl ] || fail "the debug package has no documents link"
  (cd "$root" && dpkg-deb --ctrl-tarfile "$ddeb" | tar -xO ./md5sums | md5sum -c --quiet) ||
    fail "the debug package's md5sums do not match its files"

  local work="$scratch/work"
  mkdir "$work"
  : >"$work/countl.cfg"
  run_detached "$work" "$program"
  [ "$run_status" -eq 106 ] || fail "empty countl.cfg: exit status $run_status, expected 106"
  local locations
  locations=$(grep -a -o '^  0x[0-9A-F]*' "$scratch/run.out") || fail "no locations in the report: $run_out"
  # The stripped program alone knows no line; its debug file does.
  [ "$(addr2line -e "$program" $locations | sort -u)" = "??:0" ] ||
    fail "the stripped program resolves locations by itself"
  local lines
  mapfile -t lines < <(addr2line -f -C -e "$debug_file" $locations)
  [ "${#lines[@]}" -eq 4 ] || fail "addr2line gave"$'\n'"$(printf '%s\n' "${lines[@]}")"
  [ "${lines[0]}" = MainProgram ] || fail "the check resolves to function '${lines[0]}', expected MainProgram"
  [[ ${lines[1]} =~ ^(.*/counter/main_program\.cpp):([0-9]+)$ ]] ||
    fail "the check resolves to '${lines[1]}', expected a line of counter/main_program.cpp"
  local source_line
  source_line=$(sed -n "${BASH_REMATCH[2]}p" "$COUNTL_SOURCE_DIR/counter/main_program.cpp")
  [[ $source_line == *"CheckIo();"* ]] || fail "the check resolves to line ${BASH_REMATCH[2]}: '$source_line'"
  [ "${lines[2]}" = main ] || fail "the dump line resolves to '${lines[2]}', expected the start-up code's main"

  # Installed, the debug package needs no path: addr2line finds its file by
  # the build id below /usr/lib/debug. Seen in a mount namespace of its own,
  # with the scratch root's debug directory over the system's.
  if [ -d /usr/lib/debug ] && unshare -m true 2>/dev/null; then
    local by_itself
    # shellcheck disable=SC2016
    by_itself=$(unshare -m sh -c 'mount --bind "$1" /usr/lib/debug && shift && addr2line -f -C -e "$@"' \
      sh "$root/usr/lib/debug" "$program" $locations) || fail "addr2line in a mount namespace failed"
    [ "$by_itself" = "$(printf '%s\n' "${lines[@]}")" ] ||
      fail "with the debug package in place, addr2line -e the program gives"$'\n'"$by_itself"
  fi
}

# The frames of one program's report, resolved with addr2line: the program
# is run in a directory where countl.cfg is a directory, which stops it with
# run-time error 5 four frames deep, each frame an address line of the
# report (the first is the heading's location). Every frame names its
# function; with debugging information (Debug, RelWithDebInfo) every frame
# also names its file and line; in every build type the last frame is the
# start-up stub's main, at the stub's line that calls the main program,
# whose lines every build type keeps. Prints what it found; returns 1, after
# saying why, when a frame does not resolve so.
check_report_frames() {
  local label=$1 program=$2 debug_info=$3
  local work
  work=$(mktemp -d "$scratch/work.XXXXXX")
  mkdir "$work/countl.cfg"
  run_detached "$work" "$program"
  if [ "$run_status" -eq 0 ] || ! grep -aq '^Runtime error ' "$scratch/run.out"; then
    echo "$label: countl.cfg a directory: exit status $run_status and no report: $run_out"
    return 1
  fi
  local -a locations lines
  mapfile -t locations < <(grep -a -o '^  0x[0-9A-F]*' "$scratch/run.out" | tr -d ' ')
  if [ "${#locations[@]}" -lt 2 ]; then
    echo "$label: a report of ${#locations[@]} frames: $run_out"
    return 1
  fi
  mapfile -t lines < <(addr2line -f -C -e "$program" "${locations[@]}")
  if [ "${#lines[@]}" -ne $((2 * ${#locations[@]})) ]; then
    echo "$label: addr2line gave"$'\n'"$(printf '%s\n' "${lines[@]}")"
    return 1
  fi
  local i function where bad=0
  echo "$label: $(head -1 "$scratch/run.out" | tr -d '\r')"
  for i in "${!locations[@]}"; do
    function=${lines[2 * i]}
    where=${lines[2 * i + 1]% (discriminator*}
    echo "  ${locations[i]} $function $where"
    if [ "$function" = "??" ]; then
      echo "    names no function"
      bad=1
    elif [ "$debug_info" = 1 ] && [[ ! $where =~ ^[^?].*:[0-9]+$ ]]; then
      echo "    names no file and line, in a build with debugging information"
      bad=1
    fi
  done
  local stub
  stub="platform/linux/startup_$(uname -m).S"
  local last=$((${#locations[@]} - 1))
  where=${lines[2 * last + 1]% (discriminator*}
  if [ "${lines[2 * last]}" != main ] || [[ ! $where =~ ^(.*/)?$stub:([0-9]+)$ ]]; then
    echo "  the last frame is not the start-up stub's main at a line of $stub"
    return 1
  fi
  local source_line
  source_line=$(sed -n "${BASH_REMATCH[2]}p" "$COUNTL_SOURCE_DIR/$stub")
  if [[ $source_line != *call*MainProgram* ]]; then
    echo "  the last frame is at line ${BASH_REMATCH[2]} of $stub, not the call of the main program: '$source_line'"
    return 1
  fi
  [ "$bad" = 1 ] || echo "  every frame resolves as it should"
  return "$bad"
}

# The shipped program's run-time error report resolves, the start-up stub's
# line included, in this build's type and in a Release build of the same
# sources (the programs only, in a build directory of the test's own).
test_error_report() {
  [ "$COUNTL_SANITIZE" = 0 ] || skip "the sanitizer build is never released; the normal build runs this check"
  command -v addr2line >/dev/null || skip "addr2line is missing (binutils)"
  need setsid
  local failed=0
  check_report_frames "${COUNTL_BUILD_TYPE:-no build type}" "$COUNTL_BUILD_DIR/countl" "$COUNTL_DEBUG_INFO" || failed=1

  local cache="$COUNTL_BUILD_DIR/CMakeCache.txt"
  setting() { sed -n "s/^$1:[A-Z]*=//p" "$cache"; }
  local release="$COUNTL_BUILD_DIR/tests/release/error-report-release"
  "$CMAKE_COMMAND" -S "$COUNTL_SOURCE_DIR" -B "$release" -G "$(setting CMAKE_GENERATOR)" -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_C_COMPILER="$(setting CMAKE_C_COMPILER)" -DCMAKE_CXX_COMPILER="$(setting CMAKE_CXX_COMPILER)" \
    -DCOUNTL_STATIC="$(setting COUNTL_STATIC)" -DCOUNTL_TESTS=OFF >"$scratch/configure.log" 2>&1 ||
    fail "configuring the Release build failed:"$'\n'"$(cat "$scratch/configure.log")"
  "$CMAKE_COMMAND" --build "$release" -j 4 >"$scratch/build.log" 2>&1 ||
    fail "the Release build failed:"$'\n'"$(tail -30 "$scratch/build.log")"
  check_report_frames Release "$release/countl" 0 || failed=1
  [ "$failed" = 0 ] || fail "a report does not resolve as it should (above)"
}

# Two builds of the same sources, each in a fresh build directory of its
# own, packaged with the same SOURCE_DATE_EPOCH: the same bytes.
test_reproducible() {
  [ "$COUNTL_SANITIZE" = 0 ] || skip "the sanitizer build is never packaged for release"
  need dpkg
  local cache="$COUNTL_BUILD_DIR/CMakeCache.txt"
  setting() { sed -n "s/^$1:[A-Z]*=//p" "$cache"; }
  local options=(-G "$(setting CMAKE_GENERATOR)" -DCMAKE_BUILD_TYPE="$(setting CMAKE_BUILD_TYPE)"
    -DCMAKE_C_COMPILER="$(setting CMAKE_C_COMPILER)" -DCMAKE_CXX_COMPILER="$(setting CMAKE_CXX_COMPILER)"
    -DCOUNTL_STATIC="$(setting COUNTL_STATIC)" -DCOUNTL_TESTS=OFF)
  local epoch=1766361600 # 2025-12-22 00:00 UTC
  local build
  local -a made
  # The second one from start to end under the tightest umask: the umask
  # changes nothing either.
  local -A umask_of=([one]=$(umask) [two]=077)
  for build in one two; do
    umask "${umask_of[$build]}"
    "$CMAKE_COMMAND" -S "$COUNTL_SOURCE_DIR" -B "$scratch/build-$build" "${options[@]}" >"$scratch/configure.log" 2>&1 ||
      fail "configuring build $build failed:"$'\n'"$(cat "$scratch/configure.log")"
    # Every program the packages hold, built in parallel here: CPack's own
    # build of what is left runs one job at a time.
    "$CMAKE_COMMAND" --build "$scratch/build-$build" -j "$(nproc)" \
      >"$scratch/build.log" 2>&1 || fail "build $build failed:"$'\n'"$(tail -30 "$scratch/build.log")"
    COUNTL_BUILD_DIR="$scratch/build-$build" make_packages "$scratch/packages-$build" SOURCE_DATE_EPOCH=$epoch
    made+=("$deb" "$ddeb")
  done
  umask "${umask_of[one]}"
  cmp "${made[0]}" "${made[2]}" ||
    fail "the two builds give different $(basename "${made[0]}"):"$'\n'"$(diff <(dpkg-deb -I "${made[0]}") \
      <(dpkg-deb -I "${made[2]}"); diff <(dpkg-deb -c "${made[0]}") <(dpkg-deb -c "${made[2]}"))"
  if [ -n "${made[1]}" ]; then
    cmp "${made[1]}" "${made[3]}" || fail "the two builds give different $(basename "${made[1]}")"
  fi
  # The time in the package is the one asked for.
  [ "$(TZ=UTC0 ar tv "${made[0]}" | awk 'NR == 1 { print $4, $5, $7 }')" = "Dec 22 2025" ] ||
    fail "the package's members do not carry SOURCE_DATE_EPOCH: $(ar tv "${made[0]}")"
}

# The hardening flags of Debian's dpkg-buildflags (hardening=+all): each is
# in the build's commands for the counter, and the objects and the program
# show their effect.
test_hardening() {
  [ "$COUNTL_SANITIZE" = 0 ] || skip "the sanitizer build brings checks of its own"
  need dpkg-buildflags readelf nm
  local target="$COUNTL_BUILD_DIR/counter/CMakeFiles/countl.dir"
  local commands
  if [ -f "$target/flags.make" ]; then
    commands=$(cat "$target/flags.make" "$target/link.txt")
  elif [ -f "$COUNTL_BUILD_DIR/build.ninja" ]; then
    commands=$(cat "$COUNTL_BUILD_DIR/build.ninja")
  else
    fail "no build commands found in $COUNTL_BUILD_DIR"
  fi
  local words
  words=$(tr -s ' \t' '\n\n' <<<"$commands")
  local fortify=0
  [ "$COUNTL_C_LIBRARY" = glibc ] && [ "$COUNTL_BUILD_TYPE" != Debug ] && fortify=1
  local flag checked=0
  for flag in $(DEB_BUILD_MAINT_OPTIONS=hardening=+all dpkg-buildflags --get CXXFLAGS) \
      $(DEB_BUILD_MAINT_OPTIONS=hardening=+all dpkg-buildflags --get CPPFLAGS) \
      $(DEB_BUILD_MAINT_OPTIONS=hardening=+all dpkg-buildflags --get LDFLAGS); do
    case $flag in
      # On musl the start of a static PIE never makes a segment read-only
      # after relocating, and a static program binds nothing late: the link
      # leaves both out (cmake/musl.cmake), and the program's checks below
      # say what it has instead.
      -Wl,-z,relro | -Wl,-z,now) [ "$COUNTL_C_LIBRARY" = glibc ] || continue ;;
      -fstack-protector* | -fstack-clash-protection | -fcf-protection* | -Wformat* | -Werror=format-security | -Wl,-z,*) ;;
      -D_FORTIFY_SOURCE=*) [ "$fortify" = 1 ] || continue ;;
      *) continue ;;
    esac
    grep -qxF -- "$flag" <<<"$words" || fail "the build does not use '$flag', which dpkg-buildflags gives"
    checked=$((checked + 1))
  done
  [ "$checked" -ge 3 ] || fail "dpkg-buildflags gave only $checked hardening flags"

  local program="$COUNTL_BUILD_DIR/countl"
  if [ "$COUNTL_C_LIBRARY" = glibc ]; then
    # The program: a read-only relocation table, bound at start.
    LC_ALL=C readelf -l -W "$program" | grep -q GNU_RELRO || fail "the program has no read-only relocation segment"
    LC_ALL=C readelf -d -W "$program" | grep -Eq 'BIND_NOW|Flags:.* NOW' || fail "the program is not bound at start"
  else
    # On musl: no segment that claims a protection the start never gives.
    ! LC_ALL=C readelf -l -W "$program" | grep -q GNU_RELRO || fail "the program claims a read-only relocation segment musl never protects"
  fi
  # Every program: position independent (its addresses random at each run),
  # a stack that is not executable, and no segment both writable and
  # executable.
  if [ "$COUNTL_STATIC_PIE" = 1 ]; then
    LC_ALL=C readelf -h -W "$program" | grep -q 'Type: *DYN' || fail "the program is not position independent"
  fi
  LC_ALL=C readelf -l -W "$program" | grep GNU_STACK | grep -q ' RW  ' || fail "the program's stack is executable"
  ! LC_ALL=C readelf -l -W "$program" | grep LOAD | grep -q 'RWE' || fail "a segment of the program is writable and executable"
  # The system's own objects call the stack protector's check and, with the
  # GNU C Library, its checked functions.
  local objects
  mapfile -t objects < <(find "$COUNTL_BUILD_DIR"/{platform,textio,lifetime,console,lookup,counter} -name '*.o' 2>/dev/null)
  [ "${#objects[@]}" -gt 0 ] || fail "no object files in the build"
  local undefined
  undefined=$(nm -u "${objects[@]}" 2>/dev/null)
  grep -qw __stack_chk_fail <<<"$undefined" || fail "no object of the system calls the stack protector's check"
  if [ "$fortify" = 1 ]; then
    grep -Eq '__[a-z]+_chk$' <<<"$undefined" || fail "no object of the system calls a checked function"
  fi
}

# Every source file that git tracks starts with its licence line, and the
# script that puts it there does so in the comment of each kind of file,
# once, keeping "#!" lines first and modes as they were.
test_spdx() {
  need git
  git -C "$COUNTL_SOURCE_DIR" rev-parse --git-dir >/dev/null 2>&1 || skip "the sources are not a git checkout"
  local script="$COUNTL_SOURCE_DIR/tools/spdx-lines.sh"
  bash "$script" --check >"$scratch/spdx.out" 2>&1 ||
    fail "source files without the licence line:"$'\n'"$(cat "$scratch/spdx.out")"

  # The script on a repository of its own, with a file of every kind.
  local repo="$scratch/repo"
  mkdir -p "$repo/tools" "$repo/man" "$repo/sub" "$repo/fuzz/corpus/x" "$repo/packaging/debian"
  cp "$script" "$repo/tools/"
  printf 'int main() {}\n' >"$repo/a.cpp"
  printf '#pragma once\n' >"$repo/sub/b.h"
  printf '# x86 comment\n\tret\n' >"$repo/c.S"
  printf '// arm comment\n\tret\n' >"$repo/d.S"
  printf 'project(x)\n' >"$repo/CMakeLists.txt"
  printf '#!/bin/sh\necho hi\n' >"$repo/e.sh"
  printf '#!/usr/bin/env python3\nprint(1)\n' >"$repo/f.py"
  printf '#!/usr/bin/env bash\ntrue\n' >"$repo/run"
  printf "'\\\\\" t\n.TH X 1\n" >"$repo/man/x.1"
  printf 'notes\n' >"$repo/README.md"
  printf '12\r\n' >"$repo/fuzz/corpus/x/case"
  printf 'Format: x\n' >"$repo/packaging/debian/copyright"
  chmod 755 "$repo/e.sh" "$repo/run"
  (cd "$repo" && git init -q && git add -A) || fail "git init failed"
  (cd "$repo" && bash tools/spdx-lines.sh --check >/dev/null 2>&1) && fail "--check passes files without the line"
  (cd "$repo" && bash tools/spdx-lines.sh >/dev/null) || fail "the script failed"
  local line='SPDX-License-Identifier: MIT'
  local -A want=(
    [a.cpp]="// $line"$'\n''int main() {}'
    [sub/b.h]="// $line"$'\n''#pragma once'
    [c.S]="# $line"$'\n''# x86 comment'$'\n\t''ret'
    [d.S]="// $line"$'\n''// arm comment'$'\n\t''ret'
    [CMakeLists.txt]="# $line"$'\n''project(x)'
    [e.sh]='#!/bin/sh'$'\n'"# $line"$'\n''echo hi'
    [f.py]='#!/usr/bin/env python3'$'\n'"# $line"$'\n''print(1)'
    [run]='#!/usr/bin/env bash'$'\n'"# $line"$'\n''true'
    [man/x.1]="'\\\" t"$'\n'".\\\" $line"$'\n''.TH X 1'
    [README.md]='notes'
    [fuzz/corpus/x/case]=$'12\r'
    [packaging/debian/copyright]='Format: x'
  )
  local file
  for file in "${!want[@]}"; do
    [ "$(cat "$repo/$file")" = "${want[$file]}" ] ||
      fail "the script made $file"$'\n'"$(cat "$repo/$file")"$'\n'"expected"$'\n'"${want[$file]}"
  done
  [ "$(stat -c %a "$repo/e.sh" "$repo/run" "$repo/a.cpp" | tr '\n' ' ')" = "755 755 644 " ] ||
    fail "the script changed file modes"
  (cd "$repo" && bash tools/spdx-lines.sh --check) || fail "--check fails after the script ran"
  (cd "$repo" && git add -A && git -c user.name=test -c user.email=test@example.org commit -qm one && bash tools/spdx-lines.sh >/dev/null && git diff --quiet) ||
    fail "a second run changed files:"$'\n'"$(cd "$repo" && git diff)"
}

# What tests/install-dependencies.sh tells an ordinary user on a machine
# that lacks a package: the one command line to run as root, which first
# updates apt's package lists (on a fresh machine apt-get install finds
# nothing without them), and the missing package in it. The package is
# made to be missing in a mount namespace of its own, where an empty
# directory lies over the header directory that shows it is there.
test_dependencies() {
  [ "$(id -u)" -eq 0 ] || skip "hiding an installed package's files needs root (a mount namespace)"
  unshare -m true 2>/dev/null || skip "no mount namespaces here"
  need setpriv
  [ -d /usr/include/gmock ] || skip "libgmock-dev is not installed, so it cannot be hidden"
  local status=0
  # shellcheck disable=SC2016
  unshare -m sh -c 'mount -t tmpfs none /usr/include/gmock &&
      exec setpriv --reuid=65534 --regid=65534 --clear-groups bash "$1"' \
    sh "$COUNTL_SOURCE_DIR/tests/install-dependencies.sh" >"$scratch/deps.out" 2>"$scratch/deps.err" || status=$?
  [ "$status" -eq 1 ] || fail "run by another user with libgmock-dev missing, the script ended with $status:"$'\n'"$(cat "$scratch/deps.out" "$scratch/deps.err")"
  [ ! -s "$scratch/deps.out" ] || fail "the script wrote to standard output: $(cat "$scratch/deps.out")"
  local -a lines
  mapfile -t lines <"$scratch/deps.err"
  [ "${#lines[@]}" -eq 2 ] && [ "${lines[0]}" = "missing packages; to install them, run as root:" ] ||
    fail "the script said"$'\n'"$(cat "$scratch/deps.err")"
  [[ ${lines[1]} =~ ^\ \ apt-get\ update\ \&\&\ apt-get\ install\ --no-install-recommends\ (.*)$ ]] ||
    fail "the line to run is '${lines[1]}', not apt-get update && apt-get install ..."
  [[ " ${BASH_REMATCH[1]} " == *" libgmock-dev "* ]] || fail "the line to run does not name libgmock-dev: '${lines[1]}'"
}

case ${1:-} in
  install) test_install ;;
  manpage) test_manpage ;;
  package) test_package ;;
  lintian) test_lintian ;;
  debug) test_debug ;;
  error_report) test_error_report ;;
  reproducible) test_reproducible ;;
  hardening) test_hardening ;;
  spdx) test_spdx ;;
  dependencies) test_dependencies ;;
  *) fail "usage: $0 install|manpage|package|lintian|debug|error_report|reproducible|hardening|spdx|dependencies" ;;
esac
