// Moving jaxp.jar and parser.jar out of the runtime's lib\ext on both families: at once, or at
// the next restart when a running java process holds the jar open, with the pending-installation
// check seeing the deferred move until the machine has restarted.
#include "InstallerState.h"
#include "LibraryRelocation.h"
#include "PendingInstallation.h"
#include "host_table.h"
#include "testmachine.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <csignal>
#include <cstdlib>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

const char kExt[] = "Program Files\\Java\\jre\\lib\\ext";
const char kJava[] = "/usr/bin/java";

using Host = installertest::HostTable<0>;

bool HostExists(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0;
}

// A machine of one family with a runtime home, an installation folder and the host's variables.
class Relocation : public ::testing::TestWithParam<const char*> {
  protected:
    w32test::TestMachine machine{GetParam()};
    Host host;

    void SetUp() override {
        for (const char* folder :
             {"Program Files", "Program Files\\Java", "Program Files\\Java\\jre",
              "Program Files\\Java\\jre\\lib", kExt, "Vornat"})
            ASSERT_TRUE(CreateDirectoryA(("C:\\" + std::string(folder)).c_str(), nullptr));
        Host::texts["<JREHome>"] = "C:\\Program Files\\Java\\jre"; // without its backslash
        Host::texts["<InstallDir>"] = "C:\\Vornat\\";
        installerState.hostOperations = host.Operations();
        installerState.rebootRequired = false;
    }
    bool Nt() const { return std::string(GetParam()).empty(); }
    std::string Ext(const std::string& name) const {
        return machine.HostPath(std::string(kExt) + "\\" + name);
    }
    std::string Conflicts(const std::string& name) const {
        return machine.HostPath("Vornat\\conflicts\\" + name);
    }
    void Library(const std::string& name, const std::string& content = "jar") const {
        w32test::WriteHostFile(Ext(name), content);
    }
};

TEST_P(Relocation, ARuntimeWithoutTheLibrariesIsLeftAsItIs) {
    Library("xml-apis.jar");
    Library("jaxp.jar.bak");
    ASSERT_TRUE(CreateDirectoryA("C:\\Program Files\\Java\\jre\\lib\\ext\\jaxp.jar", nullptr));
    Library("jaxp.jar\\inner.jar");
    MoveConflictingLibraries();
    EXPECT_FALSE(HostExists(machine.HostPath("Vornat\\conflicts"))) << "no folder for nothing";
    EXPECT_TRUE(HostExists(Ext("jaxp.jar\\inner.jar"))) << "a folder of that name stays";
    EXPECT_TRUE(HostExists(Ext("xml-apis.jar")));
    EXPECT_TRUE(HostExists(Ext("jaxp.jar.bak")));
    EXPECT_FALSE(installerState.rebootRequired);
}

TEST_P(Relocation, BothMoveAtOnceKeepingTheirLetterCaseAndAReadOnlyOneIsMadeWritable) {
    Library("JAXP.JAR", "upper");
    Library("parser.jar", "parser");
    Library("other.jar");
    ASSERT_TRUE(SetFileAttributesA("C:\\Program Files\\Java\\jre\\lib\\ext\\parser.jar",
                                   FILE_ATTRIBUTE_READONLY));
    MoveConflictingLibraries();
    EXPECT_EQ(w32test::ReadHostFile(Conflicts("JAXP.JAR")), "upper");
    EXPECT_EQ(w32test::ReadHostFile(Conflicts("parser.jar")), "parser");
    EXPECT_FALSE(HostExists(Ext("JAXP.JAR")));
    EXPECT_FALSE(HostExists(Ext("parser.jar")));
    EXPECT_FALSE(HostExists(Conflicts("jaxp.jar"))) << "the name keeps the case it had";
    EXPECT_TRUE(HostExists(Ext("other.jar")));
    EXPECT_EQ(GetFileAttributesA("C:\\Vornat\\conflicts\\parser.jar") & FILE_ATTRIBUTE_READONLY,
              0u);
    EXPECT_FALSE(installerState.rebootRequired);
}

// A host java process that loads its main class from the jar, so that the JVM holds the jar open
// natively, and sleeps until it is ended.
class JavaHoldingJar {
  public:
    explicit JavaHoldingJar(const std::string& jar, const std::string& readyFile) {
        pid_ = fork();
        if (pid_ == 0) {
            execl(kJava, kJava, "-cp", jar.c_str(), "Holder", readyFile.c_str(),
                  static_cast<char*>(nullptr));
            _exit(127);
        }
    }
    ~JavaHoldingJar() { End(); }
    void End() {
        if (pid_ <= 0)
            return;
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
        pid_ = -1;
    }

  private:
    pid_t pid_ = -1;
};

// The bytes of a jar whose class Holder creates the file named by its argument, then sleeps.
std::string HolderJar() {
    static std::string jar = [] {
        char folder[] = "/tmp/holder-jar-XXXXXX";
        if (!mkdtemp(folder))
            return std::string();
        const std::string dir = folder;
        w32test::WriteHostFile(dir + "/Holder.java",
                               "public class Holder { public static void main(String[] a)"
                               " throws Exception { new java.io.File(a[0]).createNewFile();"
                               " Thread.sleep(600000); } }\n");
        std::string build = "cd " + dir + " && javac Holder.java && jar cf holder.jar Holder.class";
        std::string bytes;
        if (std::system(build.c_str()) == 0)
            bytes = w32test::ReadHostFile(dir + "/holder.jar");
        std::system(("rm -rf " + dir).c_str());
        return bytes;
    }();
    return jar;
}

std::string PageOpened;
void RecordPage(const char* page) {
    PageOpened = page;
}

// The server's check, with the restart page recorded instead of opened.
bool PendingCheck() {
    PendingInstallationVariant variant = serverPendingCheck;
    variant.openRestartPage = RecordPage;
    PageOpened.clear();
    return RunPendingInstallationCheck(variant);
}

void WriteInstallationDirectory() {
    HKEY key;
    ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Ulmanor Software\\Vornat", 0, nullptr,
                              0, KEY_SET_VALUE, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    const char directory[] = "C:\\Vornat";
    ASSERT_EQ(RegSetValueExA(key, "Directory", 0, REG_SZ, reinterpret_cast<const BYTE*>(directory),
                             sizeof directory),
              ERROR_SUCCESS);
    RegCloseKey(key);
}

std::string WininitEntry(const char* key) {
    char value[MAX_PATH] = {};
    GetPrivateProfileStringA("rename", key, "", value, MAX_PATH, "C:\\WINDOWS\\wininit.ini");
    return value;
}

TEST_P(Relocation, AJarARunningJavaHoldsIsMovedAtTheRestartAndUntilThenTheInstallationPends) {
    const std::string jar = HolderJar();
    if (jar.empty() || !HostExists(kJava))
        GTEST_SKIP() << "no JDK to build and run the holder";
    WriteInstallationDirectory();
    Library("jaxp.jar", jar);
    Library("parser.jar", "parser");
    const std::string ready = machine.HostPath("ready");
    JavaHoldingJar java(Ext("jaxp.jar"), ready);
    ASSERT_TRUE(w32test::WaitUntil([&] { return HostExists(ready); }, 60000));

    EXPECT_FALSE(DeleteFileA("C:\\Program Files\\Java\\jre\\lib\\ext\\jaxp.jar"));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
    MoveConflictingLibraries();
    EXPECT_TRUE(installerState.rebootRequired);
    EXPECT_TRUE(HostExists(Ext("jaxp.jar"))) << "the held jar stays until the restart";
    EXPECT_EQ(w32test::ReadHostFile(Conflicts("parser.jar")), "parser") << "the other one moves";
    if (!Nt()) {
        EXPECT_EQ(WininitEntry("C:\\Vornat\\conflicts\\jaxp.jar"),
                  "C:\\Program Files\\Java\\jre\\lib\\ext\\jaxp.jar");
    }
    EXPECT_TRUE(PendingCheck());
    EXPECT_EQ(PageOpened, "C:\\Vornat\\misc\\reboot.html");

    java.End(); // the restart ends every program
    w32test::ProgramRun restart = w32test::RunProgram(W32_TOOL_PATH, {"restart"});
    EXPECT_EQ(restart.code, 0) << restart.out << restart.err;
    EXPECT_EQ(w32test::ReadHostFile(Conflicts("jaxp.jar")), jar);
    EXPECT_FALSE(HostExists(Ext("jaxp.jar")));
    EXPECT_FALSE(PendingCheck());
}

TEST_P(Relocation, ALibraryAlreadyInTheConflictsFolderIsLeftForTheRestart) {
    Library("jaxp.jar", "new");
    ASSERT_TRUE(CreateDirectoryA("C:\\Vornat\\conflicts", nullptr));
    w32test::WriteHostFile(Conflicts("jaxp.jar"), "old");
    MoveConflictingLibraries();
    EXPECT_TRUE(installerState.rebootRequired);
    EXPECT_EQ(w32test::ReadHostFile(Ext("jaxp.jar")), "new");
    EXPECT_EQ(w32test::ReadHostFile(Conflicts("jaxp.jar")), "old");
    if (!Nt()) {
        EXPECT_EQ(WininitEntry("C:\\Vornat\\conflicts\\jaxp.jar"),
                  "C:\\Program Files\\Java\\jre\\lib\\ext\\jaxp.jar");
    }
}

INSTANTIATE_TEST_SUITE_P(Families, Relocation, ::testing::Values("", "version = 98\n"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                             return std::string(info.index == 0 ? "NtFamily" : "Windows98");
                         });

struct ShortCase {
    const char* path;
    const char* shortPath;
};

TEST(ShortPathOfNewFile, IsTheFoldersShortFormWithTheNamesEightDotThreeForm) {
    w32test::TestMachine machine;
    ASSERT_TRUE(CreateDirectoryA("C:\\Vornat", nullptr));
    ASSERT_TRUE(CreateDirectoryA("C:\\Vornat\\conflicts", nullptr));
    const ShortCase cases[] = {
        {"C:\\Vornat\\conflicts\\jaxp.jar", "C:\\Vornat\\conflicts\\jaxp.jar"},
        {"C:\\Vornat\\conflicts\\JAXP.JAR", "C:\\Vornat\\conflicts\\JAXP.JAR"},
        {"C:\\Vornat\\conflicts\\xml-apis-ext.jar", "C:\\Vornat\\conflicts\\XML-AP~1.JAR"},
        {"C:\\Vornat\\conflicts\\parser.java", "C:\\Vornat\\conflicts\\PARSER~1.JAV"},
        {"C:\\Vornat\\conflicts\\my parser.jar", "C:\\Vornat\\conflicts\\MYPARS~1.JAR"},
        {"C:\\Vornat\\conflicts\\a.b.jar", "C:\\Vornat\\conflicts\\AB~1.JAR"},
        {"C:\\Vornat\\conflicts\\noextension", "C:\\Vornat\\conflicts\\NOEXTE~1"},
        {"C:\\Vornat\\missing\\jaxp.jar", ""}, // a folder not there has no short form either
    };
    for (const auto& c : cases) {
        char shortPath[MAX_PATH];
        ShortPathOfNewFile(c.path, shortPath);
        EXPECT_STREQ(shortPath, c.shortPath) << c.path;
    }
}

} // namespace
