// A GUI program for the w32_winmain tests: prints what WinMain was given.
#include <windows.h>

#include <cstdio>

int WINAPI WinMain(HINSTANCE hInstance, HINSTANCE hPrevInstance, LPSTR lpCmdLine, int nShowCmd) {
    std::printf("instance=%d previous=%d show=%d line=[%s]\n",
                hInstance == GetModuleHandleA(nullptr), hPrevInstance == nullptr, nShowCmd,
                lpCmdLine);
    return 7;
}
