// SPDX-License-Identifier: MIT
/* The floor of a run: the counter's job with the fewest system calls a
 * process can make for it, and nothing else. No C library: its own _start,
 * raw system calls, a static executable without a dynamic loader. It opens
 * countl.cfg for reading and writing (creating it when it is missing), takes
 * the same exclusive lock as the counter, reads the count, keeps it in
 * 0..2000000000, adds one, writes the new line in place at the start, cuts
 * the file only when the new line is shorter than what it held, and closes
 * it. It shows nothing: the screen is the console's part, whose calls are
 * counted apart.
 *
 * Exit codes as the counter's: 0, 2 (cannot open), 32 (locked), 101 (the
 * write failed), 106 (no number). */

#if defined(__x86_64__)
enum { SysRead = 0, SysWrite = 1, SysOpen = 2, SysClose = 3, SysFlock = 73, SysFtruncate = 77, SysPwrite = 18,
       SysExit = 60 };
#define OPEN_AT_CWD 0
#elif defined(__aarch64__)
enum { SysRead = 63, SysWrite = 64, SysOpen = 56 /* openat */, SysClose = 57, SysFlock = 32, SysFtruncate = 46,
       SysPwrite = 68, SysExit = 93 };
#define OPEN_AT_CWD 1
#else
#error "no system call numbers for this machine"
#endif

enum { ReadWrite = 2, Create = 0100, Exclusive = 0200, CloseOnExec = 02000000, LockExclusive = 2, LockNonBlocking = 4,
       NoSuchFile = 2, AtCurrentDirectory = -100 };

static long system_call(long number, long a, long b, long c, long d)
{
    long result;
#if defined(__x86_64__)
    register long r10 __asm__("r10") = d;
    __asm__ volatile("syscall"
                     : "=a"(result)
                     : "a"(number), "D"(a), "S"(b), "d"(c), "r"(r10)
                     : "rcx", "r11", "memory");
#else
    register long x8 __asm__("x8") = number;
    register long x0 __asm__("x0") = a;
    register long x1 __asm__("x1") = b;
    register long x2 __asm__("x2") = c;
    register long x3 __asm__("x3") = d;
    __asm__ volatile("svc 0" : "+r"(x0) : "r"(x8), "r"(x1), "r"(x2), "r"(x3) : "memory");
    result = x0;
#endif
    return result;
}

static __attribute__((noreturn)) void leave(int status)
{
    for (;;) system_call(SysExit, status, 0, 0, 0);
}

static long open_file(const char* name, long flags)
{
#if OPEN_AT_CWD
    return system_call(SysOpen, AtCurrentDirectory, (long)name, flags, 0666);
#else
    return system_call(SysOpen, (long)name, flags, 0666, 0);
#endif
}

static int is_blank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

static void run(void)
{
    static const char name[] = "countl.cfg";
    long fd = open_file(name, ReadWrite | CloseOnExec);
    if (fd == -NoSuchFile) fd = open_file(name, ReadWrite | Create | Exclusive | CloseOnExec);
    if (fd < 0) leave(2);
    if (system_call(SysFlock, fd, LockExclusive | LockNonBlocking, 0, 0) != 0) leave(32);

    char buffer[256];
    long got = system_call(SysRead, fd, (long)buffer, sizeof buffer, 0);
    if (got < 0) got = 0;
    long value = 0;
    long i = 0;
    if (got > 0) {
        while (i < got && is_blank(buffer[i])) ++i;
        const int negative = i < got && buffer[i] == '-';
        if (i < got && (buffer[i] == '-' || buffer[i] == '+')) ++i;
        const long first = i;
        while (i < got && buffer[i] >= '0' && buffer[i] <= '9' && value <= 2147483648L) {
            value = value * 10 + (buffer[i] - '0');
            ++i;
        }
        if (i == first || (i < got && !is_blank(buffer[i]))) leave(106);
        if (negative) value = -value;
    }
    if (value < 0 || value > 2000000000L) value = 0;
    value += 1;

    char text[16];
    int n = sizeof text;
    text[--n] = '\n';
    text[--n] = '\r';
    do {
        text[--n] = (char)('0' + value % 10);
        value /= 10;
    } while (value != 0);
    const long length = (long)sizeof text - n;
    if (system_call(SysPwrite, fd, (long)(text + n), length, 0) != length) leave(101);
    if (length < got) system_call(SysFtruncate, fd, length, 0, 0);
    system_call(SysClose, fd, 0, 0, 0);
    leave(0);
}

/* The entry: the stack is as the kernel left it; aligned for the call. */
#if defined(__x86_64__)
__asm__(".globl _start\n_start:\n\txor %ebp, %ebp\n\tand $-16, %rsp\n\tcall floor_main\n\thlt\n");
#else
__asm__(".globl _start\n_start:\n\tmov x29, #0\n\tmov x30, #0\n\tbl floor_main\n");
#endif

__attribute__((used, noreturn)) void floor_main(void);
void floor_main(void) { run(); leave(0); }
