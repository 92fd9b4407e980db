// The service functions where no service control manager is: a program run by hand, bad handles.
#include <windows.h>

#include "scm_protocol.h"
#include "testmachine.h"

#include <chrono>
#include <cstdlib>
#include <functional>
#include <gtest/gtest.h>

namespace {

void WINAPI NeverRuns(DWORD, LPSTR*) {}
void WINAPI NoHandler(DWORD) {}

DWORD DispatchOnce() {
    char name[] = "Anything";
    SERVICE_TABLE_ENTRYA table[] = {{name, NeverRuns}, {nullptr, nullptr}};
    return StartServiceCtrlDispatcherA(table) ? ERROR_SUCCESS : GetLastError();
}

TEST(ScmOutsideManager, AProgramRunByHandCannotBecomeAService) {
    w32test::TestMachine machine;
    auto begin = std::chrono::steady_clock::now();
    EXPECT_EQ(DispatchOnce(), static_cast<DWORD>(ERROR_FAILED_SERVICE_CONTROLLER_CONNECT));
    EXPECT_LT(std::chrono::steady_clock::now() - begin, std::chrono::seconds(1)); // no waiting
    SERVICE_TABLE_ENTRYA empty[] = {{nullptr, nullptr}};
    EXPECT_FALSE(StartServiceCtrlDispatcherA(empty));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_DATA));
    EXPECT_EQ(RegisterServiceCtrlHandlerA("Anything", NoHandler), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SERVICE_NOT_IN_EXE));
    SERVICE_STATUS status{};
    status.dwCurrentState = SERVICE_RUNNING;
    EXPECT_FALSE(SetServiceStatus(reinterpret_cast<SERVICE_STATUS_HANDLE>(0x1234), &status));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
}

TEST(ScmOutsideManager, AServiceWhoseManagerIsGoneGivesUpInTime) {
    w32test::TestMachine machine("clock = 100\n");
    setenv(advapi::kServiceNameVariable, "Forsaken", 1);
    setenv(advapi::kServiceTokenVariable, "0123", 1);
    auto begin = std::chrono::steady_clock::now();
    EXPECT_EQ(DispatchOnce(), static_cast<DWORD>(ERROR_FAILED_SERVICE_CONTROLLER_CONNECT));
    auto took = std::chrono::steady_clock::now() - begin;
    EXPECT_GE(took, std::chrono::milliseconds(250)); // 30 s of a clock a hundred times as fast
    EXPECT_LT(took, std::chrono::seconds(3));
    EXPECT_EQ(std::getenv(advapi::kServiceTokenVariable),
              nullptr); // never handed on to the program's children
}

TEST(ScmOutsideManager, ClientCallsCheckTheirHandlesAndTheManager) {
    w32test::TestMachine machine;
    EXPECT_EQ(OpenSCManagerA(nullptr, nullptr, SC_MANAGER_CONNECT), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(RPC_S_SERVER_UNAVAILABLE));
    EXPECT_EQ(OpenSCManagerA(nullptr, "NoSuchDatabase", SC_MANAGER_CONNECT), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_DATABASE_DOES_NOT_EXIST));
    SC_HANDLE bogus = reinterpret_cast<SC_HANDLE>(0x5678);
    SERVICE_STATUS status{};
    DWORD needed = 0;
    struct Case {
        const char* call;
        std::function<bool()> run;
    } cases[] = {
        {"OpenServiceA", [&] { return OpenServiceA(bogus, "x", SERVICE_QUERY_STATUS) != nullptr; }},
        {"QueryServiceStatus", [&] { return QueryServiceStatus(bogus, &status) != FALSE; }},
        {"StartServiceA", [&] { return StartServiceA(bogus, 0, nullptr) != FALSE; }},
        {"ControlService",
         [&] { return ControlService(bogus, SERVICE_CONTROL_INTERROGATE, &status) != FALSE; }},
        {"DeleteService", [&] { return DeleteService(bogus) != FALSE; }},
        {"QueryServiceConfigA",
         [&] { return QueryServiceConfigA(bogus, nullptr, 0, &needed) != FALSE; }},
        {"CloseServiceHandle", [&] { return CloseServiceHandle(bogus) != FALSE; }},
        {"CloseServiceHandle(NULL)", [&] { return CloseServiceHandle(nullptr) != FALSE; }},
    };
    for (const auto& c : cases) {
        SetLastError(0);
        EXPECT_FALSE(c.run()) << c.call;
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE)) << c.call;
    }
}

} // namespace
