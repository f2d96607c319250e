// SPDX-License-Identifier: MIT
/* The fastest a run of the counter can be: the file-system calls of one run
 * and nothing else. It looks for countl.cfg, creates it with 0 when it is
 * missing, reads the count, keeps it in 0..2000000000, adds one and writes
 * it back, each open taking the same exclusive lock as the counter's. It
 * shows nothing: the screen is the console's part, whose calls are counted
 * apart.
 *
 * Linked the same way as countl (static PIE, see bench/CMakeLists.txt), so
 * both pay the same start-up of the C library and nothing else differs. */
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

static const char file_name[] = "countl.cfg";

static int open_locked(int flags)
{
    const int fd = open(file_name, flags | O_CLOEXEC | O_NOCTTY, 0666);
    if (fd < 0) _exit(2);
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) _exit(32);
    return fd;
}

static void store(long value)
{
    char text[16];
    int n = sizeof text;
    text[--n] = '\n';
    text[--n] = '\r';
    do {
        text[--n] = (char)('0' + value % 10);
        value /= 10;
    } while (value != 0);
    const int fd = open_locked(O_WRONLY | O_CREAT);
    if (ftruncate(fd, 0) != 0) _exit(5);
    const ssize_t length = (ssize_t)sizeof text - n;
    if (write(fd, text + n, (size_t)length) != length) _exit(101);
    close(fd);
}

int main(void)
{
    struct stat status;
    if (stat(file_name, &status) != 0 || !S_ISREG(status.st_mode)) store(0);

    char buffer[256];
    const int fd = open_locked(O_RDONLY);
    const ssize_t got = read(fd, buffer, sizeof buffer);
    close(fd);

    long value = 0;
    ssize_t i = 0;
    while (i < got && (buffer[i] == ' ' || buffer[i] == '\t' || buffer[i] == '\r' || buffer[i] == '\n')) ++i;
    const int negative = i < got && buffer[i] == '-';
    if (i < got && (buffer[i] == '-' || buffer[i] == '+')) ++i;
    const ssize_t first = i;
    while (i < got && buffer[i] >= '0' && buffer[i] <= '9' && value <= 2147483648L) {
        value = value * 10 + (buffer[i] - '0');
        ++i;
    }
    if (i == first || (i < got && buffer[i] > ' ')) _exit(106);
    if (negative) value = -value;

    if (value < 0 || value > 2000000000L) value = 0;
    store(value + 1);
    return 0;
}
