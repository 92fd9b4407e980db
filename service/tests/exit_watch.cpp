// Test support: the exit codes of processes that are not the test's children, from the kernel's
// process events (the service process is the service control manager's child).
#include "service_machine.h"

#include <linux/cn_proc.h>
#include <linux/connector.h>
#include <linux/netlink.h>

#include <chrono>
#include <cstring>
#include <poll.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

namespace servicetest {
namespace {

const int receiveBufferBytes = 8 << 20; // room for every process event of a busy host

// Asks the connector for the process events, or for none.
bool Subscribe(int socket, proc_cn_mcast_op operation) {
    alignas(nlmsghdr) char message[NLMSG_SPACE(sizeof(cn_msg) + sizeof(proc_cn_mcast_op))] = {};
    nlmsghdr* header = reinterpret_cast<nlmsghdr*>(message);
    header->nlmsg_len = NLMSG_LENGTH(sizeof(cn_msg) + sizeof(proc_cn_mcast_op));
    header->nlmsg_type = NLMSG_DONE;
    header->nlmsg_pid = static_cast<__u32>(getpid());
    cn_msg* body = static_cast<cn_msg*>(NLMSG_DATA(header));
    body->id.idx = CN_IDX_PROC;
    body->id.val = CN_VAL_PROC;
    body->len = sizeof(proc_cn_mcast_op);
    *reinterpret_cast<proc_cn_mcast_op*>(body->data) = operation;
    return send(socket, message, header->nlmsg_len, 0) == static_cast<ssize_t>(header->nlmsg_len);
}

int DecodeStatus(int status) {
    if (WIFEXITED(status))
        return WEXITSTATUS(status);
    return WIFSIGNALED(status) ? 128 + WTERMSIG(status) : -1;
}

// The exit status in the event when it is the end of the whole process pid, else -1.
int ProcessEnd(const char* data, ssize_t length, int pid) {
    const nlmsghdr* header = reinterpret_cast<const nlmsghdr*>(data);
    if (length < static_cast<ssize_t>(NLMSG_LENGTH(sizeof(cn_msg) + sizeof(proc_event))))
        return -1;
    const cn_msg* body = static_cast<const cn_msg*>(NLMSG_DATA(header));
    proc_event event; // the message places it on no particular boundary
    std::memcpy(&event, body->data, sizeof event);
    if (event.what != proc_event::PROC_EVENT_EXIT)
        return -1;
    const auto& exit = event.event_data.exit;
    if (exit.process_pid != pid || exit.process_tgid != pid)
        return -1;
    return DecodeStatus(static_cast<int>(exit.exit_code));
}

} // namespace

ExitWatch::ExitWatch() : socket_(socket(PF_NETLINK, SOCK_DGRAM, NETLINK_CONNECTOR)) {
    setsockopt(socket_, SOL_SOCKET, SO_RCVBUFFORCE, &receiveBufferBytes, sizeof receiveBufferBytes);
    sockaddr_nl address = {};
    address.nl_family = AF_NETLINK;
    address.nl_groups = CN_IDX_PROC;
    address.nl_pid = 0; // the kernel picks a free port id
    if (bind(socket_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        !Subscribe(socket_, PROC_CN_MCAST_LISTEN)) {
        close(socket_);
        socket_ = -1;
    }
}

ExitWatch::~ExitWatch() {
    if (socket_ < 0)
        return;
    Subscribe(socket_, PROC_CN_MCAST_IGNORE);
    close(socket_);
}

int ExitWatch::WaitForExit(int pid, int limitMs) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs);
    alignas(nlmsghdr) char buffer[4096];
    while (socket_ >= 0) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        pollfd wait = {socket_, POLLIN, 0};
        if (left.count() <= 0 || poll(&wait, 1, static_cast<int>(left.count())) != 1)
            return -1;
        ssize_t n = recv(socket_, buffer, sizeof buffer, 0);
        if (n < 0 && errno == ENOBUFS)
            continue; // events were dropped; the one looked for may still come
        if (n <= 0)
            return -1;
        int code = ProcessEnd(buffer, n, pid);
        if (code >= 0)
            return code;
    }
    return -1;
}

} // namespace servicetest
