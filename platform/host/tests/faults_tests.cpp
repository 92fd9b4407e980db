// The fault table: its names in W32_FAULTS, faults reaching a child, and the file helpers
// that sit on its wrappers.
#include <windows.h>

#include "host/faults.h"
#include "host/sockets.h"
#include "testmachine.h"

#include <cerrno>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace {

class Faults : public ::testing::Test {
  protected:
    void TearDown() override { host::ClearFaults(); }
    w32test::TestMachine machine;
};

// The error a wrapper reports now; 0 when the call succeeds.
int ErrorOfMkdir(const std::string& path) {
    return host::Mkdir(path.c_str(), 0755) == 0 ? 0 : errno;
}

TEST_F(Faults, TextNamesCallsAndErrorsAndRefusesWhatItDoesNotKnow) {
    const std::string dir = machine.HostPath("made");
    ASSERT_EQ(host::Mkdir(dir.c_str(), 0755), 0);
    struct Case {
        const char* text;
        bool known;
        int mkdirError;  // what Mkdir reports afterwards
        int socketError; // what Socket reports afterwards
    } cases[] = {
        {"mkdir=EACCES,socket=EMFILE", true, EACCES, EMFILE},
        {"mkdir=ENOSPC", true, ENOSPC, 0},
        {"mkdri=EACCES,socket=ENFILE", false, 0, ENFILE}, // the known entry is still taken
        {"mkdir=EWHAT", false, 0, 0},
        {"mkdir", false, 0, 0},
        {"mkdir=EINTR", false, 0, 0}, // a fault that stays would spin the callers' retry loops
    };
    for (const auto& c : cases) {
        EXPECT_EQ(host::InjectFaultsFromText(c.text), c.known) << c.text;
        EXPECT_EQ(ErrorOfMkdir(dir + "/" + std::to_string(&c - cases)), c.mkdirError) << c.text;
        int fd = host::Socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        EXPECT_EQ(fd < 0 ? errno : 0, c.socketError) << c.text;
        if (fd >= 0)
            host::Close(fd);
        host::ClearFaults();
    }
}

W32_CHILD_ROLE(CreatesADirectory) {
    return CreateDirectoryA("C:\\from-child", nullptr) ? 0 : static_cast<int>(GetLastError());
}

TEST_F(Faults, W32FaultsReachTheWindowsFunctionsOfAChild) {
    setenv("W32_FAULTS", "mkdir=EACCES", 1);
    int code = w32test::RunChild("CreatesADirectory");
    unsetenv("W32_FAULTS");
    EXPECT_EQ(code, ERROR_ACCESS_DENIED);
    EXPECT_EQ(w32test::RunChild("CreatesADirectory"), 0);
}

TEST_F(Faults, WholeFilesAreReadAndReplacedOrLeftAsTheyWere) {
    const std::string path = machine.HostPath("whole.bin");
    const std::string big(200 * 1024 + 7, 'b'); // more than one read
    ASSERT_TRUE(host::ReplaceFileContent(path, path + ".new", big, 0600));
    std::string read;
    EXPECT_TRUE(host::ReadWholeFile(path, read));
    EXPECT_EQ(read, big);
    struct stat st;
    ASSERT_EQ(host::Stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    struct Case {
        host::HostCall call;
        int err;
    } failures[] = {{host::HostCall::Open, EACCES},
                    {host::HostCall::Write, ENOSPC},
                    {host::HostCall::Close, EIO}, // a full disk may only show at the close
                    {host::HostCall::Rename, EXDEV}};
    for (const auto& f : failures) {
        host::InjectFault(f.call, f.err);
        EXPECT_FALSE(host::ReplaceFileContent(path, path + ".new", "new", 0600)) << f.err;
        EXPECT_EQ(errno, f.err);
        host::ClearFaults();
        EXPECT_TRUE(host::ReadWholeFile(path, read));
        EXPECT_EQ(read.size(), big.size()) << f.err;
        EXPECT_NE(host::Stat((path + ".new").c_str(), &st), 0) << "no temporary left: " << f.err;
    }

    host::InjectFault(host::HostCall::Read, EIO);
    EXPECT_FALSE(host::ReadWholeFile(path, read));
    EXPECT_EQ(errno, EIO);
    EXPECT_TRUE(read.empty()) << "no part passes for the whole";
    host::ClearFaults();
    EXPECT_FALSE(host::ReadWholeFile(path + ".missing", read));
    EXPECT_EQ(errno, ENOENT) << "the host's own errno without a fault";
}

TEST_F(Faults, DirectoryListingsFailAsTheHostReports) {
    const std::string dir = machine.HostPath("listed");
    ASSERT_EQ(host::Mkdir(dir.c_str(), 0755), 0);
    w32test::WriteHostFile(dir + "/one", "");
    std::vector<std::string> names;
    ASSERT_TRUE(host::ListDirectory(dir, names));
    EXPECT_EQ(names.size(), 3u) << "one, . and ..";
    EXPECT_FALSE(host::ListDirectory(dir + "/one", names));
    EXPECT_EQ(errno, ENOTDIR);
    for (host::HostCall call : {host::HostCall::Opendir, host::HostCall::Readdir}) {
        host::InjectFault(call, EACCES);
        EXPECT_FALSE(host::ListDirectory(dir, names));
        EXPECT_EQ(errno, EACCES);
        host::ClearFaults();
    }
}

} // namespace
