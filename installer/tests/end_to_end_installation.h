// Test support for the end-to-end runs: the layout command's installation with the real
// database service programs, the console page fetched from inside the machine's network, and a
// host user of its own for the PostgreSQL services' account.
#pragma once

#include "testmachine.h"

#include <string>
#include <vector>

namespace installertest {

// The console's HTTPS port in every end-to-end installation: each machine has its own network.
inline constexpr int kConsolePort = 8443;

// Lays out the installation in C:\Vornat with the options given (database, port, user) and the
// console on kConsolePort, a Java runtime's security file, and the host's variables for it;
// false when the database service programs are not built.
bool LayOutInstallation(const w32test::TestMachine& machine,
                        const std::vector<std::string>& options);

// The installation with MySQL on 3306, chosen in the host's variables.
bool LayOutMySqlInstallation(const w32test::TestMachine& machine);

// The console's login page as a browser of the machine gets it; empty when it does not answer.
std::string ConsolePage();
// Waits until the console page holds the text; false when it never did within the limit.
bool ConsoleShows(const std::string& text, int limitMs = 60000);

// Stops the service and waits for it to stop; false when it did not within the limit.
bool StopService(const char* name, int limitMs = 60000);

// A host user made for the test and removed, with every process it runs, at the end.
class HostUser {
  public:
    explicit HostUser(const std::string& name);
    ~HostUser();
    HostUser(const HostUser&) = delete;
    HostUser& operator=(const HostUser&) = delete;

    bool Made() const { return made_; }
    const std::string& Name() const { return name_; }
    // True when a process of that name runs as the user.
    bool Runs(const std::string& program) const;

  private:
    std::string name_;
    bool made_ = false;
};

} // namespace installertest
