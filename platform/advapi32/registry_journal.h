// The hive file's format: a header, then marked, length-prefixed, checksummed change records.
//
//   header  "W32HIVE2", then 64-bit numbers: the offset where the records written since the
//           last compaction begin, the device, inode and two offsets of the file it was
//           compacted from (see HiveHeader), a CRC-32 of all that, 4 bytes of zero
//   record  mark "\xA7REC", 32-bit payload length, CRC-32 of length and payload, payload
//   payload op (1 byte), key path, value name, value type, value data
//
// Strings and data are a 32-bit length and the bytes; numbers are little-endian. Files of the
// first format ("W32HIVE1", a 16-byte header and records without the mark) are still read.
//
// Damage never hides what follows it. A record that does not check out is skipped up to the
// next mark that starts an intact record, so one flipped bit costs the one record it lands
// in. Bytes that no intact record follows are the end of a write that did not finish when they
// are the start of a record running past the end of the file (a writer may cut those away);
// anything else there is damage, which stays in the file until a compaction, which keeps a
// copy first. An intact record that names a key or value Windows would refuse (a NUL byte in
// a name, a name too long, a path too deep) is skipped and reported in the same way, so that
// the tree never holds a name that a caller could not have given.
//
// Nothing here touches a file or global state: ParseHive is what a fuzzer calls.
#pragma once

#include "registry_tree.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace advapi {

enum class JournalOp : uint8_t { CreateKey = 1, DeleteKey = 2, SetValue = 3, DeleteValue = 4 };

struct JournalRecord {
    JournalOp op = JournalOp::CreateKey;
    std::string path; // names from the hive's root, joined by backslashes
    std::string name; // value name (SetValue, DeleteValue)
    DWORD type = REG_NONE;
    std::string data;
};

enum class HiveFormat { First, Marked };

constexpr size_t kFirstHeaderSize = 16;
constexpr size_t kHiveHeaderSize = 56;
// Larger payloads are taken for damaged length fields when read, so none is written.
constexpr uint32_t kMaxRecordPayload = 1u << 30;

// What a compaction tells the readers of the file it replaced. The tree of the old file
// (predecessorDevice, predecessorInode) at offset predecessorMark is the tree of this one at
// compactedSize, and the old file's records from predecessorMark to predecessorEnd were
// copied unchanged from compactedSize on; so a reader that knows the old file goes on from
// where it was instead of reading the new one whole. Zeros: no predecessor.
struct HiveHeader {
    HiveFormat format = HiveFormat::Marked;
    uint64_t compactedSize = kHiveHeaderSize;
    uint64_t predecessorDevice = 0;
    uint64_t predecessorInode = 0;
    uint64_t predecessorMark = 0;
    uint64_t predecessorEnd = 0;
};

size_t HeaderSize(HiveFormat format);
std::string EncodeHiveHeader(const HiveHeader& header);

// Missing: fewer bytes than a header, and those the start of one (a first write that did not
// finish). Unknown: no header of either format; ParseHive tells damage from a foreign file.
enum class HeaderState { Missing, Valid, Unknown };
HeaderState DecodeHiveHeader(const char* bytes, size_t size, HiveHeader& header);

void AppendRecord(std::string& out, const JournalRecord& record,
                  HiveFormat format = HiveFormat::Marked);

// Why an intact record may not be replayed, or null when it may.
const char* RecordFault(const JournalRecord& record);

// Changes the tree as the record says; a record about a missing key changes nothing.
void ApplyRecord(RegistryKeyNode& root, const JournalRecord& record);

// The records that build the tree from nothing: what a compacted hive holds.
void AppendTreeRecords(std::string& out, const RegistryKeyNode& root);
// The same records on their own, as a text that two trees can be compared by.
std::string TreeRecords(const RegistryKeyNode& root);

// A stretch of the file that was skipped: unreadable bytes, or one intact record (what
// says why) whose names are not allowed.
struct JournalDamage {
    uint64_t offset = 0;
    uint64_t length = 0;
    const char* what = nullptr; // null: unreadable bytes
};

// What a replay found, in offsets of the file.
struct JournalScan {
    uint64_t end = 0;      // after the last intact record; what follows is read again next time
    uint64_t appendAt = 0; // where the next record goes: the start of an unfinished record, or
                           // the end of the bytes
    size_t records = 0;    // replayed
    std::vector<JournalDamage> damage; // skipped stretches before end
    // Unreadable bytes from end to appendAt, not (yet) followed by an intact record.
    uint64_t UnreadableTail() const { return appendAt - end; }
};

// Replays into the tree the records of bytes, which are the file's from offset base on, base
// being the start of a record.
JournalScan ReplayJournal(const char* bytes, size_t size, uint64_t base, HiveFormat format,
                          RegistryKeyNode& root);

// A whole hive file, as ParseHive reads it.
enum class HiveState {
    Empty,         // no complete header: an empty hive (no bytes, or a torn first write)
    Valid,         // a header and records
    HeaderDamaged, // a header that does not check out, or sizes it gives that the file
                   // cannot have; the records after it are read
    Foreign,       // no hive: neither a header nor a record
};
struct HiveScan {
    HiveState state = HiveState::Empty;
    HiveHeader header; // as the file gives it when Valid; else what a writer starts from
    JournalScan journal;
};

// Parses the bytes of a hive file and replays its records into root (best given empty).
HiveScan ParseHive(const char* bytes, size_t size, RegistryKeyNode& root);

} // namespace advapi
