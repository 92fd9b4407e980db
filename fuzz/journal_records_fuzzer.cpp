// The hive's change records: records built from the input, written as the registry writes them
// and perhaps damaged at one byte, replay alike in the pure decoder and in the hive's reader,
// and the tree they build survives a compaction unchanged.
//
// The input is a list of records, each an op byte, the key path and the value name (a length
// byte and the bytes each), a type byte and the data (a length byte and the bytes); the last
// two bytes of an input of odd length name a byte of the file to flip.
#include "fuzzmachine.h"

#include "advapi32/registry_hive.h"
#include "advapi32/registry_journal.h"

namespace {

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

std::string HiveImage(const std::string& input) {
    std::string body = input, image = advapi::EncodeHiveHeader(advapi::kHiveHeaderSize);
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
        advapi::AppendRecord(image, record);
    }
    if (flip != std::string::npos && flip < image.size())
        image[flip] = static_cast<char>(image[flip] ^ 0x01);
    return image;
}

// The pure replay: records in order from after the header, up to the first that is not whole.
void Replay(const std::string& image, advapi::RegistryKeyNode& root) {
    uint64_t compacted = 0;
    if (advapi::DecodeHiveHeader(image.data(), image.size(), compacted) !=
        advapi::HeaderState::Valid)
        return;
    advapi::JournalRecord record;
    size_t pos = advapi::kHiveHeaderSize;
    while (size_t n = advapi::DecodeRecord(image.data() + pos, image.size() - pos, record)) {
        advapi::ApplyRecord(root, record);
        pos += n;
    }
}

std::string TreeRecords(const advapi::RegistryKeyNode& root) {
    std::string records;
    advapi::AppendTreeRecords(records, root);
    return records;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string image = HiveImage(fuzzing::Bytes(data, size));
    advapi::RegistryKeyNode replayed;
    Replay(image, replayed);
    std::string tree = TreeRecords(replayed);

    std::string path = fuzzing::WriteMachineFile("fuzz.hive", image);
    advapi::Hive hive(path, 0600, false);
    auto reader = hive.Read();
    if (reader.Status() == ERROR_SUCCESS)
        FUZZ_CHECK(TreeRecords(reader.Root()) == tree);

    advapi::RegistryKeyNode compacted;
    Replay(advapi::EncodeHiveHeader(advapi::kHiveHeaderSize) + tree, compacted);
    FUZZ_CHECK(TreeRecords(compacted) == tree);
    return 0;
}
