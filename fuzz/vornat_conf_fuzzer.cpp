// bin\vornat.conf through the console launchers' reader: any file, any setting name asked for.
//
// The input is the name, a line feed, then the file; an input without a line feed asks for the
// names the launchers ask for.
#include "fuzzmachine.h"

#include "CText.h"
#include "ConfigReader.h"
#include "InstallationKey.h"

#include <windows.h>

#include <cstring>

namespace {

// The installation key naming C:\Installed\, whose bin\vornat.conf the reader reads.
void Install() {
    static const bool installed = [] {
        fuzzing::Machine();
        HKEY key;
        const char directory[] = "C:\\Installed\\";
        bool ok = RegCreateKeyExA(HKEY_LOCAL_MACHINE, installationKey, 0, nullptr, 0,
                                  KEY_ALL_ACCESS, nullptr, &key, nullptr) == ERROR_SUCCESS;
        ok = ok &&
             RegSetValueExA(key, "Directory", 0, REG_SZ, reinterpret_cast<const BYTE*>(directory),
                            sizeof directory) == ERROR_SUCCESS;
        FUZZ_CHECK(ok); // the registry of a machine of our own takes the key
        RegCloseKey(key);
        return true;
    }();
    (void)installed;
}

// False leaves the text as it was; a value found ends in no space, backslash or NUL.
void Read(const char* name) {
    CText value("unchanged");
    if (!ReadConfigValue(name, &value)) {
        FUZZ_CHECK(value.Equals("unchanged"));
        return;
    }
    char last = value.LastChar();
    FUZZ_CHECK(value.Length() == 0 || (last != ' ' && last != '\\' && last != 0));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Install();
    std::string input = fuzzing::Bytes(data, size);
    size_t end = input.find('\n');
    std::string name = end == std::string::npos ? "" : input.substr(0, end);
    fuzzing::WriteMachineFile("drive_c/Installed/bin/vornat.conf",
                              end == std::string::npos ? input : input.substr(end + 1));
    if (end == std::string::npos || name.size() >= 100) {
        Read("https port");
        Read("context root");
    } else {
        Read(name.c_str()); // the launchers' names fit in 100 bytes
    }
    return 0;
}
