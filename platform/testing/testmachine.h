// Test support: a throw-away emulated machine, and child processes that re-run
// the test binary itself in a named role.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <vector>

namespace w32test {

// A fresh machine prefix below the system's temporary directory, made current
// for this process (W32_PREFIX) and removed again when the object goes.
class TestMachine {
  public:
    explicit TestMachine(const std::string& config = "");
    ~TestMachine();
    TestMachine(const TestMachine&) = delete;
    TestMachine& operator=(const TestMachine&) = delete;

    const std::string& Prefix() const { return prefix_; }
    // Host path of a path relative to drive C: ("dir\\file" -> <prefix>/drive_c/dir/file).
    std::string HostPath(const std::string& relative) const;
    // Replaces machine.conf and makes the process read it again.
    void Configure(const std::string& config);

  private:
    std::string prefix_;
    std::string previous_;
    bool hadPrevious_ = false;
};

// A child role: a function that runs in a re-run of the test binary.
using ChildRole = std::function<int(const std::vector<std::string>& args)>;
bool RegisterChildRole(const std::string& name, ChildRole role);

#define W32_CHILD_ROLE(name)                                                                       \
    static int name##_ChildRole(const std::vector<std::string>& args);                             \
    static bool name##_registered = ::w32test::RegisterChildRole(#name, name##_ChildRole);         \
    static int name##_ChildRole(const std::vector<std::string>& args)

// A running child: the test binary started in a role with arguments.
struct Child {
    int pid = -1;
    int Wait(); // exit code, or 128 + signal number
    void Kill(int signal = 9);
};
Child StartChild(const std::string& role, const std::vector<std::string>& args = {});
// The same on the machine at prefix (its W32_PREFIX), whichever machine is current here.
Child StartChildOn(const std::string& prefix, const std::string& role,
                   const std::vector<std::string>& args = {});
int RunChild(const std::string& role, const std::vector<std::string>& args = {});

// Drops the calling process (a child, normally) to the unprivileged user nobody, on its
// machine's own network when it has one; false when that cannot be done.
bool BecomeNobody();

// A run of a host program to its end: its exit code (-1 when it did not exit) and output.
struct ProgramRun {
    int code = -1;
    std::string out, err;
};

// Runs a host program with the arguments and the input on its standard input,
// optionally as nobody. Standard error lands in err, or with mergeErrors in out,
// in the order written.
ProgramRun RunProgram(const std::string& path, const std::vector<std::string>& args,
                      const std::string& input = "", bool unprivileged = false,
                      bool mergeErrors = false);

// Reads a whole host file; empty when it cannot be read.
std::string ReadHostFile(const std::string& path);
void WriteHostFile(const std::string& path, const std::string& content);

// Polls until the predicate holds or the real-time limit passes.
bool WaitUntil(const std::function<bool()>& predicate, int limitMs = 10000);

} // namespace w32test
