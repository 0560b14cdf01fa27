/* Times programs against each other: A, B, C ... run in turn, again and again, each with standard
   input from a file and standard output to /dev/null, after a few runs of each to warm up.
   Prints three lines: the median wall time of each program in microseconds; the median, round by
   round, of the ratio of A's time to each other program's; the peak resident memory of each
   program in KiB.
   Usage: paired RUNS INPUT_FILE PROGRAM_A PROGRAM_B [PROGRAM_C ...] */
#define _GNU_SOURCE
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

enum { kMostPrograms = 8 };

static double now_us(void) {
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return t.tv_sec * 1e6 + t.tv_nsec / 1e3;
}

/* One run of the program; returns its wall time and adds to its peak memory. */
static double run(const char* program, const char* input, long* peak_kib) {
    double start = now_us();
    pid_t child = fork();
    if (child == 0) {
        int in = open(input, O_RDONLY);
        int out = open("/dev/null", O_WRONLY);
        dup2(in, 0);
        dup2(out, 1);
        execl(program, program, (char*)NULL);
        _exit(127);
    }
    int status = 0;
    struct rusage usage;
    wait4(child, &status, 0, &usage);
    double elapsed = now_us() - start;
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        fprintf(stderr, "%s failed\n", program);
        exit(1);
    }
    if (usage.ru_maxrss > *peak_kib) {
        *peak_kib = usage.ru_maxrss;
    }
    return elapsed;
}

static int by_value(const void* a, const void* b) {
    double x = *(const double*)a;
    double y = *(const double*)b;
    return (x > y) - (x < y);
}

static double median(double* values, int count) {
    qsort(values, count, sizeof *values, by_value);
    return count % 2 ? values[count / 2] : (values[count / 2 - 1] + values[count / 2]) / 2;
}

int main(int argc, char** argv) {
    int programs = argc - 3;
    int runs = argc > 1 ? atoi(argv[1]) : 0;
    if (programs < 2 || programs > kMostPrograms || runs < 1) {
        fprintf(stderr, "usage: paired RUNS INPUT_FILE PROGRAM_A PROGRAM_B [PROGRAM_C ...]\n");
        return 2;
    }
    const char* input = argv[2];
    char** program = argv + 3;
    double* times[kMostPrograms];
    double* ratios[kMostPrograms];
    long peak[kMostPrograms] = {0};
    for (int p = 0; p < programs; ++p) {
        times[p] = malloc(sizeof(double) * runs);
        ratios[p] = malloc(sizeof(double) * runs);
        if (times[p] == NULL || ratios[p] == NULL) {
            fprintf(stderr, "paired: out of memory\n");
            return 1;
        }
    }
    for (int i = 0; i < 20; ++i) {
        for (int p = 0; p < programs; ++p) {
            run(program[p], input, &peak[p]);
        }
    }
    for (int i = 0; i < runs; ++i) {
        for (int p = 0; p < programs; ++p) {
            times[p][i] = run(program[p], input, &peak[p]);
        }
        for (int p = 1; p < programs; ++p) {
            ratios[p][i] = times[0][i] / times[p][i];
        }
    }
    for (int p = 0; p < programs; ++p) {
        printf("%.1f%c", median(times[p], runs), p + 1 < programs ? ' ' : '\n');
    }
    for (int p = 1; p < programs; ++p) {
        printf("%.3f%c", median(ratios[p], runs), p + 1 < programs ? ' ' : '\n');
    }
    for (int p = 0; p < programs; ++p) {
        printf("%ld%c", peak[p], p + 1 < programs ? ' ' : '\n');
    }
    return 0;
}
