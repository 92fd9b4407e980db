// The pending installation check of the three programs, on the NT family's rename
// list and on the wininit.ini of Windows 95/98/Me.
#include "PendingInstallation.h"

#include "shell32/shelljournal.h"
#include "testmachine.h"
#include "user32/messagebox.h"

#include <gtest/gtest.h>
#include <string>

namespace {

void SetString(const char* keyName, const char* name, const std::string& data,
               DWORD type = REG_SZ) {
    HKEY key;
    ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, keyName, 0, nullptr, 0, KEY_SET_VALUE, nullptr,
                              &key, nullptr),
              ERROR_SUCCESS);
    ASSERT_EQ(RegSetValueExA(key, name, 0, type, reinterpret_cast<const BYTE*>(data.data()),
                             static_cast<DWORD>(data.size())),
              ERROR_SUCCESS);
    RegCloseKey(key);
}

void SetDirectory(const char* directory) {
    SetString("Software\\Ulmanor Software\\Vornat", "Directory", std::string(directory) + '\0');
}

void SetRenames(const std::string& multiString) {
    SetString("System\\CurrentControlSet\\Control\\Session Manager", "PendingFileRenameOperations",
              multiString, REG_MULTI_SZ);
}

template <size_t N> std::string Bytes(const char (&text)[N]) {
    return std::string(text, N - 1);
}

const std::string parserRename =
    Bytes("\\??\\C:\\tmp\\parser.jar\0\\??\\C:\\APPS\\SRV\\CONFLICTS\\PARSER.JAR\0\0");

struct Program {
    const char* name;
    const PendingInstallationVariant* variant;
};
const Program programs[] = {{"VornatServer", &serverPendingCheck},
                            {"ServiceLauncher", &serviceLauncherPendingCheck},
                            {"StandaloneLauncher", &standaloneLauncherPendingCheck}};

std::vector<std::string> OpenedFiles() {
    std::vector<std::string> files;
    for (const auto& record : shell::ReadShellJournal())
        files.push_back(record.verb + " " + record.file);
    return files;
}

} // namespace

TEST(PendingInstallation, RenameTargetInAnyCaseSendsEveryProgramToTheRestartPage) {
    for (const auto& program : programs) {
        w32test::TestMachine machine("opener = none\n");
        SetDirectory("C:\\Apps\\Srv");
        SetRenames(parserRename);
        EXPECT_TRUE(RunPendingInstallationCheck(*program.variant)) << program.name;
        EXPECT_EQ(OpenedFiles(), std::vector<std::string>{"open C:\\Apps\\Srv\\misc\\reboot.html"})
            << program.name;
    }
}

TEST(PendingInstallation, NothingPendingOrNothingReadableLetsTheProgramStart) {
    const std::string otherFiles = Bytes("\\??\\C:\\a.txt\0\\??\\C:\\b.txt\0\0");
    struct Case {
        const char* what;
        const char* directory; // null: no product key at all
        const std::string* renames;
        std::string oversized;
    } cases[] = {
        {"other files only", "C:\\Apps\\Srv", &otherFiles, ""},
        {"no rename list", "C:\\Apps\\Srv", nullptr, ""},
        {"no product key", nullptr, &parserRename, ""},
        {"rename list too long", "C:\\Apps\\Srv", nullptr, parserRename + std::string(16384, 'x')},
    };
    for (const auto& program : programs) {
        for (const auto& c : cases) {
            w32test::TestMachine machine("opener = none\n");
            if (c.directory)
                SetDirectory(c.directory);
            if (c.renames)
                SetRenames(*c.renames);
            if (!c.oversized.empty())
                SetRenames(c.oversized);
            EXPECT_FALSE(RunPendingInstallationCheck(*program.variant))
                << program.name << ": " << c.what;
            EXPECT_TRUE(OpenedFiles().empty()) << program.name << ": " << c.what;
        }
    }
}

TEST(PendingInstallation, MissingDirectoryValueLetsTheProgramStart) {
    w32test::TestMachine machine("opener = none\n");
    SetString("Software\\Ulmanor Software\\Vornat", "Other", std::string("x\0", 2));
    SetRenames(parserRename);
    EXPECT_FALSE(RunPendingInstallationCheck(serverPendingCheck));
}

TEST(PendingInstallation, WininitMentionAnywhereCountsOnTheNinetyFiveFamily) {
    struct Case {
        const Program* program;
        const char* wininit;
        bool expected;
    } cases[] = {
        {&programs[0], "[rename]\r\nC:\\Apps\\Srv\\conflicts\\jaxp.jar=C:\\java\\jaxp.jar\r\n",
         true},
        {&programs[0], "; outside any section: c:\\apps\\srv\\CONFLICTS\\JAXP.JAR\r\n", true},
        {&programs[0], "[rename]\r\nC:\\Apps\\Srv\\jaxp.jar=C:\\java\\jaxp.jar\r\n", false},
        {&programs[2], "[rename]\r\nC:\\Apps\\Srv\\parser.jar=C:\\java\\parser.jar\r\n", true},
        {&programs[2], "[rename]\r\nC:\\Apps\\Srv\\other.jar=C:\\java\\other.jar\r\n", false},
        {&programs[0], nullptr, false}, // no wininit.ini
        {&programs[2], nullptr, false},
    };
    for (const auto& c : cases) {
        w32test::TestMachine machine("version = 98\nopener = none\n");
        SetDirectory("C:\\Apps\\Srv\\");
        SetRenames(parserRename); // the 95 family has no rename list: it must not count
        if (c.wininit)
            w32test::WriteHostFile(machine.HostPath("windows/wininit.ini"), c.wininit);
        EXPECT_EQ(RunPendingInstallationCheck(*c.program->variant), c.expected)
            << c.program->name << ": " << (c.wininit ? c.wininit : "(none)");
    }
}

TEST(PendingInstallation, ServiceLauncherReadsTheRenameListOnEveryFamily) {
    w32test::TestMachine machine("version = 98\nopener = none\n");
    SetDirectory("C:\\Apps\\Srv");
    SetRenames(parserRename);
    EXPECT_TRUE(RunPendingInstallationCheck(serviceLauncherPendingCheck));
}

TEST(PendingInstallation, ServerShowsTheMessageWhenTheShellCannotOpenThePage) {
    for (const char* lack : {"missing = SHELL32.DLL!ShellExecuteA\n", "missing = SHELL32.DLL\n"}) {
        w32test::TestMachine machine(std::string("opener = none\n") + lack);
        SetDirectory("C:\\Apps\\Srv");
        SetRenames(parserRename);
        EXPECT_TRUE(RunPendingInstallationCheck(serverPendingCheck)) << lack;
        EXPECT_TRUE(OpenedFiles().empty()) << lack;
        auto boxes = msgbox::ReadMessageBoxJournal();
        ASSERT_EQ(boxes.size(), 1u) << lack;
        EXPECT_EQ(boxes[0].caption, "Vornat");
        EXPECT_EQ(boxes[0].text, "The installation is not complete. Please restart your system to "
                                 "complete the installation.");
        EXPECT_EQ(boxes[0].buttons, std::vector<int>{IDOK});
    }
}
