// Writing and reading the daemon's state file, in the fields of the daemon's own messages.
#include "statefile.h"

#include "log.h"

#include "advapi32/registry_tree.h"
#include "advapi32/scm_protocol.h"
#include "host/files.h"
#include "host/machine.h"

#include <cerrno>

namespace scm {
namespace {

const uint32_t kFormat = 1;

std::string StatePath() {
    return host::MachinePath("scm/state");
}

void WriteRecord(advapi::MessageWriter& m, const ServiceRuntime& rt) {
    m.Text(rt.name).Status(rt.status);
    m.Number(static_cast<uint32_t>(rt.pid));
    m.Number(static_cast<uint32_t>(rt.pidStartTime))
        .Number(static_cast<uint32_t>(rt.pidStartTime >> 32));
    m.Text(rt.token).Texts(rt.arguments).Number(rt.mainStarted);
}

void ReadRecord(advapi::MessageReader& r, ServiceRuntime& rt) {
    rt.name = r.Text();
    rt.status = r.Status();
    rt.pid = static_cast<pid_t>(r.Number());
    unsigned long long low = r.Number();
    unsigned long long high = r.Number();
    rt.pidStartTime = low | (high << 32);
    rt.token = r.Text();
    rt.arguments = r.Texts();
    rt.mainStarted = r.Number() != 0;
}

} // namespace

void SaveState(const Manager& manager) {
    advapi::MessageWriter m;
    m.Number(kFormat).Number(static_cast<uint32_t>(manager.services.size()));
    for (const auto& entry : manager.services)
        WriteRecord(m, entry.second);
    std::string path = StatePath();
    if (!host::ReplaceFileContent(path, path + ".new", m.Bytes(), 0600))
        Log("cannot write the state file %s (errno %d)", path.c_str(), errno);
}

void LoadState(Manager& manager) {
    std::string bytes;
    host::ReadWholeFile(StatePath(), bytes); // none yet: no services have run
    advapi::MessageReader r(bytes);
    if (r.Number() != kFormat)
        return;
    uint32_t count = r.Number();
    for (uint32_t i = 0; i < count && r.Ok(); ++i) {
        ServiceRuntime rt;
        ReadRecord(r, rt);
        if (r.Ok())
            manager.services[advapi::FoldName(rt.name)] = rt;
    }
}

} // namespace scm
