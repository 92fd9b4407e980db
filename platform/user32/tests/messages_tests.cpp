// Message queues of threads: posting, sending across threads, peeking, quitting, and ending
// threads.
#include "dialogfixture.h"

#include <algorithm>
#include <condition_variable>
#include <future>
#include <mutex>
#include <thread>
#include <tuple>

namespace {

enum : UINT {
    kRecord = WM_APP,
    kQuit = WM_APP + 1,
    kDouble = WM_APP + 2,
    kAskPeer = WM_APP + 3,
    kAnswer = WM_APP + 4,
};

std::mutex logLock;
std::vector<std::tuple<UINT, WPARAM, std::thread::id>> logged;
HWND peer = nullptr;

LRESULT Result(HWND dialog, LRESULT value) {
    SetWindowLongPtrA(dialog, DWLP_MSGRESULT, value);
    return TRUE;
}

INT_PTR CALLBACK Recorder(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message >= WM_APP) {
        std::lock_guard<std::mutex> guard(logLock);
        logged.emplace_back(message, wParam, std::this_thread::get_id());
    }
    switch (message) {
    case kQuit:
        PostQuitMessage(0);
        return TRUE;
    case kDouble:
        return Result(dialog, static_cast<LRESULT>(wParam * 2));
    case kAskPeer:
        return Result(dialog, SendMessageA(peer, kAnswer, 0, 0) + 1);
    case kAnswer:
        return Result(dialog, 11);
    default:
        return message == WM_INITDIALOG;
    }
}

HWND MakeRecorder() {
    return CreateDialogParamA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(IDD_FORM), nullptr,
                              Recorder, 0);
}

// A thread that owns a dialog and pumps its messages until asked to quit.
class PumpingThread {
  public:
    PumpingThread() {
        std::promise<HWND> made;
        auto ready = made.get_future();
        thread_ = std::thread([&made] {
            HWND dialog = MakeRecorder();
            made.set_value(dialog);
            MSG m;
            while (GetMessageA(&m, nullptr, 0, 0) > 0)
                DispatchMessageA(&m);
            DestroyWindow(dialog);
        });
        dialog_ = ready.get();
        id_ = thread_.get_id();
    }
    ~PumpingThread() {
        PostMessageA(dialog_, kQuit, 0, 0);
        thread_.join();
    }
    HWND Dialog() const { return dialog_; }
    std::thread::id Id() const { return id_; }

  private:
    std::thread thread_;
    HWND dialog_ = nullptr;
    std::thread::id id_;
};

class Messages : public ::testing::Test {
  protected:
    void SetUp() override {
        std::lock_guard<std::mutex> guard(logLock);
        logged.clear();
    }
    w32test::TestMachine machine;
};

TEST_F(Messages, PostedAndSentMessagesRunOnTheWindowsThread) {
    PumpingThread other;
    EXPECT_TRUE(PostMessageA(other.Dialog(), kRecord, 7, 0));
    EXPECT_EQ(SendMessageA(other.Dialog(), kDouble, 21, 0), 42); // waits for the owner's answer
    EXPECT_TRUE(w32test::WaitUntil([] {
        std::lock_guard<std::mutex> guard(logLock);
        return logged.size() == 2;
    }));
    std::lock_guard<std::mutex> guard(logLock);
    ASSERT_EQ(logged.size(), 2u);
    std::sort(logged.begin(), logged.end()); // sent messages may overtake posted ones
    EXPECT_EQ(logged[0], std::make_tuple(UINT(kRecord), WPARAM(7), other.Id()));
    EXPECT_EQ(logged[1], std::make_tuple(UINT(kDouble), WPARAM(21), other.Id()));
}

TEST_F(Messages, ThreadsSendingToEachOtherDoNotDeadlock) {
    HWND mine = MakeRecorder();
    peer = mine;
    PumpingThread other;
    // The other thread's procedure sends back to this thread while this one waits.
    EXPECT_EQ(SendMessageA(other.Dialog(), kAskPeer, 0, 0), 12);
    std::lock_guard<std::mutex> guard(logLock);
    ASSERT_EQ(logged.size(), 2u);
    EXPECT_EQ(std::get<2>(logged[1]), std::this_thread::get_id()); // kAnswer ran here
    DestroyWindow(mine);
}

TEST_F(Messages, APostedQuitEndsTheLoopLikePostQuitMessage) {
    MSG m;
    PostMessageA(nullptr, WM_QUIT, 5, 0);
    EXPECT_EQ(GetMessageA(&m, nullptr, 0, 0), FALSE);
    EXPECT_EQ(m.message, UINT(WM_QUIT));
    EXPECT_EQ(m.wParam, 5u);
}

TEST_F(Messages, PeekLeavesOrTakesAndQuitComesAfterPostedMessages) {
    MSG m;
    EXPECT_FALSE(PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE));
    PostMessageA(nullptr, kRecord, 1, 0); // a message for the thread itself
    PostQuitMessage(3);
    PostMessageA(nullptr, kRecord, 2, 0);
    ASSERT_TRUE(PeekMessageA(&m, nullptr, 0, 0, PM_NOREMOVE));
    EXPECT_EQ(m.wParam, 1u);
    ASSERT_TRUE(PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(m.wParam, 1u);
    EXPECT_EQ(GetMessageA(&m, nullptr, 0, 0), TRUE);
    EXPECT_EQ(m.wParam, 2u);
    ASSERT_TRUE(PeekMessageA(&m, nullptr, 0, 0, PM_NOREMOVE)); // the quit stays until taken
    EXPECT_EQ(m.message, UINT(WM_QUIT));
    EXPECT_EQ(GetMessageA(&m, nullptr, 0, 0), FALSE);
    EXPECT_EQ(m.message, UINT(WM_QUIT));
    EXPECT_EQ(m.wParam, 3u);
    EXPECT_FALSE(PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE));
}

TEST_F(Messages, FiltersChooseByWindowAndRange) {
    HWND dialog = MakeRecorder();
    PostMessageA(dialog, kRecord, 1, 0);
    PostMessageA(nullptr, kDouble, 2, 0);
    PostMessageA(dialog, kAnswer, 3, 0);
    MSG m;
    ASSERT_TRUE(
        PeekMessageA(&m, reinterpret_cast<HWND>(-1), 0, 0, PM_REMOVE)); // thread messages only
    EXPECT_EQ(m.wParam, 2u);
    ASSERT_TRUE(PeekMessageA(&m, dialog, kAnswer, kAnswer, PM_REMOVE));
    EXPECT_EQ(m.wParam, 3u);
    ASSERT_TRUE(PeekMessageA(&m, dialog, 0, 0, PM_REMOVE));
    EXPECT_EQ(m.wParam, 1u);
    DestroyWindow(dialog);
    EXPECT_EQ(GetMessageA(&m, dialog, 0, 0), -1); // no such window
    EXPECT_FALSE(PostMessageA(dialog, kRecord, 0, 0));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_WINDOW_HANDLE));
}

TEST_F(Messages, GetMessageWaitsForAPostFromAnotherThread) {
    HWND dialog = MakeRecorder();
    std::thread poster([dialog] {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        PostMessageA(dialog, kRecord, 9, 0);
    });
    MSG m;
    EXPECT_EQ(GetMessageA(&m, nullptr, kRecord, kRecord), TRUE);
    EXPECT_EQ(m.hwnd, dialog);
    EXPECT_EQ(m.wParam, 9u);
    poster.join();
    DestroyWindow(dialog);
}

TEST_F(Messages, SendingToAThreadThatEndsWithoutPumpingAnswersZero) {
    std::promise<HWND> made;
    std::promise<void> release;
    std::thread owner([&] {
        made.set_value(MakeRecorder());
        release.get_future().wait(); // never looks at its queue
    });
    HWND dialog = made.get_future().get();
    auto answer =
        std::async(std::launch::async, [dialog] { return SendMessageA(dialog, kDouble, 5, 0); });
    EXPECT_EQ(answer.wait_for(std::chrono::milliseconds(100)), std::future_status::timeout);
    release.set_value();
    owner.join();
    EXPECT_EQ(answer.get(), 0);
    EXPECT_FALSE(IsWindow(dialog));
}

} // namespace
