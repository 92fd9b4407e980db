// What the JVM of the service is made with, seen from Java by the probe class: the options from
// RMIServer and Option1 ... Option5, the start parameters, the process it runs in.
#include "service_machine.h"

#include <gtest/gtest.h>

using servicetest::ServiceMachine;

namespace {

const int startLimitMs = 40000; // only a fault should reach it
const char* const programNameOption = "-Dprogram.name=VornatService.exe";

struct Case {
    const char* what;
    // Values of the settings, in order; a null value deletes the setting.
    std::vector<std::pair<const char*, const char*>> settings;
    std::vector<std::string> parameters;
    std::vector<std::string> options; // the JVM's options after the class path
    const char* arguments;            // what main got
};

// Runs the probe as the service once: started, running once main has returned and the log is
// quiet, stopped again. Gives the log.
std::string RunProbe(ServiceMachine& machine, const Case& c) {
    for (const auto& setting : c.settings) {
        if (setting.second)
            machine.Installation().SetSetting(setting.first, setting.second);
        else
            machine.Installation().DeleteSetting(setting.first);
    }
    EXPECT_EQ(machine.Start(c.parameters), 0u) << machine.ManagerLog();
    EXPECT_TRUE(machine.WaitForState(SERVICE_RUNNING, startLimitMs)) << machine.ManagerLog();
    std::string log = machine.Installation().LogText();
    int pid = machine.ServiceProcess();
    EXPECT_EQ(servertest::ProbeValue(log, "pid"), std::to_string(pid)) << log;
    SERVICE_STATUS status = {};
    EXPECT_EQ(machine.Control(SERVICE_CONTROL_STOP, &status), 0u);
    // Until its very end the process holds the log, which the next start creates anew.
    EXPECT_TRUE(servicetest::WaitForProcessEnd(pid, startLimitMs));
    return log;
}

} // namespace

TEST(VornatServiceOptions, TheJvmGetsTheProgramNameRMIServerAndTheOptionsUpToTheFirstMissingOne) {
    const Case cases[] = {
        {"no options, no start parameters", {}, {}, {programNameOption}, "length 0"},
        // Reading stops at the first option that cannot be read.
        {"Option1 missing while Option2 exists",
         {{"Option1", nullptr}, {"Option2", "-Dvornat.two=2"}},
         {"a", "b"},
         {programNameOption},
         "length 2"},
        // An empty option ends the list too.
        {"RMIServer, Option1, Option2, an empty Option3 and Option4",
         {{"RMIServer", "-Dvornat.rmi=yes"},
          {"Option1", "-Dvornat.one=1"},
          {"Option2", "-Dvornat.two=2"},
          {"Option3", ""},
          {"Option4", "-Dvornat.four=4"}},
         {"a"},
         {programNameOption, "-Dvornat.rmi=yes", "-Dvornat.one=1", "-Dvornat.two=2"},
         "length 1"},
    };
    ServiceMachine machine("clock = 100\n", {"--class-name", "vornatprobe/Probe"});
    ASSERT_TRUE(machine.ManagerRunning());
    machine.Installation().SetSetting("ClassPath", servertest::ProbeJar());
    ASSERT_EQ(machine.CreateVornatServer(), 0u);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string log = RunProbe(machine, c);
        EXPECT_EQ(servertest::ProbeValues(log, "option"), c.options) << log;
        EXPECT_EQ(servertest::ProbeValue(log, "args"), c.arguments) << log;
        EXPECT_EQ(servertest::ProbeValue(log, "class path"), servertest::ProbeJar());
    }
}
