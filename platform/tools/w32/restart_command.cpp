// w32 restart: restarts the machine as ExitWindowsEx(EWX_REBOOT) does: its programs end (all
// but this tool and the programs it runs under), the moves left for the restart are carried
// out, and a service control manager that ran starts again with its automatic services.
#include "commands.h"

#include "../../kernel32/machinerestart.h"

#include <cstdio>

namespace w32tool {

int RestartCommand(const Arguments& args) {
    if (!args.empty()) {
        std::fprintf(stderr, "ERROR: restart takes no arguments.\n");
        return 1;
    }
    k32::RestartReport report = k32::EndMachineSession(k32::MachineEnd::Restart);
    for (const auto& line : report.done)
        std::printf("%s\n", line.c_str());
    for (const auto& line : report.failed)
        std::fprintf(stderr, "ERROR: %s\n", line.c_str());
    std::printf("The machine has restarted: %zu pending move(s) carried out, %zu failed.\n",
                report.done.size(), report.failed.size());
    return report.failed.empty() ? 0 : 1;
}

} // namespace w32tool
