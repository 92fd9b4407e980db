// The hive's change records: records built from the input and written as the registry writes
// them, one bit perhaps flipped, replay as the registry promises. A flipped bit costs the one
// record it lands in and no other; records whose names Windows would refuse are skipped; the
// hive's reader sees what the pure parser sees; and the tree survives a compaction unchanged.
//
// The input is a list of records, each an op byte, the key path and the value name (a length
// byte and the bytes each), a type byte and the data (a length byte and the bytes); the last
// two bytes of an input of odd length name a bit of the file to flip, counted from its end.
#include "fuzzmachine.h"

#include "advapi32/registry_hive.h"
#include "advapi32/registry_journal.h"

#include <algorithm>
#include <vector>

namespace {

// What starts each record of the marked format.
const std::string kMark = "\xA7REC";

class InputReader {
  public:
    explicit InputReader(const std::string& bytes) : bytes_(bytes) {}
    bool AtEnd() const { return pos_ >= bytes_.size(); }
    uint8_t Byte() { return AtEnd() ? 0 : static_cast<uint8_t>(bytes_[pos_++]); }
    std::string Text() {
        size_t n = std::min<size_t>(Byte(), bytes_.size() - pos_);
        std::string text = bytes_.substr(pos_, n);
        pos_ += n;
        return text;
    }

  private:
    const std::string& bytes_;
    size_t pos_ = 0;
};

struct Journal {
    std::string image; // the hive file
    std::vector<advapi::JournalRecord> records;
    std::vector<size_t> ends;           // where each record ends in the image
    size_t flipped = std::string::npos; // the byte with the flipped bit
};

Journal Build(const std::string& input) {
    Journal j;
    j.image = advapi::EncodeHiveHeader(advapi::HiveHeader());
    std::string body = input;
    size_t flip = std::string::npos;
    if (input.size() % 2 == 1 && input.size() >= 3) {
        flip = static_cast<uint8_t>(input[input.size() - 2]) |
               static_cast<uint8_t>(input[input.size() - 1]) << 8;
        body.resize(input.size() - 2);
    }
    InputReader in(body);
    while (!in.AtEnd()) {
        advapi::JournalRecord record;
        record.op = static_cast<advapi::JournalOp>(1 + in.Byte() % 4);
        record.path = in.Text();
        record.name = in.Text();
        record.type = in.Byte();
        record.data = in.Text();
        advapi::AppendRecord(j.image, record);
        j.records.push_back(record);
        j.ends.push_back(j.image.size());
    }
    if (flip != std::string::npos && flip / 8 < j.image.size()) {
        j.flipped = j.image.size() - 1 - flip / 8;
        j.image[j.flipped] = static_cast<char>(j.image[j.flipped] ^ (1 << (flip % 8)));
    }
    return j;
}

// The tree the records make when the one the flipped bit lands in, and those Windows would
// refuse, are left out.
void Expected(const Journal& j, advapi::RegistryKeyNode& root) {
    for (size_t i = 0; i < j.records.size(); ++i) {
        size_t start = i == 0 ? advapi::kHiveHeaderSize : j.ends[i - 1];
        bool damaged = j.flipped >= start && j.flipped < j.ends[i];
        if (!damaged && !advapi::RecordFault(j.records[i]))
            advapi::ApplyRecord(root, j.records[i]);
    }
}

size_t Count(const std::string& text, const std::string& part) {
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++n;
    return n;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Journal j = Build(fuzzing::Bytes(data, size));
    advapi::RegistryKeyNode parsed;
    advapi::ParseHive(j.image.data(), j.image.size(), parsed);
    std::string tree = advapi::TreeRecords(parsed);

    // A record's own bytes that hold a mark may pass for a record once it is damaged.
    if (Count(j.image, kMark) == j.records.size()) {
        advapi::RegistryKeyNode expected;
        Expected(j, expected);
        FUZZ_CHECK(advapi::TreeRecords(expected) == tree);
    }

    std::string path = fuzzing::WriteMachineFile("fuzz.hive", j.image);
    advapi::Hive hive(path, 0600, false);
    auto reader = hive.Read();
    if (reader.Status() == ERROR_SUCCESS)
        FUZZ_CHECK(advapi::TreeRecords(reader.Root()) == tree);

    advapi::RegistryKeyNode compacted;
    std::string image = advapi::EncodeHiveHeader(advapi::HiveHeader()) + tree;
    advapi::HiveScan scan = advapi::ParseHive(image.data(), image.size(), compacted);
    FUZZ_CHECK(scan.journal.damage.empty());
    FUZZ_CHECK(advapi::TreeRecords(compacted) == tree);
    return 0;
}
