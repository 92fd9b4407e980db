// Test support for the hive file tests: crafted records and files, and a fresh look at a file.
#pragma once

#include <windows.h>

#include "../registry_hive.h"
#include "../registry_journal.h"
#include "testmachine.h"

#include <string>
#include <vector>

namespace hivetest {

// A record as the registry writes it; values are texts (REG_SZ).
inline std::string Record(advapi::JournalOp op, const std::string& path,
                          const std::string& name = "", const std::string& data = "",
                          advapi::HiveFormat format = advapi::HiveFormat::Marked) {
    advapi::JournalRecord record;
    record.op = op;
    record.path = path;
    record.name = name;
    record.type = op == advapi::JournalOp::SetValue ? REG_SZ : REG_NONE;
    record.data = data;
    std::string bytes;
    advapi::AppendRecord(bytes, record, format);
    return bytes;
}

inline std::string CreateKey(const std::string& path) {
    return Record(advapi::JournalOp::CreateKey, path);
}

inline std::string SetValue(const std::string& path, const std::string& name,
                            const std::string& data) {
    return Record(advapi::JournalOp::SetValue, path, name, data);
}

// A file of the header and the records, one after the other.
inline std::string Image(const std::vector<std::string>& records,
                         const advapi::HiveHeader& header = advapi::HiveHeader()) {
    std::string bytes = advapi::EncodeHiveHeader(header);
    for (const auto& record : records)
        bytes += record;
    return bytes;
}

inline std::string MachineHive(const w32test::TestMachine& machine) {
    return machine.Prefix() + "/registry/machine.hive";
}

inline std::string MachineLog(const w32test::TestMachine& machine) {
    return w32test::ReadHostFile(machine.Prefix() + "/logs/machine.log");
}

// Runs look(root) on the tree that a process which never saw the file reads from it.
template <class Look> LONG FreshLook(const std::string& path, Look&& look) {
    advapi::Hive hive(path, 0644, false);
    advapi::Hive::Reader reader = hive.Read();
    if (reader.Status() == ERROR_SUCCESS)
        look(reader.Root());
    return reader.Status();
}

// The data of the value of the key in a fresh look at the file; status says whether it is there.
inline std::string FreshValue(const std::string& path, const std::string& key,
                              const std::string& name, LONG* status) {
    std::string data;
    LONG found = ERROR_FILE_NOT_FOUND;
    *status = FreshLook(path, [&](const advapi::RegistryKeyNode& root) {
        const advapi::RegistryKeyNode* node = advapi::FindKeyNamed(root, advapi::SplitKeyPath(key));
        const advapi::RegistryValue* value = node ? node->FindValue(name) : nullptr;
        if (value) {
            data = value->data;
            found = ERROR_SUCCESS;
        }
    });
    if (*status == ERROR_SUCCESS)
        *status = found;
    return data;
}

} // namespace hivetest
