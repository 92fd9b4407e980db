// Compaction beside the hive: readers that knew the old file go on from where they were, and no
// reader waits while a large hive is compacted.
#include <windows.h>

#include "../host/machine.h"
#include "hive_testing.h"
#include "registry_testing.h"
#include "testmachine.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

using regtest::Key;

namespace {

const char kKey[] = "SOFTWARE\\Compaction";

using Clock = std::chrono::steady_clock;

double SecondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

void AppendToFile(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::app);
    out << bytes;
}

// Whether the tree holds the value, and which of the names listed it holds.
std::string NamesIn(const advapi::RegistryKeyNode& root, const std::vector<std::string>& names) {
    const advapi::RegistryKeyNode* node = advapi::FindKeyNamed(root, advapi::SplitKeyPath(kKey));
    std::string found;
    for (const auto& name : names)
        found += node && node->FindValue(name) ? name : "-";
    return found;
}

// The new file is made by hand here, so that its body can hold a value that the old file never
// had: a reader that goes on from where it was never sees that value, one that reads the new
// file whole does.
TEST(RegistryCompaction, AReaderThatKnewTheOldFileGoesOnFromWhereItWas) {
    using hivetest::SetValue;
    const std::vector<std::string> names = {"A", "B", "C", "D", "X", "OnlyInBody"};
    const std::string start =
        hivetest::Image({hivetest::CreateKey(kKey), SetValue(kKey, "A", "1")});
    const std::string b = SetValue(kKey, "B", "2"), c = SetValue(kKey, "C", "3");
    const std::string x = SetValue(kKey, "X", "beyond");
    struct Case {
        const char* reader;
        std::string readFirst, thenAppended;
        std::string sees;
    } cases[] = {
        {"behind the mark", start, b + c, "ABCD--"},
        {"at the end of the copied records", start + b + c, "", "ABCD--"},
        {"beyond what the compaction saw", start + b + c + x, "", "ABCD-OnlyInBody"},
    };
    for (const auto& k : cases) {
        w32test::TestMachine machine;
        host::MakeDirectories(machine.Prefix() + "/registry");
        const std::string hive = hivetest::MachineHive(machine);
        w32test::WriteHostFile(hive, k.readFirst);
        advapi::Hive reader(hive, 0644, false);
        ASSERT_EQ(reader.Read().Status(), ERROR_SUCCESS) << k.reader;
        AppendToFile(hive, k.thenAppended);
        struct stat old;
        ASSERT_EQ(stat(hive.c_str(), &old), 0);

        // The compaction of the old file up to the end of B, with C copied as it was.
        std::string body = hivetest::CreateKey(kKey) + SetValue(kKey, "A", "1") + b +
                           SetValue(kKey, "OnlyInBody", "?");
        advapi::HiveHeader header;
        header.compactedSize = advapi::kHiveHeaderSize + body.size();
        header.predecessorDevice = old.st_dev;
        header.predecessorInode = old.st_ino;
        header.predecessorMark = start.size() + b.size();
        header.predecessorEnd = header.predecessorMark + c.size();
        std::string next = hivetest::Image({body, c, SetValue(kKey, "D", "4")}, header);
        w32test::WriteHostFile(hive + ".new", next);
        ASSERT_EQ(rename((hive + ".new").c_str(), hive.c_str()), 0);

        advapi::Hive::Reader read = reader.Read();
        ASSERT_EQ(read.Status(), ERROR_SUCCESS) << k.reader;
        EXPECT_EQ(NamesIn(read.Root(), names), k.sees) << k.reader;
        LONG status;
        EXPECT_EQ(hivetest::FreshValue(hive, kKey, "OnlyInBody", &status), "?");
    }
}

// A process that compacts again and again follows each of its compactions, and its tree stays
// the one that a fresh look at the file finds.
TEST(RegistryCompaction, TheCompactingProcessStaysEqualToTheFile) {
    w32test::TestMachine machine;
    Key key;
    ASSERT_EQ(regtest::Create(HKEY_LOCAL_MACHINE, kKey, key), ERROR_SUCCESS);
    for (int round = 0; round < 30; ++round) {
        std::string big(48 * 1024, static_cast<char>('a' + round % 26));
        ASSERT_EQ(regtest::SetBytes(key, "Big", big), ERROR_SUCCESS);
        ASSERT_EQ(regtest::SetDword(key, "Round", static_cast<DWORD>(round)), ERROR_SUCCESS);
        DWORD seen = 0;
        std::string bytes = regtest::Query(key, "Round");
        ASSERT_EQ(bytes.size(), sizeof seen);
        std::memcpy(&seen, bytes.data(), sizeof seen);
        EXPECT_EQ(seen, static_cast<DWORD>(round));
        LONG status;
        EXPECT_EQ(hivetest::FreshValue(hivetest::MachineHive(machine), kKey, "Big", &status), big);
    }
}

// args: stop flag, result file: reads a small value until the flag appears, then writes the
// longest time one read took (after the first, which loads the hive) in milliseconds.
W32_CHILD_ROLE(ProbeReader) {
    Key key;
    if (regtest::Open(HKEY_LOCAL_MACHINE, kKey, key) != ERROR_SUCCESS)
        return 2;
    double longest = 0;
    long reads = 0;
    while (access(args[0].c_str(), F_OK) != 0) {
        Clock::time_point before = Clock::now();
        if (regtest::Query(key, "Probe") != std::string("p", 2))
            return 3;
        if (reads++ > 0)
            longest = std::max(longest, SecondsSince(before));
    }
    w32test::WriteHostFile(args[1], std::to_string(longest * 1000) + " " + std::to_string(reads));
    return 0;
}

// A 32 MB hive whose header asks for compaction at the first change. One reader runs in this
// process and one in another while a write sets it off; the compaction's time is measured, and
// no single read may take a sizeable part of it (before, every reader of the writing process
// waited for all of it, and every other process read the new file whole).
TEST(RegistryCompaction, ReadersAreServedWhileALargeHiveIsCompacted) {
    w32test::TestMachine machine;
    host::MakeDirectories(machine.Prefix() + "/registry");
    const std::string hive = hivetest::MachineHive(machine);
    std::vector<std::string> records = {hivetest::CreateKey(kKey),
                                        hivetest::SetValue(kKey, "Probe", std::string("p", 2))};
    for (int i = 0; i < 512; ++i)
        records.push_back(hivetest::SetValue(kKey, "Bulk" + std::to_string(i),
                                             std::string(64 * 1024, static_cast<char>(i))));
    w32test::WriteHostFile(hive, hivetest::Image(records));
    records.clear();

    Key key;
    ASSERT_EQ(regtest::Open(HKEY_LOCAL_MACHINE, kKey, key, KEY_ALL_ACCESS), ERROR_SUCCESS);
    std::string stop = machine.Prefix() + "/stop", result = machine.Prefix() + "/result";
    w32test::Child other = w32test::StartChild("ProbeReader", {stop, result});
    std::atomic<bool> compacting{false}, done{false};
    std::atomic<long> readsDuring{0};
    double longest = 0;
    std::thread reader([&] {
        while (!done) {
            bool during = compacting;
            Clock::time_point before = Clock::now();
            EXPECT_EQ(regtest::Query(key, "Probe"), std::string("p", 2));
            if (during && compacting) {
                longest = std::max(longest, SecondsSince(before));
                ++readsDuring;
            }
        }
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(300)); // both readers under way
    compacting = true;
    Clock::time_point start = Clock::now();
    ASSERT_EQ(regtest::SetText(key, "Trigger", "now"), ERROR_SUCCESS);
    double compaction = SecondsSince(start);
    compacting = false;
    done = true;
    reader.join();
    w32test::WriteHostFile(stop, "");
    ASSERT_EQ(other.Wait(), 0);
    double otherLongest = 0;
    long otherReads = 0;
    ASSERT_EQ(
        std::sscanf(w32test::ReadHostFile(result).c_str(), "%lf %ld", &otherLongest, &otherReads),
        2);
    std::printf("compaction %.3f s; longest read here %.1f ms (%ld reads), in another process "
                "%.1f ms (%ld reads)\n",
                compaction, longest * 1000, readsDuring.load(), otherLongest, otherReads);

    std::string now = w32test::ReadHostFile(hive);
    advapi::RegistryKeyNode tree;
    advapi::HiveScan scan = advapi::ParseHive(now.data(), now.size(), tree);
    ASSERT_EQ(scan.header.predecessorEnd > 0, true) << "the write did not compact the hive";
    EXPECT_GT(readsDuring.load(), 10);
    EXPECT_LT(longest, compaction / 3);
    EXPECT_LT(otherLongest / 1000, compaction / 3);
}

} // namespace
