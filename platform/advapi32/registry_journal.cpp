// Encoding, decoding, checking and replay of the hive file's header and change records.
#include "registry_journal.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace advapi {
namespace {

const char kFirstMagic[8] = {'W', '3', '2', 'H', 'I', 'V', 'E', '1'};
const char kMagic[8] = {'W', '3', '2', 'H', 'I', 'V', 'E', '2'};
const char kMark[4] = {'\xA7', 'R', 'E', 'C'};
constexpr size_t kChecksummedHeader = 48; // the header's bytes that its CRC covers

// A resynchronisation tries candidates at marks; this many bytes of checksumming per byte of
// input, and a little more, is all it may spend, so that a file full of false marks cannot
// make a reader take quadratic time.
constexpr size_t kResyncWorkPerByte = 4;
constexpr size_t kResyncWorkBase = 1 << 20;

// CRC-32 (IEEE) over two pieces, so that a record's length and payload need no copy.
uint32_t Crc32(const char* first, size_t firstSize, const char* second, size_t secondSize) {
    static const std::array<uint32_t, 256> table = [] {
        std::array<uint32_t, 256> t{};
        for (uint32_t i = 0; i < 256; ++i) {
            uint32_t c = i;
            for (int k = 0; k < 8; ++k)
                c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[i] = c;
        }
        return t;
    }();
    uint32_t crc = 0xFFFFFFFFu;
    auto feed = [&](const char* bytes, size_t size) {
        for (size_t i = 0; i < size; ++i)
            crc = table[(crc ^ static_cast<unsigned char>(bytes[i])) & 0xFF] ^ (crc >> 8);
    };
    feed(first, firstSize);
    feed(second, secondSize);
    return crc ^ 0xFFFFFFFFu;
}

void PutNumber(std::string& out, uint64_t value, int bytes) {
    for (int i = 0; i < bytes; ++i)
        out += static_cast<char>((value >> (8 * i)) & 0xFF);
}

uint64_t GetNumber(const char* bytes, int count) {
    uint64_t value = 0;
    for (int i = 0; i < count; ++i)
        value |= static_cast<uint64_t>(static_cast<unsigned char>(bytes[i])) << (8 * i);
    return value;
}

void PutString(std::string& out, const std::string& s) {
    PutNumber(out, s.size(), 4);
    out += s;
}

// Reads the fields of a payload in order; false once one runs past the end.
class PayloadReader {
  public:
    PayloadReader(const char* bytes, size_t size) : p_(bytes), left_(size) {}
    bool Number(uint64_t& value, int bytes) {
        if (left_ < static_cast<size_t>(bytes))
            return false;
        value = GetNumber(p_, bytes);
        Skip(bytes);
        return true;
    }
    bool String(std::string& s) {
        uint64_t size;
        if (!Number(size, 4) || left_ < size)
            return false;
        s.assign(p_, size);
        Skip(size);
        return true;
    }
    bool AtEnd() const { return left_ == 0; }

  private:
    void Skip(size_t n) {
        p_ += n;
        left_ -= n;
    }
    const char* p_;
    size_t left_;
};

bool DecodePayload(const char* bytes, size_t size, JournalRecord& record) {
    PayloadReader reader(bytes, size);
    uint64_t op, type;
    if (!reader.Number(op, 1) || !reader.String(record.path) || !reader.String(record.name) ||
        !reader.Number(type, 4) || !reader.String(record.data) || !reader.AtEnd())
        return false;
    if (op < static_cast<uint64_t>(JournalOp::CreateKey) ||
        op > static_cast<uint64_t>(JournalOp::DeleteValue))
        return false;
    record.op = static_cast<JournalOp>(op);
    record.type = static_cast<DWORD>(type);
    return true;
}

size_t MarkSize(HiveFormat format) {
    return format == HiveFormat::Marked ? sizeof kMark : 0;
}

// True when the bytes at the start may be the beginning of a record that the file ends inside.
bool RunsPastEnd(const char* bytes, size_t size, HiveFormat format) {
    size_t mark = MarkSize(format);
    if (std::memcmp(bytes, kMark, std::min(size, mark)) != 0)
        return false;
    if (size < mark + 8)
        return true;
    uint64_t length = GetNumber(bytes + mark, 4);
    return length <= kMaxRecordPayload && length > size - mark - 8;
}

// The size of the whole, intact record at the start of the bytes, or 0. work counts the bytes
// checksummed.
size_t DecodeRecord(const char* bytes, size_t size, HiveFormat format, JournalRecord& record,
                    size_t& work) {
    size_t mark = MarkSize(format);
    if (size < mark + 8 || std::memcmp(bytes, kMark, mark) != 0)
        return 0;
    uint64_t length = GetNumber(bytes + mark, 4);
    if (length > kMaxRecordPayload || length > size - mark - 8)
        return 0;
    const char* payload = bytes + mark + 8;
    work += length;
    if (GetNumber(bytes + mark + 4, 4) != Crc32(bytes + mark, 4, payload, length))
        return 0;
    return DecodePayload(payload, length, record) ? mark + 8 + length : 0;
}

// Replays one file's worth of bytes, keeping count of the checksumming spent on resyncs.
class Replay {
  public:
    Replay(const char* bytes, size_t size, uint64_t base, HiveFormat format, RegistryKeyNode& root)
        : bytes_(bytes), size_(size), base_(base), format_(format), root_(root),
          budget_(kResyncWorkPerByte * size + kResyncWorkBase) {}

    JournalScan Run() {
        JournalScan scan;
        size_t pos = 0;
        while (pos < size_) {
            JournalRecord record;
            size_t work = 0;
            if (size_t n = DecodeRecord(bytes_ + pos, size_ - pos, format_, record, work)) {
                Take(record, pos, n, scan);
                pos += n;
                continue;
            }
            size_t next = NextIntact(pos + 1);
            if (next == kNone)
                break;
            scan.damage.push_back(JournalDamage{base_ + pos, next - pos, nullptr});
            pos = next;
        }
        scan.end = base_ + std::min(pos, size_);
        scan.appendAt = base_ + (pos >= size_ ? size_ : UnfinishedStart(pos));
        return scan;
    }

  private:
    static constexpr size_t kNone = static_cast<size_t>(-1);

    void Take(const JournalRecord& record, size_t pos, size_t n, JournalScan& scan) {
        if (const char* fault = RecordFault(record)) {
            scan.damage.push_back(JournalDamage{base_ + pos, n, fault});
        } else {
            ApplyRecord(root_, record);
            ++scan.records;
        }
    }

    // The next mark from which an intact record starts, within the budget; kNone when none.
    size_t NextIntact(size_t from) {
        if (format_ != HiveFormat::Marked)
            return kNone;
        for (size_t q = NextMark(from); q != kNone; q = NextMark(q + 1)) {
            size_t work = 0;
            JournalRecord record;
            size_t n = DecodeRecord(bytes_ + q, size_ - q, format_, record, work);
            if (n)
                return q;
            if (work > budget_)
                return kNone;
            budget_ -= work;
        }
        return kNone;
    }

    // The next place at or after from where a whole mark, or the start of one cut off by the
    // end of the bytes, begins.
    size_t NextMark(size_t from) const {
        for (size_t q = from; q < size_; ++q) {
            const void* hit = std::memchr(bytes_ + q, kMark[0], size_ - q);
            if (!hit)
                return kNone;
            q = static_cast<size_t>(static_cast<const char*>(hit) - bytes_);
            if (std::memcmp(bytes_ + q, kMark, std::min(size_ - q, sizeof kMark)) == 0)
                return q;
        }
        return kNone;
    }

    // Where a record that the bytes end inside begins, at or after pos; size_ when none does.
    // A mark inside the extent of a whole record that is damaged is that record's data: cutting
    // there would destroy bytes that could not be read.
    size_t UnfinishedStart(size_t pos) const {
        if (format_ != HiveFormat::Marked)
            return RunsPastEnd(bytes_ + pos, size_ - pos, format_) ? pos : size_;
        size_t covered = pos;
        for (size_t q = NextMark(pos); q != kNone; q = NextMark(q + 1)) {
            if (q >= covered && RunsPastEnd(bytes_ + q, size_ - q, format_))
                return q;
            if (size_ - q >= sizeof kMark + 8)
                covered = std::max<size_t>(covered, q + sizeof kMark + 8 +
                                                        GetNumber(bytes_ + q + sizeof kMark, 4));
        }
        return size_;
    }

    const char* bytes_;
    size_t size_;
    uint64_t base_;
    HiveFormat format_;
    RegistryKeyNode& root_;
    size_t budget_;
};

RegistryKeyNode* FindByPath(RegistryKeyNode& root, const std::vector<std::string>& names) {
    RegistryKeyNode* key = &root;
    for (size_t i = 0; key && i < names.size(); ++i)
        key = key->FindSubkey(names[i]);
    return key;
}

void AppendKeyRecords(std::string& out, const RegistryKeyNode& key, const std::string& path) {
    if (!path.empty()) {
        JournalRecord create;
        create.path = path;
        AppendRecord(out, create);
    }
    for (const auto& value : key.Values()) {
        JournalRecord set;
        set.op = JournalOp::SetValue;
        set.path = path;
        set.name = value.name;
        set.type = value.type;
        set.data = value.data;
        AppendRecord(out, set);
    }
    for (const auto& entry : key.Subkeys()) {
        const RegistryKeyNode& sub = *entry.second;
        AppendKeyRecords(out, sub, path.empty() ? sub.Name() : path + "\\" + sub.Name());
    }
}

// Whether the bytes are the start of a header of either format.
bool StartsAHeader(const char* bytes, size_t size) {
    size_t n = std::min(size, sizeof kMagic);
    return std::memcmp(bytes, kMagic, n) == 0 || std::memcmp(bytes, kFirstMagic, n) == 0;
}

} // namespace

size_t HeaderSize(HiveFormat format) {
    return format == HiveFormat::Marked ? kHiveHeaderSize : kFirstHeaderSize;
}

std::string EncodeHiveHeader(const HiveHeader& header) {
    if (header.format == HiveFormat::First) {
        std::string first(kFirstMagic, sizeof kFirstMagic);
        PutNumber(first, header.compactedSize, 8);
        return first;
    }
    std::string bytes(kMagic, sizeof kMagic);
    for (uint64_t field : {header.compactedSize, header.predecessorDevice, header.predecessorInode,
                           header.predecessorMark, header.predecessorEnd})
        PutNumber(bytes, field, 8);
    PutNumber(bytes, Crc32(bytes.data(), bytes.size(), nullptr, 0), 4);
    PutNumber(bytes, 0, 4);
    return bytes;
}

HeaderState DecodeHiveHeader(const char* bytes, size_t size, HiveHeader& header) {
    if (size >= sizeof kFirstMagic && std::memcmp(bytes, kFirstMagic, sizeof kFirstMagic) == 0) {
        if (size < kFirstHeaderSize)
            return HeaderState::Missing;
        header = HiveHeader();
        header.format = HiveFormat::First;
        header.compactedSize = GetNumber(bytes + sizeof kFirstMagic, 8);
        return HeaderState::Valid;
    }
    if (size < kHiveHeaderSize)
        return StartsAHeader(bytes, size) ? HeaderState::Missing : HeaderState::Unknown;
    if (std::memcmp(bytes, kMagic, sizeof kMagic) != 0 ||
        GetNumber(bytes + kChecksummedHeader, 4) != Crc32(bytes, kChecksummedHeader, nullptr, 0))
        return HeaderState::Unknown;
    header = HiveHeader();
    uint64_t* fields[] = {&header.compactedSize, &header.predecessorDevice,
                          &header.predecessorInode, &header.predecessorMark,
                          &header.predecessorEnd};
    for (size_t i = 0; i < 5; ++i)
        *fields[i] = GetNumber(bytes + sizeof kMagic + 8 * i, 8);
    return HeaderState::Valid;
}

void AppendRecord(std::string& out, const JournalRecord& record, HiveFormat format) {
    std::string payload;
    payload += static_cast<char>(record.op);
    PutString(payload, record.path);
    PutString(payload, record.name);
    PutNumber(payload, record.type, 4);
    PutString(payload, record.data);
    std::string length;
    PutNumber(length, payload.size(), 4);
    out.append(kMark, MarkSize(format));
    out += length;
    PutNumber(out, Crc32(length.data(), 4, payload.data(), payload.size()), 4);
    out += payload;
}

const char* RecordFault(const JournalRecord& record) {
    size_t depth = 0;
    for (size_t start = 0; !record.path.empty() && start <= record.path.size(); ++depth) {
        size_t end = std::min(record.path.find('\\', start), record.path.size());
        if (const char* fault = KeyNameFault(record.path.substr(start, end - start)))
            return fault;
        if (depth == kMaxKeyDepth)
            return "a key path deeper than 512 keys";
        start = end + 1;
    }
    bool keyRecord = record.op == JournalOp::CreateKey || record.op == JournalOp::DeleteKey;
    if (keyRecord)
        return record.path.empty() ? "a key record without a key" : nullptr;
    return ValueNameFault(record.name);
}

void ApplyRecord(RegistryKeyNode& root, const JournalRecord& record) {
    std::vector<std::string> names = SplitKeyPath(record.path);
    if (record.op == JournalOp::CreateKey) {
        RegistryKeyNode* key = &root;
        for (const auto& name : names)
            key = &key->SubkeyForWriting(name);
        return;
    }
    if (record.op == JournalOp::DeleteKey) {
        if (names.empty())
            return;
        std::string last = names.back();
        names.pop_back();
        if (RegistryKeyNode* parent = FindByPath(root, names))
            parent->RemoveSubkey(last);
        return;
    }
    RegistryKeyNode* key = FindByPath(root, names);
    if (!key)
        return;
    if (record.op == JournalOp::SetValue)
        key->SetValue(record.name, record.type, record.data);
    else
        key->RemoveValue(record.name);
}

void AppendTreeRecords(std::string& out, const RegistryKeyNode& root) {
    AppendKeyRecords(out, root, "");
}

std::string TreeRecords(const RegistryKeyNode& root) {
    std::string records;
    AppendTreeRecords(records, root);
    return records;
}

JournalScan ReplayJournal(const char* bytes, size_t size, uint64_t base, HiveFormat format,
                          RegistryKeyNode& root) {
    return Replay(bytes, size, base, format, root).Run();
}

HiveScan ParseHive(const char* bytes, size_t size, RegistryKeyNode& root) {
    HiveScan scan;
    HeaderState header = DecodeHiveHeader(bytes, size, scan.header);
    if (header == HeaderState::Missing)
        return scan;
    if (header == HeaderState::Valid) {
        size_t start = HeaderSize(scan.header.format);
        scan.state = HiveState::Valid;
        scan.journal = ReplayJournal(bytes + start, size - start, start, scan.header.format, root);
        if (scan.header.compactedSize >= start && scan.header.compactedSize <= size)
            return scan;
    } else if (size > kHiveHeaderSize) {
        // Damage in the header, or a foreign file: intact records after it tell which.
        scan.journal = ReplayJournal(bytes + kHiveHeaderSize, size - kHiveHeaderSize,
                                     kHiveHeaderSize, HiveFormat::Marked, root);
    }
    bool intact = scan.journal.records > 0 ||
                  std::any_of(scan.journal.damage.begin(), scan.journal.damage.end(),
                              [](const JournalDamage& d) { return d.what != nullptr; });
    if (header != HeaderState::Valid && !intact) {
        scan.state = HiveState::Foreign;
        scan.journal = JournalScan();
        return scan;
    }
    scan.state = HiveState::HeaderDamaged;
    HiveFormat format = header == HeaderState::Valid ? scan.header.format : HiveFormat::Marked;
    scan.header = HiveHeader();
    scan.header.format = format;
    scan.header.compactedSize = size; // compacted again once it has doubled
    return scan;
}

} // namespace advapi
