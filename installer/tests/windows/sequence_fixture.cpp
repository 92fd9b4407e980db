// The installation sequence's machine: folders, key and services, made and removed.
#include "sequence_fixture.h"

#include "machine_state.h"

#include <windows.h>

const char* const SequenceFixture::productServices[4] = {"MySQL Server", "ipc-daemon", "postmaster",
                                                         "Vornat Server"};
const char SequenceFixture::installationKey[] = "Software\\Ulmanor Software\\Vornat";
const char SequenceFixture::originalJavaSecurity[] =
    "security.provider.1=sun.security.provider.Sun\r\n"
    "security.provider.2=com.sun.rsajca.Provider\r\n"
    "security.provider.3=com.sun.crypto.provider.SunJCE\r\n";

namespace {

const char productKey[] = "Software\\Ulmanor Software";

bool CreateFolders(const conformance::ScratchFolder& root, const char* const* below) {
    bool made = true;
    for (; *below; ++below)
        made = CreateDirectoryA((root / *below).c_str(), nullptr) && made;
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

SequenceFixture::SequenceFixture(const char* name)
    : root_(std::string("library-host-") + name), installDir_(root_ / "install"),
      jreHome_(root_ / "jre") {
    const char* const folders[] = {"install",       "jre",  "jre\\lib", "jre\\lib\\security",
                                   "jre\\lib\\ext", nullptr};
    ok(CreateFolders(root_, folders), "the folders of %s are made", name);
    ok(conformance::WriteWholeFile(JavaSecurityPath(), originalJavaSecurity),
       "java.security is written");
    ok(conformance::WriteWholeFile(ConflictingLibraryPath(), "a conflicting library") &&
           SetFileAttributesA(ConflictingLibraryPath().c_str(), FILE_ATTRIBUTE_READONLY),
       "the conflicting library is laid out read-only");
    CreateInstallationKey();
    RemoveProductServices("left by an earlier run");
}

SequenceFixture::~SequenceFixture() {
    RemoveProductServices("made by the run");
    RemoveInstallationKey();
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
    ok(RegOpenKeyExA(HKEY_LOCAL_MACHINE, installationKey, 0, KEY_SET_VALUE, &key) == ERROR_SUCCESS,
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
    for (const char* service : productServices)
        ok(RemoveService(service) && !QueryServiceConfiguration(service).exists,
           "the service \"%s\" %s is removed", service, when);
}
