// The web console's address from "<HttpsPort>", opened through the shell.
#include "WebConsole.h"

#include "CText.h"
#include "HostVariables.h"

namespace {

const LONG defaultHttpsPort = 443;

} // namespace

void OpenWebConsole() {
    const LONG port = GetNumberVariable("<HttpsPort>");
    CText address("https://");
    address.Append("127.0.0.1");
    if (port != defaultHttpsPort)
        FormatText(&address, ":%d", port);
    address.Append("/login.jsp");
    ShellExecuteA(nullptr, "open", address.CStr(), nullptr, nullptr, SW_SHOWMAXIMIZED);
}
