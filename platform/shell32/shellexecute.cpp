// ShellExecuteA: the verb "open" for addresses and files of the machine.
#include "opener.h"
#include "shelljournal.h"

#include "journal.h"

#include "../host/faults.h"
#include "../host/paths.h"

#include <windows.h>

#include <cctype>
#include <strings.h>

namespace shell {
namespace {

const int kOpened = 42; // any value above 32 means success
const DWORD kErrorNoAssociation = 1155;

// "scheme://..." is an address; anything else names a file.
bool IsAddress(const std::string& s) {
    const size_t colon = s.find("://");
    if (colon == std::string::npos || colon < 2 || !std::isalpha(static_cast<unsigned char>(s[0])))
        return false;
    for (size_t i = 1; i < colon; ++i) {
        const char c = s[i];
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '+' && c != '-' && c != '.')
            return false;
    }
    return true;
}

bool IsRelative(const std::string& path) {
    const bool drive = path.size() >= 2 && path[1] == ':';
    return !drive && !path.empty() && path[0] != '\\' && path[0] != '/';
}

std::string FileTarget(const std::string& file, const std::string& directory) {
    std::string path = file;
    if (IsRelative(file) && !directory.empty())
        path = directory + (directory.back() == '\\' || directory.back() == '/' ? "" : "\\") + file;
    return host::ToHostPath(path);
}

int Execute(ShellRecord& r) {
    if (strcasecmp(r.verb.c_str(), "open") != 0) {
        SetLastError(kErrorNoAssociation);
        return SE_ERR_NOASSOC;
    }
    struct stat st;
    if (IsAddress(r.file)) {
        r.target = r.file;
    } else if (r.file.empty() ||
               host::Stat((r.target = FileTarget(r.file, r.directory)).c_str(), &st) != 0) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return SE_ERR_FNF;
    }
    OpenOutcome outcome = OpenWithUserOpener(r.target);
    r.opener = outcome.how;
    if (!outcome.opened) {
        SetLastError(kErrorNoAssociation);
        return SE_ERR_NOASSOC;
    }
    return kOpened;
}

} // namespace
} // namespace shell

extern "C" HINSTANCE WINAPI ShellExecuteA(HWND owner, LPCSTR verb, LPCSTR file, LPCSTR parameters,
                                          LPCSTR directory, INT show) {
    shell::ShellRecord r;
    r.verb = verb && *verb ? verb : "open"; // no verb means the default one
    r.file = file ? file : "";
    r.parameters = parameters ? parameters : "";
    r.directory = directory ? directory : "";
    r.show = show;
    r.result = shell::Execute(r);
    journal::Append("shell.log", shell::FormatShellRecord(r));
    return reinterpret_cast<HINSTANCE>(static_cast<INT_PTR>(r.result));
}
