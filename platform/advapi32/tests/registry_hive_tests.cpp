// The hive file itself: torn ends, missing headers, foreign files and compaction.
#include <windows.h>

#include "../host/faults.h"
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
    advapi::JournalRecord record;
    record.op = advapi::JournalOp::SetValue;
    record.path = kKey;
    record.name = name;
    record.type = REG_SZ;
    record.data = data;
    std::string bytes;
    advapi::AppendRecord(bytes, record);
    return bytes;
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

TEST_F(RegistryHive, TornLastRecordIsIgnoredAndCutAwayByTheNextWriter) {
    std::string whole = RecordBytes("Torn", std::string("never finished", 15));
    std::string badChecksum = whole;
    badChecksum[whole.size() - 3] ^= 0x20;
    struct Case {
        const char* what;
        std::string tail;
    } cases[] = {
        {"half a record", whole.substr(0, whole.size() / 2)},
        {"part of the length", whole.substr(0, 3)},
        {"a record whose bytes do not match its checksum", badChecksum},
        {"a length past the end", std::string("\xFF\xFF\xFF\x0F\0\0\0\0", 8)},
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
            << c.what << ": the torn bytes must be gone";
        EXPECT_EQ(FreshRead("Third", &status), std::string(c.what) + '\0');
        EXPECT_EQ(regtest::Query(key, "Third"), std::string(c.what) + '\0');
    }
}

// A reader that saw a torn end must not take a file of the same size for unchanged.
TEST_F(RegistryHive, ReaderSeesAWriteThatReplacedATornEndOfTheSameSize) {
    std::string next = RecordBytes("Third", std::string("333", 4));
    std::string torn = next;
    torn[next.size() - 1] ^= 0x01;
    AppendToFile(HivePath(), torn);
    LONG status;
    regtest::Query(key, "Third", &status);
    ASSERT_EQ(status, ERROR_FILE_NOT_FOUND);
    off_t before = FileSize(HivePath());
    ASSERT_EQ(w32test::RunChild("HiveSet", {"Third", "333"}), 0);
    ASSERT_EQ(FileSize(HivePath()), before);
    EXPECT_EQ(regtest::Query(key, "Third", &status), std::string("333", 4));
}

TEST_F(RegistryHive, FileWithoutAWholeHeaderIsAnEmptyHive) {
    key.Close();
    for (off_t size : {0, 5, 15}) {
        w32test::WriteHostFile(HivePath(), std::string(static_cast<size_t>(size), 'W'));
        Key absent;
        EXPECT_EQ(regtest::Open(HKEY_LOCAL_MACHINE, kKey, absent), ERROR_FILE_NOT_FOUND) << size;
        ASSERT_EQ(w32test::RunChild("HiveSet", {"Again", "yes"}), 0) << size;
        Key present;
        ASSERT_EQ(regtest::Open(HKEY_LOCAL_MACHINE, kKey, present), ERROR_SUCCESS) << size;
        EXPECT_EQ(regtest::Query(present, "Again"), std::string("yes", 4));
    }
}

TEST_F(RegistryHive, ForeignFileIsReportedCorruptAndLeftAlone) {
    const std::string foreign = "REGEDIT4\r\n\r\n[HKEY_LOCAL_MACHINE\\SOFTWARE]\r\n";
    w32test::WriteHostFile(HivePath(), foreign);
    Key other;
    EXPECT_EQ(regtest::Open(HKEY_LOCAL_MACHINE, kKey, other), ERROR_REGISTRY_CORRUPT);
    EXPECT_EQ(regtest::SetText(key, "First", "x"), ERROR_REGISTRY_CORRUPT);
    EXPECT_EQ(w32test::ReadHostFile(HivePath()), foreign);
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
