#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Writes the layout of the shipped program for one run: a fragment of the
linker script (read with the default script, INSERT) that puts the code a
run executes first and together, in the order the run first reaches it, and
the read-only data beside it, ahead of all other code.

    make_order.py [--probe] MAP ADDRESSES PAGES OUTPUT.ld

MAP is the link map of the program (the link writes it beside the program,
PROGRAM.map), ADDRESSES the output of `countl-trace-code PROGRAM` for one run
of that same program (one executed address a line, first reached first),
PAGES the output of `countl-trace-code --pages PROGRAM`: the pages the run
touched.
Each executed address falls in one input section of the map: a function's
own section (the code is compiled with -ffunction-sections; musl's libc.a
has one section a function too), or the plain .text of an assembler file.
The small zero-initialised variables (.bss) a run touches come straight
after the initialised data, so that they fill the rest of the page the
kernel writes at every start (it clears that page past the data) and as
few pages after it as they need; the large buffers (.lbss: a buffer of
4 KiB or more) the run touches follow them, smallest first, so that the
first joins the page they end on; then the small variables no run
touches, then the other buffers, the largest last. Which variables and
buffers a run touches is told by the pages present at its exit, which only
a program with each of them on pages of its own tells for certain: --probe
writes such a layout (PAGES is then not read), whose run gives the pages
for the layout proper. bench/layout/make_layout.sh runs
the whole chain."""
import bisect
import os
import re
import sys

SECTION = re.compile(r"^ (\.(?:text|lbss|bss)[^\s]*)(?:\s+0x([0-9a-f]+)\s+0x([0-9a-f]+)\s+(\S.*))?$")
CONTINUED = re.compile(r"^\s+0x([0-9a-f]+)\s+0x([0-9a-f]+)\s+(\S.*)$")


def input_sections(map_path):
    sections = []
    pending = None
    in_map = False
    for line in open(map_path, encoding="utf-8", errors="replace"):
        line = line.rstrip("\n")
        if line.startswith("Linker script and memory map"):
            in_map = True
            continue
        if not in_map:
            continue
        if pending is not None:
            match = CONTINUED.match(line)
            if match:
                sections.append((int(match.group(1), 16), int(match.group(2), 16), pending, match.group(3)))
            pending = None
            continue
        match = SECTION.match(line)
        if not match:
            continue
        if match.group(2) is None:
            pending = match.group(1)
        else:
            sections.append((int(match.group(2), 16), int(match.group(3), 16), match.group(1), match.group(4)))
    return sorted(s for s in sections if s[1] > 0)


def pattern(name, origin):
    """The input-section pattern of one section of one file, independent
    of the build directory."""
    member = re.fullmatch(r"(.*)\((.*)\)", origin)
    if member:
        return f"*{os.path.basename(member.group(1))}:{member.group(2)}({name})"
    return f"*/{os.path.basename(origin)}({name})"


def alignment(section):
    """The largest power of two (up to a page) the section's address is a
    multiple of: what the link gave it, at least what it asked for."""
    address = section[0]
    align = 1
    while align < 4096 and address % (align * 2) == 0:
        align *= 2
    return align


def main():
    probe = sys.argv[1] == "--probe"
    map_path, addresses_path, pages_path, output = sys.argv[1 + probe:5 + probe]
    touched = set() if probe else {int(line, 16) for line in open(pages_path, encoding="utf-8")}
    everything = input_sections(map_path)
    sections = [s for s in everything if s[2].startswith(".text")]
    # The large zero-initialised buffers: those the run touches first, each
    # group smallest first.
    # The page the small variables end on is present whatever lies after
    # them there: it tells nothing of a buffer that begins on it.
    shared = None
    for line in open(map_path, encoding="utf-8", errors="replace"):
        match = re.match(r"^\.bss\s+0x([0-9a-f]+)\s+0x([0-9a-f]+)", line)
        if match:
            shared = (int(match.group(1), 16) + int(match.group(2), 16)) // 4096 * 4096
    def untouched(start, size):
        pages = range(start // 4096 * 4096, start + size, 4096)
        return not any(page in touched for page in pages if page != shared)
    large = sorted({(untouched(s[0], s[1]), s[1], pattern(s[2], s[3])) for s in everything if s[2].startswith(".lbss")})
    # The small variables a run touches, the most strictly aligned first
    # (no padding between them), in the map's order otherwise.
    small = [s for s in everything if s[2].startswith(".bss")]
    hot = [] if probe else sorted((s for s in small if not untouched(s[0], s[1])), key=lambda s: (-alignment(s), s[0]))
    hot = list(dict.fromkeys(pattern(s[2], s[3]) for s in hot))
    starts = [s[0] for s in sections]
    order = []
    placed = set()
    for line in open(addresses_path, encoding="utf-8"):
        address = int(line, 16)
        k = bisect.bisect_right(starts, address) - 1
        if k < 0 or address >= sections[k][0] + sections[k][1]:
            continue  # start-up glue outside .text (.init), which comes first anyway
        start, size, name, origin = sections[k]
        key = pattern(name, origin)
        if key not in placed:
            placed.add(key)
            order.append((key, size))
    if not order:
        sys.exit("make_order: no executed address lies in a .text section of the map")
    total = sum(size for _, size in order)
    with open(output, "w", encoding="utf-8") as f:
        f.write("/* SPDX-License-Identifier: MIT\n"
                " * Generated by bench/layout/make_layout.sh (bench/layout/make_order.py) from a\n"
                " * trace of one run: do not edit. The code a run executes, in the order it\n"
                f" * first reaches it ({len(order)} sections, {total} bytes), then the read-only\n"
                " * data, ahead of all other code: one 64 KiB window of the file holds what a\n"
                " * run reads of it (tests/layout checks that it does). */\n")
        f.write("SECTIONS\n{\n  .text.run :\n  {\n")
        for key, _ in order:
            f.write(f"    {key}\n")
        f.write("  }\n  .rodata.run :\n  {\n    *(.rodata .rodata.* .gnu.linkonce.r.*)\n  }\n}\nINSERT BEFORE .text;\n")
        f.write("\n/* The small zero-initialised variables a run touches, right after the\n"
                " * initialised data: on the rest of the page the kernel writes at the start\n"
                " * and the fewest pages after it. Then the large buffers a run touches, the\n"
                " * first on the page those variables end on, then the other buffers, each\n"
                " * group smallest first; the small variables no run touches follow all of\n"
                " * them (.bss). */\n")
        # Each touched buffer in an output section of its own, which takes
        # that buffer's alignment alone: the first follows the small
        # variables on their last page.
        f.write("SECTIONS\n{\n")
        if probe:
            # Each small variable on a page of its own, so that the pages
            # present at the run's exit name the variables it touched.
            f.write("  .bss.probe (NOLOAD) :\n  {\n")
            for key in dict.fromkeys(pattern(s[2], s[3]) for s in small):
                f.write(f"    . = ALIGN(4096);\n    {key}\n")
            f.write("    . = ALIGN(4096);\n  }\n")
        elif hot:
            f.write("  .bss.run (NOLOAD) :\n  {\n")
            for key in hot:
                f.write(f"    {key}\n")
            f.write("  }\n")
        for k, (untouched_buffer, _, key) in enumerate(large):
            if untouched_buffer and (k == 0 or not large[k - 1][0]):
                f.write("  .lbss.rest (NOLOAD) :\n  {\n")
            elif not untouched_buffer:
                f.write(f"  .lbss.run{k} (NOLOAD) :\n  {{\n")
            if probe:
                f.write("    . = ALIGN(4096);\n")
            f.write(f"    {key}\n")
            if probe:
                f.write("    . = ALIGN(4096);\n")
            if not untouched_buffer or k == len(large) - 1:
                f.write("  }\n")
        f.write("}\nINSERT BEFORE .bss;\n")
        f.write("\n/* The writable data the file holds (the relocated pointers, the initialised\n"
                " * variables) from the start of a page: on one page, which the kernel has\n"
                " * written (it clears the page's end past the data) before the start\n"
                " * relocates and writes on it. */\n")
        f.write("SECTIONS\n{\n  . = ALIGN(4096);\n}\nINSERT BEFORE .tdata;\n")


if __name__ == "__main__":
    main()
