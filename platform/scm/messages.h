// The daemon's incoming messages decoded into what each holds, before anything acts on them.
//
// Decoding is pure: bytes in, a typed message out, nothing read or changed
// besides, so a fuzzer may feed it anything. A message is whole when it holds
// exactly the fields of its kind, nothing missing and nothing left over. A
// request that names its service in full but is broken after that is kept as
// partial: the daemon checks the caller's rights on that service first, so a
// caller without them learns nothing more from a malformed rest.
#pragma once

#include "database.h"

#include "advapi32/scm_protocol.h"

#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace scm {

// The service a request is about, as a service handle names it.
struct ServiceTarget {
    std::string name;
    DWORD claimed = 0; // the access the handle claims, to be checked again
};

struct OpenServiceRequest {
    DWORD managerAccess = 0;
    std::string name;
    DWORD desired = 0;
};

// The password of the account, when the caller gives one, is only checked, never kept.
struct CreateServiceRequest {
    DWORD managerAccess = 0;
    DWORD desired = 0;
    ServiceConfig config; // objectName as the caller gave it, empty for LocalSystem
    std::optional<std::string> password;
};

// A field that is absent is left as it is; a number that is SERVICE_NO_CHANGE likewise.
struct ChangeConfigRequest {
    ServiceTarget target;
    DWORD type = SERVICE_NO_CHANGE, start = SERVICE_NO_CHANGE, errorControl = SERVICE_NO_CHANGE;
    std::optional<std::string> imagePath, group, account, displayName, password;
    std::optional<std::vector<std::string>> dependencies;
};

struct StartServiceRequest {
    ServiceTarget target;
    std::vector<std::string> arguments;
};

struct ControlServiceRequest {
    ServiceTarget target;
    DWORD control = 0;
};

// DeleteService, QueryStatus and QueryConfig: the service alone.
struct TargetRequest {
    ServiceTarget target;
};

// Shutdown and Identify: nothing but the kind.
struct BareRequest {};

// A service process's first message, with which it takes up its connection.
struct HelloRequest {
    std::string name, token;
    bool mainStarted = false, reported = false;
    SERVICE_STATUS status{};
};

enum class Decoded {
    Whole,
    Partial, // the service named in full, the rest broken
    Broken,
    Unknown, // a kind the daemon does not know
};

struct Request {
    advapi::ScmRequest kind{};
    Decoded decoded = Decoded::Broken;
    std::variant<BareRequest, OpenServiceRequest, CreateServiceRequest, ChangeConfigRequest,
                 StartServiceRequest, ControlServiceRequest, TargetRequest, HelloRequest>
        fields;
};

// The first message of a connection: a client's request or a service process's hello.
Request DecodeRequest(const std::string& bytes);

// The service a request names, when its kind names one; null otherwise.
const ServiceTarget* TargetOf(const Request& request);

// A message of a service process after its hello. Unknown kinds and broken messages are not
// whole; the daemon passes them over.
struct ServiceReport {
    advapi::ServiceMessage kind{};
    bool whole = false;
    SERVICE_STATUS status{}; // of Status
    uint32_t sequence = 0;   // of ControlDone
};

ServiceReport DecodeServiceMessage(const std::string& bytes);

} // namespace scm
