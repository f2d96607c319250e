#!/usr/bin/env bash
# The release: the install rules, the manual page and the Debian package,
# each checked with the real tools (cmake --install, groff, man, cpack,
# dpkg-deb) in a scratch directory that is removed afterwards.
#
#   release_tests.sh install|manpage|package
#
# Settings come from the environment (the test's CMakeLists.txt sets them):
# COUNTL_BUILD_DIR, COUNTL_SOURCE_DIR, COUNTL_VERSION, CMAKE_COMMAND,
# CPACK_COMMAND, COUNTL_STATIC_PIE (1 when the program is a static PIE) and
# COUNTL_DEBUG_INFO (1 when the build keeps debugging information).
set -euo pipefail

: "${COUNTL_BUILD_DIR:?}" "${COUNTL_SOURCE_DIR:?}" "${COUNTL_VERSION:?}" "${CMAKE_COMMAND:?}" "${CPACK_COMMAND:?}"
: "${COUNTL_STATIC_PIE:?}" "${COUNTL_DEBUG_INFO:?}"

scratch=$(mktemp -d "${TMPDIR:-/tmp}/countl-release.XXXXXX")
trap 'rm -rf "$scratch"' EXIT

fail() {
  echo "FAIL: $*" >&2
  exit 1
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

test_install() {
  need setsid addr2line od
  local prefix="$scratch/prefix"
  "$CMAKE_COMMAND" --install "$COUNTL_BUILD_DIR" --prefix "$prefix" >"$scratch/install.log" ||
    fail "cmake --install failed: $(cat "$scratch/install.log")"

  local expected=$'bin/countl\nshare/man/man1/countl.1'
  [ "$(list_files "$prefix")" = "$expected" ] ||
    fail "installed files are"$'\n'"$(list_files "$prefix")"$'\n'"expected"$'\n'"$expected"
  [ -x "$prefix/bin/countl" ] || fail "bin/countl is not executable"
  grep -q "^\\.TH COUNTL 1 [^ ]* \"countl $COUNTL_VERSION\"" "$prefix/share/man/man1/countl.1" ||
    fail "the installed page does not carry version $COUNTL_VERSION in its title line"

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
  need groff man
  local pages=("$COUNTL_SOURCE_DIR/man/countl.1" "$COUNTL_BUILD_DIR/man/countl.1")
  local page
  for page in "${pages[@]}"; do
    [ -f "$page" ] || fail "$page is missing"
    local device
    for device in ps utf8; do
      LC_ALL=C.UTF-8 groff -man -ww -z -T"$device" "$page" 2>"$scratch/groff.err" ||
        fail "groff -T$device failed on $page"
      [ ! -s "$scratch/groff.err" ] || fail "groff -man -ww -T$device warns on $page:"$'\n'"$(cat "$scratch/groff.err")"
    done
    local width
    for width in 80 60; do
      LC_ALL=C.UTF-8 MANWIDTH=$width MANPAGER=cat man --warnings -l "$page" >"$scratch/page.txt" 2>"$scratch/man.err" ||
        fail "man -l failed on $page: $(cat "$scratch/man.err")"
      [ ! -s "$scratch/man.err" ] || fail "man --warnings -l warns at width $width on $page:"$'\n'"$(cat "$scratch/man.err")"
    done
  done

  # What the page has to tell, in the rendered text of the installed page.
  LC_ALL=C.UTF-8 MANWIDTH=80 MANPAGER=cat man -l "$COUNTL_BUILD_DIR/man/countl.1" >"$scratch/page.txt" 2>/dev/null ||
    fail "man -l failed"
  local section
  for section in NAME SYNOPSIS DESCRIPTION OPTIONS FILES 'EXIT STATUS' DIAGNOSTICS ENVIRONMENT BUGS 'SEE ALSO'; do
    grep -q "^$section\$" "$scratch/page.txt" || fail "the page has no $section section"
  done
  local phrase
  for phrase in 'countl - count how many times it has been run' 'countl.cfg' 'CR LF' '2000000000' \
      'Reloads counted: ' '/dev/tty' 'never to' 'Runtime error 106 at 0x' 'addr2line -f -C -e' \
      'countl-dos' 'countl-dpmi' 'reads no environment variables' 'same moment' \
      "countl $COUNTL_VERSION"; do
    grep -qF -- "$phrase" "$scratch/page.txt" || fail "the rendered page does not mention '$phrase'"
  done
}

test_package() {
  need dpkg-deb dpkg setsid od
  local architecture
  architecture=$(dpkg --print-architecture)
  local out="$scratch/package"
  (cd "$scratch" && "$CPACK_COMMAND" --config "$COUNTL_BUILD_DIR/CPackConfig.cmake" -G DEB -B "$out") \
    >"$scratch/cpack.log" 2>&1 || fail "cpack -G DEB failed:"$'\n'"$(cat "$scratch/cpack.log")"
  ! grep -qi 'warning' "$scratch/cpack.log" || fail "cpack warns:"$'\n'"$(cat "$scratch/cpack.log")"
  local deb="$out/countl_${COUNTL_VERSION}_${architecture}.deb"
  [ -f "$deb" ] || fail "no $(basename "$deb") in the package directory: $(ls "$out")"

  [ "$(dpkg-deb -f "$deb" Package)" = countl ] || fail "package name is '$(dpkg-deb -f "$deb" Package)'"
  [ "$(dpkg-deb -f "$deb" Version)" = "$COUNTL_VERSION" ] || fail "package version is '$(dpkg-deb -f "$deb" Version)'"
  [ "$(dpkg-deb -f "$deb" Architecture)" = "$architecture" ] || fail "package architecture is wrong"
  local description
  description=$(dpkg-deb -f "$deb" Description)
  [[ $description == "run counter that shows how often it has been run"$'\n'*"countl.cfg"*"'Reloads counted:'"* ]] ||
    fail "package description is"$'\n'"$description"
  # A static PIE needs no other package; a dynamic build needs the C library.
  local depends
  depends=$(dpkg-deb -f "$deb" Depends)
  if [ "$COUNTL_STATIC_PIE" = 1 ]; then
    [ -z "$depends" ] || fail "the package depends on '$depends'"
  else
    [[ $depends == *libc6* ]] || fail "the package of a dynamic build depends on '$depends', not on libc6"
  fi
  dpkg-deb -c "$deb" | awk '$2 != "root/root" { bad = 1 } END { exit bad }' ||
    fail "files in the package not owned by root:"$'\n'"$(dpkg-deb -c "$deb")"

  local root="$scratch/root"
  dpkg-deb -x "$deb" "$root" || fail "dpkg-deb -x failed"
  local expected=$'usr/bin/countl\nusr/share/man/man1/countl.1'
  [ "$(list_files "$root")" = "$expected" ] ||
    fail "the package holds"$'\n'"$(list_files "$root")"$'\n'"expected"$'\n'"$expected"
  cmp -s "$root/usr/share/man/man1/countl.1" "$COUNTL_BUILD_DIR/man/countl.1" ||
    fail "the packaged manual page differs from the build's"

  check_first_run "$root/usr/bin/countl" package
}

case ${1:-} in
  install) test_install ;;
  manpage) test_manpage ;;
  package) test_package ;;
  *) fail "usage: $0 install|manpage|package" ;;
esac
