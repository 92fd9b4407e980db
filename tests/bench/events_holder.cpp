// events_holder: creates the named events given and holds them until it is killed, a stand-in
// for a program that keeps its events for its whole life.
#include <windows.h>

#include <cstdio>

int main(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        if (!CreateEventA(nullptr, TRUE, FALSE, argv[i])) {
            std::fprintf(stderr, "events_holder: %s: error %lu\n", argv[i], GetLastError());
            return 1;
        }
    }
    std::printf("holding\n");
    std::fflush(stdout);
    Sleep(INFINITE);
    return 0;
}
