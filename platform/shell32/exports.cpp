// Export table of SHELL32.
#include "../kernel32/builtin.h"

#include <shellapi.h>

namespace k32 {

const ExportTable& Shell32Exports() {
    static const ExportTable table{W32_EXPORT(ShellExecuteA)};
    return table;
}

} // namespace k32
