// SPDX-License-Identifier: MIT
/* Times whole runs of programs, the way a script starts them: each run is a
 * new process in a new session (so it has no terminal), with standard input,
 * output and error on /dev/null, in its own directory. The programs take
 * turns run by run, so that a change in the machine's load falls on all of
 * them alike, in an order shuffled anew for every round: a run finds the
 * caches as the run before it left them, and in a fixed order one program
 * would always follow the same one (the shell script, say, whose runs touch
 * the most memory and so cost the next run most).
 *
 *   run-timer [--remove NAME] RUNS WARMUP LABEL DIR PROGRAM [ARG...] [-- LABEL DIR PROGRAM [ARG...]]...
 *
 * --remove NAME: before each run (outside the time), NAME is removed from
 * the run's directory, so that every run finds it missing.
 *
 * Prints for each program one line:
 *   LABEL wall_median_us cpu_median_us peak_rss_median_kb page_faults_median
 * CPU time is the child's user plus system time, from wait4, and the page
 * faults its minor and major faults from the same rusage. The peak
 * resident set is taken apart, in RUNS / 10 further runs (at least 5): the
 * rusage maximum of a child starts at the size of the process that forked
 * it, which would hide a small program's own peak, so the program runs under
 * ptrace and its own high-water mark (VmHWM) is read at its exit. */
#define _GNU_SOURCE
#include <errno.h>
#include <fcntl.h>
#include <spawn.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/ptrace.h>
#include <sys/resource.h>
#include <signal.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

extern char** environ;

struct program {
    const char* label;
    const char* dir;
    char** argv;
    double* wall;
    double* cpu;
    double* rss;
    double* faults;
};

static double now_us(void)
{
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return (double)t.tv_sec * 1e6 + (double)t.tv_nsec / 1e3;
}

/* The order of one round: a permutation of 0..count-1. The generator
 * always starts from the same state, so two timings of the same programs
 * take them in the same orders. */
static void shuffle(int* order, int count)
{
    static unsigned long long state = 0x9E3779B97F4A7C15ull;
    for (int k = 0; k < count; ++k) order[k] = k;
    for (int k = count - 1; k > 0; --k) {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        const int other = (int)(state % (unsigned long long)(k + 1));
        const int kept = order[k];
        order[k] = order[other];
        order[other] = kept;
    }
}

static double timeval_us(struct timeval t) { return (double)t.tv_sec * 1e6 + (double)t.tv_usec; }

static int compare(const void* a, const void* b)
{
    const double x = *(const double*)a, y = *(const double*)b;
    return (x > y) - (x < y);
}

static double median(double* values, int count)
{
    qsort(values, (size_t)count, sizeof *values, compare);
    return count % 2 ? values[count / 2] : (values[count / 2 - 1] + values[count / 2]) / 2;
}

static const char* removed_name = NULL;

static void run_once(struct program* p, int index)
{
    if (removed_name != NULL) {
        char path[4096];
        snprintf(path, sizeof path, "%s/%s", p->dir, removed_name);
        if (unlink(path) != 0 && errno != ENOENT) {
            perror("run-timer: unlink");
            exit(1);
        }
    }
    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addchdir_np(&actions, p->dir);
    for (int fd = 0; fd <= 2; ++fd) {
        posix_spawn_file_actions_addopen(&actions, fd, "/dev/null", fd == 0 ? O_RDONLY : O_WRONLY, 0);
    }
    posix_spawnattr_init(&attributes);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID);

    const double start = now_us();
    pid_t child;
    const int error = posix_spawn(&child, p->argv[0], &actions, &attributes, p->argv, environ);
    if (error != 0) {
        fprintf(stderr, "run-timer: cannot start %s: %s\n", p->argv[0], strerror(error));
        exit(1);
    }
    int status;
    struct rusage usage;
    while (wait4(child, &status, 0, &usage) < 0) {
        if (errno != EINTR) {
            perror("run-timer: wait4");
            exit(1);
        }
    }
    const double end = now_us();
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        fprintf(stderr, "run-timer: %s ended with status %d\n", p->label, status);
        exit(1);
    }
    if (index >= 0) {
        p->wall[index] = end - start;
        p->cpu[index] = timeval_us(usage.ru_utime) + timeval_us(usage.ru_stime);
        p->faults[index] = (double)(usage.ru_minflt + usage.ru_majflt);
    }
}

static long high_water_kb(pid_t pid)
{
    char path[64];
    snprintf(path, sizeof path, "/proc/%d/status", (int)pid);
    FILE* f = fopen(path, "r");
    if (f == NULL) return -1;
    char line[256];
    long kb = -1;
    while (fgets(line, sizeof line, f) != NULL) {
        if (strncmp(line, "VmHWM:", 6) == 0) kb = strtol(line + 6, NULL, 10);
    }
    fclose(f);
    return kb;
}

static void measure_memory(struct program* p, int index)
{
    const pid_t child = fork();
    if (child < 0) {
        perror("run-timer: fork");
        exit(1);
    }
    if (child == 0) {
        setsid();
        if (chdir(p->dir) != 0) _exit(127);
        for (int fd = 0; fd <= 2; ++fd) {
            const int null = open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
            if (null != fd) {
                dup2(null, fd);
                close(null);
            }
        }
        ptrace(PTRACE_TRACEME, 0, NULL, NULL);
        raise(SIGSTOP);
        execve(p->argv[0], p->argv, environ);
        _exit(127);
    }
    long peak = -1;
    int status;
    int first = 1;
    for (;;) {
        if (waitpid(child, &status, 0) < 0) {
            if (errno == EINTR) continue;
            perror("run-timer: waitpid");
            exit(1);
        }
        if (WIFEXITED(status) || WIFSIGNALED(status)) break;
        int signal = 0;
        if (first) {
            ptrace(PTRACE_SETOPTIONS, child, NULL, (void*)(long)(PTRACE_O_TRACEEXIT | PTRACE_O_TRACEEXEC | PTRACE_O_EXITKILL));
            first = 0;
        } else if (status >> 8 == (SIGTRAP | (PTRACE_EVENT_EXIT << 8))) {
            peak = high_water_kb(child);
        } else if (status >> 8 != (SIGTRAP | (PTRACE_EVENT_EXEC << 8))) {
            signal = WSTOPSIG(status);
        }
        ptrace(PTRACE_CONT, child, NULL, (void*)(long)signal);
    }
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || peak < 0) {
        fprintf(stderr, "run-timer: %s under ptrace ended with status %d\n", p->label, status);
        exit(1);
    }
    p->rss[index] = (double)peak;
}

int main(int argc, char** argv)
{
    if (argc > 2 && strcmp(argv[1], "--remove") == 0) {
        removed_name = argv[2];
        argv += 2;
        argc -= 2;
    }
    if (argc < 6) {
        fprintf(stderr, "usage: run-timer RUNS WARMUP LABEL DIR PROGRAM [ARG...] [-- LABEL DIR PROGRAM...]...\n");
        return 2;
    }
    const int runs = atoi(argv[1]);
    const int warmup = atoi(argv[2]);
    if (runs <= 0 || warmup < 0) return 2;

    struct program programs[16];
    int count = 0;
    for (int i = 3; i < argc && count < 16;) {
        if (argc - i < 3) return 2;
        struct program* p = &programs[count++];
        p->label = argv[i];
        p->dir = argv[i + 1];
        p->argv = &argv[i + 2];
        int j = i + 2;
        while (j < argc && strcmp(argv[j], "--") != 0) ++j;
        if (j < argc) argv[j] = NULL;
        p->wall = calloc((size_t)runs, sizeof(double));
        p->cpu = calloc((size_t)runs, sizeof(double));
        p->rss = calloc((size_t)runs, sizeof(double));
        p->faults = calloc((size_t)runs, sizeof(double));
        if (!p->wall || !p->cpu || !p->rss || !p->faults) return 1;
        i = j + 1;
    }

    int order[16];
    for (int r = 0; r < warmup; ++r) {
        shuffle(order, count);
        for (int k = 0; k < count; ++k) run_once(&programs[order[k]], -1);
    }
    for (int r = 0; r < runs; ++r) {
        shuffle(order, count);
        for (int k = 0; k < count; ++k) run_once(&programs[order[k]], r);
    }
    const int memory_runs = runs / 10 < 5 ? 5 : runs / 10;
    for (int r = 0; r < memory_runs && r < runs; ++r) {
        for (int k = 0; k < count; ++k) measure_memory(&programs[k], r);
    }
    for (int k = 0; k < count; ++k) {
        struct program* p = &programs[k];
        printf("%s %.1f %.1f %.0f %.0f\n", p->label, median(p->wall, runs), median(p->cpu, runs),
               median(p->rss, memory_runs < runs ? memory_runs : runs), median(p->faults, runs));
    }
    return 0;
}
