// Service removal for the uninstall: each service stopped through its manager, then deleted.
#include "ServiceRemoval.h"

#include "SetupLog.h"

#include <windows.h>

namespace setup {

// Stops services and deletes them through the Windows service manager. RemoveServices opens the
// manager once and hands each name to RemoveService, which deletes a service only after
// StopService has seen it stopped. Failures are gathered in left and do not keep the next name
// from being tried. Names are handled in the order given, so a service that depends on another has
// to come before it, as in this list.
const char* const kInstallationServices[4] = {"Vornat Server", "MySQL Server", "postmaster",
                                              "ipc-daemon"};

namespace {

// How often a stopping service is asked again, and how long it may take to stop.
const DWORD kStopPollMs = 250;
// At one poll every 250 ms this allows 480 polls for each service. The sleeps are counted, not the
// clock, so slow calls add to the time.
const DWORD kStopLimitMs = 120000;

std::string Failure(const std::string& name, const std::string& what, DWORD code) {
    return "service \"" + name + "\": " + what + " (error " + std::to_string(code) + ")";
}

// True once the service reports SERVICE_STOPPED. A service that is still starting cannot take
// the stop control yet (ERROR_SERVICE_CANNOT_ACCEPT_CTRL): it is asked again at each poll.
bool StopService(SC_HANDLE service, const std::string& name, std::vector<std::string>& left) {
    SERVICE_STATUS status = {};
    bool asked = false;
    for (DWORD waited = 0; waited < kStopLimitMs; waited += kStopPollMs) {
        if (!QueryServiceStatus(service, &status)) {
            left.push_back(Failure(name, "cannot query its state", GetLastError()));
            return false;
        }
        // Tested before any control is sent, so a service that was not running succeeds at once.
        if (status.dwCurrentState == SERVICE_STOPPED)
            return true;
        // A service already stopping, whoever asked it, is only waited for.
        if (!asked && status.dwCurrentState != SERVICE_STOP_PENDING) {
            if (waited == 0)
                LogLine("stopping the service \"" + name + "\"");
            asked = ControlService(service, SERVICE_CONTROL_STOP, &status) != FALSE;
            // Saved at once, before another call can replace the last error.
            const DWORD error = asked ? ERROR_SUCCESS : GetLastError();
            // A service may stop by itself between the query and the control. That gives
            // ERROR_SERVICE_NOT_ACTIVE, and the next query then finds it stopped.
            if (!asked && error != ERROR_SERVICE_CANNOT_ACCEPT_CTRL &&
                error != ERROR_SERVICE_NOT_ACTIVE) {
                left.push_back(Failure(name, "refused to stop", error));
                return false;
            }
        }
        Sleep(kStopPollMs);
    }
    // No call has failed here, so the timeout code is supplied by hand.
    left.push_back(Failure(name, "did not stop in time", ERROR_SERVICE_REQUEST_TIMEOUT));
    return false;
}

void RemoveService(SC_HANDLE manager, const std::string& name, std::vector<std::string>& left) {
    SC_HANDLE service =
        OpenServiceA(manager, name.c_str(), SERVICE_STOP | SERVICE_QUERY_STATUS | DELETE);
    if (!service) {
        // A service that does not exist needs no work and is not reported.
        if (GetLastError() != ERROR_SERVICE_DOES_NOT_EXIST)
            left.push_back(Failure(name, "cannot be opened", GetLastError()));
        return;
    }
    if (StopService(service, name, left)) {
        // A service already marked for deletion counts as deleted; Windows drops it once it has
        // stopped and its last open handle is closed.
        if (DeleteService(service) || GetLastError() == ERROR_SERVICE_MARKED_FOR_DELETE)
            LogLine("deleted the service \"" + name + "\"");
        else
            left.push_back(Failure(name, "cannot be deleted", GetLastError()));
    }
    CloseServiceHandle(service);
}

} // namespace

void RemoveServices(const std::vector<std::string>& names, std::vector<std::string>& left) {
    OSVERSIONINFOA version = {};
    version.dwOSVersionInfoSize = sizeof version;
    // Windows 95, 98 and Me leave here without an entry in left. If the version cannot be read,
    // the service manager is tried anyway.
    if (GetVersionExA(&version) && version.dwPlatformId == VER_PLATFORM_WIN32_WINDOWS)
        return;
    SC_HANDLE manager = OpenSCManagerA(nullptr, nullptr, SC_MANAGER_CONNECT);
    if (!manager) {
        left.push_back("the service manager cannot be opened (error " +
                       std::to_string(GetLastError()) + ")");
        return;
    }
    for (const auto& name : names)
        RemoveService(manager, name, left);
    CloseServiceHandle(manager);
}

} // namespace setup
