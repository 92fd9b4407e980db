/* exec_timer: times programs from their exec to their exit, round robin, and prints medians.
 *
 *   exec_timer ROUNDS -- NAME PROGRAM [ARG...] -- NAME PROGRAM [ARG...] ...
 *
 * Each round runs every program once, in turn, after one warm-up run of each. A run is timed
 * from just before posix_spawn to the return of waitpid, with the program's output on
 * /dev/null; a program that does not exit with the code it gave on its warm-up run makes the
 * timer fail. Prints one line per program: "NAME MEDIAN_US FASTEST_US". */
#define _GNU_SOURCE
#include <fcntl.h>
#include <spawn.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

extern char** environ;

struct program {
    const char* name;
    char** argv;
    int expected_status;
    long* times;
};

static long now_us(void) {
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return t.tv_sec * 1000000L + t.tv_nsec / 1000;
}

/* Runs one program to its end; answers its wait status, and its time in *elapsed. */
static int run_once(const struct program* p, long* elapsed) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    long start = now_us();
    pid_t pid;
    int status = -1;
    if (posix_spawn(&pid, p->argv[0], &actions, NULL, p->argv, environ) != 0) {
        perror(p->argv[0]);
        exit(2);
    }
    waitpid(pid, &status, 0);
    *elapsed = now_us() - start;
    posix_spawn_file_actions_destroy(&actions);
    return status;
}

static int compare_long(const void* a, const void* b) {
    long x = *(const long*)a, y = *(const long*)b;
    return (x > y) - (x < y);
}

int main(int argc, char** argv) {
    if (argc < 5 || strcmp(argv[2], "--") != 0) {
        fprintf(stderr, "usage: exec_timer ROUNDS -- NAME PROGRAM [ARG...] [-- NAME ...]\n");
        return 2;
    }
    int rounds = atoi(argv[1]);
    struct program programs[32];
    int count = 0;
    for (int i = 2; i < argc && count < 32;) {
        argv[i] = NULL; /* "--" ends the previous program's arguments */
        if (i + 2 >= argc)
            break;
        programs[count].name = argv[i + 1];
        programs[count].argv = &argv[i + 2];
        programs[count].times = calloc(rounds > 0 ? rounds : 1, sizeof(long));
        ++count;
        for (i += 2; i < argc && strcmp(argv[i], "--") != 0; ++i) {
        }
    }
    long elapsed;
    for (int p = 0; p < count; ++p)
        programs[p].expected_status = run_once(&programs[p], &elapsed);
    for (int r = 0; r < rounds; ++r) {
        for (int p = 0; p < count; ++p) {
            if (run_once(&programs[p], &programs[p].times[r]) != programs[p].expected_status) {
                fprintf(stderr, "exec_timer: %s ended otherwise than on its warm-up run\n",
                        programs[p].name);
                return 1;
            }
        }
    }
    for (int p = 0; p < count; ++p) {
        qsort(programs[p].times, rounds, sizeof(long), compare_long);
        long median = rounds % 2
                          ? programs[p].times[rounds / 2]
                          : (programs[p].times[rounds / 2 - 1] + programs[p].times[rounds / 2]) / 2;
        printf("%s %ld %ld\n", programs[p].name, median, programs[p].times[0]);
    }
    return 0;
}
