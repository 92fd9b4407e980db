// Moves left for the next restart, recorded in the session manager's rename list as the NT family
// does.
//
// The list is the REG_MULTI_SZ value "PendingFileRenameOperations" below
// HKLM\SYSTEM\CurrentControlSet\Control\Session Manager: pairs of texts, the
// source as "\??\<full path>" and then the target the same way, or an empty
// text for a deletion; a target that may replace an existing file starts with
// "!". The list ends with one more NUL. Only the administrator may add to it.
#include "delayedmoves.h"

#include "../host/machinelock.h"

#include <string>
#include <vector>

namespace k32 {

const char* const sessionManagerKey = "SYSTEM\\CurrentControlSet\\Control\\Session Manager";
const char* const renameListValue = "PendingFileRenameOperations";
const char* const renameListLockName = "rename-list";

namespace {

std::string FullPath(LPCSTR path) {
    char full[MAX_PATH];
    DWORD n = GetFullPathNameA(path, MAX_PATH, full, nullptr);
    return (n > 0 && n < MAX_PATH) ? std::string(full) : std::string(path);
}

void AppendText(std::vector<char>& list, const std::string& text) {
    list.insert(list.end(), text.begin(), text.end());
    list.push_back(0);
}

std::vector<char> JoinRenameList(const std::vector<std::string>& texts) {
    std::vector<char> list;
    for (const auto& text : texts)
        AppendText(list, text);
    list.push_back(0);
    return list;
}

} // namespace

std::vector<std::string> ReadRenameList(HKEY key) {
    DWORD size = 0;
    if (RegQueryValueExA(key, renameListValue, nullptr, nullptr, nullptr, &size) != ERROR_SUCCESS ||
        size == 0)
        return {};
    std::vector<char> data(size);
    if (RegQueryValueExA(key, renameListValue, nullptr, nullptr,
                         reinterpret_cast<BYTE*>(data.data()), &size) != ERROR_SUCCESS)
        return {};
    std::vector<std::string> texts;
    for (size_t at = 0; at < size;) {
        size_t end = at;
        while (end < size && data[end] != 0)
            ++end;
        texts.emplace_back(data.data() + at, end - at);
        at = end + 1;
    }
    // Pairs plus the closing empty text make an odd count; an empty text inside stands for a
    // deletion.
    if (texts.size() % 2 == 1 && texts.back().empty())
        texts.pop_back();
    return texts;
}

BOOL RecordDelayedMove(LPCSTR from, LPCSTR to, DWORD flags) {
    if (!from || !*from) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    HKEY key;
    LONG status = RegCreateKeyExA(HKEY_LOCAL_MACHINE, sessionManagerKey, 0, nullptr, 0,
                                  KEY_QUERY_VALUE | KEY_SET_VALUE, nullptr, &key, nullptr);
    if (status != ERROR_SUCCESS) {
        SetLastError(static_cast<DWORD>(status));
        return FALSE;
    }
    // The session manager adds to its list in one place; here processes do, and one that read
    // the list while another added to it would write the other's move away.
    host::MachineLock renameListLock(renameListLockName);
    std::vector<std::string> texts = ReadRenameList(key);
    texts.push_back("\\??\\" + FullPath(from));
    std::string target;
    if (to && *to)
        target =
            std::string((flags & MOVEFILE_REPLACE_EXISTING) ? "!" : "") + "\\??\\" + FullPath(to);
    texts.push_back(target);
    std::vector<char> list = JoinRenameList(texts);
    status =
        RegSetValueExA(key, renameListValue, 0, REG_MULTI_SZ,
                       reinterpret_cast<const BYTE*>(list.data()), static_cast<DWORD>(list.size()));
    RegCloseKey(key);
    if (status != ERROR_SUCCESS) {
        SetLastError(static_cast<DWORD>(status));
        return FALSE;
    }
    SetLastError(ERROR_SUCCESS);
    return TRUE;
}

} // namespace k32
