// How VornatServer reports each failure of its start: the error box, the exit code and the database
// stop.
#include "installation.h"

#include "user32/messagebox.h"

#include <gtest/gtest.h>

#include <unistd.h>

using servertest::Installation;

namespace {

const int runLimitMs = 40000; // only a fault should reach it

// What a failing start must leave behind.
struct FailureCase {
    const char* name;
    const char* database; // the layout's --database
    void (*breakIt)(Installation&);
    const char* text; // the error's text in "Exception: %s, errorcode %d\r\n"
    long code;
    bool databaseStarted;   // mysqld.exe was run before the failure
    bool databaseStopped;   // mysqladmin.exe shutdown was run after it
    const char* logExcerpt; // in LogFile, or null
};

// The failures before the log file is opened.
bool FailsBeforeTheLog(const FailureCase& c) {
    return std::string(c.name) == "ServerKeyMissing" || std::string(c.name) == "LogFileMissing";
}

void PrintTo(const FailureCase& c, std::ostream* out) {
    *out << c.name;
}

std::string Format(const FailureCase& c) {
    return "Exception: " + std::string(c.text) + ", errorcode " + std::to_string(c.code) + "\r\n";
}

void UseProbeClass(Installation& installation, const char* className) {
    installation.SetSetting("ClassPath", servertest::ProbeJar());
    installation.SetSetting("ClassName", className);
}

const std::string kGetMethodIdText =
    "JNIEnv::GetMethodID(cls, \"main\", \"([Ljava/lang/String;)V\") failed";

const FailureCase kFailures[] = {
    {"ServerKeyMissing", "mysql",
     [](Installation& i) {
         ASSERT_EQ(RegDeleteKeyA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Ulmanor Software\\Vornat\\Server"),
                   ERROR_SUCCESS);
     },
     "RegOpenKeyEx", ERROR_FILE_NOT_FOUND, false, false, nullptr},
    {"LogFileMissing", "mysql", [](Installation& i) { i.DeleteSetting("LogFile"); },
     "RegQueryValueEx: LogFile", ERROR_FILE_NOT_FOUND, false, false, nullptr},
    {"JVMDLLMissing", "mysql", [](Installation& i) { i.DeleteSetting("JVMDLL"); },
     "RegQueryValueEx: JVMDLL", ERROR_FILE_NOT_FOUND, false, false, nullptr},
    {"ClassNameTooLong", "mysql",
     [](Installation& i) { i.SetSetting("ClassName", std::string(100, 'c')); },
     "RegQueryValueEx: ClassName", ERROR_MORE_DATA, false, false, nullptr},
    {"NoDatabaseChosen", "none", [](Installation&) {},
     "Couldn't read active database server from registry", -1, false, false, nullptr},
    {"MySQLBinEmpty", "mysql", [](Installation& i) { i.SetSetting("MySQLBin", ""); },
     "Couldn't read active database server from registry", -1, false, true, nullptr},
    {"MysqldMissing", "mysql",
     [](Installation& i) { ASSERT_EQ(unlink(i.HostPath("mysql/bin/mysqld").c_str()), 0); },
     "Couldn't start database server", ERROR_FILE_NOT_FOUND, false, true, nullptr},
    {"JVMLibraryMissing", "mysql",
     [](Installation& i) { i.SetSetting("JVMDLL", "C:\\Vornat\\jre\\bin\\server\\jvm.dll"); },
     "LoadLibrary() failed", ERROR_MOD_NOT_FOUND, true, true, nullptr},
    {"JVMLibraryWithoutEntry", "mysql",
     [](Installation& i) { i.SetSetting("JVMDLL", "/lib/x86_64-linux-gnu/libz.so.1"); },
     "GetProcAddress() failed", ERROR_PROC_NOT_FOUND, true, true, nullptr},
    {"OptionRefused", "mysql",
     [](Installation& i) { i.SetSetting("RMIServer", "-Xvornat-unknown"); },
     "JNI_CreateJavaVM() failed", -1 /* JNI_ERR */, true, true,
     "Unrecognized option: -Xvornat-unknown"},
    {"ClassNameWithDots", "mysql",
     [](Installation& i) { i.SetSetting("ClassName", "org.jboss.Main"); },
     "JNIEnv::FindClass() failed", -1, true, true, nullptr},
    {"NoMainMethod", "mysql", [](Installation& i) { UseProbeClass(i, "vornatprobe/NoMain"); },
     kGetMethodIdText.c_str(), -2, true, true, nullptr},
    {"MainThrows", "mysql",
     [](Installation& i) { i.SetSetting("RMIServer", "-Dstandin.mode=throw"); },
     // The last error is the refused connection of the database probe (WSAECONNREFUSED).
     "JBoss threw an exception", 10061, true, true,
     "java.lang.IllegalStateException: Stand-in server told to fail (standin.mode=throw)\n"
     "\tat vornat.standin.StandinServer.launch("},
};

class ServerFailure : public ::testing::TestWithParam<FailureCase> {};

TEST_P(ServerFailure, IsShownInAnErrorBoxAndTheDatabaseIsStillStopped) {
    const FailureCase& c = GetParam();
    Installation installation("clock = 100\n", {"--database", c.database});
    // The database programs only note that they ran; the real ones are tested elsewhere.
    std::string started = installation.PlaceRecorder("mysql/bin/mysqld");
    std::string stopped = installation.PlaceRecorder(std::string(c.database) == "mysql" &&
                                                             std::string(c.name) != "MySQLBinEmpty"
                                                         ? "mysql/bin/mysqladmin"
                                                         : "bin/mysqladmin");
    c.breakIt(installation);
    if (::testing::Test::HasFatalFailure())
        return;

    int pid = installation.Start("/silent");
    ASSERT_EQ(installation.WaitForExit(pid, runLimitMs), 0) << installation.LogText();

    std::vector<msgbox::MessageBoxRecord> boxes = msgbox::ReadMessageBoxJournal();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].process, pid);
    EXPECT_EQ(boxes[0].text, Format(c));
    EXPECT_EQ(boxes[0].caption, "Vornat");
    EXPECT_EQ(boxes[0].icon, "error");
    EXPECT_EQ(boxes[0].buttons, std::vector<int>{IDOK});

    if (c.databaseStopped)
        EXPECT_TRUE(w32test::WaitUntil(
            [&] { return w32test::ReadHostFile(stopped) == "run shutdown\n"; }, 3000))
            << "mysqladmin: " << w32test::ReadHostFile(stopped);
    else
        usleep(300 * 1000); // it would have been started before the exit
    if (!c.databaseStopped) {
        EXPECT_EQ(w32test::ReadHostFile(stopped), "");
    }
    EXPECT_EQ(w32test::ReadHostFile(started), c.databaseStarted ? "run --standalone\n" : "");
    if (c.logExcerpt) {
        EXPECT_NE(installation.LogText().find(c.logExcerpt), std::string::npos)
            << installation.LogText();
    }
    EXPECT_EQ(access(installation.HostPath("bin/stdout.txt").c_str(), F_OK) == 0,
              !FailsBeforeTheLog(c));
}

INSTANTIATE_TEST_SUITE_P(Start, ServerFailure, ::testing::ValuesIn(kFailures),
                         [](const ::testing::TestParamInfo<FailureCase>& info) {
                             return info.param.name;
                         });

} // namespace
