// The least Windows program: a WinMain that returns, linked as the product's programs are.
#include <windows.h>

int WINAPI WinMain(HINSTANCE instance, HINSTANCE previous, LPSTR commandLine, int show) {
    return 0;
}
