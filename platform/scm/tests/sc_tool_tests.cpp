// w32 machine and w32 sc: the daemon's start and stop, and the services in the layout of sc.
#include "scm_testing.h"

#include "testmachine.h"

#include <gtest/gtest.h>
#include <csignal>
#include <sys/stat.h>

namespace {

using scmtest::RunTool;

// Stops what the tool started, whatever the test left running.
struct ToolMachine {
    w32test::TestMachine machine;
    ToolMachine() { scmtest::AdoptOrphans(); }
    ~ToolMachine() {
        RunTool({"machine", "stop"});
        scmtest::EndOrphanedServices();
    }
};

std::string StatusBlock(const char* name, const char* state, const char* controls) {
    return std::string("\nSERVICE_NAME: ") + name + "\n" +
           "        TYPE               : 10  WIN32_OWN_PROCESS\n"
           "        STATE              : " +
           state + "\n" + "                                (" + controls + ")\n" +
           "        WIN32_EXIT_CODE    : 0  (0x0)\n"
           "        SERVICE_EXIT_CODE  : 0  (0x0)\n"
           "        CHECKPOINT         : 0x0\n"
           "        WAIT_HINT          : 0x0\n";
}

TEST(ScTool, MachineStartsAndStopsTheManagerWhileServicesRunOn) {
    ToolMachine m;
    EXPECT_EQ(RunTool({"machine", "status"}).code, 1);
    scmtest::ToolRun start = RunTool({"machine", "start"});
    ASSERT_EQ(start.code, 0) << start.out;
    EXPECT_EQ(start.out.find("The service control manager has started (process "), 0u);
    scmtest::ToolRun second = RunTool({"machine", "start"});
    EXPECT_EQ(second.code, 0);
    EXPECT_NE(second.out.find("is already running"), std::string::npos) << second.out;
    EXPECT_EQ(RunTool({"machine", "status"}).code, 0);

    ASSERT_EQ(
        RunTool({"sc", "create", "Lasting", "binPath=", scmtest::RoleCommandLine("EchoService")})
            .code,
        0);
    ASSERT_EQ(RunTool({"sc", "start", "Lasting"}).code, 0);
    ASSERT_TRUE(scmtest::WaitForState("Lasting", SERVICE_RUNNING));
    int pid = std::atoi(w32test::ReadHostFile(scmtest::NoteFile("Lasting.pid")).c_str());
    scmtest::ToolRun stop = RunTool({"machine", "stop"});
    EXPECT_EQ(stop.code, 0) << stop.out;
    EXPECT_EQ(stop.out, "The service control manager has stopped.\n");
    EXPECT_EQ(RunTool({"machine", "status"}).out, "The service control manager is not running.\n");
    EXPECT_EQ(kill(pid, 0), 0); // the service runs on

    ASSERT_EQ(RunTool({"machine", "start"}).code, 0);
    EXPECT_EQ(RunTool({"sc", "query", "Lasting"}).out,
              StatusBlock("Lasting", "4  RUNNING", "STOPPABLE, NOT_PAUSABLE, IGNORES_SHUTDOWN"));
    EXPECT_EQ(RunTool({"sc", "stop", "Lasting"}).code, 0);
}

TEST(ScTool, ServiceCommandsSpeakTheLayoutAndCodesOfSc) {
    ToolMachine m;
    ASSERT_EQ(chmod(m.machine.Prefix().c_str(), 0755), 0);
    ASSERT_EQ(RunTool({"machine", "start"}).code, 0);
    std::string command = scmtest::RoleCommandLine("EchoService");
    scmtest::ToolRun create = RunTool(
        {"sc", "create", "Tool Svc", "binPath=", command, "start=", "auto", "depend=", "Base/Other",
         "obj=", ".\\nobody", "password=", "pw", "DisplayName=", "Shown"});
    EXPECT_EQ(create.code, 0);
    EXPECT_EQ(create.out, "[SC] CreateService SUCCESS\n");
    EXPECT_EQ(RunTool({"sc", "qc", "Tool Svc"}).out,
              "[SC] QueryServiceConfig SUCCESS\n\n"
              "SERVICE_NAME: Tool Svc\n"
              "        TYPE               : 10  WIN32_OWN_PROCESS\n"
              "        START_TYPE         : 2   AUTO_START\n"
              "        ERROR_CONTROL      : 1   NORMAL\n"
              "        BINARY_PATH_NAME   : " +
                  command + "\n" +
                  "        LOAD_ORDER_GROUP   : \n"
                  "        TAG                : 0\n"
                  "        DISPLAY_NAME       : Shown\n"
                  "        DEPENDENCIES       : Base\n"
                  "                           : Other\n"
                  "        SERVICE_START_NAME : .\\nobody\n");
    scmtest::ToolRun again = RunTool({"sc", "create", "Tool Svc", "binPath=", command});
    EXPECT_EQ(again.code, ERROR_SERVICE_EXISTS % 256);
    EXPECT_EQ(again.out,
              "[SC] CreateService FAILED 1073:\n\nThe service given already exists.\n\n");
    EXPECT_EQ(RunTool({"sc", "config", "Tool Svc", "depend=", "/", "obj=", "LocalSystem"}).out,
              "[SC] ChangeServiceConfig SUCCESS\n");

    EXPECT_EQ(RunTool({"sc", "start", "Tool Svc", "first", "second"}).code, 0);
    ASSERT_TRUE(scmtest::WaitForState("Tool Svc", SERVICE_RUNNING));
    EXPECT_EQ(w32test::ReadHostFile(scmtest::NoteFile("Tool Svc.args")), "Tool Svc|first|second\n");
    scmtest::ToolRun query = RunTool({"sc", "query", "Tool Svc"}, true); // any user may query
    EXPECT_EQ(query.code, 0);
    EXPECT_EQ(query.out,
              StatusBlock("Tool Svc", "4  RUNNING", "STOPPABLE, NOT_PAUSABLE, IGNORES_SHUTDOWN"));
    scmtest::ToolRun denied = RunTool({"sc", "stop", "Tool Svc"}, true);
    EXPECT_EQ(denied.code, ERROR_ACCESS_DENIED);
    EXPECT_EQ(denied.out, "[SC] OpenService FAILED 5:\n\nAccess was denied.\n\n");
    EXPECT_EQ(
        RunTool({"sc", "stop", "Tool Svc"}).out,
        StatusBlock("Tool Svc", "1  STOPPED", "NOT_STOPPABLE, NOT_PAUSABLE, IGNORES_SHUTDOWN"));
    scmtest::ToolRun stopped = RunTool({"sc", "stop", "Tool Svc"});
    EXPECT_EQ(stopped.code, ERROR_SERVICE_NOT_ACTIVE % 256);
    EXPECT_EQ(stopped.out,
              "[SC] ControlService FAILED 1062:\n\nThe service has not been started.\n\n");
    EXPECT_EQ(RunTool({"sc", "delete", "Tool Svc"}).out, "[SC] DeleteService SUCCESS\n");
    EXPECT_EQ(
        RunTool({"sc", "query", "Tool Svc"}).out,
        "[SC] OpenService FAILED 1060:\n\nThe service given is not an installed service.\n\n");
    EXPECT_EQ(RunTool({"sc", "create", "Odd", "binPath=", command, "colour=", "red"}).code, 1);
    EXPECT_EQ(RunTool({"sc", "create", "Odd", "binPath=", command, "start="}).code, 1);
}

} // namespace
