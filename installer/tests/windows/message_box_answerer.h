// Answers the message boxes that the library shows on the host's thread, as a user at the
// machine would: a thread of its own finds each box of this process, notes what it says and
// what owns it, and presses OK.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

struct AnsweredBox {
    std::string caption;
    std::string text;
    HWND owner;
    std::string ownerCaption;
    // The owner's status line (control 1015) while the box was up.
    std::string ownerStatus;
    HWND ownerOwner;
};

class MessageBoxAnswerer {
  public:
    // Answers until Finish. A host thread that has not called Finish within the limit is stuck
    // in the library: the process then says so and ends, as nothing else would end it.
    MessageBoxAnswerer(const char* during, DWORD limit);
    ~MessageBoxAnswerer();
    MessageBoxAnswerer(const MessageBoxAnswerer&) = delete;
    MessageBoxAnswerer& operator=(const MessageBoxAnswerer&) = delete;

    // Stops answering, handling the host thread's messages while the thread ends, and gives the
    // boxes answered in their order.
    std::vector<AnsweredBox> Finish();

  private:
    static DWORD WINAPI AnswerLoop(LPVOID self);
    void Answer(HWND box);

    std::string during_;
    DWORD limit_;
    HANDLE stop_;
    HANDLE thread_;
    std::vector<AnsweredBox> answered_;
};
