// Resource scripts: any script compiles, or fails with a ScriptError, and ends within the
// compiler's bounds; the files it may name lie beside it.
#include "fuzzmachine.h"

#include "script.h"

#include <string>

namespace {

// A bitmap, an icon, a header, a manifest and raw data, named a.bmp, a.ico, a.h, a.manifest
// and a.bin, for the seeds and the mutations to refer to.
std::string Folder() {
    static const std::string folder = [] {
        std::string bmp = std::string("BM") + std::string(12, '\0') + '\x28' +
                          std::string(39, '\0') + std::string(4, '\xff');
        std::string ico = std::string("\0\0\1\0\1\0", 6) +
                          std::string("\x10\x10\0\0\1\0\x20\0", 8) +
                          std::string("\x28\0\0\0\x16\0\0\0", 8) + std::string(40, '\x01');
        fuzzing::WriteMachineFile("rc/a.bmp", bmp);
        fuzzing::WriteMachineFile("rc/a.ico", ico);
        fuzzing::WriteMachineFile("rc/a.h",
                                  "#define IDD_MAIN 100\n#define IDC_TEXT (IDD_MAIN + 1)\n");
        fuzzing::WriteMachineFile("rc/a.manifest", "<assembly/>\n");
        fuzzing::WriteMachineFile("rc/a.bin", std::string("\0\1\2\3", 4));
        return fuzzing::Machine() + "/rc";
    }();
    return folder;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string folder = Folder();
    std::string script = fuzzing::WriteMachineFile("rc/fuzz.rc", fuzzing::Bytes(data, size));
    try {
        auto resources = rc::CompileScript(script, {folder});
        std::string source = rc::GenerateSource(resources, "fuzz.rc");
        FUZZ_CHECK(resources.empty() || source.find("kModuleResources") != std::string::npos);
    } catch (const rc::ScriptError& e) {
        FUZZ_CHECK(*e.what() != 0);
    }
    return 0;
}
