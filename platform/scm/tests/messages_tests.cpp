// Decoding the daemon's messages: whole, partial, broken and unknown, from bytes alone.
#include "scm/messages.h"

#include <gtest/gtest.h>

namespace {

using advapi::MessageWriter;
using advapi::ScmRequest;
using advapi::ServiceMessage;
using scm::Decoded;

MessageWriter Kind(ScmRequest request) {
    return MessageWriter().Number(static_cast<uint32_t>(request));
}

MessageWriter About(ScmRequest request) {
    return Kind(request).Text("Target").Number(SERVICE_ALL_ACCESS);
}

MessageWriter Change() {
    MessageWriter m = About(ScmRequest::ChangeConfig);
    m.Number(SERVICE_NO_CHANGE).Number(SERVICE_AUTO_START).Number(SERVICE_NO_CHANGE);
    m.Number(1).Text("C:\\new.exe").Number(0).Text("").Number(1).Texts({"Base", "+Group"});
    m.Number(0).Text("").Number(0).Text(""); // account and display name left as they are
    return m.Number(1).Text("pa55");         // a password given
}

TEST(ScmMessages, EachRequestIsWholeOnlyWithExactlyItsFields) {
    struct Case {
        const char* what;
        std::string bytes;
        Decoded decoded;
    } cases[] = {
        {"nothing at all", "", Decoded::Broken},
        {"half a kind", std::string("\x01\x00", 2), Decoded::Broken},
        {"an unknown kind", MessageWriter().Number(77).Bytes(), Decoded::Unknown},
        {"an open of the manager, whose rights the client grants itself",
         MessageWriter().Number(1).Number(1).Bytes(), Decoded::Unknown},
        {"an identify with a field too many", Kind(ScmRequest::Identify).Number(0).Bytes(),
         Decoded::Broken},
        {"a status query", About(ScmRequest::QueryStatus).Bytes(), Decoded::Whole},
        {"a status query with a byte left over", About(ScmRequest::QueryStatus).Bytes() + "!",
         Decoded::Partial},
        {"a target cut short", Kind(ScmRequest::QueryStatus).Text("Target").Bytes(),
         Decoded::Broken},
        {"a text longer than the message",
         Kind(ScmRequest::QueryStatus).Number(1000).Bytes() + "abc", Decoded::Broken},
        {"a change", Change().Bytes(), Decoded::Whole},
        {"a change cut after its service",
         About(ScmRequest::ChangeConfig).Number(SERVICE_NO_CHANGE).Bytes(), Decoded::Partial},
        {"a start with a list that claims more texts than there are bytes",
         About(ScmRequest::StartService).Number(0xFFFFFFFF).Bytes(), Decoded::Partial},
        // Its right depends on the control, so without it nothing is checked.
        {"a control without its code", About(ScmRequest::ControlService).Bytes(), Decoded::Broken},
        {"a hello cut short", Kind(ScmRequest::Hello).Text("Name").Text("token").Bytes(),
         Decoded::Broken},
    };
    for (const auto& c : cases) {
        scm::Request request = scm::DecodeRequest(c.bytes);
        EXPECT_EQ(request.decoded, c.decoded) << c.what;
    }
}

TEST(ScmMessages, AWholeRequestHoldsTheFieldsItsSenderWrote) {
    scm::Request change = scm::DecodeRequest(Change().Bytes());
    ASSERT_EQ(change.decoded, Decoded::Whole);
    const auto& fields = std::get<scm::ChangeConfigRequest>(change.fields);
    EXPECT_EQ(fields.target.name, "Target");
    EXPECT_EQ(fields.target.claimed, static_cast<DWORD>(SERVICE_ALL_ACCESS));
    EXPECT_EQ(fields.start, static_cast<DWORD>(SERVICE_AUTO_START));
    EXPECT_EQ(fields.imagePath, std::optional<std::string>("C:\\new.exe"));
    EXPECT_FALSE(fields.group);
    EXPECT_EQ(fields.dependencies, (std::optional<std::vector<std::string>>({"Base", "+Group"})));
    EXPECT_FALSE(fields.account);
    EXPECT_EQ(fields.password, std::optional<std::string>("pa55"));
    ASSERT_NE(scm::TargetOf(change), nullptr);

    SERVICE_STATUS running{};
    running.dwCurrentState = SERVICE_RUNNING;
    scm::Request hello = scm::DecodeRequest(Kind(ScmRequest::Hello)
                                                .Text("Svc")
                                                .Text("t0k3n")
                                                .Number(1)
                                                .Number(1)
                                                .Status(running)
                                                .Bytes());
    ASSERT_EQ(hello.decoded, Decoded::Whole);
    const auto& said = std::get<scm::HelloRequest>(hello.fields);
    EXPECT_EQ(said.name, "Svc");
    EXPECT_EQ(said.token, "t0k3n");
    EXPECT_TRUE(said.mainStarted);
    EXPECT_EQ(said.status.dwCurrentState, static_cast<DWORD>(SERVICE_RUNNING));
    EXPECT_EQ(scm::TargetOf(hello), nullptr);
}

TEST(ScmMessages, AServiceMessageIsTakenOnlyWhole) {
    auto of = [](ServiceMessage kind) {
        return MessageWriter().Number(static_cast<uint32_t>(kind));
    };
    SERVICE_STATUS stopped{};
    stopped.dwCurrentState = SERVICE_STOPPED;
    stopped.dwWin32ExitCode = 42;
    scm::ServiceReport status =
        scm::DecodeServiceMessage(of(ServiceMessage::Status).Status(stopped).Bytes());
    EXPECT_TRUE(status.whole);
    EXPECT_EQ(status.status.dwWin32ExitCode, 42u);
    scm::ServiceReport done =
        scm::DecodeServiceMessage(of(ServiceMessage::ControlDone).Number(9).Bytes());
    EXPECT_TRUE(done.whole);
    EXPECT_EQ(done.sequence, 9u);
    EXPECT_TRUE(scm::DecodeServiceMessage(of(ServiceMessage::Started).Bytes()).whole);
    EXPECT_FALSE(scm::DecodeServiceMessage(of(ServiceMessage::Status).Number(1).Bytes()).whole);
    EXPECT_FALSE(scm::DecodeServiceMessage(of(ServiceMessage::Started).Number(1).Bytes()).whole);
    EXPECT_FALSE(scm::DecodeServiceMessage(of(ServiceMessage::Control).Number(1).Bytes()).whole);
    EXPECT_FALSE(scm::DecodeServiceMessage("").whole);
}

} // namespace
