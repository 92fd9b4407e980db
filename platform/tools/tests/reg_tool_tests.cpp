// w32 reg: the built tool writes, shows and deletes what programs read with the registry functions.
#include <windows.h>

#include "../../advapi32/tests/hive_testing.h"
#include "testmachine.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

using ToolRun = w32test::ProgramRun;

// Runs the built w32 with the arguments, the text as its standard input, and
// optionally as the unprivileged user.
ToolRun RunTool(const w32test::TestMachine&, const std::vector<std::string>& args,
                const std::string& input = "", bool unprivileged = false) {
    return w32test::RunProgram(W32_TOOL_PATH, args, input, unprivileged);
}

std::string Query(HKEY root, const char* path, const char* name, DWORD* type, LONG* status) {
    HKEY key;
    *status = RegOpenKeyExA(root, path, 0, KEY_READ, &key);
    if (*status != ERROR_SUCCESS)
        return "";
    char data[512];
    DWORD size = sizeof data;
    *status = RegQueryValueExA(key, name, nullptr, type, reinterpret_cast<LPBYTE>(data), &size);
    RegCloseKey(key);
    return *status == ERROR_SUCCESS ? std::string(data, size) : "";
}

const char kOk[] = "The operation completed successfully.\n";

class RegTool : public ::testing::Test {
  protected:
    ToolRun Run(const std::vector<std::string>& args, const std::string& input = "") {
        std::vector<std::string> all{"reg"};
        all.insert(all.end(), args.begin(), args.end());
        return RunTool(machine, all, input);
    }
    w32test::TestMachine machine;
};

TEST_F(RegTool, WritesATextAndANumberThatAProgramReadsBack) {
    ToolRun text = Run({"add", "HKLM\\SOFTWARE\\Maker\\Server", "/v", "LogFile", "/t", "REG_SZ",
                        "/d", "C:\\logs\\server.log", "/f"});
    EXPECT_EQ(text.code, 0) << text.err;
    EXPECT_EQ(text.out, kOk);
    ToolRun number = Run({"add", "HKEY_LOCAL_MACHINE\\SOFTWARE\\Maker", "/v", "SQLServerPort", "/t",
                          "REG_DWORD", "/d", "5432", "/f"});
    EXPECT_EQ(number.code, 0) << number.err;
    DWORD type = 0;
    LONG status;
    EXPECT_EQ(Query(HKEY_LOCAL_MACHINE, "SOFTWARE\\Maker\\Server", "LogFile", &type, &status),
              std::string("C:\\logs\\server.log", 19));
    EXPECT_EQ(status, ERROR_SUCCESS);
    EXPECT_EQ(type, static_cast<DWORD>(REG_SZ));
    EXPECT_EQ(Query(HKEY_LOCAL_MACHINE, "SOFTWARE\\Maker", "SQLServerPort", &type, &status),
              std::string("\x38\x15\0\0", 4));
    EXPECT_EQ(type, static_cast<DWORD>(REG_DWORD));
}

TEST_F(RegTool, DataOfEachTypeBecomesTheBytesWindowsStores) {
    struct Case {
        std::vector<std::string> options;
        DWORD type;
        std::string bytes;
    } cases[] = {
        {{"/t", "REG_DWORD", "/d", "0x1F"}, REG_DWORD, std::string("\x1F\0\0\0", 4)},
        {{"/t", "reg_dword", "/d", "4294967295"}, REG_DWORD, "\xFF\xFF\xFF\xFF"},
        {{"/t", "REG_QWORD", "/d", "0x100000000"}, REG_QWORD, std::string("\0\0\0\0\1\0\0\0", 8)},
        {{"/t", "REG_MULTI_SZ", "/d", "one\\0two\\0three"},
         REG_MULTI_SZ,
         std::string("one\0two\0three\0\0", 15)},
        {{"/t", "REG_MULTI_SZ", "/s", "#", "/d", "a#b"}, REG_MULTI_SZ, std::string("a\0b\0\0", 5)},
        {{"/t", "REG_EXPAND_SZ", "/d", "%SystemRoot%\\x"},
         REG_EXPAND_SZ,
         std::string("%SystemRoot%\\x", 15)},
        {{"/t", "REG_BINARY", "/d", "00ff10A0"}, REG_BINARY, std::string("\x00\xFF\x10\xA0", 4)},
        {{"/d", "plain"}, REG_SZ, std::string("plain", 6)},
        {{"/t", "REG_SZ"}, REG_SZ, std::string("", 1)},
    };
    int i = 0;
    for (const auto& c : cases) {
        std::string name = "V" + std::to_string(i++);
        std::vector<std::string> args{"add", "HKCU\\Software\\Types", "/v", name, "/f"};
        args.insert(args.end(), c.options.begin(), c.options.end());
        ToolRun run = Run(args);
        ASSERT_EQ(run.code, 0) << name << ": " << run.err;
        DWORD type = 0;
        LONG status;
        EXPECT_EQ(Query(HKEY_CURRENT_USER, "Software\\Types", name.c_str(), &type, &status),
                  c.bytes)
            << name;
        EXPECT_EQ(type, c.type) << name;
    }
}

TEST_F(RegTool, BadCommandLinesFailWithAnErrorAndChangeNothing) {
    const std::vector<std::vector<std::string>> cases = {
        {"add", "HKLM\\SOFTWARE\\Bad", "/v", "N", "/t", "REG_DWORD", "/d", "12x", "/f"},
        {"add", "HKLM\\SOFTWARE\\Bad", "/v", "N", "/t", "REG_DWORD", "/d", "0x100000000", "/f"},
        {"add", "HKLM\\SOFTWARE\\Bad", "/v", "N", "/t", "REG_DWORD", "/d", "-1", "/f"},
        {"add", "HKLM\\SOFTWARE\\Bad", "/v", "N", "/t", "REG_BINARY", "/d", "ABC", "/f"},
        {"add", "HKLM\\SOFTWARE\\Bad", "/v", "N", "/t", "REG_BINARY", "/d", "ZZ", "/f"},
        {"add", "HKLM\\SOFTWARE\\Bad", "/v", "N", "/t", "REG_FOO", "/d", "1", "/f"},
        {"add", "HKLM\\SOFTWARE\\Bad", "/v", "N", "/ve", "/f"},
        {"add", "HKLM\\SOFTWARE\\Bad", "/v"},
        {"add", "HKLM\\SOFTWARE\\Bad", "/x", "/f"},
        {"add", "HKXX\\SOFTWARE\\Bad", "/f"},
        {"add"},
        {"rename", "HKLM\\SOFTWARE\\Bad"},
        {},
    };
    for (const auto& args : cases) {
        ToolRun run = Run(args);
        std::string line;
        for (const auto& a : args)
            line += a + " ";
        EXPECT_EQ(run.code, 1) << line;
        EXPECT_EQ(run.err.compare(0, 7, "ERROR: "), 0) << line << ": " << run.err;
    }
    HKEY key;
    EXPECT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Bad", 0, KEY_READ, &key),
              ERROR_FILE_NOT_FOUND);
}

TEST_F(RegTool, QueryPrintsAsWindowsRegDoes) {
    ASSERT_EQ(Run({"add", "HKLM\\SOFTWARE\\Shown", "/v", "Name", "/d", "text", "/f"}).code, 0);
    ASSERT_EQ(
        Run({"add", "HKLM\\SOFTWARE\\Shown", "/v", "Port", "/t", "REG_DWORD", "/d", "3306", "/f"})
            .code,
        0);
    ASSERT_EQ(Run({"add", "HKLM\\SOFTWARE\\Shown", "/ve", "/d", "default", "/f"}).code, 0);
    ASSERT_EQ(Run({"add", "HKLM\\SOFTWARE\\Shown\\Sub", "/f"}).code, 0);
    ToolRun all = Run({"query", "HKLM\\SOFTWARE\\Shown"});
    EXPECT_EQ(all.code, 0) << all.err;
    EXPECT_EQ(all.out, "\n"
                       "HKEY_LOCAL_MACHINE\\SOFTWARE\\Shown\n"
                       "    Name    REG_SZ    text\n"
                       "    Port    REG_DWORD    0xcea\n"
                       "    (Default)    REG_SZ    default\n"
                       "\n"
                       "HKEY_LOCAL_MACHINE\\SOFTWARE\\Shown\\Sub\n");
    ToolRun one = Run({"query", "HKEY_LOCAL_MACHINE\\SOFTWARE\\Shown", "/v", "PORT"});
    EXPECT_EQ(one.code, 0) << one.err;
    EXPECT_EQ(one.out, "\nHKEY_LOCAL_MACHINE\\SOFTWARE\\Shown\n    Port    REG_DWORD    0xcea\n\n");
    ToolRun missing = Run({"query", "HKLM\\SOFTWARE\\Shown", "/v", "Absent"});
    EXPECT_EQ(missing.code, 1);
    EXPECT_EQ(missing.err,
              "ERROR: The system was unable to find the specified registry key or value.\n");
}

TEST_F(RegTool, OverwritingAsksUnlessForced) {
    ASSERT_EQ(Run({"add", "HKCU\\Software\\Ask", "/v", "V", "/d", "first", "/f"}).code, 0);
    ToolRun no = Run({"add", "HKCU\\Software\\Ask", "/v", "V", "/d", "second"}, "n\n");
    EXPECT_NE(no.out.find("Value V exists, overwrite(Yes/No)?"), std::string::npos) << no.out;
    DWORD type;
    LONG status;
    EXPECT_EQ(Query(HKEY_CURRENT_USER, "Software\\Ask", "V", &type, &status),
              std::string("first", 6));
    ToolRun yes = Run({"add", "HKCU\\Software\\Ask", "/v", "V", "/d", "third"}, "yes\n");
    EXPECT_EQ(yes.code, 0) << yes.err;
    EXPECT_EQ(Query(HKEY_CURRENT_USER, "Software\\Ask", "V", &type, &status),
              std::string("third", 6));
}

TEST_F(RegTool, DeletesValuesAndWholeKeys) {
    for (const char* key : {"HKLM\\SOFTWARE\\Gone\\A\\Deep", "HKLM\\SOFTWARE\\Gone\\B"})
        ASSERT_EQ(Run({"add", key, "/v", "X", "/d", "x", "/f"}).code, 0);
    ASSERT_EQ(Run({"add", "HKLM\\SOFTWARE\\Gone", "/v", "Y", "/d", "y", "/f"}).code, 0);
    ASSERT_EQ(Run({"add", "HKLM\\SOFTWARE\\Gone", "/v", "Z", "/d", "z", "/f"}).code, 0);
    EXPECT_EQ(Run({"delete", "HKLM\\SOFTWARE\\Gone", "/v", "y", "/f"}).out, kOk);
    DWORD type;
    LONG status;
    Query(HKEY_LOCAL_MACHINE, "SOFTWARE\\Gone", "Y", &type, &status);
    EXPECT_EQ(status, ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(Run({"delete", "HKLM\\SOFTWARE\\Gone", "/v", "y", "/f"}).code, 1) << "already gone";
    EXPECT_EQ(Run({"delete", "HKLM\\SOFTWARE\\Gone", "/va", "/f"}).code, 0);
    Query(HKEY_LOCAL_MACHINE, "SOFTWARE\\Gone", "Z", &type, &status);
    EXPECT_EQ(status, ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(Run({"delete", "HKLM\\SOFTWARE\\Gone"}, "no\n").code, 1);
    EXPECT_EQ(Run({"query", "HKLM\\SOFTWARE\\Gone\\A\\Deep"}).code, 0) << "kept when refused";
    ToolRun removed = Run({"delete", "HKLM\\SOFTWARE\\Gone", "/f"});
    EXPECT_EQ(removed.code, 0) << removed.err;
    EXPECT_EQ(Run({"query", "HKLM\\SOFTWARE\\Gone"}).code, 1);
    EXPECT_EQ(Run({"query", "HKLM\\SOFTWARE"}).out, "\nHKEY_LOCAL_MACHINE\\SOFTWARE\n");
    EXPECT_EQ(Run({"delete", "HKLM", "/f"}).code, 1) << "a root is never deleted";
}

TEST_F(RegTool, AnUnprivilegedUserCannotChangeTheMachine) {
    ASSERT_EQ(chmod(machine.Prefix().c_str(), 0755), 0);
    ASSERT_EQ(Run({"add", "HKLM\\SOFTWARE\\Locked", "/v", "V", "/d", "root", "/f"}).code, 0);
    ToolRun denied = RunTool(
        machine, {"reg", "add", "HKLM\\SOFTWARE\\Locked", "/v", "V", "/d", "user", "/f"}, "", true);
    EXPECT_EQ(denied.code, 1);
    EXPECT_EQ(denied.err, "ERROR: Access is denied.\n");
    ToolRun own = RunTool(
        machine, {"reg", "add", "HKCU\\Software\\Mine", "/v", "V", "/d", "user", "/f"}, "", true);
    EXPECT_EQ(own.code, 0) << own.err;
    ToolRun shown =
        RunTool(machine, {"reg", "query", "HKLM\\SOFTWARE\\Locked", "/v", "V"}, "", true);
    EXPECT_EQ(shown.out, "\nHKEY_LOCAL_MACHINE\\SOFTWARE\\Locked\n    V    REG_SZ    root\n\n");
}

// A hive written by hand, as a damaged disk or a hostile hand may leave one: keys only.
void WriteHive(const w32test::TestMachine& machine, const std::vector<std::string>& keys) {
    std::vector<std::string> records;
    for (const auto& key : keys)
        records.push_back(hivetest::CreateKey(key));
    mkdir((machine.Prefix() + "/registry").c_str(), 0755);
    w32test::WriteHostFile(hivetest::MachineHive(machine), hivetest::Image(records));
}

// Names that begin with or hold a NUL byte once made reg query /s and reg delete /f open the
// same key again and again until they crashed; now the reader never lets such a name in.
TEST_F(RegTool, KeysNamedWithANulByteEndQueryAndDeleteInsteadOfLooping) {
    const std::string service = "SYSTEM\\CurrentControlSet\\Services\\Broken";
    WriteHive(machine, {service, service + "\\" + std::string(1, '\0'),
                        service + "\\A" + std::string(1, '\0') + "B",
                        service + "\\" + std::string(1, '\0') + "\\Below", service + "\\Good"});
    ToolRun query = Run({"query", "HKLM\\" + service, "/s"});
    EXPECT_EQ(query.code, 0) << query.err;
    EXPECT_EQ(query.out, "\nHKEY_LOCAL_MACHINE\\" + service + "\n\nHKEY_LOCAL_MACHINE\\" + service +
                             "\\Good\n");
    ToolRun removed = Run({"delete", "HKLM\\" + service, "/f"});
    EXPECT_EQ(removed.code, 0) << removed.err;
    EXPECT_EQ(Run({"query", "HKLM\\" + service}).code, 1);
    std::string log = w32test::ReadHostFile(machine.Prefix() + "/logs/machine.log");
    EXPECT_NE(log.find("holds a key name with a NUL byte"), std::string::npos) << log;
}

// The peak memory of a run of the tool, in kilobytes, and its exit code.
long PeakKilobytes(const std::vector<std::string>& args, int* code) {
    pid_t pid = fork();
    if (pid == 0) {
        // Under the address sanitizer, memory freed is held back for a while, which would count.
        const char* asan = getenv("ASAN_OPTIONS");
        std::string options = std::string(asan ? asan : "") + ":quarantine_size_mb=0";
        setenv("ASAN_OPTIONS", options.c_str(), 1);
        int null = open("/dev/null", O_WRONLY);
        dup2(null, 1);
        dup2(null, 2);
        std::vector<char*> argv{const_cast<char*>(W32_TOOL_PATH)};
        for (const auto& a : args)
            argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execv(W32_TOOL_PATH, argv.data());
        _exit(127);
    }
    int status = 0;
    struct rusage usage {};
    if (pid < 0 || wait4(pid, &status, 0, &usage) != pid || !WIFEXITED(status))
        return -1;
    *code = WEXITSTATUS(status);
    return usage.ru_maxrss;
}

// args: the hive file. Writes a tree as deep as Windows allows, with names as long as it allows,
// in a child, so that the test's own memory stays small: a child of the test starts out with it.
W32_CHILD_ROLE(WriteDeepestHive) {
    std::string image = hivetest::Image({});
    std::string path = "SOFTWARE";
    for (int depth = 2; depth <= 512; ++depth)
        image += hivetest::CreateKey(path += "\\" + std::string(255, 'a' + depth % 26));
    w32test::WriteHostFile(args[0], image);
    return 0;
}

// One key open at a time and one path cut back keep what reg query /s needs beyond reading the
// hive (33 MB of records here) to a few megabytes; a handle and a copy of the path at every
// level took over 100 MB. reg delete /f walks the tree the same way.
TEST_F(RegTool, QueryOfTheDeepestTreeNeedsMemoryInProportionToItsDepth) {
    mkdir((machine.Prefix() + "/registry").c_str(), 0755);
    ASSERT_EQ(w32test::RunChild("WriteDeepestHive", {hivetest::MachineHive(machine)}), 0);
    int code = -1;
    long reading = PeakKilobytes({"reg", "query", "HKLM\\SOFTWARE"}, &code);
    EXPECT_EQ(code, 0);
    long walking = PeakKilobytes({"reg", "query", "HKLM\\SOFTWARE", "/s"}, &code);
    EXPECT_EQ(code, 0);
    std::printf("reg query of a 512-deep tree: %ld KB at the peak, %ld KB with /s\n", reading,
                walking);
    EXPECT_LT(walking - reading, 16 * 1024);
    ToolRun removed = Run({"delete", "HKLM\\SOFTWARE", "/f"});
    EXPECT_EQ(removed.code, 0) << removed.err;
    EXPECT_EQ(Run({"query", "HKLM\\SOFTWARE"}).code, 1) << "deleted";
}

} // namespace
