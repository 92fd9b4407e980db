// The hive file itself: unfinished ends, missing headers, foreign files, the first format and
// compaction.
#include <windows.h>

#include "../host/faults.h"
#include "hive_testing.h"
#include "registry_hive.h"
#include "registry_journal.h"
#include "registry_testing.h"
#include "testmachine.h"

#include <cerrno>
#include <fstream>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>

using regtest::Key;

namespace {

const char kKey[] = "SOFTWARE\\Hive Test";

std::string RecordBytes(const std::string& name, const std::string& data) {
    return hivetest::SetValue(kKey, name, data);
}

void AppendToFile(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::app);
    out << bytes;
}

off_t FileSize(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 ? st.st_size : -1;
}

// args: name, text: sets a value of kKey.
W32_CHILD_ROLE(HiveSet) {
    Key key;
    if (regtest::Create(HKEY_LOCAL_MACHINE, kKey, key) != ERROR_SUCCESS)
        return 2;
    return regtest::SetText(key, args[0].c_str(), args[1]) == ERROR_SUCCESS ? 0 : 3;
}

// args: name, size, times: rewrites one large value again and again.
W32_CHILD_ROLE(HiveChurn) {
    Key key;
    if (regtest::Create(HKEY_LOCAL_MACHINE, kKey, key) != ERROR_SUCCESS)
        return 2;
    int times = std::stoi(args[2]);
    for (int i = 0; i < times; ++i) {
        std::string data(std::stoul(args[1]), static_cast<char>('a' + i % 26));
        if (regtest::SetBytes(key, args[0].c_str(), data) != ERROR_SUCCESS)
            return 3;
    }
    return 0;
}

// The host calls that open and start a machine's first hive fail as the host reports, and leave
// nothing that the next creation stumbles over. Each row starts on a machine without a registry.
TEST(RegistryHiveFaults, InjectedFailuresOfANewHiveBecomeRegistryErrors) {
    struct Case {
        host::HostCall call;
        int err;
        LONG status;
    } cases[] = {
        {host::HostCall::Open, EACCES, ERROR_ACCESS_DENIED},
        {host::HostCall::Open, ENOSPC, ERROR_DISK_FULL},
        {host::HostCall::Ftruncate, ENOSPC, ERROR_DISK_FULL}, // the header of the new file
        // The locked file never proves to be the one the path names: no write is made.
        {host::HostCall::Fstat, EIO, ERROR_REGISTRY_IO_FAILED},
    };
    for (const auto& c : cases) {
        w32test::TestMachine machine;
        Key key;
        host::InjectFault(c.call, c.err);
        EXPECT_EQ(regtest::Create(HKEY_LOCAL_MACHINE, kKey, key), c.status) << c.err;
        host::ClearFaults();
        ASSERT_EQ(regtest::Create(HKEY_LOCAL_MACHINE, kKey, key), ERROR_SUCCESS) << c.err;
        EXPECT_EQ(regtest::SetText(key, "After", "fault"), ERROR_SUCCESS) << c.err;
        EXPECT_EQ(regtest::Query(key, "After"), std::string("fault", 6)) << c.err;
    }
}

class RegistryHive : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_EQ(regtest::Create(HKEY_LOCAL_MACHINE, kKey, key), ERROR_SUCCESS);
        ASSERT_EQ(regtest::SetText(key, "First", "1"), ERROR_SUCCESS);
        ASSERT_EQ(regtest::SetText(key, "Second", "2"), ERROR_SUCCESS);
    }
    std::string HivePath() const { return machine.Prefix() + "/registry/machine.hive"; }
    // What a process that never saw the file before finds in it.
    std::string FreshRead(const std::string& name, LONG* status) {
        advapi::Hive hive(HivePath(), 0644, false);
        advapi::Hive::Reader reader = hive.Read();
        *status = reader.Status();
        if (reader.Status() != ERROR_SUCCESS)
            return "";
        const advapi::RegistryKeyNode* node =
            advapi::FindKeyNamed(reader.Root(), advapi::SplitKeyPath(kKey));
        const advapi::RegistryValue* value = node ? node->FindValue(name) : nullptr;
        *status = value ? ERROR_SUCCESS : ERROR_FILE_NOT_FOUND;
        return value ? value->data : "";
    }
    w32test::TestMachine machine;
    Key key;
};

// What a process killed inside its write() leaves: the start of a record that the file ends in.
TEST_F(RegistryHive, UnfinishedLastRecordIsIgnoredAndCutAwayByTheNextWriter) {
    std::string whole = RecordBytes("Torn", std::string("never finished", 15));
    std::string pastTheEnd = whole.substr(0, 4) + std::string("\xFF\xFF\xFF\x0F\0\0\0\0", 8);
    struct Case {
        const char* what;
        std::string tail;
    } cases[] = {
        {"half a record", whole.substr(0, whole.size() / 2)},
        {"part of the mark", whole.substr(0, 2)},
        {"part of the length", whole.substr(0, 6)},
        {"all but its last byte", whole.substr(0, whole.size() - 1)},
        {"a length past the end", pastTheEnd},
    };
    for (const auto& c : cases) {
        off_t intact = FileSize(HivePath());
        AppendToFile(HivePath(), c.tail);
        LONG status;
        EXPECT_EQ(FreshRead("Second", &status), std::string("2", 2)) << c.what;
        FreshRead("Torn", &status);
        EXPECT_EQ(status, ERROR_FILE_NOT_FOUND) << c.what;
        regtest::Query(key, "Torn", &status);
        EXPECT_EQ(status, ERROR_FILE_NOT_FOUND) << c.what;
        ASSERT_EQ(w32test::RunChild("HiveSet", {"Third", c.what}), 0);
        EXPECT_EQ(FileSize(HivePath()),
                  intact +
                      static_cast<off_t>(RecordBytes("Third", std::string(c.what) + '\0').size()))
            << c.what << ": the unfinished bytes must be gone";
        EXPECT_EQ(FreshRead("Third", &status), std::string(c.what) + '\0');
        EXPECT_EQ(regtest::Query(key, "Third"), std::string(c.what) + '\0');
    }
}

// A reader that saw an unfinished end must not take a file of the same size for unchanged: the
// unfinished record here claims one byte more than the record that replaces it.
TEST_F(RegistryHive, ReaderSeesAWriteThatReplacedAnUnfinishedEndOfTheSameSize) {
    std::string next = RecordBytes("Third", std::string("333", 4));
    std::string unfinished = next;
    unfinished[4] = static_cast<char>(unfinished[4] + 1);
    AppendToFile(HivePath(), unfinished);
    LONG status;
    regtest::Query(key, "Third", &status);
    ASSERT_EQ(status, ERROR_FILE_NOT_FOUND);
    off_t before = FileSize(HivePath());
    ASSERT_EQ(w32test::RunChild("HiveSet", {"Third", "333"}), 0);
    ASSERT_EQ(FileSize(HivePath()), before);
    EXPECT_EQ(regtest::Query(key, "Third", &status), std::string("333", 4));
}

// A first write that did not finish leaves the start of a header.
TEST_F(RegistryHive, FileWithoutAWholeHeaderIsAnEmptyHive) {
    key.Close();
    std::string header = advapi::EncodeHiveHeader(advapi::HiveHeader());
    for (size_t size : {size_t(0), size_t(5), size_t(15), header.size() - 1}) {
        w32test::WriteHostFile(HivePath(), header.substr(0, size));
        Key absent;
        EXPECT_EQ(regtest::Open(HKEY_LOCAL_MACHINE, kKey, absent), ERROR_FILE_NOT_FOUND) << size;
        ASSERT_EQ(w32test::RunChild("HiveSet", {"Again", "yes"}), 0) << size;
        Key present;
        ASSERT_EQ(regtest::Open(HKEY_LOCAL_MACHINE, kKey, present), ERROR_SUCCESS) << size;
        EXPECT_EQ(regtest::Query(present, "Again"), std::string("yes", 4));
    }
}

// Neither a header nor a record: a file the registry did not write, which it must not change.
TEST_F(RegistryHive, ForeignFileIsReportedCorruptAndLeftAlone) {
    const std::string foreigners[] = {
        "REGEDIT4\r\n\r\n[HKEY_LOCAL_MACHINE\\SOFTWARE]\r\n",
        "WWWWW", // shorter than a header, and not the start of one
        std::string(4096, '\0'),
    };
    for (const auto& foreign : foreigners) {
        w32test::WriteHostFile(HivePath(), foreign);
        Key other;
        EXPECT_EQ(regtest::Open(HKEY_LOCAL_MACHINE, kKey, other), ERROR_REGISTRY_CORRUPT);
        EXPECT_EQ(regtest::SetText(key, "First", "x"), ERROR_REGISTRY_CORRUPT);
        EXPECT_EQ(w32test::RunChild("HiveSet", {"Child", "x"}), 2);
        EXPECT_EQ(w32test::ReadHostFile(HivePath()), foreign);
    }
    EXPECT_NE(hivetest::MachineLog(machine).find(HivePath() + " is not a hive"), std::string::npos);
}

// Machines made before the records had their mark: read as they are, and written in the
// current format at the first change.
TEST_F(RegistryHive, HiveOfTheFirstFormatIsReadAndRewrittenAtTheFirstChange) {
    using advapi::HiveFormat;
    using advapi::JournalOp;
    advapi::HiveHeader first;
    first.format = HiveFormat::First;
    first.compactedSize = advapi::kFirstHeaderSize;
    std::string old = advapi::EncodeHiveHeader(first) +
                      hivetest::Record(JournalOp::CreateKey, kKey, "", "", HiveFormat::First) +
                      hivetest::Record(JournalOp::SetValue, kKey, "Old", "kept", HiveFormat::First);
    w32test::WriteHostFile(HivePath(), old);
    LONG status;
    EXPECT_EQ(FreshRead("Old", &status), "kept");
    ASSERT_EQ(w32test::RunChild("HiveSet", {"New", "value"}), 0);
    std::string now = w32test::ReadHostFile(HivePath());
    EXPECT_EQ(now.substr(0, 8), "W32HIVE2");
    EXPECT_EQ(FreshRead("Old", &status), "kept");
    EXPECT_EQ(FreshRead("New", &status), std::string("value", 6));
    EXPECT_EQ(regtest::Query(key, "Old"), "kept") << "this process knew the old file";
}

TEST_F(RegistryHive, CompactionKeepsTheLiveDataAndBoundsTheFile) {
    struct stat before;
    ASSERT_EQ(stat(HivePath().c_str(), &before), 0);
    // 200 rewrites of 32 KB would make a 6.4 MB journal without compaction.
    ASSERT_EQ(w32test::RunChild("HiveChurn", {"Big", "32768", "200"}), 0);
    struct stat after;
    ASSERT_EQ(stat(HivePath().c_str(), &after), 0);
    EXPECT_NE(after.st_ino, before.st_ino) << "compacted into a new file";
    EXPECT_LT(after.st_size, 1024 * 1024);
    EXPECT_EQ(after.st_mode & 0777, 0644u);
    // This process knew the old file; it must find the new one whole.
    EXPECT_EQ(regtest::Query(key, "Big"), std::string(32768, 'a' + 199 % 26));
    EXPECT_EQ(regtest::Query(key, "First"), std::string("1", 2));
    ASSERT_EQ(regtest::SetText(key, "Later", "L"), ERROR_SUCCESS);
    LONG status;
    EXPECT_EQ(FreshRead("Later", &status), std::string("L", 2));
    EXPECT_EQ(FreshRead("Second", &status), std::string("2", 2));
}

TEST_F(RegistryHive, FailedCompactionOnlyLeavesTheJournalLong) {
    host::InjectFault(host::HostCall::Rename, EIO);
    std::string big(65536, 'b');
    for (int i = 0; i < 20; ++i)
        ASSERT_EQ(regtest::SetBytes(key, "Big", big), ERROR_SUCCESS);
    host::ClearFaults();
    EXPECT_GT(FileSize(HivePath()), 20 * 65536);
    LONG status;
    EXPECT_EQ(FreshRead("Big", &status), big);
    EXPECT_EQ(FreshRead("First", &status), std::string("1", 2));
    ASSERT_EQ(regtest::SetBytes(key, "Big", "small"), ERROR_SUCCESS);
    EXPECT_LT(FileSize(HivePath()), 65536) << "the next write compacts";
    EXPECT_EQ(FreshRead("Big", &status), "small");
}

} // namespace
