#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Writes the replay of a run: a C program that makes exactly the system
calls of one traced run of countl, in the same order with the same
arguments, and nothing else (no C library, its own _start, raw calls).

    make_replay.py TRACE OUTPUT.c [--pages PAGES PROGRAM]

TRACE is the output of `strace -o TRACE countl` (without -f) for one run.
Every call after execve becomes one raw call; buffers the kernel fills are a
scratch area on the stack, the addresses the run handed over for its thread
pointer and thread id are words of the replay's own. A call, a flag or an
argument this script does not know stops it with an error: the replay never
silently differs from the run it was made from.

With --pages, the replay also writes a byte on each page of PROGRAM's
writable segment that the run touched (PAGES: `countl-trace-code --pages
PROGRAM`, one link address a line) beyond the segment's first page, which
the kernel writes at the start of both, each at the same distance from
that page as in PROGRAM: the calls and the pages the program's variables
and buffers take, with none of its code. Its time is the least a program
that makes these calls and keeps its data where PROGRAM does can take."""
import re
import struct
import sys

NUMBERS = {
    "read": 0, "write": 1, "open": 2, "close": 3, "stat": 4, "fstat": 5, "lstat": 6, "poll": 7,
    "mmap": 9, "munmap": 11, "rt_sigaction": 13, "ioctl": 16, "pread64": 17, "pwrite64": 18,
    "dup": 32, "flock": 73, "ftruncate": 77, "getdents64": 217, "fcntl": 72, "rename": 82,
    "unlink": 87, "set_tid_address": 218, "exit_group": 231, "openat": 257, "newfstatat": 262,
    "linkat": 265, "renameat": 264, "unlinkat": 263, "prlimit64": 302, "getxattr": 191,
    "lgetxattr": 192, "fgetxattr": 193, "fsetxattr": 190, "arch_prctl": 158, "readlinkat": 267,
    "getuid": 102, "geteuid": 107, "ioctl_": 16,
}
CONSTANTS = {
    "AT_FDCWD": -100, "O_RDONLY": 0, "O_WRONLY": 1, "O_RDWR": 2, "O_CREAT": 0o100, "O_EXCL": 0o200,
    "O_NOCTTY": 0o400, "O_TRUNC": 0o1000, "O_APPEND": 0o2000, "O_NONBLOCK": 0o4000,
    "O_LARGEFILE": 0o100000, "O_DIRECTORY": 0o200000, "O_NOFOLLOW": 0o400000, "O_CLOEXEC": 0o2000000,
    "O_PATH": 0o10000000, "O_TMPFILE": 0o20200000, "LOCK_SH": 1, "LOCK_EX": 2, "LOCK_NB": 4,
    "LOCK_UN": 8, "PROT_NONE": 0, "PROT_READ": 1, "PROT_WRITE": 2, "MAP_SHARED": 1,
    "MAP_PRIVATE": 2, "MAP_ANONYMOUS": 0x20, "MAP_NORESERVE": 0x4000, "RLIMIT_NOFILE": 7,
    "RLIMIT_STACK": 3, "SIGXFSZ": 25, "SIGPIPE": 13, "AT_SYMLINK_NOFOLLOW": 0x100,
    "AT_EMPTY_PATH": 0x1000, "ARCH_SET_FS": 0x1002, "NULL": 0, "SEEK_SET": 0, "F_GETFL": 3,
}
# The arguments the kernel writes its answer into: the scratch area.
ANSWERS = {"read": {1}, "pread64": {1}, "fstat": {1}, "lstat": {1}, "stat": {1}, "newfstatat": {2},
           "getxattr": {2}, "lgetxattr": {2}, "fgetxattr": {2}, "getdents64": {1}, "prlimit64": {3},
           "readlinkat": {2}}
SIGNAL_FLAGS = {"SA_RESTORER": 0x04000000, "SA_RESTART": 0x10000000}


def fail(line, why):
    sys.exit(f"make_replay: {why}: {line}")


def split_arguments(text):
    """The top-level comma-separated arguments of a call."""
    parts, depth, quoted, current = [], 0, False, ""
    i = 0
    while i < len(text):
        c = text[i]
        if quoted:
            current += c
            if c == "\\":
                current += text[i + 1]
                i += 1
            elif c == '"':
                quoted = False
        elif c == '"':
            quoted = True
            current += c
        elif c in "[{(":
            depth += 1
            current += c
        elif c in "]})":
            depth -= 1
            current += c
        elif c == "," and depth == 0:
            parts.append(current.strip())
            current = ""
        else:
            current += c
        i += 1
    if current.strip():
        parts.append(current.strip())
    return parts


def constant(text, line):
    text = text.strip()
    if re.fullmatch(r"-?(0x[0-9a-f]+|[0-9]+)", text):
        return text
    if re.fullmatch(r"0[0-7]+", text):
        return text
    if "*" in text and re.fullmatch(r"[0-9]+\*[0-9]+", text):
        return text
    value = 0
    for name in text.split("|"):
        if name not in CONSTANTS:
            fail(line, f"unknown constant {name}")
        value |= CONSTANTS[name]
    return str(value)


def c_string(text):
    # strace's quoting is C's: the literal can stand as it is.
    return text


def writable_segment(program):
    """The link address and memory size of PROGRAM's writable loaded segment."""
    with open(program, "rb") as f:
        image = f.read()
    if image[:4] != b"\x7fELF" or image[4] != 2:
        sys.exit(f"make_replay: {program} is no 64-bit ELF file")
    phoff, = struct.unpack_from("<Q", image, 32)
    phentsize, phnum = struct.unpack_from("<HH", image, 54)
    for k in range(phnum):
        kind, flags, _, vaddr, _, _, memsz = struct.unpack_from("<IIQQQQQ", image, phoff + k * phentsize)
        if kind == 1 and flags & 2:
            return vaddr, memsz
    sys.exit(f"make_replay: {program} has no writable segment")


def touched_pages(pages, program):
    """The pages of the run's writable segment beyond its first, as offsets
    from the page after the first."""
    start, size = writable_segment(program)
    first = start & ~0xFFF
    offsets = []
    for line in open(pages, encoding="utf-8"):
        if not line.strip():
            continue
        page = int(line, 16)
        if first + 0x1000 <= page < start + size:
            offsets.append(page - first - 0x1000)
    if not offsets:
        sys.exit(f"make_replay: {pages} names no page of {program}'s writable segment beyond its first")
    return sorted(offsets)


def main():
    arguments = sys.argv[1:]
    touched = []
    if len(arguments) == 5 and arguments[2] == "--pages":
        touched = touched_pages(arguments[3], arguments[4])
        arguments = arguments[:2]
    if len(arguments) != 2:
        sys.exit("usage: make_replay.py TRACE OUTPUT.c [--pages PAGES PROGRAM]")
    trace, output = arguments
    calls = []
    for line in open(trace, encoding="utf-8"):
        line = line.rstrip("\n")
        if line.startswith("+++") or line.startswith("---") or not line:
            continue
        match = re.fullmatch(r"(?:\d+ +)?([a-z0-9_]+)\((.*)\)\s+=\s+(.*)", line)
        if not match:
            if re.fullmatch(r"(?:\d+ +)?exit_group\((\d+)\)\s+=\s+\?", line):
                calls.append(("exit_group", [re.search(r"\((\d+)\)", line).group(1)], line))
                continue
            fail(line, "a line that is no call")
        name, arguments, result = match.groups()
        if name == "execve":
            continue
        if name not in NUMBERS:
            fail(line, f"unknown call {name}")
        calls.append((name, split_arguments(arguments), line))

    body = []
    for name, arguments, line in calls:
        number = NUMBERS[name]
        values = []
        if name == "arch_prctl":
            values = [constant(arguments[0], line), "(long)thread_area"]
        elif name == "set_tid_address":
            values = ["(long)&thread_id"]
        elif name == "poll":
            fds = re.findall(r"\{fd=(\d+), events=([A-Z|0-9]+)\}", arguments[0])
            if not fds:
                fail(line, "no handles in the poll")
            body.append("    {")
            body.append(f"        struct poll_handle handles[{len(fds)}] = {{" +
                        ", ".join(f"{{{fd}, {0 if ev == '0' else fail(line, 'poll events')}, 0}}" for fd, ev in fds)
                        + "};")
            body.append(f"        call({number}, (long)handles, {constant(arguments[1], line)}, "
                        f"{constant(arguments[2], line)}, 0, 0, 0);")
            body.append("    }")
            continue
        elif name == "rt_sigaction":
            action = arguments[1]
            handler = re.search(r"sa_handler=(\w+)", action).group(1)
            flags = re.search(r"sa_flags=([\w|]+)", action).group(1)
            handler_value = {"SIG_IGN": "1", "SIG_DFL": "0"}.get(handler)
            if handler_value is None:
                fail(line, "a handler other than SIG_IGN or SIG_DFL")
            flag_value = 0
            for flag in flags.split("|"):
                if flag != "0" and flag not in SIGNAL_FLAGS:
                    fail(line, f"unknown signal flag {flag}")
                flag_value |= SIGNAL_FLAGS.get(flag, 0)
            body.append("    {")
            body.append(f"        struct signal_action action = {{{handler_value}, {flag_value}, (long)restore, 0}};")
            old = "(long)scratch" if arguments[2] != "NULL" else "0"
            body.append(f"        call({number}, {constant(arguments[0], line)}, (long)&action, {old}, "
                        f"{constant(arguments[3], line)}, 0, 0);")
            body.append("    }")
            continue
        else:
            for k, argument in enumerate(arguments):
                if k in ANSWERS.get(name, ()):
                    values.append("(long)scratch" if argument != "NULL" else "0")
                elif argument.startswith('"'):
                    literal = re.fullmatch(r'(".*")(\.\.\.)?', argument)
                    if literal.group(2):
                        fail(line, "a string strace cut short")
                    values.append(f"(long){c_string(literal.group(1))}")
                elif argument.startswith("{") or argument.startswith("[") or re.fullmatch(r"0x[0-9a-f]{6,}.*", argument):
                    fail(line, "a structure or address handed to the kernel that this script cannot rebuild")
                else:
                    values.append(constant(argument.split(" ")[0], line))
        while len(values) < 6:
            values.append("0")
        body.append(f"    call({number}, {', '.join(values)}); /* {name} */")
    pages_area, page_stores, what = "", "", "The run's system calls, in its order with its arguments, and\n * nothing else."
    if touched:
        pages_area = (f"\n/* The run's writable pages beyond the first, at their distance from it. */\n"
                      f"static char pages[{touched[-1] + 4096:#x}] __attribute__((aligned(4096)));\n")
        page_stores = "".join(f"    ((volatile char*)pages)[{offset:#x}] = 1;\n" for offset in touched)
        what = ("The run's system calls, in its order with its arguments, and a\n"
                f" * byte written on each of the {len(touched)} pages of its writable segment it touched beyond the\n"
                " * first; nothing else.")
    source = f"""/* Generated by bench/make_replay.py from a trace of one run of countl: do
 * not edit. {what} */
struct poll_handle {{ int fd; short events, revents; }};
struct signal_action {{ long handler; unsigned long flags; long restorer; unsigned long mask; }};

static long call(long number, long a, long b, long c, long d, long e, long f)
{{
    long result;
    register long r10 __asm__("r10") = d;
    register long r8 __asm__("r8") = e;
    register long r9 __asm__("r9") = f;
    __asm__ volatile("syscall" : "=a"(result) : "a"(number), "D"(a), "S"(b), "d"(c), "r"(r10), "r"(r8), "r"(r9)
                     : "rcx", "r11", "memory");
    return result;
}}

static void restore(void) {{ call(15, 0, 0, 0, 0, 0, 0); }}

static long thread_area[64];
static int thread_id;
{pages_area}
__attribute__((used, noreturn)) void replay_main(void);
void replay_main(void)
{{
    char scratch[4096] __attribute__((aligned(16)));
{page_stores}{chr(10).join(body)}
    for (;;) call(231, 0, 0, 0, 0, 0, 0);
}}

__asm__(".globl _start\\n_start:\\n\\txor %ebp, %ebp\\n\\tand $-16, %rsp\\n\\tcall replay_main\\n\\thlt\\n");
"""
    with open(output, "w", encoding="utf-8") as f:
        f.write(source)


if __name__ == "__main__":
    main()
