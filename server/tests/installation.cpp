// Test support: lays out an installation with the layout command, runs VornatServer and cleans up
// after it.
#include "installation.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fstream>
#include <netinet/in.h>
#include <spawn.h>
#include <sstream>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace servertest {
namespace {

const char* const serverKey = "SOFTWARE\\Ulmanor Software\\Vornat\\Server";

std::string Quoted(const std::string& text) {
    std::string out = "'";
    for (char c : text)
        out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

// Runs a shell command and gives its standard output; false when it failed.
bool RunCommand(const std::string& command, std::string* output) {
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe)
        return false;
    char buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0)
        output->append(buffer, n);
    return pclose(pipe) == 0;
}

std::map<std::string, std::string> ParseSummary(const std::string& text) {
    std::map<std::string, std::string> summary;
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        size_t eq = line.find('=');
        if (eq != std::string::npos && !summary.count(line.substr(0, eq)))
            summary[line.substr(0, eq)] = line.substr(eq + 1);
    }
    return summary;
}

// The folder of the socket named in my.ini: the MariaDB wrappers' short folder.
std::string DatabaseFolderOf(const std::string& myIni) {
    std::istringstream lines(w32test::ReadHostFile(myIni));
    std::string line;
    while (std::getline(lines, line)) {
        if (line.rfind("socket=", 0) == 0) {
            std::string socket = line.substr(7);
            return socket.substr(0, socket.find_last_of('/'));
        }
    }
    return "";
}

std::string CommandLineOf(int pid) {
    std::string text = w32test::ReadHostFile("/proc/" + std::to_string(pid) + "/cmdline");
    for (char& c : text)
        if (c == 0)
            c = ' ';
    return text;
}

int ExitCodeOf(int status) {
    if (WIFEXITED(status))
        return WEXITSTATUS(status);
    return WIFSIGNALED(status) ? 128 + WTERMSIG(status) : -1;
}

std::vector<std::string> SplitWords(const std::string& text) {
    std::vector<std::string> words;
    std::istringstream in(text);
    std::string word;
    while (in >> word)
        words.push_back(word);
    return words;
}

} // namespace

std::string ProbeJar() {
    return VORNAT_PROBE_JAR;
}

Installation::Installation(const std::string& config, const std::vector<std::string>& layoutOptions)
    : machine_(config) {
    std::string command = Quoted(VORNAT_LAYOUT_COMMAND);
    for (const std::string& option : layoutOptions)
        command += " " + Quoted(option);
    std::string output;
    if (!RunCommand(command + " 2>&1", &output))
        ADD_FAILURE() << "the layout command failed:\n" << output;
    summary_ = ParseSummary(output);
    databaseFolder_ = DatabaseFolderOf(HostPath("mysql/my.ini"));
}

Installation::~Installation() {
    EndEverything();
}

void Installation::EndEverything() {
    for (int pid : started_) {
        if (exitCodes_.count(pid))
            continue;
        kill(pid, SIGKILL);
        int status;
        waitpid(pid, &status, 0);
    }
    for (int pid : DatabaseServers())
        kill(pid, SIGKILL);
    w32test::WaitUntil([&] { return DatabaseServers().empty(); }, 5000);
    if (databaseFolder_.rfind("/tmp/w32mysql-", 0) == 0) {
        std::string ignored;
        RunCommand("rm -rf " + Quoted(databaseFolder_), &ignored);
    }
}

std::string Installation::HostPath(const std::string& relative) const {
    return machine_.HostPath("Vornat/" + relative);
}

std::string Installation::Summary(const std::string& key) const {
    auto found = summary_.find(key);
    return found == summary_.end() ? std::string() : found->second;
}

int Installation::DatabasePort() const {
    return std::atoi(Summary("database_port").c_str());
}

std::string Installation::LogText() const {
    return w32test::ReadHostFile(HostPath("bin/stdout.txt"));
}

std::string Installation::ServerLog() const {
    return w32test::ReadHostFile(HostPath("bin/serverlog.txt"));
}

void Installation::SetSetting(const std::string& name, const std::string& value) {
    HKEY key;
    ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, serverKey, 0, nullptr, 0, KEY_WRITE, nullptr,
                              &key, nullptr),
              ERROR_SUCCESS);
    EXPECT_EQ(RegSetValueExA(key, name.c_str(), 0, REG_SZ,
                             reinterpret_cast<const BYTE*>(value.c_str()),
                             static_cast<DWORD>(value.size() + 1)),
              ERROR_SUCCESS)
        << name;
    RegCloseKey(key);
}

void Installation::DeleteSetting(const std::string& name) {
    HKEY key;
    ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, serverKey, 0, KEY_WRITE, &key), ERROR_SUCCESS);
    EXPECT_EQ(RegDeleteValueA(key, name.c_str()), ERROR_SUCCESS) << name;
    RegCloseKey(key);
}

std::string Installation::PlaceRecorder(const std::string& relativeProgram) {
    std::string program = HostPath(relativeProgram);
    std::string record = program + ".record";
    std::string folder = program.substr(0, program.find_last_of('/'));
    std::string ignored;
    RunCommand("mkdir -p " + Quoted(folder), &ignored);
    w32test::WriteHostFile(program, "#!/bin/sh\necho \"run $*\" >> " + Quoted(record) + "\n");
    chmod(program.c_str(), 0755);
    return record;
}

int Installation::Start(const std::string& arguments) {
    std::string program = HostPath("bin/VornatServer");
    std::vector<std::string> words = SplitWords(arguments);
    std::vector<char*> argv{const_cast<char*>(program.c_str())};
    for (std::string& word : words)
        argv.push_back(const_cast<char*>(word.c_str()));
    argv.push_back(nullptr);

    // The server takes its Ctrl+C as a signal: it must not inherit an ignored or blocked one.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t signals;
    sigemptyset(&signals);
    posix_spawnattr_setsigmask(&attributes, &signals);
    for (int s : {SIGINT, SIGTERM, SIGHUP, SIGQUIT})
        sigaddset(&signals, s);
    posix_spawnattr_setsigdefault(&attributes, &signals);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    pid_t pid = -1;
    int error = posix_spawn(&pid, program.c_str(), nullptr, &attributes, argv.data(), environ);
    posix_spawnattr_destroy(&attributes);
    if (error != 0) {
        ADD_FAILURE() << "cannot start " << program << ": " << std::strerror(error);
        return -1;
    }
    started_.push_back(pid);
    return pid;
}

int Installation::WaitForExit(int pid, int limitMs) {
    auto found = exitCodes_.find(pid);
    if (found != exitCodes_.end())
        return found->second;
    int status = 0;
    bool ended = w32test::WaitUntil([&] { return waitpid(pid, &status, WNOHANG) == pid; }, limitMs);
    if (!ended)
        return -1;
    return exitCodes_[pid] = ExitCodeOf(status);
}

std::vector<int> Installation::DatabaseServers() const {
    std::vector<int> servers;
    if (databaseFolder_.empty())
        return servers;
    std::string mysqlFolder = HostPath("mysql/");
    for (int pid : AllProcesses()) {
        std::string line = CommandLineOf(pid);
        if (line.find("mariadbd") == std::string::npos && line.find("mysqld") == std::string::npos)
            continue;
        if (line.find(databaseFolder_) != std::string::npos ||
            line.find(mysqlFolder) != std::string::npos)
            servers.push_back(pid);
    }
    return servers;
}

bool Installation::PortAnswers(int port) {
    int s = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bool answered = connect(s, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    close(s);
    return answered;
}

bool EventExists(const char* name) {
    HANDLE event = OpenEventA(SYNCHRONIZE, FALSE, name);
    if (!event)
        return false;
    CloseHandle(event);
    return true;
}

bool SetNamedEvent(const char* name) {
    HANDLE event = OpenEventA(EVENT_MODIFY_STATE, FALSE, name);
    if (!event)
        return false;
    BOOL set = SetEvent(event);
    CloseHandle(event);
    return set != FALSE;
}

bool ProcessMapsLibrary(int pid, const std::string& library) {
    std::istringstream maps(w32test::ReadHostFile("/proc/" + std::to_string(pid) + "/maps"));
    std::string line;
    while (std::getline(maps, line)) {
        size_t slash = line.find_last_of('/');
        if (slash != std::string::npos && line.compare(slash + 1, std::string::npos, library) == 0)
            return true;
    }
    return false;
}

std::vector<int> AllProcesses() {
    std::vector<int> pids;
    DIR* dir = opendir("/proc");
    if (!dir)
        return pids;
    while (dirent* entry = readdir(dir)) {
        char* end;
        long pid = std::strtol(entry->d_name, &end, 10);
        if (*end == 0 && pid > 0)
            pids.push_back(static_cast<int>(pid));
    }
    closedir(dir);
    return pids;
}

std::vector<int> ChildProcesses(int pid) {
    std::vector<int> children;
    for (int candidate : AllProcesses()) {
        std::string stat = w32test::ReadHostFile("/proc/" + std::to_string(candidate) + "/stat");
        size_t close = stat.rfind(')');
        if (close == std::string::npos)
            continue;
        std::istringstream fields(stat.substr(close + 2));
        std::string state;
        int parent = 0;
        fields >> state >> parent;
        if (parent == pid)
            children.push_back(candidate);
    }
    return children;
}

std::string ProcessName(int pid) {
    std::string name = w32test::ReadHostFile("/proc/" + std::to_string(pid) + "/comm");
    while (!name.empty() && (name.back() == '\n' || name.back() == '\r'))
        name.pop_back();
    return name;
}

bool ProcessAlive(int pid) {
    std::string stat = w32test::ReadHostFile("/proc/" + std::to_string(pid) + "/stat");
    size_t close = stat.rfind(')');
    return close != std::string::npos && stat.size() > close + 2 && stat[close + 2] != 'Z';
}

std::vector<std::string> ProbeValues(const std::string& log, const std::string& what) {
    std::vector<std::string> values;
    std::string prefix = "probe " + what + ": ";
    std::istringstream lines(log);
    std::string line;
    while (std::getline(lines, line)) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (line.rfind(prefix, 0) == 0)
            values.push_back(line.substr(prefix.size()));
    }
    return values;
}

std::string ProbeValue(const std::string& log, const std::string& what) {
    std::vector<std::string> values = ProbeValues(log, what);
    return values.empty() ? std::string() : values.front();
}

} // namespace servertest
