// w32 sc: the machine's services, with the syntax of Windows' sc command.
//
//   w32 sc create NAME binPath= COMMAND [type= own|share|interact] [start= demand|auto|disabled]
//                 [error= normal|ignore|severe|critical] [depend= A/B] [obj= ACCOUNT]
//                 [password= PASSWORD] [DisplayName= NAME] [group= GROUP]
//   w32 sc config NAME OPTIONS (those of create; what is not given stays)
//   w32 sc start NAME [ARGUMENTS]
//   w32 sc stop | interrogate | query | qc | delete NAME
//
// As with sc, an option's name ends with "=" and its value is the next word. The
// exit code is 0, or the Win32 error code after "[SC] <call> FAILED <code>:".
#include "commands.h"
#include "sc_output.h"

#include <cstdio>
#include <optional>
#include <strings.h>

namespace w32tool {
namespace {

struct Word {
    const char* text;
    DWORD value;
};
const Word kTypes[] = {{"own", SERVICE_WIN32_OWN_PROCESS},
                       {"share", SERVICE_WIN32_SHARE_PROCESS},
                       {"kernel", SERVICE_KERNEL_DRIVER},
                       {"filesys", SERVICE_FILE_SYSTEM_DRIVER},
                       {"interact", SERVICE_INTERACTIVE_PROCESS}};
const Word kStarts[] = {{"boot", SERVICE_BOOT_START},
                        {"system", SERVICE_SYSTEM_START},
                        {"auto", SERVICE_AUTO_START},
                        {"demand", SERVICE_DEMAND_START},
                        {"disabled", SERVICE_DISABLED}};
const Word kErrorControls[] = {{"ignore", SERVICE_ERROR_IGNORE},
                               {"normal", SERVICE_ERROR_NORMAL},
                               {"severe", SERVICE_ERROR_SEVERE},
                               {"critical", SERVICE_ERROR_CRITICAL}};

struct ScOptions {
    DWORD kind = SERVICE_NO_CHANGE; // own, share or a driver
    bool interactive = false;
    DWORD start = SERVICE_NO_CHANGE, errorControl = SERVICE_NO_CHANGE;
    std::optional<std::string> binPath, group, dependencies, account, password, displayName;
};

const char* OrNull(const std::optional<std::string>& text) {
    return text ? text->c_str() : nullptr;
}

bool Same(const std::string& a, const char* b) {
    return strcasecmp(a.c_str(), b) == 0;
}

template <size_t N> bool WordValue(const Word (&words)[N], const std::string& text, DWORD& value) {
    for (const auto& word : words) {
        if (Same(text, word.text)) {
            value = word.value;
            return true;
        }
    }
    return false;
}

// "A/B" as the list "A\0B\0\0"; "/" alone is no dependency at all.
std::string DependencyList(const std::string& text) {
    std::string list;
    for (char c : text)
        list += c == '/' ? '\0' : c;
    if (!list.empty() && list.back() != '\0')
        list += '\0';
    return list + '\0';
}

// "type= interact" goes with an own-process or shared-process kind, given or not.
bool SetType(ScOptions& o, const std::string& value) {
    DWORD type;
    if (!WordValue(kTypes, value, type))
        return false;
    if (type == SERVICE_INTERACTIVE_PROCESS)
        o.interactive = true;
    else
        o.kind = type;
    return true;
}

DWORD TypeOf(const ScOptions& o, DWORD kindByDefault) {
    DWORD kind = o.kind == SERVICE_NO_CHANGE ? kindByDefault : o.kind;
    if (!o.interactive)
        return kind;
    return (kind == SERVICE_NO_CHANGE ? SERVICE_WIN32_OWN_PROCESS : kind) |
           SERVICE_INTERACTIVE_PROCESS;
}

bool SetOption(ScOptions& o, const std::string& name, const std::string& value) {
    if (Same(name, "type="))
        return SetType(o, value);
    if (Same(name, "start="))
        return WordValue(kStarts, value, o.start);
    if (Same(name, "error="))
        return WordValue(kErrorControls, value, o.errorControl);
    std::optional<std::string>* texts[] = {&o.binPath, &o.group,    &o.dependencies,
                                           &o.account, &o.password, &o.displayName};
    const char* names[] = {"binPath=", "group=", "depend=", "obj=", "password=", "DisplayName="};
    for (size_t i = 0; i < 6; ++i) {
        if (Same(name, names[i])) {
            *texts[i] = i == 2 ? DependencyList(value) : value;
            return true;
        }
    }
    return false;
}

bool ParseOptions(const Arguments& args, ScOptions& o) {
    for (size_t i = 2; i < args.size(); i += 2) {
        if (i + 1 >= args.size() || !SetOption(o, args[i], args[i + 1])) {
            std::printf("[SC] %s: the option \"%s\" is not understood.\n", args[0].c_str(),
                        args[i].c_str());
            return false;
        }
    }
    return true;
}

struct Opened {
    SC_HANDLE manager = nullptr, service = nullptr;
    ~Opened() {
        if (service)
            CloseServiceHandle(service);
        if (manager)
            CloseServiceHandle(manager);
    }
};

// 0 once the manager (and the service, when a name is given) are open; else the failure's code.
int Open(const std::string& name, DWORD managerAccess, DWORD serviceAccess, Opened& o) {
    o.manager = OpenSCManagerA(nullptr, nullptr, managerAccess);
    if (!o.manager)
        return ScFailed("OpenSCManager", GetLastError());
    if (name.empty())
        return 0;
    o.service = OpenServiceA(o.manager, name.c_str(), serviceAccess);
    return o.service ? 0 : ScFailed("OpenService", GetLastError());
}

int Create(const Arguments& args) {
    ScOptions o;
    if (!ParseOptions(args, o))
        return 1;
    Opened h;
    if (int error = Open("", SC_MANAGER_CREATE_SERVICE, 0, h))
        return error;
    SC_HANDLE service =
        CreateServiceA(h.manager, args[1].c_str(), OrNull(o.displayName), SERVICE_ALL_ACCESS,
                       TypeOf(o, SERVICE_WIN32_OWN_PROCESS),
                       o.start == SERVICE_NO_CHANGE ? SERVICE_DEMAND_START : o.start,
                       o.errorControl == SERVICE_NO_CHANGE ? SERVICE_ERROR_NORMAL : o.errorControl,
                       OrNull(o.binPath), OrNull(o.group), nullptr, OrNull(o.dependencies),
                       OrNull(o.account), OrNull(o.password));
    if (!service)
        return ScFailed("CreateService", GetLastError());
    CloseServiceHandle(service);
    return ScSucceeded("CreateService");
}

int Config(const Arguments& args) {
    ScOptions o;
    if (!ParseOptions(args, o))
        return 1;
    Opened h;
    if (int error = Open(args[1], SC_MANAGER_CONNECT, SERVICE_CHANGE_CONFIG, h))
        return error;
    if (!ChangeServiceConfigA(h.service, TypeOf(o, SERVICE_NO_CHANGE), o.start, o.errorControl,
                              OrNull(o.binPath), OrNull(o.group), nullptr, OrNull(o.dependencies),
                              OrNull(o.account), OrNull(o.password), OrNull(o.displayName)))
        return ScFailed("ChangeServiceConfig", GetLastError());
    return ScSucceeded("ChangeServiceConfig");
}

int Start(const Arguments& args) {
    Opened h;
    if (int error = Open(args[1], SC_MANAGER_CONNECT, SERVICE_START | SERVICE_QUERY_STATUS, h))
        return error;
    std::vector<LPCSTR> arguments;
    for (size_t i = 2; i < args.size(); ++i)
        arguments.push_back(args[i].c_str());
    if (!StartServiceA(h.service, static_cast<DWORD>(arguments.size()), arguments.data()))
        return ScFailed("StartService", GetLastError());
    SERVICE_STATUS status{};
    if (!QueryServiceStatus(h.service, &status))
        return ScFailed("QueryServiceStatus", GetLastError());
    PrintStatus(args[1], status);
    return 0;
}

int Control(const Arguments& args, DWORD control, DWORD access) {
    Opened h;
    if (int error = Open(args[1], SC_MANAGER_CONNECT, access, h))
        return error;
    SERVICE_STATUS status{};
    if (!ControlService(h.service, control, &status))
        return ScFailed("ControlService", GetLastError());
    PrintStatus(args[1], status);
    return 0;
}

int Stop(const Arguments& args) {
    return Control(args, SERVICE_CONTROL_STOP, SERVICE_STOP);
}

int Interrogate(const Arguments& args) {
    return Control(args, SERVICE_CONTROL_INTERROGATE, SERVICE_INTERROGATE);
}

int Query(const Arguments& args) {
    Opened h;
    if (int error = Open(args[1], SC_MANAGER_CONNECT, SERVICE_QUERY_STATUS, h))
        return error;
    SERVICE_STATUS status{};
    if (!QueryServiceStatus(h.service, &status))
        return ScFailed("QueryServiceStatus", GetLastError());
    PrintStatus(args[1], status);
    return 0;
}

int QueryConfig(const Arguments& args) {
    Opened h;
    if (int error = Open(args[1], SC_MANAGER_CONNECT, SERVICE_QUERY_CONFIG, h))
        return error;
    DWORD needed = 0;
    std::vector<char> buffer(sizeof(QUERY_SERVICE_CONFIGA));
    auto* config = reinterpret_cast<QUERY_SERVICE_CONFIGA*>(buffer.data());
    if (!QueryServiceConfigA(h.service, config, static_cast<DWORD>(buffer.size()), &needed)) {
        if (GetLastError() != ERROR_INSUFFICIENT_BUFFER)
            return ScFailed("QueryServiceConfig", GetLastError());
        buffer.resize(needed);
        config = reinterpret_cast<QUERY_SERVICE_CONFIGA*>(buffer.data());
        if (!QueryServiceConfigA(h.service, config, needed, &needed))
            return ScFailed("QueryServiceConfig", GetLastError());
    }
    ScSucceeded("QueryServiceConfig");
    PrintConfig(args[1], *config);
    return 0;
}

int Delete(const Arguments& args) {
    Opened h;
    if (int error = Open(args[1], SC_MANAGER_CONNECT, DELETE, h))
        return error;
    if (!DeleteService(h.service))
        return ScFailed("DeleteService", GetLastError());
    return ScSucceeded("DeleteService");
}

struct Operation {
    const char* name;
    int (*run)(const Arguments& args);
    bool takesMore; // options or start arguments after the name
};
const Operation kOperations[] = {
    {"create", Create, true},
    {"config", Config, true},
    {"start", Start, true},
    {"stop", Stop, false},
    {"interrogate", Interrogate, false},
    {"query", Query, false},
    {"qc", QueryConfig, false},
    {"delete", Delete, false},
};

int Usage() {
    std::printf(
        "DESCRIPTION:\n        SC is a command line program used for communicating with the\n"
        "        Service Control Manager and services.\n"
        "USAGE:\n        w32 sc <command> [service name] <option1> <option2>...\n\n"
        "        Commands: create, config, start, stop, interrogate, query, qc, delete\n");
    return 1;
}

} // namespace

int ScCommand(const Arguments& args) {
    for (const auto& operation : kOperations) {
        if (args.empty() || !Same(args[0], operation.name))
            continue;
        if (args.size() < 2 || (!operation.takesMore && args.size() > 2))
            return Usage();
        return operation.run(args);
    }
    return Usage();
}

} // namespace w32tool
