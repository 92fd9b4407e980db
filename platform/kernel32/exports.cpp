// Export tables of KERNEL32 and of the process-status libraries PSAPI and VDMDBG.
#include "builtin.h"

namespace k32 {

const ExportTable& Kernel32Exports() {
    // The Tool Help snapshot functions (CreateToolhelp32Snapshot, Process32First,
    // Process32Next) join this table when the process list is built.
    static const ExportTable table{};
    return table;
}

const ExportTable& PsapiExports() {
    // EnumProcesses, EnumProcessModules and GetModuleBaseNameA join this table
    // when the process list is built; until then PSAPI is a DLL without exports.
    static const ExportTable table{};
    return table;
}

const ExportTable& VdmdbgExports() {
    // VDMEnumTaskWOWEx joins this table with the process list.
    static const ExportTable table{};
    return table;
}

} // namespace k32
