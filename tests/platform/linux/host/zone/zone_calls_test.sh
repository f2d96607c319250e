#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The system calls a run of the program makes for its zone, as strace sees
# them: with TZ unset one open of /etc/localtime, one read of it and its
# close, nothing else on it (no fstat, no mmap); with TZ=Europe/Berlin the
# same of its file; with TZ=UTC0, a complete rule, no zone file opened at
# all; and a run that finds no countl.cfg (its first) reads no zone.
#
#   zone_calls_test.sh PROGRAM
#
# Skips (77) without strace, or where strace cannot trace here.
set -euo pipefail

program=${1:?usage: zone_calls_test.sh PROGRAM}
command -v strace >/dev/null || { echo "SKIP: strace is not installed"; exit 77; }

scratch=$(mktemp -d "${TMPDIR:-/tmp}/countl-zone-calls.XXXXXX")
trap 'rm -rf "$scratch"' EXIT

fail() {
  echo "FAIL: $*" >&2
  exit 1
}

# Traces one run in a directory of its own, holding a count unless told
# "empty"; the rest are environment settings (env's), "-u TZ" to unset.
# Leaves the trace in $scratch/trace.
traced_run() {
  local start=$1
  shift
  local work="$scratch/work"
  rm -rf "$work"
  mkdir "$work"
  [ "$start" = empty ] || printf '41\r\n' >"$work/countl.cfg"
  local status=0
  (cd "$work" && exec env "$@" setsid --wait strace -f -qq -o "$scratch/trace" \
    -e trace=open,openat,read,pread64,readv,fstat,newfstatat,statx,mmap,close "$program" \
    </dev/null >"$scratch/out" 2>&1) || status=$?
  [ "$status" -eq 0 ] || fail "a run with $* ended $status: $(cat "$scratch/out")"
  [ -s "$scratch/trace" ] || { echo "SKIP: strace wrote no trace here"; exit 77; }
}

# The calls on the handle opened for a path, in order ("openat read close"),
# one line per open of it.
calls_on() {
  local path=$1
  awk -v path="\"$path\"" '
    {
      line = $0
      sub(/^[0-9]+ +/, "", line) # strace -f puts the process id first
    }
    (line ~ /^(open|openat)\(/) && index(line, path ",") {
      if (fd != "") print seq
      fd = line
      sub(/.*= /, "", fd)
      sub(/ .*/, "", fd)
      name = line
      sub(/\(.*/, "", name)
      seq = name
      if (fd ~ /^-/) { print seq " failed"; fd = ""; seq = "" }
      next
    }
    fd != "" {
      call = line
      sub(/\(.*/, "", call)
      args = line
      sub(/^[a-z0-9_]+\(/, "", args)
      if ((call == "mmap" && args ~ ("^[^,]*, [^,]*, [^,]*, [^,]*, " fd ",")) || args ~ ("^" fd "[,)]")) {
        seq = seq " " call
        if (call == "close") { print seq; fd = ""; seq = "" }
      }
    }
    END { if (fd != "") print seq }
  ' "$scratch/trace"
}

# The opens of any zone file: /etc/localtime and the zone directory.
zone_opens() {
  grep -E '(open|openat)\(.*"(/etc/localtime|/usr/share/zoneinfo)' "$scratch/trace" || true
}

# TZ unset: /etc/localtime, once.
traced_run count -u TZ
got=$(calls_on /etc/localtime)
if [ -e /etc/localtime ]; then
  [ "$got" = "openat read close" ] || fail "TZ unset: the calls on /etc/localtime are '$got', expected 'openat read close'"
else
  [ "$got" = "openat failed" ] || fail "TZ unset, no /etc/localtime: '$got', expected one failed openat"
fi
[ "$(zone_opens | wc -l)" -eq 1 ] || fail "TZ unset: zone files opened: $(zone_opens)"
for flag in O_RDONLY O_NONBLOCK O_NOCTTY O_CLOEXEC; do
  zone_opens | grep -q "$flag" || fail "TZ unset: /etc/localtime opened without $flag: $(zone_opens)"
done

# TZ=UTC0: a complete rule, no file.
traced_run count TZ=UTC0
[ -z "$(zone_opens)" ] || fail "TZ=UTC0: zone files opened: $(zone_opens)"

# TZ=Europe/Berlin: its file, once.
if [ -e /usr/share/zoneinfo/Europe/Berlin ]; then
  traced_run count TZ=Europe/Berlin
  got=$(calls_on /usr/share/zoneinfo/Europe/Berlin)
  [ "$got" = "openat read close" ] || fail "TZ=Europe/Berlin: the calls on its file are '$got', expected 'openat read close'"
  [ "$(zone_opens | wc -l)" -eq 1 ] || fail "TZ=Europe/Berlin: zone files opened: $(zone_opens)"
else
  echo "no /usr/share/zoneinfo/Europe/Berlin: TZ=Europe/Berlin not checked"
fi

# The first run finds no file: no time to convert, no zone read.
traced_run empty -u TZ
[ -z "$(zone_opens)" ] || fail "a run that found no file opened zone files: $(zone_opens)"

echo "zone calls: as expected"
