/* launcher_floor: a console launcher's work in plain POSIX, the floor its run is held against.
 *
 *   launcher_floor answer SOCKET OBJECT        serves the state "running" (4) on SOCKET and
 *                                              holds a lock on the file OBJECT, until killed
 *   launcher_floor service SOCKET CONF LOG OPENER
 *   launcher_floor standalone OBJECT CONF LOG OPENER
 *
 * A run reads CONF (bin\vornat.conf) whole and takes its "https port" and "context root" lines,
 * learns whether the server runs, builds the console address, appends one line naming it to
 * the journal LOG and starts OPENER with the address as its one argument, without waiting for
 * it: the way our shell hands an address to the user's opener. The service form asks the
 * answerer over a new connection to SOCKET, one request and one answer, as a client of a
 * service manager would; the standalone form opens OBJECT and asks whether another process
 * holds a lock on it, as a test for a named kernel object would. What the launchers do besides
 * (the pending installation check, the registry reads, the manager's handles) has no part here:
 * that is what the launcher's time is compared against. */
#define _GNU_SOURCE
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

extern char** environ;

enum { service_running = 4 };

static int connect_to(const char* path) {
    struct sockaddr_un address = {.sun_family = AF_UNIX};
    strncpy(address.sun_path, path, sizeof address.sun_path - 1);
    int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd >= 0 && connect(fd, (struct sockaddr*)&address, sizeof address) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

static int answer(const char* socket_path, const char* object_path) {
    int object = open(object_path, O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    struct flock hold = {.l_type = F_WRLCK, .l_whence = SEEK_SET};
    if (object < 0 || fcntl(object, F_OFD_SETLK, &hold) != 0) {
        perror(object_path);
        return 1;
    }
    struct sockaddr_un address = {.sun_family = AF_UNIX};
    strncpy(address.sun_path, socket_path, sizeof address.sun_path - 1);
    unlink(socket_path);
    int listener = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (listener < 0 || bind(listener, (struct sockaddr*)&address, sizeof address) != 0 ||
        listen(listener, 16) != 0) {
        perror(socket_path);
        return 1;
    }
    signal(SIGPIPE, SIG_IGN);
    for (;;) {
        int client = accept4(listener, NULL, NULL, SOCK_CLOEXEC);
        if (client < 0)
            continue;
        char request[256];
        if (read(client, request, sizeof request) > 0) {
            unsigned char state = service_running;
            (void)!write(client, &state, 1);
        }
        close(client);
    }
}

static int service_runs(const char* socket_path) {
    int fd = connect_to(socket_path);
    if (fd < 0)
        return 0;
    static const char request[] = "query Vornat Server";
    unsigned char state = 0;
    int answered =
        write(fd, request, sizeof request) == (ssize_t)sizeof request && read(fd, &state, 1) == 1;
    close(fd);
    return answered && state == service_running;
}

static int object_exists(const char* object_path) {
    int fd = open(object_path, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return 0;
    struct flock probe = {.l_type = F_RDLCK, .l_whence = SEEK_SET};
    int held = fcntl(fd, F_OFD_GETLK, &probe) == 0 && probe.l_type != F_UNLCK;
    close(fd);
    return held;
}

/* The value of the first line that names the setting, up to the line's end, trailing blanks
 * cut; empty when no line names it. */
static void config_value(const char* text, const char* name, char* value, size_t size) {
    value[0] = 0;
    for (const char* line = text; *line;) {
        const char* end = strchr(line, '\n');
        if (!end)
            end = line + strlen(line);
        const char* equals = memchr(line, '=', end - line);
        if (equals && memmem(line, end - line, name, strlen(name))) {
            size_t n = end - equals - 1;
            while (n > 0 && (equals[n] == '\r' || equals[n] == ' '))
                --n;
            if (n >= size)
                n = size - 1;
            memcpy(value, equals + 1, n);
            value[n] = 0;
            return;
        }
        line = *end ? end + 1 : end;
    }
}

static int read_file(const char* path, char* text, size_t size) {
    int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return 0;
    ssize_t n = read(fd, text, size - 1);
    close(fd);
    text[n > 0 ? n : 0] = 0;
    return n > 0;
}

static void console_address(const char* conf_text, char* address, size_t size) {
    char port[100], root[100];
    config_value(conf_text, "https port", port, sizeof port);
    config_value(conf_text, "context root", root, sizeof root);
    size_t n = strlen(root);
    if (n > 0 && root[n - 1] == '/')
        root[--n] = 0;
    snprintf(address, size, "https://127.0.0.1%s%s%s%s/login.jsp",
             strcmp(port, "443") && *port ? ":" : "", strcmp(port, "443") ? port : "",
             n && root[0] != '/' ? "/" : "", root);
}

static int hand_to_opener(const char* address, const char* log_path, const char* opener) {
    char line[512];
    int n = snprintf(line, sizeof line, "open|%s||0\n", address);
    int log = open(log_path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (log < 0 || write(log, line, n) != n)
        return 1;
    close(log);
    char* argv[] = {(char*)opener, (char*)address, NULL};
    pid_t pid;
    return posix_spawnp(&pid, opener, NULL, NULL, argv, environ) != 0;
}

int main(int argc, char** argv) {
    if (argc == 4 && strcmp(argv[1], "answer") == 0)
        return answer(argv[2], argv[3]);
    if (argc != 6 || (strcmp(argv[1], "service") && strcmp(argv[1], "standalone"))) {
        fprintf(stderr, "usage: launcher_floor answer SOCKET OBJECT\n"
                        "       launcher_floor service|standalone SOCKET|OBJECT CONF LOG OPENER\n");
        return 2;
    }
    char conf[4096], address[300];
    if (!read_file(argv[3], conf, sizeof conf))
        return 1;
    int runs = strcmp(argv[1], "service") == 0 ? service_runs(argv[2]) : object_exists(argv[2]);
    if (!runs)
        return 1;
    console_address(conf, address, sizeof address);
    return hand_to_opener(address, argv[4], argv[5]);
}
