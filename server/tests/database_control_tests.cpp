// Starting and stopping MySQL: the command lines, directories and hidden window the server gives
// them.
#include "CError.h"
#include "Database.h"
#include "ServerSettings.h"

#include "testmachine.h"

#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

const char* const socketLibraryName = "WSOCK32.DLL";

namespace {

// A stand-in program that notes its arguments, its directory and its window request.
void PlaceRecorder(const std::string& hostPath, const std::string& record) {
    w32test::WriteHostFile(hostPath, "#!/bin/sh\n{ echo \"args:$*\"; echo \"cwd:$(pwd)\"; echo "
                                     "\"show:$W32_SHOW_WINDOW\"; } > '" +
                                         record + "'\n");
    chmod(hostPath.c_str(), 0755);
}

} // namespace

TEST(DatabaseControl, MySQLStartsHiddenInItsDirectoryAndStopsWithMysqladmin) {
    w32test::TestMachine machine;
    CreateDirectoryA("C:\\db", nullptr);
    CreateDirectoryA("C:\\db\\bin", nullptr);
    CreateDirectoryA("C:\\home", nullptr);
    std::string started = machine.HostPath("started.txt"),
                stopped = machine.HostPath("stopped.txt");
    PlaceRecorder(machine.HostPath("db/bin/mysqld"), started);
    PlaceRecorder(machine.HostPath("db/bin/mysqladmin"), stopped);
    activeDatabase = MySQLDatabase;
    lstrcpyA(settings.DatabaseDirectory, "C:\\db\\bin\\");

    StartDatabase();
    ASSERT_TRUE(w32test::WaitUntil(
        [&] { return w32test::ReadHostFile(started).find("show:") != std::string::npos; }));
    std::string start = w32test::ReadHostFile(started);
    EXPECT_NE(start.find("args:--standalone\n"), std::string::npos) << start;
    EXPECT_NE(start.find("cwd:" + machine.HostPath("db/bin") + "\n"), std::string::npos) << start;
    EXPECT_NE(start.find("show:0\n"), std::string::npos) << start;

    SetCurrentDirectoryA("C:\\home");
    StopDatabase();
    ASSERT_TRUE(w32test::WaitUntil(
        [&] { return w32test::ReadHostFile(stopped).find("show:") != std::string::npos; }));
    std::string stop = w32test::ReadHostFile(stopped);
    EXPECT_NE(stop.find("args:shutdown\n"), std::string::npos) << stop;
    EXPECT_NE(stop.find("cwd:" + machine.HostPath("home") + "\n"), std::string::npos) << stop;
    chdir("/");
}

TEST(DatabaseControl, AMissingServerProgramFailsWithItsCode) {
    w32test::TestMachine machine;
    activeDatabase = MySQLDatabase;
    lstrcpyA(settings.DatabaseDirectory, "C:\\nowhere\\bin\\");
    try {
        StartDatabase();
        FAIL() << "no error";
    } catch (CError* e) {
        EXPECT_STREQ(e->message, "Couldn't start database server");
        EXPECT_TRUE(e->code == 2 || e->code == 3) << e->code;
        delete e;
    }
}

TEST(DatabaseControl, PostgreSQLIsLeftAlone) {
    w32test::TestMachine machine;
    activeDatabase = PostgreSQLDatabase;
    lstrcpyA(settings.DatabaseDirectory, "C:\\nowhere\\bin\\");
    StartDatabase(); // would fail if it tried
    StopDatabase();
}
