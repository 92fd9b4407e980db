// Damaged hive files: a flipped bit, names no caller could give, absurd headers. What can be
// read is kept, the damage is told in the machine's log, and no writer cuts anything away.
#include <windows.h>

#include "../host/machine.h"
#include "hive_testing.h"
#include "registry_testing.h"
#include "testmachine.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <string>

using regtest::Key;

namespace {

const char kKey[] = "SOFTWARE\\Damage";
const int kValues = 2000;

std::string ValueName(int i) {
    return "V" + std::to_string(i);
}

// With its terminator, as the programs store texts.
std::string ValueData(int i) {
    return "data of value " + std::to_string(i) + '\0';
}

// args: name, text: sets a value of kKey.
W32_CHILD_ROLE(DamageSet) {
    Key key;
    if (regtest::Create(HKEY_LOCAL_MACHINE, kKey, key) != ERROR_SUCCESS)
        return 2;
    return regtest::SetText(key, args[0].c_str(), args[1]) == ERROR_SUCCESS ? 0 : 3;
}

// Which of the values 0 .. kValues-1 a fresh look finds intact, and that nothing else is there.
std::vector<int> IntactValues(const std::string& path, LONG* status) {
    std::vector<int> intact;
    *status = hivetest::FreshLook(path, [&](const advapi::RegistryKeyNode& root) {
        const advapi::RegistryKeyNode* node =
            advapi::FindKeyNamed(root, advapi::SplitKeyPath(kKey));
        for (int i = 0; node && i < kValues; ++i) {
            const advapi::RegistryValue* value = node->FindValue(ValueName(i));
            if (value && value->data == ValueData(i))
                intact.push_back(i);
        }
    });
    return intact;
}

class RegistryDamage : public ::testing::Test {
  protected:
    // A hive of kValues values of one key, written the way programs write them.
    void SetUp() override {
        Key key;
        ASSERT_EQ(regtest::Create(HKEY_LOCAL_MACHINE, kKey, key), ERROR_SUCCESS);
        for (int i = 0; i < kValues; ++i)
            ASSERT_EQ(regtest::SetBytes(key, ValueName(i).c_str(), ValueData(i), REG_SZ),
                      ERROR_SUCCESS);
        pristine = w32test::ReadHostFile(hivetest::MachineHive(machine));
    }
    // Where the record that sets value i lies in the pristine file.
    size_t RecordOf(int i) const {
        size_t at = pristine.find(hivetest::SetValue(kKey, ValueName(i), ValueData(i)));
        EXPECT_NE(at, std::string::npos);
        return at;
    }
    w32test::TestMachine machine;
    std::string pristine;
};

// The case: one bit flipped anywhere in a record costs that record alone, and the
// next write neither fails nor cuts the file.
TEST_F(RegistryDamage, OneFlippedBitCostsOnlyTheRecordItLandsIn) {
    const std::string hive = hivetest::MachineHive(machine);
    size_t middle = RecordOf(kValues / 10), last = RecordOf(kValues - 1);
    size_t lastSize = pristine.size() - last;
    struct Case {
        const char* where;
        size_t offset;
        int bit;
        int lost; // the value whose record it hits; -1: none
    } cases[] = {
        {"the mark of a record", middle + 1, 0, kValues / 10},
        {"the length of a record", middle + 6, 3, kValues / 10},
        {"the checksum of a record", middle + 9, 7, kValues / 10},
        {"the key path in a record", middle + 30, 1, kValues / 10},
        {"the data of the last record", last + lastSize - 3, 2, kValues - 1},
        {"the header's compacted size", 9, 4, -1},
        {"the header's mark", 0, 6, -1},
    };
    for (const auto& c : cases) {
        std::string damaged = pristine;
        damaged[c.offset] = static_cast<char>(damaged[c.offset] ^ (1 << c.bit));
        w32test::WriteHostFile(hive, damaged);
        LONG status;
        std::vector<int> intact = IntactValues(hive, &status);
        ASSERT_EQ(status, ERROR_SUCCESS) << c.where;
        EXPECT_EQ(intact.size(), static_cast<size_t>(c.lost < 0 ? kValues : kValues - 1))
            << c.where;
        if (c.lost >= 0)
            EXPECT_EQ(std::count(intact.begin(), intact.end(), c.lost), 0) << c.where;
        std::string log = hivetest::MachineLog(machine);
        EXPECT_NE(log.find(c.lost < 0 ? "the header is damaged" : "damaged bytes"),
                  std::string::npos)
            << c.where;

        ASSERT_EQ(w32test::RunChild("DamageSet", {"After", c.where}), 0) << c.where;
        std::string now = w32test::ReadHostFile(hive);
        EXPECT_EQ(now.substr(0, damaged.size()), damaged) << c.where << ": a writer cut bytes";
        EXPECT_EQ(now.size(),
                  damaged.size() +
                      hivetest::SetValue(kKey, "After", std::string(c.where) + '\0').size())
            << c.where;
        EXPECT_EQ(IntactValues(hive, &status), intact) << c.where;
        EXPECT_EQ(hivetest::FreshValue(hive, kKey, "After", &status), std::string(c.where) + '\0');
    }
}

// A compaction drops what it cannot read, but keeps the damaged file whole beside the hive.
TEST_F(RegistryDamage, CompactionKeepsACopyOfTheDamagedFile) {
    const std::string hive = hivetest::MachineHive(machine);
    std::string damaged = pristine;
    damaged[RecordOf(7) + 20] ^= 0x10;
    w32test::WriteHostFile(hive, damaged);
    advapi::Hive writer(hive, 0644, false);
    advapi::CompactionReport report;
    ASSERT_EQ(writer.Compact(report), ERROR_SUCCESS);
    ASSERT_TRUE(report.compacted);
    ASSERT_EQ(report.damage.size(), 1u);
    EXPECT_EQ(report.damage[0].offset, RecordOf(7));
    EXPECT_EQ(report.damagedCopy, hive + ".damaged.1");
    EXPECT_EQ(w32test::ReadHostFile(report.damagedCopy), damaged);
    LONG status;
    EXPECT_EQ(IntactValues(hive, &status).size(), static_cast<size_t>(kValues - 1));
    std::string rewritten = w32test::ReadHostFile(hive);
    advapi::RegistryKeyNode tree;
    advapi::HiveScan scan = advapi::ParseHive(rewritten.data(), rewritten.size(), tree);
    EXPECT_EQ(scan.state, advapi::HiveState::Valid);
    EXPECT_TRUE(scan.journal.damage.empty());
    EXPECT_NE(hivetest::MachineLog(machine).find("is kept as " + report.damagedCopy),
              std::string::npos);
}

// Intact records that name what no caller can name are skipped, never replayed: a NUL byte in
// a key name once sent reg query /s and the service manager into endless recursion.
TEST(RegistryBadNames, RecordsWithNamesNoCallerCouldGiveAreSkippedAndTold) {
    std::string deep;
    for (int i = 0; i < 513; ++i)
        deep += (i ? "\\" : "") + std::string("d");
    struct Case {
        std::string record;
        const char* told;
    } cases[] = {
        {hivetest::CreateKey(std::string("SOFTWARE\\Bad\0Name", 17)), "a key name with a NUL byte"},
        {hivetest::CreateKey(std::string("SOFTWARE\\\0", 10)), "a key name with a NUL byte"},
        {hivetest::CreateKey("SOFTWARE\\" + std::string(256, 'k')),
         "a key name longer than 255 characters"},
        {hivetest::CreateKey("SOFTWARE\\\\Twice"), "an empty key name"},
        {hivetest::CreateKey(deep), "a key path deeper than 512 keys"},
        {hivetest::CreateKey(""), "a key record without a key"},
        {hivetest::SetValue("SOFTWARE", std::string(16384, 'v'), "x"),
         "a value name longer than 16,383 characters"},
        {hivetest::SetValue("SOFTWARE", std::string("a\0b", 3), "x"),
         "a value name with a NUL byte"},
    };
    for (const auto& c : cases) {
        w32test::TestMachine machine;
        const std::string hive = hivetest::MachineHive(machine);
        host::MakeDirectories(machine.Prefix() + "/registry");
        w32test::WriteHostFile(hive,
                               hivetest::Image({hivetest::SetValue("", "Before", "1"), c.record,
                                                hivetest::SetValue("", "After", "2")}));
        size_t keys = 99;
        LONG status = hivetest::FreshLook(hive, [&](const advapi::RegistryKeyNode& root) {
            keys = root.Subkeys().size();
            const advapi::RegistryKeyNode* software = root.FindSubkey("SOFTWARE");
            keys += software ? software->Subkeys().size() + software->Values().size() : 0;
        });
        ASSERT_EQ(status, ERROR_SUCCESS) << c.told;
        EXPECT_EQ(keys, 0u) << c.told << ": nothing of the record may be in the tree";
        EXPECT_EQ(hivetest::FreshValue(hive, "", "Before", &status), "1") << c.told;
        EXPECT_EQ(hivetest::FreshValue(hive, "", "After", &status), "2") << c.told;
        EXPECT_NE(hivetest::MachineLog(machine).find(std::string("holds ") + c.told),
                  std::string::npos)
            << c.told;
    }
}

// The compacted size in the header decides when the file is compacted again: one the file
// cannot have is taken for damage, and compaction still comes when the file has grown.
TEST(RegistryHeader, SizesTheFileCannotHaveAreTakenForDamage) {
    const uint64_t absurd[] = {
        uint64_t(1) << 61, uint64_t(1) << 62, uint64_t(1) << 63, ~uint64_t(0), 0, 17};
    for (uint64_t size : absurd) {
        w32test::TestMachine machine;
        const std::string hive = hivetest::MachineHive(machine);
        host::MakeDirectories(machine.Prefix() + "/registry");
        advapi::HiveHeader header;
        header.compactedSize = size;
        w32test::WriteHostFile(hive, hivetest::Image({hivetest::CreateKey(kKey),
                                                      hivetest::SetValue(kKey, "Kept", "yes")},
                                                     header));
        LONG status;
        EXPECT_EQ(hivetest::FreshValue(hive, kKey, "Kept", &status), "yes") << size;
        EXPECT_NE(hivetest::MachineLog(machine).find("the header is damaged"), std::string::npos)
            << size;
        Key key;
        ASSERT_EQ(regtest::Create(HKEY_LOCAL_MACHINE, kKey, key), ERROR_SUCCESS);
        for (int i = 0; i < 40; ++i)
            ASSERT_EQ(regtest::SetBytes(key, "Churn", std::string(32768, 'a' + i % 26)),
                      ERROR_SUCCESS);
        std::string now = w32test::ReadHostFile(hive);
        advapi::RegistryKeyNode tree;
        EXPECT_EQ(advapi::ParseHive(now.data(), now.size(), tree).state, advapi::HiveState::Valid)
            << size << ": never compacted";
        EXPECT_LT(now.size(), 512u * 1024) << size;
        EXPECT_EQ(hivetest::FreshValue(hive, kKey, "Kept", &status), "yes") << size;
    }
}

} // namespace
