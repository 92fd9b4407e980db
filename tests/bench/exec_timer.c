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

#include "round_robin.h"

extern char** environ;

/* Runs one program to its end; answers its wait status, and its time in *elapsed. */
static int run_once(char** argv, long* elapsed) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    long start = now_us();
    pid_t pid;
    int status = -1;
    if (posix_spawn(&pid, argv[0], &actions, NULL, argv, environ) != 0) {
        perror(argv[0]);
        exit(2);
    }
    waitpid(pid, &status, 0);
    *elapsed = now_us() - start;
    posix_spawn_file_actions_destroy(&actions);
    return status;
}

int main(int argc, char** argv) {
    struct timed_program programs[32];
    int expected_status[32];
    int rounds;
    int count = read_programs("exec_timer", argc, argv, &rounds, programs, 32);
    long elapsed;
    for (int p = 0; p < count; ++p)
        expected_status[p] = run_once(programs[p].words, &elapsed);
    for (int r = 0; r < rounds; ++r) {
        for (int p = 0; p < count; ++p) {
            if (run_once(programs[p].words, &programs[p].times[r]) != expected_status[p]) {
                fprintf(stderr, "exec_timer: %s ended otherwise than on its warm-up run\n",
                        programs[p].name);
                return 1;
            }
        }
    }
    print_medians(programs, count, rounds);
    return 0;
}
