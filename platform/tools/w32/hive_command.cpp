// w32 hive: checks a registry hive file for damage, and repairs it.
//
//   w32 hive check [HKLM | HKCU | FILE]   lists what in the hive cannot be read (default HKLM)
//   w32 hive repair [HKLM | HKCU]         writes the hive again without it, keeping a copy
//
// check exits with 0 for a hive without damage, else 1; repair with 0 once the hive is whole.
// A repair takes the hive's lock only for a moment, as any compaction (advapi32/registry_hive.h),
// and keeps the damaged file as <hive>.damaged.N.
#include "commands.h"

#include "../../advapi32/registry_io.h"
#include "../../advapi32/registry_roots.h"
#include "../../host/files.h"
#include "reg_operations.h"

#include <cerrno>
#include <cstdio>
#include <strings.h>

namespace w32tool {
namespace {

struct Target {
    std::string name; // as shown
    std::string path;
    bool root = false; // a predefined root's hive, which repair may write
    advapi::HiveRoot which = advapi::HiveRoot::LocalMachine;
};

bool ParseTarget(const Arguments& args, Target& target) {
    std::string word = args.size() > 1 ? args[1] : "HKLM";
    RegKeyName key;
    if (ParseKeyName(word, key) && key.subkey.empty()) {
        target.root = true;
        target.which = key.root == HKEY_CURRENT_USER ? advapi::HiveRoot::CurrentUser
                                                     : advapi::HiveRoot::LocalMachine;
        target.name = key.rootName;
        target.path = advapi::HivePath(target.which);
    } else {
        target.name = target.path = word;
    }
    return args.size() <= 2;
}

void PrintDamage(const advapi::JournalDamage& d) {
    if (d.what)
        std::printf("  offset %llu: a record of %llu bytes holds %s\n",
                    static_cast<unsigned long long>(d.offset),
                    static_cast<unsigned long long>(d.length), d.what);
    else
        std::printf("  offset %llu: %llu bytes cannot be read\n",
                    static_cast<unsigned long long>(d.offset),
                    static_cast<unsigned long long>(d.length));
}

int Check(const Target& target) {
    std::string bytes;
    if (!host::ReadWholeFile(target.path, bytes))
        return errno == ENOENT ? FailWith("There is no hive at " + target.path + ".")
                               : Fail(advapi::StatusFromErrno(errno));
    advapi::RegistryKeyNode tree;
    advapi::HiveScan scan = advapi::ParseHive(bytes.data(), bytes.size(), tree);
    std::printf("%s (%s): %zu bytes, %zu records\n", target.name.c_str(), target.path.c_str(),
                bytes.size(), scan.journal.records);
    if (scan.state == advapi::HiveState::Foreign)
        return Fail(ERROR_REGISTRY_CORRUPT);
    if (scan.state == advapi::HiveState::HeaderDamaged)
        std::printf("  the header is damaged, or gives sizes that the file cannot have\n");
    for (const auto& d : scan.journal.damage)
        PrintDamage(d);
    if (scan.journal.UnreadableTail())
        PrintDamage(
            advapi::JournalDamage{scan.journal.end, scan.journal.UnreadableTail(), nullptr});
    uint64_t unfinished = bytes.size() - scan.journal.appendAt;
    if (unfinished)
        std::printf("  the file ends in %llu bytes of a record whose write did not complete\n",
                    static_cast<unsigned long long>(unfinished));
    bool damaged = scan.state == advapi::HiveState::HeaderDamaged || !scan.journal.damage.empty() ||
                   scan.journal.UnreadableTail() || unfinished;
    if (!damaged) {
        std::printf("No damage found.\n");
        return 0;
    }
    return Fail(ERROR_BADDB);
}

int Repair(const Target& target) {
    if (!target.root)
        return FailWith("Only the hives of HKLM and HKCU are repaired.");
    advapi::CompactionReport report;
    LONG status = advapi::HiveOf(target.which).Compact(report, true);
    if (status != ERROR_SUCCESS)
        return Fail(status);
    if (!report.compacted)
        return FailWith("The hive is being compacted by another process; try again.");
    if (report.damagedCopy.empty()) {
        std::printf("No damage found; the hive was compacted (%llu bytes, before %llu).\n",
                    static_cast<unsigned long long>(report.sizeAfter),
                    static_cast<unsigned long long>(report.sizeBefore));
        return 0;
    }
    std::printf("%s was written again without what could not be read (%zu damaged places%s); "
                "the damaged file is kept as %s.\n",
                target.name.c_str(), report.damage.size(),
                report.headerDamaged ? ", a damaged header" : "", report.damagedCopy.c_str());
    return 0;
}

} // namespace

int HiveCommand(const Arguments& args) {
    Target target;
    if (args.empty() || !ParseTarget(args, target)) {
        std::fprintf(stderr, "usage: w32 hive check [HKLM | HKCU | FILE]\n"
                             "       w32 hive repair [HKLM | HKCU]\n");
        return 1;
    }
    if (strcasecmp(args[0].c_str(), "check") == 0)
        return Check(target);
    if (strcasecmp(args[0].c_str(), "repair") == 0)
        return Repair(target);
    return HiveCommand({});
}

} // namespace w32tool
