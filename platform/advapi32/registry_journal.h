// The hive file's format: a header, then length-prefixed, checksummed change records.
//
//   header  "W32HIVE1" + 64-bit size of the file when it was last compacted
//   record  32-bit payload length, 32-bit CRC-32 of length and payload, payload
//   payload op (1 byte), key path, value name, value type, value data
//
// Strings and data are a 32-bit length and the bytes; numbers are little-endian.
// A record whose length runs past the end of the file, or whose checksum does
// not match, is the torn end of a write that did not finish: reading stops
// before it.
#pragma once

#include "registry_tree.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace advapi {

enum class JournalOp : uint8_t { CreateKey = 1, DeleteKey = 2, SetValue = 3, DeleteValue = 4 };

struct JournalRecord {
    JournalOp op = JournalOp::CreateKey;
    std::string path; // names from the hive's root, joined by backslashes
    std::string name; // value name (SetValue, DeleteValue)
    DWORD type = REG_NONE;
    std::string data;
};

constexpr size_t kHiveHeaderSize = 16;
// Larger payloads are taken for torn length fields when read, so none is written.
constexpr uint32_t kMaxRecordPayload = 1u << 30;

enum class HeaderState { Missing, Valid, Foreign };

std::string EncodeHiveHeader(uint64_t compactedSize);
// Missing when fewer bytes than a header are there (a first write that did not finish).
HeaderState DecodeHiveHeader(const char* bytes, size_t size, uint64_t& compactedSize);

void AppendRecord(std::string& out, const JournalRecord& record);
// The size of the whole, intact record at the start of the bytes, or 0.
size_t DecodeRecord(const char* bytes, size_t size, JournalRecord& record);

// Changes the tree as the record says; a record about a missing key changes nothing.
void ApplyRecord(RegistryKeyNode& root, const JournalRecord& record);

// The records that build the tree from nothing: what a compacted hive holds.
void AppendTreeRecords(std::string& out, const RegistryKeyNode& root);

} // namespace advapi
