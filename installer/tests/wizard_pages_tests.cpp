// OnMessage's pages besides 4, 6 and 12: which pages and messages the library acts on, the
// destination's blank, and the pass-through pages' posted commands.
#include "wizard_pages.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <ostream>
#include <string>
#include <vector>

namespace {

using installertest::commandsReceived;
using installertest::Wizard;

TEST(PageDispatch, OtherPagesAndOtherMessagesAreTheHostsAlone) {
    Wizard wizard;
    const HWND page = wizard.Enter(7); // any window of the host's thread
    const auto& library = wizard.Library();
    for (LONG number : {0, 1, 2, 3, 5, 8, 11, 13, -4}) {
        EXPECT_EQ(library.OnMessage(page, WM_INITDIALOG, 0, number), 0) << number;
        EXPECT_EQ(library.OnMessage(page, WM_COMMAND, 1, number), 0) << number;
        EXPECT_EQ(library.OnMessage(page, WM_COMMAND, 3, number), 0) << number;
    }
    // Page 4's Next and page 9's entry, but in messages the library does not take.
    for (UINT message : {static_cast<UINT>(WM_PAINT), static_cast<UINT>(WM_NOTIFY),
                         static_cast<UINT>(WM_SETFOCUS)}) {
        EXPECT_EQ(library.OnMessage(page, message, 1, 4), 0) << message;
        EXPECT_EQ(library.OnMessage(page, message, 0, 9), 0) << message;
    }
    wizard.DispatchWaiting();
    EXPECT_TRUE(commandsReceived.empty());
    EXPECT_TRUE(wizard.Host().calls.empty());
    EXPECT_TRUE(wizard.Boxes().empty());
    EXPECT_TRUE(IsWindowVisible(page));
}

struct DestinationCase {
    const char* name;
    const char* directory;
    WORD command;
    bool refused;
};

const DestinationCase kDestinationCases[] = {
    {"Plain", "C:\\Vornat", 1, false},
    {"Blank", "C:\\Program Files\\Vornat", 1, true},
    {"BlankAtTheEnd", "C:\\Vornat ", 1, true},
    {"OnlyABlank", " ", 1, true},
    {"Tab", "C:\\Vornat\tServer", 1, false},
    {"Empty", "", 1, false},
    {"BlankOnBack", "C:\\Program Files\\Vornat", 3, false},
};

void PrintTo(const DestinationCase& c, std::ostream* out) {
    *out << c.name;
}

class Destination : public ::testing::TestWithParam<DestinationCase> {};

TEST_P(Destination, WithABlankIsRefusedOnNext) {
    const DestinationCase& c = GetParam();
    Wizard wizard;
    wizard.Enter(7);
    wizard.SetText(10, c.directory);
    EXPECT_EQ(wizard.Command(c.command), c.refused ? 1 : 0);
    auto boxes = wizard.Boxes();
    ASSERT_EQ(boxes.size(), c.refused ? 1u : 0u);
    if (c.refused) {
        EXPECT_EQ(boxes[0].text, "The destination directory cannot contain spaces");
        EXPECT_EQ(boxes[0].caption, "Vornat");
        EXPECT_EQ(boxes[0].icon, "error");
        EXPECT_EQ(boxes[0].buttons, std::vector<int>{IDOK});
    }
    EXPECT_TRUE(wizard.Host().calls.empty());
}

INSTANTIATE_TEST_SUITE_P(Page7, Destination, ::testing::ValuesIn(kDestinationCases),
                         installertest::RowName());

// The command a pass-through page's entry posts to its window, once the host's loop runs.
WPARAM EnterAndPass(Wizard& wizard, LONG page) {
    commandsReceived.clear();
    const HWND window = wizard.Enter(page);
    EXPECT_FALSE(IsWindowVisible(window)) << "page " << page << " is hidden";
    EXPECT_TRUE(commandsReceived.empty()) << "posted, not sent";
    wizard.DispatchWaiting();
    EXPECT_EQ(commandsReceived.size(), 1u);
    return commandsReceived.empty() ? 0 : commandsReceived.back();
}

TEST(PassThroughPages, PressNextThenBackByTurnsEachWithItsOwnToggle) {
    Wizard wizard;
    EXPECT_EQ(EnterAndPass(wizard, 9), 1u);  // forward
    EXPECT_EQ(EnterAndPass(wizard, 10), 1u); // forward to the next one
    EXPECT_EQ(EnterAndPass(wizard, 10), 3u); // back from a later page
    EXPECT_EQ(EnterAndPass(wizard, 9), 3u);
    EXPECT_EQ(EnterAndPass(wizard, 9), 1u); // forward again
    EXPECT_EQ(EnterAndPass(wizard, 10), 1u);
    EXPECT_TRUE(wizard.Host().calls.empty());
}

TEST(PassThroughPages, TogglesStartClearInEveryLoadedCopy) {
    {
        Wizard wizard;
        EXPECT_EQ(EnterAndPass(wizard, 9), 1u);
    }
    Wizard again;
    EXPECT_EQ(EnterAndPass(again, 9), 1u);
    EXPECT_EQ(EnterAndPass(again, 9), 3u);
    // A command of the page itself is the host's.
    EXPECT_EQ(again.Next(), 0);
}

} // namespace
