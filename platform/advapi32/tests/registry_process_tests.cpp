// The registry shared by processes: concurrent writers, writers killed mid-write, readers.
#include <windows.h>

#include "registry_testing.h"
#include "testmachine.h"

#include <chrono>
#include <cstdio>
#include <gtest/gtest.h>
#include <random>
#include <string>
#include <thread>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

using regtest::Key;

namespace {

const char kSharedKey[] = "SOFTWARE\\Shared";

// The data of value i of a writer: its own name repeated, so that a torn or
// mixed-up value cannot pass for an intact one.
std::string Payload(const std::string& name, size_t size) {
    std::string data;
    while (data.size() < size)
        data += name + ";";
    return data.substr(0, size);
}

std::string ValueName(const std::string& prefix, int i) {
    return prefix + std::to_string(i);
}

// Fixed, or varying from 1 byte to 1 KB so that some writes are torn inside the data.
size_t ValueSize(int i, size_t fixedSize) {
    return fixedSize ? fixedSize : 1 + (static_cast<size_t>(i) * 7919) % 1024;
}

bool WaitForStart(const std::string& flagPath) {
    return w32test::WaitUntil([&] { return access(flagPath.c_str(), F_OK) == 0; });
}

// args: key, value name prefix, count, data size of value i (0: varying), start flag file.
// Every fifth value also rewrites a large "churn" value, so that the journal fills with
// overwritten data and gets compacted while the others write.
W32_CHILD_ROLE(RegistryWriter) {
    if (args.size() < 5 || !WaitForStart(args[4]))
        return 2;
    Key key;
    if (regtest::Create(HKEY_LOCAL_MACHINE, args[0].c_str(), key) != ERROR_SUCCESS)
        return 3;
    int count = std::stoi(args[2]);
    size_t fixedSize = std::stoul(args[3]);
    for (int i = 0; i < count; ++i) {
        std::string name = ValueName(args[1], i);
        if (regtest::SetBytes(key, name.c_str(), Payload(name, ValueSize(i, fixedSize))) !=
            ERROR_SUCCESS)
            return 4;
        if (!fixedSize && i % 5 == 0 &&
            regtest::SetBytes(key, ("churn" + args[1]).c_str(), Payload(name, 65536)) !=
                ERROR_SUCCESS)
            return 5;
    }
    return 0;
}

// args: key, name, expected text (absent: the value must be missing).
W32_CHILD_ROLE(RegistryExpect) {
    Key key;
    if (regtest::Open(HKEY_LOCAL_MACHINE, args[0].c_str(), key) != ERROR_SUCCESS)
        return 2;
    LONG status;
    std::string data = regtest::Query(key, args[1].c_str(), &status);
    if (args.size() < 3)
        return status == ERROR_FILE_NOT_FOUND ? 0 : 3;
    return status == ERROR_SUCCESS && data == args[2] + '\0' ? 0 : 4;
}

// args: key, name, text; no text deletes the value.
W32_CHILD_ROLE(RegistrySet) {
    Key key;
    if (regtest::Create(HKEY_LOCAL_MACHINE, args[0].c_str(), key) != ERROR_SUCCESS)
        return 2;
    LONG status = args.size() > 2 ? regtest::SetText(key, args[1].c_str(), args[2])
                                  : RegDeleteValueA(key, args[1].c_str());
    return status == ERROR_SUCCESS ? 0 : 3;
}

W32_CHILD_ROLE(RegistryDeleteKey) {
    return RegDeleteKeyA(HKEY_LOCAL_MACHINE, args[0].c_str()) == ERROR_SUCCESS ? 0 : 2;
}

// args: key, start flag file; exits with the disposition that creating the key gave.
W32_CHILD_ROLE(RegistryCreateOnce) {
    if (!WaitForStart(args[1]))
        return 10;
    Key key;
    DWORD disposition = 0;
    if (regtest::Create(HKEY_LOCAL_MACHINE, args[0].c_str(), key, KEY_READ, &disposition) !=
        ERROR_SUCCESS)
        return 11;
    return static_cast<int>(disposition);
}

// args: key, name, rounds, data size: sets the value to one digit repeated, digit = round % 10.
W32_CHILD_ROLE(RegistryCounter) {
    Key key;
    if (regtest::Create(HKEY_LOCAL_MACHINE, args[0].c_str(), key) != ERROR_SUCCESS)
        return 2;
    int rounds = std::stoi(args[2]);
    size_t size = std::stoul(args[3]);
    for (int i = 1; i <= rounds; ++i) {
        if (regtest::SetBytes(key, args[1].c_str(), std::string(size, '0' + i % 10)) !=
            ERROR_SUCCESS)
            return 3;
    }
    return 0;
}

class RegistryProcesses : public ::testing::Test {
  protected:
    std::string StartFlag() const { return machine.Prefix() + "/start"; }
    void Start() { w32test::WriteHostFile(StartFlag(), "go"); }
    w32test::TestMachine machine;
};

// How many values prefix0, prefix1, ... exist in a row, each checked to be intact;
// false when one is damaged or one turns up after the first missing one.
bool CountIntactRun(HKEY key, const std::string& prefix, size_t fixedSize, int& run) {
    const int lookBeyond = 100;
    run = 0;
    int gapAt = -1;
    for (int i = 0; gapAt < 0 || i < gapAt + lookBeyond; ++i) {
        std::string name = ValueName(prefix, i);
        LONG status;
        std::string data = regtest::Query(key, name.c_str(), &status);
        if (status == ERROR_FILE_NOT_FOUND) {
            if (gapAt < 0)
                gapAt = i;
            continue;
        }
        if (status != ERROR_SUCCESS || gapAt >= 0 ||
            data != Payload(name, ValueSize(i, fixedSize))) {
            ADD_FAILURE() << name << ": status " << status << (gapAt >= 0 ? " after a gap" : "");
            return false;
        }
        ++run;
    }
    return true;
}

TEST_F(RegistryProcesses, EightWritersAtOnceLoseNoValue) {
    const int writers = 8, each = 1000;
    std::vector<w32test::Child> children;
    for (int w = 0; w < writers; ++w)
        children.push_back(
            w32test::StartChild("RegistryWriter", {kSharedKey, "w" + std::to_string(w) + "-",
                                                   std::to_string(each), "48", StartFlag()}));
    Start();
    for (auto& child : children)
        EXPECT_EQ(child.Wait(), 0);
    Key key;
    ASSERT_EQ(regtest::Open(HKEY_LOCAL_MACHINE, kSharedKey, key), ERROR_SUCCESS);
    DWORD values = 0;
    ASSERT_EQ(RegQueryInfoKeyA(key, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &values,
                               nullptr, nullptr, nullptr, nullptr),
              ERROR_SUCCESS);
    EXPECT_EQ(values, static_cast<DWORD>(writers * each));
    for (int w = 0; w < writers; ++w) {
        int run = 0;
        EXPECT_TRUE(CountIntactRun(key, "w" + std::to_string(w) + "-", 48, run));
        EXPECT_EQ(run, each) << "writer " << w;
    }
}

TEST_F(RegistryProcesses, WritersKilledAtRandomNeverLeaveAnUnreadableHive) {
    std::mt19937 random(20240229);
    const int rounds = 6, writers = 4, limit = 100000;
    int written = 0;
    for (int round = 0; round < rounds; ++round) {
        std::remove(StartFlag().c_str());
        std::vector<w32test::Child> children;
        for (int w = 0; w < writers; ++w)
            children.push_back(w32test::StartChild(
                "RegistryWriter",
                {kSharedKey, "r" + std::to_string(round) + "w" + std::to_string(w) + "-",
                 std::to_string(limit), "0", StartFlag()}));
        Start();
        for (auto& child : children) {
            std::this_thread::sleep_for(std::chrono::milliseconds(30 + random() % 120));
            child.Kill(9);
        }
        for (auto& child : children)
            EXPECT_EQ(child.Wait(), 128 + 9) << "a writer ended before it was killed";
        // Every round, both a fresh process and this one must load the hive whole.
        ASSERT_EQ(w32test::RunChild("RegistryExpect", {kSharedKey, "nothing"}), 0)
            << "round " << round;
        Key key;
        ASSERT_EQ(regtest::Open(HKEY_LOCAL_MACHINE, kSharedKey, key), ERROR_SUCCESS);
        for (int r = 0; r <= round; ++r) {
            for (int w = 0; w < writers; ++w) {
                int run = 0;
                ASSERT_TRUE(CountIntactRun(
                    key, "r" + std::to_string(r) + "w" + std::to_string(w) + "-", 0, run));
                if (r == round)
                    written += run;
            }
        }
    }
    EXPECT_GT(written, rounds * writers) << "the writers hardly wrote before being killed";
    // The next writer mends whatever the last kill left.
    ASSERT_EQ(w32test::RunChild("RegistrySet", {kSharedKey, "After", "kills"}), 0);
    EXPECT_EQ(w32test::RunChild("RegistryExpect", {kSharedKey, "After", "kills"}), 0);
}

TEST_F(RegistryProcesses, AnotherProcessSeesEachChangeAtOnce) {
    Key key;
    ASSERT_EQ(regtest::Create(HKEY_LOCAL_MACHINE, kSharedKey, key), ERROR_SUCCESS);
    for (const char* text : {"one", "two", "three"}) {
        ASSERT_EQ(regtest::SetText(key, "Setting", text), ERROR_SUCCESS);
        EXPECT_EQ(w32test::RunChild("RegistryExpect", {kSharedKey, "Setting", text}), 0) << text;
    }
    for (const char* text : {"four", "five"}) {
        ASSERT_EQ(w32test::RunChild("RegistrySet", {kSharedKey, "Setting", text}), 0);
        EXPECT_EQ(regtest::Query(key, "Setting"), std::string(text) + '\0');
    }
    ASSERT_EQ(w32test::RunChild("RegistrySet", {kSharedKey, "Setting"}), 0);
    LONG status;
    regtest::Query(key, "Setting", &status);
    EXPECT_EQ(status, ERROR_FILE_NOT_FOUND);
    ASSERT_EQ(w32test::RunChild("RegistryDeleteKey", {kSharedKey}), 0);
    EXPECT_EQ(regtest::SetText(key, "Setting", "x"), ERROR_KEY_DELETED);
}

TEST_F(RegistryProcesses, ReadersNeverSeeAHalfWrittenValue) {
    Key key;
    ASSERT_EQ(regtest::Create(HKEY_LOCAL_MACHINE, kSharedKey, key), ERROR_SUCCESS);
    ASSERT_EQ(regtest::SetBytes(key, "Counter", std::string(30000, '0')), ERROR_SUCCESS);
    w32test::Child writer =
        w32test::StartChild("RegistryCounter", {kSharedKey, "Counter", "400", "30000"});
    int reads = 0, changes = 0, status = 0;
    char last = '0';
    bool done = false;
    for (auto end = std::chrono::steady_clock::now() + std::chrono::seconds(8);
         !done && std::chrono::steady_clock::now() < end; ++reads) {
        done = waitpid(writer.pid, &status, WNOHANG) == writer.pid;
        std::string data = regtest::Query(key, "Counter");
        ASSERT_EQ(data.size(), 30000u);
        ASSERT_EQ(data.find_first_not_of(data[0]), std::string::npos) << "a mixed value";
        changes += data[0] != last;
        last = data[0];
    }
    ASSERT_TRUE(done) << "the writer did not finish";
    writer.pid = -1;
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_EQ(last, '0') << "the last round (400) wrote zeros";
    EXPECT_GT(changes, 0) << "the reader never saw the writer's changes in " << reads << " reads";
}

TEST_F(RegistryProcesses, OnlyOneOfManyCreatorsMakesTheKey) {
    std::vector<w32test::Child> children;
    for (int i = 0; i < 8; ++i)
        children.push_back(
            w32test::StartChild("RegistryCreateOnce", {"SOFTWARE\\Raced\\Key", StartFlag()}));
    Start();
    int created = 0, opened = 0;
    for (auto& child : children) {
        int code = child.Wait();
        created += code == REG_CREATED_NEW_KEY;
        opened += code == REG_OPENED_EXISTING_KEY;
    }
    EXPECT_EQ(created, 1);
    EXPECT_EQ(opened, 7);
}

// Threads of one process share its copy of the hive; each write still lands.
TEST_F(RegistryProcesses, ThreadsOfOneProcessWritingAtOnceLoseNoValue) {
    const int threads = 4, each = 300;
    Key key;
    ASSERT_EQ(regtest::Create(HKEY_LOCAL_MACHINE, kSharedKey, key), ERROR_SUCCESS);
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t)
        workers.emplace_back([&, t] {
            Key own; // a handle per thread, as well as one shared by all
            regtest::Open(HKEY_LOCAL_MACHINE, kSharedKey, own, KEY_SET_VALUE);
            for (int i = 0; i < each; ++i) {
                std::string name = ValueName("t" + std::to_string(t) + "-", i);
                EXPECT_EQ(regtest::SetBytes(i % 2 ? HKEY(own) : HKEY(key), name.c_str(),
                                            Payload(name, 48)),
                          ERROR_SUCCESS);
            }
        });
    for (auto& w : workers)
        w.join();
    for (int t = 0; t < threads; ++t) {
        int run = 0;
        EXPECT_TRUE(CountIntactRun(key, "t" + std::to_string(t) + "-", 48, run));
        EXPECT_EQ(run, each);
    }
}

} // namespace
