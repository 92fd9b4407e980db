// The fields of the service control manager's messages: numbers, counted texts, text lists.
#include "scm_protocol.h"

#include <cstring>

namespace advapi {

const char* const kServiceNameVariable = "W32_SCM_SERVICE";
const char* const kServiceTokenVariable = "W32_SCM_TOKEN";

MessageWriter& MessageWriter::Number(uint32_t value) {
    bytes_.append(reinterpret_cast<const char*>(&value), sizeof value);
    return *this;
}

MessageWriter& MessageWriter::Text(const std::string& text) {
    Number(static_cast<uint32_t>(text.size()));
    bytes_ += text;
    return *this;
}

MessageWriter& MessageWriter::Texts(const std::vector<std::string>& texts) {
    Number(static_cast<uint32_t>(texts.size()));
    for (const auto& text : texts)
        Text(text);
    return *this;
}

MessageWriter& MessageWriter::Status(const SERVICE_STATUS& s) {
    return Number(s.dwServiceType)
        .Number(s.dwCurrentState)
        .Number(s.dwControlsAccepted)
        .Number(s.dwWin32ExitCode)
        .Number(s.dwServiceSpecificExitCode)
        .Number(s.dwCheckPoint)
        .Number(s.dwWaitHint);
}

MessageWriter& MessageWriter::Append(const MessageWriter& other) {
    bytes_ += other.bytes_;
    return *this;
}

bool MessageReader::Take(size_t n, const char*& start) {
    if (!ok_ || n > bytes_.size() - offset_) {
        ok_ = false;
        return false;
    }
    start = bytes_.data() + offset_;
    offset_ += n;
    return true;
}

uint32_t MessageReader::Number() {
    const char* start;
    uint32_t value = 0;
    if (Take(sizeof value, start))
        std::memcpy(&value, start, sizeof value);
    return value;
}

std::string MessageReader::Text() {
    uint32_t size = Number();
    const char* start;
    return Take(size, start) ? std::string(start, size) : std::string();
}

std::vector<std::string> MessageReader::Texts() {
    uint32_t count = Number();
    std::vector<std::string> texts;
    // Each text takes at least its count, so a count beyond that is a lie; stop before allocating.
    if (count > (bytes_.size() - offset_) / sizeof(uint32_t))
        ok_ = false;
    for (uint32_t i = 0; ok_ && i < count; ++i)
        texts.push_back(Text());
    return ok_ ? texts : std::vector<std::string>();
}

SERVICE_STATUS MessageReader::Status() {
    SERVICE_STATUS s{};
    s.dwServiceType = Number();
    s.dwCurrentState = Number();
    s.dwControlsAccepted = Number();
    s.dwWin32ExitCode = Number();
    s.dwServiceSpecificExitCode = Number();
    s.dwCheckPoint = Number();
    s.dwWaitHint = Number();
    return ok_ ? s : SERVICE_STATUS{};
}

} // namespace advapi
