// The machine's roll: what entering writes, over what a roll may already hold for the pid.
#include "host/machineprocesses.h"
#include "testmachine.h"

#include <dirent.h>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

std::string ReadText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// An entry's text: the target of its link, or the file's own text.
std::string EntryText(const std::string& path) {
    char target[4096];
    ssize_t n = readlink(path.c_str(), target, sizeof target);
    return n >= 0 ? std::string(target, static_cast<size_t>(n)) : ReadText(path);
}

// What this process's entry holds: its start time in clock ticks since boot and its program.
std::string OwnEntryText() {
    std::string stat = ReadText("/proc/self/stat");
    std::istringstream fields(stat.substr(stat.rfind(')') + 2));
    std::string field;
    for (int number = 3; number <= 22 && fields >> field; ++number) {
    }
    char program[4096];
    ssize_t n = readlink("/proc/self/exe", program, sizeof program);
    return field + "\n" + std::string(program, n > 0 ? static_cast<size_t>(n) : 0) + "\n";
}

std::vector<std::string> Names(const std::string& directory) {
    std::vector<std::string> names;
    if (DIR* dir = opendir(directory.c_str())) {
        while (dirent* entry = readdir(dir)) {
            if (std::string(entry->d_name) != "." && std::string(entry->d_name) != "..")
                names.push_back(entry->d_name);
        }
        closedir(dir);
    }
    return names;
}

} // namespace

// Whatever the roll held for the pid, entering leaves one whole entry of this process, readable
// by every user, and nothing beside it; an entry that is right already stays the same file.
TEST(MachineRoll, EnteringLeavesOneWholeEntryOfThisProcess) {
    struct Case {
        const char* name;
        bool rollExists;
        const char* before; // the entry there before; null: none, "own": this process's
    };
    const Case cases[] = {
        {"no roll yet", false, nullptr},
        {"empty roll", true, nullptr},
        {"an earlier process's entry with the same pid", true, "12\n/bin/sleep\n"},
        {"a torn entry", true, "12"},
        {"this process's entry", true, "own"},
    };
    w32test::TestMachine machine;
    const std::string roll = machine.Prefix() + "/processes";
    const std::string entry = roll + "/" + std::to_string(getpid());
    const std::string own = OwnEntryText();
    const mode_t umaskBefore = umask(077);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        unlink(entry.c_str());
        rmdir(roll.c_str());
        if (c.rollExists)
            ASSERT_EQ(mkdir(roll.c_str(), 01777) | chmod(roll.c_str(), 01777), 0);
        ino_t inodeBefore = 0;
        if (c.before) {
            w32test::WriteHostFile(entry, std::string(c.before) == "own" ? own : c.before);
            chmod(entry.c_str(), 0644); // as entering writes it
            struct stat st {};
            ASSERT_EQ(stat(entry.c_str(), &st), 0);
            inodeBefore = st.st_ino;
        }

        host::EnterMachineRoll(machine.Prefix(), getpid());

        EXPECT_EQ(EntryText(entry), own);
        EXPECT_EQ(Names(roll), std::vector<std::string>{std::to_string(getpid())});
        struct stat st {};
        ASSERT_EQ(lstat(entry.c_str(), &st), 0);
        if (c.before && std::string(c.before) == "own")
            EXPECT_EQ(st.st_ino, inodeBefore) << "an entry that is right is not written again";
        else
            EXPECT_TRUE(S_ISLNK(st.st_mode)) << "made whole, as a link that every user reads";
        struct stat rollStat {};
        ASSERT_EQ(stat(roll.c_str(), &rollStat), 0);
        EXPECT_EQ(rollStat.st_mode & 07777, 01777u);
    }
    umask(umaskBefore);
}
