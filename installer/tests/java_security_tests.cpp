// The provider-2 edit of a Java runtime's java.security, on a runtime laid out on the machine:
// one table of the file's contents before and after, and the runtime's real file from the JDK.
#include "JavaSecurity.h"
#include "testmachine.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <fcntl.h>
#include <ostream>
#include <string>
#include <sys/stat.h>

namespace {

const char kJreHome[] = "Program Files\\Java\\jre";
const char kSecurityFile[] = "Program Files\\Java\\jre\\lib\\security\\java.security";
const char kJdkSecurityFile[] = "/usr/lib/jvm/java-17-openjdk-amd64/conf/security/java.security";
#define WANTED "security.provider.2=com.sun.net.ssl.internal.ssl.Provider"

// A runtime home as the host lays it out: lib\security with the file, and lib\ext.
struct Runtime {
    w32test::TestMachine machine;
    std::string file = "C:\\" + std::string(kSecurityFile);
    Runtime() {
        for (const char* folder :
             {"Program Files", "Program Files\\Java", kJreHome, "Program Files\\Java\\jre\\lib",
              "Program Files\\Java\\jre\\lib\\ext", "Program Files\\Java\\jre\\lib\\security"})
            CreateDirectoryA(("C:\\" + std::string(folder)).c_str(), nullptr);
    }
    std::string HostFile() const { return machine.HostPath(kSecurityFile); }
    bool Exists() const {
        struct stat st;
        return stat(HostFile().c_str(), &st) == 0;
    }
    // The file dated back, so that a write shows in its time.
    void Backdate() const {
        const timespec old[2] = {{1000000000, 0}, {1000000000, 0}};
        utimensat(AT_FDCWD, HostFile().c_str(), old, 0);
    }
    bool Rewritten() const {
        struct stat st;
        return stat(HostFile().c_str(), &st) == 0 && st.st_mtim.tv_sec != 1000000000;
    }
};

struct EditCase {
    const char* name;
    const char* before; // null: no file
    const char* after;  // null: no file
    bool readOnly;
};

const EditCase kEdits[] = {
    {"AlreadyTheWantedLine", "a=1\n" WANTED "\nb=2\n", nullptr, false},
    {"WantedLineInOtherLetterCase", "SECURITY.PROVIDER.2=COM.SUN.NET.SSL.INTERNAL.SSL.PROVIDER\n",
     nullptr, false},
    {"OtherProvider",
     "security.provider.1=sun.security.provider.Sun\nsecurity.provider.2=sun.security.rsa."
     "SunRsaSign\nsecurity.provider.3=SunJSSE\n",
     "security.provider.1=sun.security.provider.Sun\n" WANTED
     "\n#security.provider.2=sun.security.rsa.SunRsaSign\nsecurity.provider.3=SunJSSE\n",
     false},
    {"CrLfWithTheWantedLine", "a=1\r\n" WANTED "\r\nb=2\r\n",
     "a=1\r\n" WANTED "\n#" WANTED "\r\nb=2\r\n", false},
    {"Empty", "", "\n" WANTED, false},
    {"LastLineWithoutLf", "a=1\nsecurity.provider.2=SunRsaSign",
     "a=1\n" WANTED "\n#security.provider.2=SunRsaSign", false},
    {"EndsInLfWithoutProviderTwo", "a=1\nsecurity.provider.1=SUN\n",
     "a=1\nsecurity.provider.1=SUN\n\n" WANTED, false},
    {"OnlyCommentedOrIndented",
     "#security.provider.2=SunRsaSign\n  security.provider.2=SunEC\nxsecurity.provider.2=a",
     "#security.provider.2=SunRsaSign\n  "
     "security.provider.2=SunEC\nxsecurity.provider.2=a\n" WANTED,
     false},
    {"OnlyTheFirstProviderTwoCounts", "security.provider.2=SunEC\n" WANTED "\n",
     WANTED "\n#security.provider.2=SunEC\n" WANTED "\n", false},
    {"ReadOnly", "security.provider.2=SunEC\n", nullptr, true},
    {"Missing", nullptr, nullptr, false},
};

void PrintTo(const EditCase& c, std::ostream* out) {
    *out << c.name;
}

class JavaSecurityEdit : public ::testing::TestWithParam<EditCase> {};

TEST_P(JavaSecurityEdit, RewritesOnlyTheProviderTwoLineAndASecondRunChangesNothing) {
    const EditCase& c = GetParam();
    Runtime runtime;
    if (c.before) {
        w32test::WriteHostFile(runtime.HostFile(), c.before);
        runtime.Backdate();
    }
    if (c.readOnly)
        ASSERT_TRUE(SetFileAttributesA(runtime.file.c_str(), FILE_ATTRIBUTE_READONLY));
    UpdateJavaSecurity(runtime.file.c_str());
    const char* expected = c.after ? c.after : c.before;
    ASSERT_EQ(runtime.Exists(), expected != nullptr);
    if (!expected)
        return;
    EXPECT_EQ(w32test::ReadHostFile(runtime.HostFile()), expected);
    EXPECT_EQ(runtime.Rewritten(), c.after != nullptr) << "a file to keep is not written";
    runtime.Backdate();
    UpdateJavaSecurity(runtime.file.c_str());
    EXPECT_EQ(w32test::ReadHostFile(runtime.HostFile()), expected);
    EXPECT_FALSE(runtime.Rewritten());
}

INSTANTIATE_TEST_SUITE_P(Files, JavaSecurityEdit, ::testing::ValuesIn(kEdits),
                         [](const ::testing::TestParamInfo<EditCase>& info) {
                             return std::string(info.param.name);
                         });

TEST(JavaSecurity, TheJdksFileKeepsEveryOtherLine) {
    const std::string original = w32test::ReadHostFile(kJdkSecurityFile);
    if (original.empty())
        GTEST_SKIP() << "no " << kJdkSecurityFile;
    Runtime runtime;
    w32test::WriteHostFile(runtime.HostFile(), original);
    UpdateJavaSecurity(runtime.file.c_str());
    std::string edited = w32test::ReadHostFile(runtime.HostFile());
    const std::string inserted = WANTED "\n#";
    size_t at = edited.find(inserted + "security.provider.2=SunRsaSign\n");
    ASSERT_NE(at, std::string::npos);
    EXPECT_EQ(edited.erase(at, inserted.size()), original);
    EXPECT_EQ(w32test::ReadHostFile(kJdkSecurityFile), original) << "the host's JDK stays as it is";
}

} // namespace
