// The service manager's protocol: any message decodes to a kind and its fields, whole only when
// it holds exactly those fields; a service process's reports likewise.
//
// The first byte chooses the reader: even, the first message of a connection (a client's
// request or a service's hello); odd, a service process's later report.
#include "fuzzmachine.h"

#include "scm/messages.h"

namespace {

bool Targeted(advapi::ScmRequest kind) {
    using advapi::ScmRequest;
    return kind == ScmRequest::ChangeConfig || kind == ScmRequest::StartService ||
           kind == ScmRequest::ControlService || kind == ScmRequest::DeleteService ||
           kind == ScmRequest::QueryStatus || kind == ScmRequest::QueryConfig;
}

void CheckRequest(const std::string& bytes) {
    scm::Request request = scm::DecodeRequest(bytes);
    bool targeted = Targeted(request.kind) && request.decoded != scm::Decoded::Broken;
    if (request.decoded == scm::Decoded::Whole || request.decoded == scm::Decoded::Partial)
        FUZZ_CHECK((scm::TargetOf(request) != nullptr) == targeted);
    if (request.decoded == scm::Decoded::Partial)
        FUZZ_CHECK(Targeted(request.kind));
    if (request.decoded != scm::Decoded::Whole)
        return;
    // Nothing missing and nothing left over: one byte less or more is not whole.
    FUZZ_CHECK(scm::DecodeRequest(bytes + '\0').decoded != scm::Decoded::Whole);
    FUZZ_CHECK(scm::DecodeRequest(bytes.substr(0, bytes.size() - 1)).decoded !=
               scm::Decoded::Whole);
}

void CheckReport(const std::string& bytes) {
    scm::ServiceReport report = scm::DecodeServiceMessage(bytes);
    if (!report.whole)
        return;
    FUZZ_CHECK(!scm::DecodeServiceMessage(bytes + '\0').whole);
    FUZZ_CHECK(!scm::DecodeServiceMessage(bytes.substr(0, bytes.size() - 1)).whole);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0 || size - 1 > advapi::kMaxScmMessage)
        return 0; // the socket refuses longer messages whole
    std::string message = fuzzing::Bytes(data + 1, size - 1);
    if (data[0] % 2 == 0)
        CheckRequest(message);
    else
        CheckReport(message);
    return 0;
}
