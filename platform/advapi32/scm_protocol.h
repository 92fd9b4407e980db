// The messages between the service control manager daemon, its clients and the service processes.
//
// The daemon of a machine (w32-scm) listens on a Unix sequenced-packet socket
// in the abstract namespace, named after a hash of the machine's prefix, so
// that the name needs no file, fits the 107 bytes a socket name may have, and
// vanishes with the daemon. One send is one message, so no framing is needed.
//
// A client's connection carries one request at a time: the request, one reply,
// and the next request when the client has one (scm_connections.h keeps them).
// The daemon takes the caller's identity from the socket (SO_PEERCRED), which
// is the identity of the connect, so a client never lends a connection to
// another user or process; it believes nothing the request says about rights:
// the access recorded in the client's handle is only what the caller claims,
// and the daemon checks it again against the caller's real rights on every
// request.
//
// A service process keeps one connection for its life: it says hello with the
// token the daemon handed it in its environment, receives its start arguments,
// reports its status and answers controls. When the daemon goes away the
// service process connects again and says hello once more, so a restarted
// daemon finds its services again.
//
// A message is a list of fields: 32-bit numbers, counted texts and lists of texts.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

namespace advapi {

// What a client asks for: the first field of a request.
enum class ScmRequest : uint32_t {
    OpenService = 2, // 1 was the open of the manager, whose rights the client grants itself
    CreateService,
    ChangeConfig,
    DeleteService,
    StartService,
    ControlService,
    QueryStatus,
    QueryConfig,
    Shutdown,    // ends the daemon (the services keep running)
    Identify,    // the daemon's process id
    Hello = 100, // a service process: the rest of the connection is the service protocol
};

// The messages of a service process's connection after its hello.
enum class ServiceMessage : uint32_t {
    Start = 1,   // daemon: run the service main function with these arguments
    Resume,      // daemon: the service main function runs already
    Control,     // daemon: a sequence number and a control code
    Started,     // service: the service main function's thread runs
    Status,      // service: a status report
    ControlDone, // service: the handler has returned for a sequence number
};

// The environment through which the daemon tells a service process which service it runs.
extern const char* const kServiceNameVariable;
extern const char* const kServiceTokenVariable;

// No message is longer; a longer one is refused whole.
constexpr size_t kMaxScmMessage = 65536;

class MessageWriter {
  public:
    MessageWriter& Number(uint32_t value);
    MessageWriter& Text(const std::string& text);
    MessageWriter& Texts(const std::vector<std::string>& texts);
    MessageWriter& Status(const SERVICE_STATUS& status);
    MessageWriter& Append(const MessageWriter& other);
    const std::string& Bytes() const { return bytes_; }

  private:
    std::string bytes_;
};

// Reads the fields in order. A field that is not there, or a count that runs past the end,
// makes the reader fail for good and answer zeros and empty texts from then on.
class MessageReader {
  public:
    MessageReader() = default;
    explicit MessageReader(std::string bytes) : bytes_(std::move(bytes)) {}
    uint32_t Number();
    std::string Text();
    std::vector<std::string> Texts();
    SERVICE_STATUS Status();
    bool Ok() const { return ok_; }
    // True when every field has been read and nothing is left over.
    bool Whole() const { return ok_ && offset_ == bytes_.size(); }

  private:
    bool Take(size_t n, const char*& start);
    std::string bytes_;
    size_t offset_ = 0;
    bool ok_ = true;
};

// The abstract socket name of the current machine's daemon, its leading NUL included.
std::string ManagerSocketName();

// A connection to the current machine's daemon, or -1 with errno. A listener that is not
// the administrator, the caller or the owner of the machine is not taken for the daemon.
int ConnectToManager();

// One whole message; false when the peer is gone, or (when it may not block) when the peer
// has not read what it was sent before.
bool SendScmMessage(int fd, const MessageWriter& message, bool mayBlock = true);
// The next message; false at the end of the connection, on an error or an oversized message.
bool ReceiveScmMessage(int fd, MessageReader& message);

// Whether this process may run on one processor only (as its start found it): then a look for a
// message before sleeping only holds back the peer that would send it.
bool RunsOnOneProcessor();

} // namespace advapi
