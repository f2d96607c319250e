#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Writes the two zone files the layout's traced runs name in TZ, the same
on every machine:

    make_zones.py CHANGES UTC

CHANGES: a zone of our own whose changes end before the run's time, so
that a conversion reads the file, keeps its changes and takes its footer's
summer-time rule: the code of every other zone (UTC, a rule in TZ,
tzdata's files) is a part of that. UTC: a zone without any change, as a
machine kept in UTC has it at /etc/localtime: what a run writes of the
zone's record is then the least it ever writes."""
import struct
import sys


def zone(times, types, chars, footer):
    def header():
        return b"TZif2" + bytes(15) + struct.pack(">6l", 0, 0, 0, len(times), len(types), len(chars))

    def block(fmt):
        indices = bytes([1, 0][: len(times)])
        return (b"".join(struct.pack(fmt, t) for t in times) + indices +
                b"".join(struct.pack(">lBB", *t) for t in types) + chars)

    return header() + block(">l") + header() + block(">q") + b"\n" + footer + b"\n"


changes_path, utc_path = sys.argv[1:3]
with open(changes_path, "wb") as f:
    f.write(zone([320000000, 1000000000], [(3600, 0, 0), (7200, 1, 4)], b"ONE\0TWO\0", b"ONE-1TWO,M3.5.0,M10.5.0/3"))
with open(utc_path, "wb") as f:
    f.write(zone([], [(0, 0, 0)], b"UTC\0", b"UTC0"))
