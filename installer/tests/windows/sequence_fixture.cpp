// The installation sequence's machine: folders, key and services, made and removed.
#include "sequence_fixture.h"

#include "host_checks.h"
#include "machine_state.h"

#include <windows.h>

#include <cstdio>

const char* const SequenceFixture::productServices[4] = {"MySQL Server", "ipc-daemon", "postmaster",
                                                         "Vornat Server"};
const char SequenceFixture::installationKey[] = "Software\\Ulmanor Software\\Vornat";
const char SequenceFixture::originalJavaSecurity[] =
    "security.provider.1=sun.security.provider.Sun\r\n"
    "security.provider.2=com.sun.rsajca.Provider\r\n"
    "security.provider.3=com.sun.crypto.provider.SunJCE\r\n";

namespace {

const char productKey[] = "Software\\Ulmanor Software";

void RemoveTree(const std::string& folder) {
    WIN32_FIND_DATAA entry;
    HANDLE search = FindFirstFileA((folder + "\\*").c_str(), &entry);
    if (search != INVALID_HANDLE_VALUE) {
        do {
            const std::string name = entry.cFileName;
            if (name == "." || name == "..")
                continue;
            const std::string path = folder + "\\" + name;
            if (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
                RemoveTree(path);
            } else {
                SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_NORMAL);
                DeleteFileA(path.c_str());
            }
        } while (FindNextFileA(search, &entry));
        FindClose(search);
    }
    RemoveDirectoryA(folder.c_str());
}

bool CreateFolders(const std::string& root, const char* const* below) {
    bool made = CreateDirectoryA(root.c_str(), nullptr) != FALSE;
    for (; *below; ++below)
        made = CreateDirectoryA((root + "\\" + *below).c_str(), nullptr) && made;
    return made;
}

// True when the call made the key.
bool CreateLocalMachineKey(const char* path) {
    HKEY key = nullptr;
    DWORD disposition = 0;
    if (RegCreateKeyExA(HKEY_LOCAL_MACHINE, path, 0, nullptr, REG_OPTION_NON_VOLATILE,
                        KEY_ALL_ACCESS, nullptr, &key, &disposition) != ERROR_SUCCESS)
        return false;
    RegCloseKey(key);
    return disposition == REG_CREATED_NEW_KEY;
}

} // namespace

SequenceFixture::SequenceFixture(const char* name) {
    char temporary[MAX_PATH] = "";
    GetTempPathA(MAX_PATH, temporary);
    char folder[64];
    std::snprintf(folder, sizeof folder, "library-host-%lu-%s",
                  static_cast<unsigned long>(GetCurrentProcessId()), name);
    root_ = std::string(temporary) + folder;
    installDir_ = root_ + "\\install";
    jreHome_ = root_ + "\\jre";
    const char* const folders[] = {"install",       "jre",  "jre\\lib", "jre\\lib\\security",
                                   "jre\\lib\\ext", nullptr};
    RemoveTree(root_);
    Check(CreateFolders(root_, folders), "the fixture's folders are made");
    Check(WriteFileBytes(JavaSecurityPath(), originalJavaSecurity), "java.security is written");
    Check(WriteFileBytes(ConflictingLibraryPath(), "a conflicting library") &&
              SetFileAttributesA(ConflictingLibraryPath().c_str(), FILE_ATTRIBUTE_READONLY),
          "the conflicting library is laid out read-only");
    CreateInstallationKey();
    RemoveProductServices("left by an earlier run");
}

SequenceFixture::~SequenceFixture() {
    RemoveProductServices("made by the run");
    RemoveInstallationKey();
    RemoveTree(root_);
    Check(!FileExists(root_), "the fixture's folder is removed");
}

std::string SequenceFixture::JavaSecurityPath() const {
    return jreHome_ + "\\lib\\security\\java.security";
}

std::string SequenceFixture::ConflictingLibraryPath() const {
    return jreHome_ + "\\lib\\ext\\JAXP.JAR";
}

std::string SequenceFixture::MovedLibraryPath() const {
    return installDir_ + "\\conflicts\\JAXP.JAR";
}

void SequenceFixture::CreateInstallationKey() {
    createdProductKey_ = CreateLocalMachineKey(productKey);
    createdInstallationKey_ = CreateLocalMachineKey(installationKey);
    HKEY key = nullptr;
    Check(RegOpenKeyExA(HKEY_LOCAL_MACHINE, installationKey, 0, KEY_SET_VALUE, &key) ==
              ERROR_SUCCESS,
          "the installation key is there");
    if (!key)
        return;
    // Values of an earlier run would hide a missing write.
    RegDeleteValueA(key, "InstalledServicesFlags");
    RegDeleteValueA(key, "SQLServerPort");
    RegCloseKey(key);
}

// Keys that were there before the run stay, without the values the run wrote.
void SequenceFixture::RemoveInstallationKey() {
    if (createdInstallationKey_) {
        RegDeleteKeyA(HKEY_LOCAL_MACHINE, installationKey);
    } else {
        HKEY key = nullptr;
        if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, installationKey, 0, KEY_SET_VALUE, &key) ==
            ERROR_SUCCESS) {
            RegDeleteValueA(key, "InstalledServicesFlags");
            RegDeleteValueA(key, "SQLServerPort");
            RegCloseKey(key);
        }
    }
    if (createdProductKey_)
        RegDeleteKeyA(HKEY_LOCAL_MACHINE, productKey);
}

// The machine is the test tree's own: a product service on it is one a test made.
void SequenceFixture::RemoveProductServices(const char* when) {
    for (const char* service : productServices) {
        const std::string what =
            std::string("the service \"") + service + "\" " + when + " is removed";
        Check(RemoveService(service) && !QueryServiceConfiguration(service).exists, what.c_str());
    }
}
