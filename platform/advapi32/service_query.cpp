// QueryServiceStatus and QueryServiceConfigA.
#include "service_request.h"

#include <cstring>

namespace advapi {
namespace {

struct ServiceConfigTexts {
    std::string binaryPath, group, dependencies, account, displayName;
};

// The dependencies as Windows hands them out, each name ended by a NUL; the NUL that Place
// adds after them ends the list.
std::string NulEndedNames(const std::vector<std::string>& names) {
    std::string list;
    for (const auto& name : names)
        list += name + '\0';
    return list;
}

// Copies a text with its NUL to the place and moves the place on.
LPSTR Place(char*& at, const std::string& text) {
    LPSTR start = at;
    std::memcpy(at, text.data(), text.size());
    at[text.size()] = '\0';
    at += text.size() + 1;
    return start;
}

void Fill(QUERY_SERVICE_CONFIGA& config, char* strings, const ServiceConfigTexts& t) {
    config.lpBinaryPathName = Place(strings, t.binaryPath);
    config.lpLoadOrderGroup = Place(strings, t.group);
    config.lpDependencies = Place(strings, t.dependencies);
    config.lpServiceStartName = Place(strings, t.account);
    config.lpDisplayName = Place(strings, t.displayName);
}

} // namespace
} // namespace advapi

extern "C" BOOL WINAPI QueryServiceStatus(SC_HANDLE hService, LPSERVICE_STATUS lpServiceStatus) {
    using namespace advapi;
    ScHandleRecord service;
    if (!FindServiceFor(hService, SERVICE_QUERY_STATUS, service))
        return FALSE;
    if (!lpServiceStatus)
        return FailWith(ERROR_INVALID_PARAMETER);
    MessageReader reply;
    if (!CallManager(ServiceRequest(ScmRequest::QueryStatus, service), reply))
        return FALSE;
    *lpServiceStatus = reply.Status();
    return TRUE;
}

extern "C" BOOL WINAPI QueryServiceConfigA(SC_HANDLE hService,
                                           LPQUERY_SERVICE_CONFIGA lpServiceConfig, DWORD cbBufSize,
                                           LPDWORD pcbBytesNeeded) {
    using namespace advapi;
    ScHandleRecord service;
    if (!FindServiceFor(hService, SERVICE_QUERY_CONFIG, service))
        return FALSE;
    if (!pcbBytesNeeded)
        return FailWith(ERROR_INVALID_PARAMETER);
    MessageReader reply;
    if (!CallManager(ServiceRequest(ScmRequest::QueryConfig, service), reply))
        return FALSE;
    QUERY_SERVICE_CONFIGA config{};
    config.dwServiceType = reply.Number();
    config.dwStartType = reply.Number();
    config.dwErrorControl = reply.Number();
    ServiceConfigTexts texts;
    texts.binaryPath = reply.Text();
    texts.group = reply.Text();
    texts.dependencies = NulEndedNames(reply.Texts());
    texts.account = reply.Text();
    texts.displayName = reply.Text();
    size_t needed = sizeof config + texts.binaryPath.size() + texts.group.size() +
                    texts.dependencies.size() + texts.account.size() + texts.displayName.size() + 5;
    *pcbBytesNeeded = static_cast<DWORD>(needed);
    if (!lpServiceConfig || cbBufSize < needed)
        return FailWith(ERROR_INSUFFICIENT_BUFFER);
    Fill(config, reinterpret_cast<char*>(lpServiceConfig) + sizeof config, texts);
    *lpServiceConfig = config;
    return TRUE;
}
