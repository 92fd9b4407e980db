// The setup host's own part of each wizard page: the fields it fills on entry, what it keeps
// when the page is left forward, and the page titles.
#pragma once

#include <windows.h>

#include <string>

namespace setup {

constexpr int kPageCount = 12;
constexpr int kDatabasePage = 4;
constexpr int kDestinationPage = 7;
constexpr int kCopyPage = 11;
constexpr int kFinishPage = 12;

// "Database and Ports" for page 4.
const char* PageTitle(int page);

// Fills the page's fields from the variables, after the library has seen WM_INITDIALOG.
void FillPage(HWND window, int page);
// Keeps the page's fields in variables after the library let Next pass.
void StorePage(HWND window, int page);

// The text of a control, at most limit characters.
std::string ControlText(HWND window, int id, int limit = MAX_PATH);
// True for an edit control that hides what is typed.
bool IsPasswordField(HWND window, int id);

// Shows a line on the copy page.
void ShowCopyStatus(HWND window, const std::string& text);

} // namespace setup
