/* premain_timer: times programs from their exec to the first instruction of their entry
 * function (WinMain where the program has one, else main), round robin, and prints medians.
 *
 *   premain_timer ROUNDS -- NAME [VAR=VALUE...] PROGRAM [ARG...] -- NAME ... ...
 *
 * Each run starts the program traced, stops it at its exec, puts a breakpoint on its entry
 * function and lets it go; the run's time is from just before the fork to the breakpoint,
 * less the time the timer itself held the program at its exec. The program is killed at the
 * breakpoint, so that what it would do in its entry function and at its exit counts for
 * nothing: the figure is the dynamic loader's and the static constructors' work alone. The
 * programs run in the timer's environment, with the VAR=VALUE words before the program set
 * in it, and their output on /dev/null, after one warm-up run each. Prints one line per program:
 * "NAME MEDIAN_US FASTEST_US". */
#define _GNU_SOURCE
#include <elf.h>
#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>
#include <sys/ptrace.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include "round_robin.h"

struct program {
    char** assignments; /* VAR=VALUE words, up to argv */
    char** argv;
    unsigned long entry; /* the entry function's address in the file */
    unsigned long pie;   /* whether the file is loaded at an address of the kernel's choice */
};

static void fail(const char* what, const char* detail) {
    fprintf(stderr, "premain_timer: %s: %s\n", what, detail);
    exit(2);
}

/* The value of the named function in the file's symbol table, 0 when it has none. */
static unsigned long symbol_value(const Elf64_Ehdr* elf, size_t size, const char* wanted) {
    const char* base = (const char*)elf;
    const Elf64_Shdr* sections = (const Elf64_Shdr*)(base + elf->e_shoff);
    if (elf->e_shoff + (size_t)elf->e_shnum * sizeof(Elf64_Shdr) > size)
        return 0;
    for (int s = 0; s < elf->e_shnum; ++s) {
        if (sections[s].sh_type != SHT_SYMTAB && sections[s].sh_type != SHT_DYNSYM)
            continue;
        const Elf64_Sym* symbols = (const Elf64_Sym*)(base + sections[s].sh_offset);
        const char* names = base + sections[sections[s].sh_link].sh_offset;
        size_t count = sections[s].sh_size / sizeof(Elf64_Sym);
        for (size_t i = 0; i < count; ++i) {
            if (ELF64_ST_TYPE(symbols[i].st_info) == STT_FUNC && symbols[i].st_value &&
                strcmp(names + symbols[i].st_name, wanted) == 0)
                return symbols[i].st_value;
        }
    }
    return 0;
}

/* Finds the program's entry function: WinMain for a Windows program, main otherwise. */
static void find_entry(struct program* p) {
    int fd = open(p->argv[0], O_RDONLY);
    struct stat st;
    if (fd < 0 || fstat(fd, &st) != 0)
        fail(p->argv[0], "cannot be opened");
    void* image = mmap(NULL, st.st_size, PROT_READ, MAP_PRIVATE, fd, 0);
    close(fd);
    const Elf64_Ehdr* elf = image;
    if (image == MAP_FAILED || memcmp(elf->e_ident, ELFMAG, SELFMAG) != 0 ||
        elf->e_ident[EI_CLASS] != ELFCLASS64)
        fail(p->argv[0], "is not a 64-bit ELF program");
    p->pie = elf->e_type == ET_DYN;
    p->entry = symbol_value(elf, st.st_size, "WinMain");
    if (!p->entry)
        p->entry = symbol_value(elf, st.st_size, "main");
    if (!p->entry)
        fail(p->argv[0], "has neither WinMain nor main in its symbol table");
    munmap(image, st.st_size);
}

/* The address at which the traced process has the start of its program file. */
static unsigned long load_base(pid_t pid) {
    char path[64], exe[4096], line[4608];
    snprintf(path, sizeof path, "/proc/%d/exe", pid);
    ssize_t n = readlink(path, exe, sizeof exe - 1);
    if (n <= 0)
        return 0;
    exe[n] = 0;
    snprintf(path, sizeof path, "/proc/%d/maps", pid);
    FILE* maps = fopen(path, "r");
    unsigned long base = 0;
    while (maps && fgets(line, sizeof line, maps)) {
        unsigned long start, offset;
        char file[4096] = "";
        if (sscanf(line, "%lx-%*x %*s %lx %*s %*s %4095s", &start, &offset, file) == 3 &&
            offset == 0 && strcmp(file, exe) == 0) {
            base = start;
            break;
        }
    }
    if (maps)
        fclose(maps);
    return base;
}

/* Runs one program to its entry function; answers its time in microseconds. */
static long run_once(const struct program* p) {
    long start = now_us();
    pid_t pid = fork();
    if (pid == 0) {
        int null = open("/dev/null", O_WRONLY);
        dup2(null, 1);
        dup2(null, 2);
        for (char** a = p->assignments; a < p->argv; ++a)
            putenv(*a);
        ptrace(PTRACE_TRACEME, 0, NULL, NULL);
        execv(p->argv[0], p->argv);
        _exit(127);
    }
    int status;
    if (pid < 0 || waitpid(pid, &status, 0) != pid || !WIFSTOPPED(status))
        fail(p->argv[0], "did not stop at its exec");
    long held = now_us();
    unsigned long at = p->entry + (p->pie ? load_base(pid) : 0);
    errno = 0;
    long word = ptrace(PTRACE_PEEKTEXT, pid, (void*)at, NULL);
    if (errno != 0)
        fail(p->argv[0], "its entry function cannot be read");
    long trap = (word & ~0xffL) | 0xcc;
    ptrace(PTRACE_POKETEXT, pid, (void*)at, (void*)trap);
    held = now_us() - held;
    ptrace(PTRACE_CONT, pid, NULL, NULL);
    for (;;) {
        if (waitpid(pid, &status, 0) != pid || !WIFSTOPPED(status))
            fail(p->argv[0], "ended before its entry function");
        if (WSTOPSIG(status) == SIGTRAP)
            break;
        ptrace(PTRACE_CONT, pid, NULL, (void*)(long)WSTOPSIG(status));
    }
    long elapsed = now_us() - start - held;
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
    return elapsed;
}

int main(int argc, char** argv) {
    struct timed_program list[32];
    struct program programs[32];
    int rounds;
    int count = read_programs("premain_timer", argc, argv, &rounds, list, 32);
    for (int p = 0; p < count; ++p) {
        char** first = list[p].words;
        while (first[0] && first[1] && strchr(first[0], '=') && first[0][0] != '/')
            ++first;
        programs[p].assignments = list[p].words;
        programs[p].argv = first;
        find_entry(&programs[p]);
    }
    for (int p = 0; p < count; ++p)
        run_once(&programs[p]);
    for (int r = 0; r < rounds; ++r) {
        for (int p = 0; p < count; ++p)
            list[p].times[r] = run_once(&programs[p]);
    }
    print_medians(list, count, rounds);
    return 0;
}
