// Test support: an installation laid out on a throw-away machine, and VornatServer runs on it.
#pragma once

#include "testmachine.h"

#include <map>
#include <string>
#include <vector>

namespace servertest {

// The stand-in Java classes of the tests (vornatprobe.Probe, NoMain, Marker).
std::string ProbeJar();

// A machine with an installation made by the layout command. Every VornatServer it
// starts and every database server of the installation is ended when it goes, also
// when a test fails half-way.
class Installation {
  public:
    // config: the machine.conf text; layoutOptions: extra options of the layout command,
    // for example {"--database", "postgresql"}.
    Installation(const std::string& config, const std::vector<std::string>& layoutOptions);
    ~Installation();
    Installation(const Installation&) = delete;
    Installation& operator=(const Installation&) = delete;

    const std::string& Prefix() const { return machine_.Prefix(); }
    // Host path below the installation directory C:\Vornat ("bin/stdout.txt").
    std::string HostPath(const std::string& relative) const;
    // A key=value line of the layout command's summary ("database_port").
    std::string Summary(const std::string& key) const;
    int DatabasePort() const;
    std::string LogText() const;   // bin\stdout.txt, the LogFile
    std::string ServerLog() const; // bin\serverlog.txt, written by the Java server

    // Values of HKLM\SOFTWARE\Ulmanor Software\Vornat\Server.
    void SetSetting(const std::string& name, const std::string& value);
    void DeleteSetting(const std::string& name);

    // Puts a program at a host path below the installation that appends "run <args>" to
    // the returned record file and does nothing else.
    std::string PlaceRecorder(const std::string& relativeProgram);

    // Starts bin\VornatServer with the argument text; returns its pid.
    int Start(const std::string& arguments);
    // The exit code once the server has ended, or -1 when it runs after limitMs.
    int WaitForExit(int pid, int limitMs);

    // The MariaDB servers running for this installation.
    std::vector<int> DatabaseServers() const;
    // True when something accepts TCP connections on 127.0.0.1 at the port.
    static bool PortAnswers(int port);

  private:
    void EndEverything();

    w32test::TestMachine machine_;
    std::map<std::string, std::string> summary_;
    std::string databaseFolder_; // the /tmp/w32mysql-<hash> folder of the MariaDB wrappers
    std::map<int, int> exitCodes_;
    std::vector<int> started_;
};

// Named kernel objects of the machine, seen from the test process.
bool EventExists(const char* name);
bool SetNamedEvent(const char* name);

// Host processes.
std::vector<int> AllProcesses();
bool ProcessMapsLibrary(int pid, const std::string& library);
std::vector<int> ChildProcesses(int pid);
std::string ProcessName(int pid);
bool ProcessAlive(int pid);

// The value of a "probe <what>: <value>" line of the Java probe, or "" when missing.
std::string ProbeValue(const std::string& log, const std::string& what);
std::vector<std::string> ProbeValues(const std::string& log, const std::string& what);

} // namespace servertest
