// empty_program: a Win32 GUI program whose WinMain returns at once; its run is what a program of
// the platform costs before and after its own work.
#include <windows.h>

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
    return 0;
}
