// The wire form of the input channel, shared by the process that serves it and by its drivers.
//
// Every process that shows windows listens on a Unix socket of the machine,
// <prefix>/windows/<pid>.input (beside its snapshot <pid>.txt), for input a user or a test in
// another process gives its windows. One connection carries one request and its reply, each a
// single packet of one line in the snapshot's key=value form (snapshotformat.h):
//
//   input action=press window=65552 id=1 limit=10000
//   reply status=done message="pressed button 1 of \"Form\""
//
// action: type (text), check (on=1|0), select (text, or index when index >= 0), press, close.
// window is the top-level window's handle, id the control's (0 for close); limit is how many
// real milliseconds the driver waits for the window's thread to carry the request out and come
// back to its messages (input.h).
// status: done, refused (a user could not do it: the control is disabled, hidden, of the
// wrong kind), gone (no such window or control), timeout (the thread did not look at its
// messages in time; the request is dropped, nothing happens).
#pragma once

#include <string>

namespace w32windows {

struct InputRequest {
    std::string action;
    unsigned long long window = 0;
    int id = 0;
    std::string text;
    int index = -1;
    bool on = true;
    int limitMs = 10000;
};

struct InputReply {
    std::string status;
    std::string message;
};

std::string FormatInputRequest(const InputRequest& request);
bool ParseInputRequest(const std::string& line, InputRequest* request);
std::string FormatInputReply(const InputReply& reply);
bool ParseInputReply(const std::string& line, InputReply* reply);

// The host path of a process's input socket on the current machine.
std::string InputSocketPath(int pid);

// The sockaddr_un path for a socket file: the path itself when it fits, else the path through
// an open descriptor of its folder (/proc/self/fd/N/<name>), kept in *folder until the caller
// closes it; false when the folder cannot be opened.
bool SocketAddressPath(const std::string& path, std::string* usable, int* folder);

} // namespace w32windows
