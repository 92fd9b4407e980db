/* The program list and the medians of the round-robin timers (premain_timer, exec_timer):
 * "ROUNDS -- NAME PROGRAM [ARG...] -- NAME ..." on the command line, one line
 * "NAME MEDIAN_US FASTEST_US" per program at the end. */
#ifndef ROUND_ROBIN_H
#define ROUND_ROBIN_H

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

struct timed_program {
    const char* name;
    char** words; /* what follows the name, up to the next "--" (made NULL) */
    long* times;
};

static inline long now_us(void) {
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return t.tv_sec * 1000000L + t.tv_nsec / 1000;
}

/* Splits argv after its ROUNDS into programs (at most `most`); answers their count, or exits
 * with the usage line when the command line has none. */
static inline int read_programs(const char* tool, int argc, char** argv, int* rounds,
                                struct timed_program* programs, int most) {
    if (argc < 5 || strcmp(argv[2], "--") != 0) {
        fprintf(stderr, "usage: %s ROUNDS -- NAME PROGRAM [ARG...] [-- NAME ...]\n", tool);
        exit(2);
    }
    *rounds = atoi(argv[1]) > 0 ? atoi(argv[1]) : 1;
    int count = 0;
    for (int i = 2; i < argc && count < most;) {
        argv[i] = NULL; /* "--" ends the previous program's arguments */
        if (i + 2 >= argc)
            break;
        programs[count].name = argv[i + 1];
        programs[count].words = &argv[i + 2];
        programs[count].times = calloc(*rounds, sizeof(long));
        ++count;
        for (i += 2; i < argc && strcmp(argv[i], "--") != 0; ++i) {
        }
    }
    return count;
}

static inline int compare_long(const void* a, const void* b) {
    long x = *(const long*)a, y = *(const long*)b;
    return (x > y) - (x < y);
}

static inline void print_medians(const struct timed_program* programs, int count, int rounds) {
    for (int p = 0; p < count; ++p) {
        long* t = programs[p].times;
        qsort(t, rounds, sizeof(long), compare_long);
        long median = rounds % 2 ? t[rounds / 2] : (t[rounds / 2 - 1] + t[rounds / 2]) / 2;
        printf("%s %ld %ld\n", programs[p].name, median, t[0]);
    }
}

#endif
