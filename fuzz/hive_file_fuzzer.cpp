// A hive file as a damaged disk may leave it: the registry's reader takes any bytes, answers a
// status and a tree in which every name finds its own key or value, the tree that the pure
// parser gives for the same bytes.
#include "fuzzmachine.h"

#include "advapi32/registry_hive.h"

#include <vector>

namespace {

// Every key and value of the tree, found again by its name; iterative, as a tree may be deep.
void CheckTree(const advapi::RegistryKeyNode& root) {
    std::vector<const advapi::RegistryKeyNode*> pending = {&root};
    while (!pending.empty()) {
        const advapi::RegistryKeyNode* key = pending.back();
        pending.pop_back();
        for (const auto& value : key->Values())
            FUZZ_CHECK(key->FindValue(value.name) == &value);
        for (const auto& entry : key->Subkeys()) {
            FUZZ_CHECK(key->FindSubkey(entry.second->Name()) == entry.second.get());
            pending.push_back(entry.second.get());
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string path = fuzzing::WriteMachineFile("fuzz.hive", fuzzing::Bytes(data, size));
    advapi::Hive hive(path, 0600, false);
    auto reader = hive.Read();
    LONG status = reader.Status();
    FUZZ_CHECK(status == ERROR_SUCCESS || status == ERROR_REGISTRY_CORRUPT ||
               status == ERROR_BADDB);
    CheckTree(reader.Root());
    advapi::RegistryKeyNode parsed;
    advapi::ParseHive(reinterpret_cast<const char*>(data), size, parsed);
    if (status == ERROR_SUCCESS)
        FUZZ_CHECK(advapi::TreeRecords(reader.Root()) == advapi::TreeRecords(parsed));
    return 0;
}
