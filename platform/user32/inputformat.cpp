// Requests and replies of the input channel as text lines, and the channel's socket address.
#include "inputformat.h"

#include "../host/machine.h"

#include "snapshotformat.h"

#include <cstdlib>
#include <fcntl.h>
#include <sys/un.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace w32windows {
namespace {

using Fields = std::vector<std::pair<std::string, std::string>>;

bool FieldsOf(const std::string& line, const char* word, Fields* fields) {
    std::string first = std::string(word) + " ";
    return line.compare(0, first.size(), first) == 0 && SplitFields(line, fields);
}

long Number(const std::string& v) {
    return std::strtol(v.c_str(), nullptr, 0);
}

} // namespace

std::string FormatInputRequest(const InputRequest& r) {
    return "input action=" + r.action + " window=" + std::to_string(r.window) +
           " id=" + std::to_string(r.id) + " text=" + Quote(r.text) +
           " index=" + std::to_string(r.index) + " on=" + (r.on ? "1" : "0") +
           " limit=" + std::to_string(r.limitMs);
}

bool ParseInputRequest(const std::string& line, InputRequest* r) {
    Fields fields;
    if (!FieldsOf(line, "input", &fields))
        return false;
    *r = InputRequest{};
    for (const auto& f : fields) {
        if (f.first == "action")
            r->action = f.second;
        else if (f.first == "window")
            r->window = std::strtoull(f.second.c_str(), nullptr, 0);
        else if (f.first == "id")
            r->id = static_cast<int>(Number(f.second));
        else if (f.first == "text")
            r->text = f.second;
        else if (f.first == "index")
            r->index = static_cast<int>(Number(f.second));
        else if (f.first == "on")
            r->on = f.second != "0";
        else if (f.first == "limit")
            r->limitMs = static_cast<int>(Number(f.second));
    }
    return !r->action.empty() && r->window != 0;
}

std::string FormatInputReply(const InputReply& reply) {
    return "reply status=" + reply.status + " message=" + Quote(reply.message);
}

bool ParseInputReply(const std::string& line, InputReply* reply) {
    Fields fields;
    if (!FieldsOf(line, "reply", &fields))
        return false;
    *reply = InputReply{};
    for (const auto& f : fields) {
        if (f.first == "status")
            reply->status = f.second;
        else if (f.first == "message")
            reply->message = f.second;
    }
    return !reply->status.empty();
}

std::string InputSocketPath(int pid) {
    return host::MachinePath("windows") + "/" + std::to_string(pid) + ".input";
}

bool SocketAddressPath(const std::string& path, std::string* usable, int* folder) {
    *folder = -1;
    if (path.size() < sizeof(sockaddr_un{}.sun_path)) {
        *usable = path;
        return true;
    }
    size_t slash = path.rfind('/');
    *folder = open(path.substr(0, slash).c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (*folder < 0)
        return false;
    *usable = "/proc/self/fd/" + std::to_string(*folder) + path.substr(slash);
    return true;
}

} // namespace w32windows
