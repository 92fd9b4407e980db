// Export table of USER32.
#include "../kernel32/builtin.h"

namespace k32 {

const ExportTable& User32Exports() {
    // The programs link USER32 directly and look nothing up in it at run time.
    static const ExportTable table{};
    return table;
}

} // namespace k32
