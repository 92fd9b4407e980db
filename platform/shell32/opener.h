// Handing an address or a host file to the user's opener program.
//
// machine.conf "opener = <host program>" names the program, which gets the
// address or path as its single argument; "opener = none" opens nothing.
// Without a setting, xdg-open is used when the user has a desktop (DISPLAY or
// WAYLAND_DISPLAY) and xdg-open is on PATH; otherwise the address is printed on
// standard error for the user to open. No shell comes in between.
#pragma once

#include <string>

namespace shell {

struct OpenOutcome {
    bool opened = false; // the request was carried out (run, printed or deliberately dropped)
    std::string how;     // the program run, "none", or "message" when printed for the user
};

OpenOutcome OpenWithUserOpener(const std::string& target);

} // namespace shell
