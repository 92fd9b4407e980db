// The console address: the configured port and context root, with the defaults left out.
#include "Console.h"

#include "ConfigReader.h"

#include <windows.h>

bool BuildConsoleAddress(char* address) {
    CText port, root;
    ReadConfigValue("https port", &port);
    ReadConfigValue("context root", &root);
    if (port.Equals("443", true))
        port.Assign("");
    if (root.Equals("/", true))
        root.Assign("");
    if (root.Length() > 0 && root.CharAt(0) != '/')
        root.Insert("/", 0);
    if (root.Length() > 0 && root.LastChar() == '/')
        root.Erase(root.Length() - 1, 1);

    CText text("https://127.0.0.1");
    if (port.Length() > 0) {
        text.AppendChar(':');
        text.Append(port.CStr());
    }
    if (root.Length() > 0)
        text.Append(root.CStr());
    text.Append("/login.jsp");
    if (text.Length() >= MAX_PATH)
        return false;
    lstrcpyA(address, text.CStr());
    return true;
}

void OpenConsole() {
    char address[MAX_PATH];
    if (BuildConsoleAddress(address))
        ShellExecuteA(nullptr, "open", address, nullptr, nullptr, SW_SHOWMAXIMIZED);
}
