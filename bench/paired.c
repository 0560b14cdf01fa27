/* Times two programs against each other: A and B run in turn, A B A B ..., each with standard
   input from a file and standard output to /dev/null, after a few runs of each to warm up.
   Prints, on one line: the median wall time of A and of B in microseconds, the median of the
   ratios A/B pair by pair, and the peak resident memory of A and of B in KiB.
   Usage: paired RUNS INPUT_FILE PROGRAM_A PROGRAM_B */
#define _GNU_SOURCE
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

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
    if (argc != 5) {
        fprintf(stderr, "usage: paired RUNS INPUT_FILE PROGRAM_A PROGRAM_B\n");
        return 2;
    }
    int runs = atoi(argv[1]);
    const char* input = argv[2];
    double* a = malloc(sizeof(double) * runs);
    double* b = malloc(sizeof(double) * runs);
    double* ratio = malloc(sizeof(double) * runs);
    long peak_a = 0;
    long peak_b = 0;
    for (int i = 0; i < 20; ++i) {
        run(argv[3], input, &peak_a);
        run(argv[4], input, &peak_b);
    }
    for (int i = 0; i < runs; ++i) {
        a[i] = run(argv[3], input, &peak_a);
        b[i] = run(argv[4], input, &peak_b);
        ratio[i] = a[i] / b[i];
    }
    printf("%.1f %.1f %.3f %ld %ld\n", median(a, runs), median(b, runs), median(ratio, runs),
           peak_a, peak_b);
    return 0;
}
