// Encoding, decoding and replay of the hive file's change records.
#include "registry_journal.h"

#include <array>
#include <cstring>

namespace advapi {
namespace {

const char kMagic[8] = {'W', '3', '2', 'H', 'I', 'V', 'E', '1'};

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

} // namespace

std::string EncodeHiveHeader(uint64_t compactedSize) {
    std::string header(kMagic, sizeof kMagic);
    PutNumber(header, compactedSize, 8);
    return header;
}

HeaderState DecodeHiveHeader(const char* bytes, size_t size, uint64_t& compactedSize) {
    if (size < kHiveHeaderSize)
        return HeaderState::Missing;
    if (std::memcmp(bytes, kMagic, sizeof kMagic) != 0)
        return HeaderState::Foreign;
    compactedSize = GetNumber(bytes + sizeof kMagic, 8);
    return HeaderState::Valid;
}

void AppendRecord(std::string& out, const JournalRecord& record) {
    std::string payload;
    payload += static_cast<char>(record.op);
    PutString(payload, record.path);
    PutString(payload, record.name);
    PutNumber(payload, record.type, 4);
    PutString(payload, record.data);
    std::string length;
    PutNumber(length, payload.size(), 4);
    out += length;
    PutNumber(out, Crc32(length.data(), 4, payload.data(), payload.size()), 4);
    out += payload;
}

size_t DecodeRecord(const char* bytes, size_t size, JournalRecord& record) {
    if (size < 8)
        return 0;
    uint64_t length = GetNumber(bytes, 4);
    if (length > kMaxRecordPayload || length > size - 8)
        return 0;
    if (GetNumber(bytes + 4, 4) != Crc32(bytes, 4, bytes + 8, static_cast<size_t>(length)))
        return 0;
    PayloadReader reader(bytes + 8, length);
    uint64_t op, type;
    if (!reader.Number(op, 1) || !reader.String(record.path) || !reader.String(record.name) ||
        !reader.Number(type, 4) || !reader.String(record.data) || !reader.AtEnd())
        return 0;
    if (op < static_cast<uint64_t>(JournalOp::CreateKey) ||
        op > static_cast<uint64_t>(JournalOp::DeleteValue))
        return 0;
    record.op = static_cast<JournalOp>(op);
    record.type = static_cast<DWORD>(type);
    return static_cast<size_t>(8 + length);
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

} // namespace advapi
