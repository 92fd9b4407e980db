// Runs a built console launcher on a test machine, with stand-ins of the programs it starts.
//
// A stand-in is this test binary itself, linked into the machine under the host
// name of the program (C:\Inst\bin\VornatServer for bin\VornatServer.exe). The
// launcher passes its environment on, so the stand-in learns its role and its
// plan from variables that only the launcher's own environment carries.
#pragma once

#include <windows.h>

#include <map>
#include <string>
#include <vector>

namespace launchertest {

// The console address of the installation that LayOutInstallation makes.
extern const char* const kConsoleAddress;

// What the installation key holds.
enum class Key { Directory, NoDirectory, Missing };

// C:\Inst\bin with a vornat.conf for kConsoleAddress, and the installation key
// HKLM\SOFTWARE\Ulmanor Software\Vornat with "Directory" = C:\Inst or less.
void LayOutInstallation(Key key);

// A rename left for the restart that names C:\Inst\conflicts\parser.jar: an installation
// that waits for a restart.
void SetPendingRename();

// Links a host program into the machine as the program at windowsPath.
void LinkProgram(const std::string& hostProgram, const std::string& windowsPath);

// Links this test binary into the machine as the program at windowsPath.
void PlaceStandIn(const char* windowsPath);

// A named event held by this process until the object goes.
class HeldEvent {
  public:
    explicit HeldEvent(const char* name);
    ~HeldEvent();
    HeldEvent(const HeldEvent&) = delete;
    HeldEvent& operator=(const HeldEvent&) = delete;

  private:
    HANDLE event_;
};

struct LauncherRun {
    bool started = false;
    DWORD exitCode = 0;
    DWORD startTick = 0; // before the launcher was created
    DWORD endTick = 0;   // once it had ended
};

// Runs the launcher at hostProgram in the Windows current directory with the
// stand-in role and plan in its environment, and waits at most limitMs of machine time.
LauncherRun RunLauncher(const std::string& hostProgram, const char* currentDirectory,
                        const std::string& role, const std::string& plan, DWORD limitMs);

// What stand-ins note, as "<what> <value>" lines in C:\stand-in.log: the first value of each.
void NoteStandIn(const std::string& what, const std::string& value);
void NoteStandIn(const std::string& what, DWORD value);
std::map<std::string, std::string> StandInNotes();

// Sets "VornatShutdownEvent" and waits until no process holds it any more.
void ReleaseStandIn();

// A stand-in's cues: "a=1,b=2" -> {a:1, b:2}.
std::map<std::string, long> ParsePlan(const std::string& text);

// The cues in the stand-in's environment.
std::map<std::string, long> StandInPlan();

// Waits machine time until the tick (GetTickCount) is reached.
void SleepUntil(DWORD tick);

// The files the shell was asked to open, oldest first.
std::vector<std::string> OpenedFiles();

// "caption|text|icon" of every message box shown, oldest first.
std::vector<std::string> MessagesShown();

} // namespace launchertest
