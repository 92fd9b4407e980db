// w32 hive: the built tool finds the damage in a hive file, and repairs it keeping a copy.
#include <windows.h>

#include "../../advapi32/tests/hive_testing.h"
#include "testmachine.h"

#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace {

const char kKey[] = "SOFTWARE\\Checked";
const char kCorrupt[] = "ERROR: The configuration registry database is damaged.\n";

class HiveTool : public ::testing::Test {
  protected:
    void SetUp() override { ASSERT_EQ(mkdir((machine.Prefix() + "/registry").c_str(), 0755), 0); }
    w32test::ProgramRun Run(const std::vector<std::string>& args, bool unprivileged = false) {
        std::vector<std::string> all{"hive"};
        all.insert(all.end(), args.begin(), args.end());
        return w32test::RunProgram(W32_TOOL_PATH, all, "", unprivileged);
    }
    std::string Hive() const { return hivetest::MachineHive(machine); }
    // A hive of ten values; the records of the fifth and the last are returned in parts.
    std::string Pristine(size_t* fifth, size_t* last) const {
        std::string bytes = hivetest::Image({hivetest::CreateKey(kKey)});
        for (int i = 0; i < 10; ++i) {
            if (i == 5)
                *fifth = bytes.size();
            if (i == 9)
                *last = bytes.size();
            bytes += hivetest::SetValue(kKey, "V" + std::to_string(i), "data");
        }
        return bytes;
    }
    w32test::TestMachine machine;
};

TEST_F(HiveTool, AHiveAsTheRegistryWritesItHasNoDamage) {
    size_t fifth, last;
    w32test::WriteHostFile(Hive(), Pristine(&fifth, &last));
    w32test::ProgramRun run = Run({"check"});
    EXPECT_EQ(run.code, 0) << run.err;
    EXPECT_NE(run.out.find("11 records"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("No damage found."), std::string::npos) << run.out;
    w32test::ProgramRun none = Run({"check", "HKCU"});
    EXPECT_EQ(none.code, 1);
    EXPECT_NE(none.err.find("There is no hive at"), std::string::npos) << none.err;
}

// Each kind of damage is listed, the check fails, and a repair leaves a hive without damage
// beside a copy of the damaged file.
TEST_F(HiveTool, CheckListsTheDamageAndRepairKeepsACopy) {
    size_t fifth, last;
    const std::string pristine = Pristine(&fifth, &last);
    std::string flipped = pristine, absurd = pristine;
    flipped[fifth + 13] ^= 0x04;
    advapi::HiveHeader header;
    header.compactedSize = uint64_t(1) << 62;
    absurd.replace(0, advapi::kHiveHeaderSize, advapi::EncodeHiveHeader(header));
    std::string nul = pristine + hivetest::CreateKey(std::string(kKey) + "\\A" + '\0' + "B");
    struct Case {
        const char* what;
        std::string file;
        const char* listed;
        int values; // left after the repair
    } cases[] = {
        {"a flipped bit", flipped, "cannot be read", 9},
        {"a key name with a NUL byte", nul, "holds a key name with a NUL byte", 10},
        {"an absurd header", absurd, "the header is damaged", 10},
        {"a cut tail", pristine.substr(0, pristine.size() - 5), "whose write did not complete", 9},
    };
    for (const auto& c : cases) {
        w32test::WriteHostFile(Hive(), c.file);
        w32test::ProgramRun check = Run({"check", "HKLM"});
        EXPECT_EQ(check.code, 1) << c.what;
        EXPECT_NE(check.out.find(c.listed), std::string::npos) << c.what << ":\n" << check.out;
        EXPECT_EQ(check.err, kCorrupt) << c.what;

        w32test::ProgramRun repair = Run({"repair"});
        EXPECT_EQ(repair.code, 0) << c.what << ": " << repair.err;
        std::string copy = Hive() + ".damaged.1";
        EXPECT_NE(repair.out.find("kept as " + copy), std::string::npos) << repair.out;
        EXPECT_EQ(w32test::ReadHostFile(copy), c.file) << c.what;
        EXPECT_EQ(Run({"check"}).code, 0) << c.what;
        std::string now = w32test::ReadHostFile(Hive());
        advapi::RegistryKeyNode tree;
        advapi::ParseHive(now.data(), now.size(), tree);
        const advapi::RegistryKeyNode* key = advapi::FindKeyNamed(tree, advapi::SplitKeyPath(kKey));
        ASSERT_NE(key, nullptr) << c.what;
        EXPECT_EQ(key->Values().size(), static_cast<size_t>(c.values)) << c.what;
        EXPECT_TRUE(key->Subkeys().empty()) << c.what;
        std::remove(copy.c_str());
    }
}

TEST_F(HiveTool, AFileThatIsNoHiveIsReportedAndRepairedIntoAnEmptyOne) {
    const std::string foreign = "REGEDIT4\r\n\r\n[HKEY_LOCAL_MACHINE\\SOFTWARE]\r\n";
    w32test::WriteHostFile(Hive(), foreign);
    w32test::ProgramRun check = Run({"check"});
    EXPECT_EQ(check.code, 1);
    EXPECT_NE(check.err.find("The structure of one of the files holding registry data"),
              std::string::npos)
        << check.err;
    w32test::ProgramRun repair = Run({"repair", "HKEY_LOCAL_MACHINE"});
    EXPECT_EQ(repair.code, 0) << repair.err;
    EXPECT_EQ(w32test::ReadHostFile(Hive() + ".damaged.1"), foreign);
    EXPECT_EQ(Run({"check"}).code, 0);
}

TEST_F(HiveTool, OnlyTheAdministratorRepairsTheMachinesHive) {
    ASSERT_EQ(chmod(machine.Prefix().c_str(), 0755), 0);
    size_t fifth, last;
    std::string damaged = Pristine(&fifth, &last);
    damaged[last + 20] ^= 0x01;
    w32test::WriteHostFile(Hive(), damaged);
    EXPECT_EQ(Run({"check"}, true).code, 1) << "anyone may look";
    w32test::ProgramRun repair = Run({"repair"}, true);
    EXPECT_EQ(repair.code, 1);
    EXPECT_EQ(repair.err, "ERROR: Access is denied.\n");
    EXPECT_EQ(w32test::ReadHostFile(Hive()), damaged);
}

TEST_F(HiveTool, BadCommandLinesShowTheUsage) {
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{}, {"mend"}, {"check", "HKLM", "extra"}}) {
        w32test::ProgramRun run = Run(args);
        EXPECT_EQ(run.code, 1);
        EXPECT_NE(run.err.find("usage: w32 hive check"), std::string::npos) << run.err;
    }
}

} // namespace
