// Export table of GDI32.
#include "../kernel32/builtin.h"

namespace k32 {

const ExportTable& Gdi32Exports() {
    // The programs link GDI32 directly and look nothing up in it at run time.
    static const ExportTable table{};
    return table;
}

} // namespace k32
