// SSPI of the NTLM package as a program sees it: the package record, the four legs of a
// handshake between a client and a server context of one process, through SECUR32 and
// SECURITY, against the machine's account database.
#include <windows.h>
#define SECURITY_WIN32
#include <security.h>

#include "host/accounts.h"
#include "testmachine.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

// The entry points as a program resolves them from a security library.
struct SecurityLibrary {
    HMODULE module = nullptr;
    ACQUIRE_CREDENTIALS_HANDLE_FN_A acquire = nullptr;
    FREE_CREDENTIALS_HANDLE_FN freeCredentials = nullptr;
    INITIALIZE_SECURITY_CONTEXT_FN_A initialize = nullptr;
    ACCEPT_SECURITY_CONTEXT_FN accept = nullptr;
    COMPLETE_AUTH_TOKEN_FN complete = nullptr;
    DELETE_SECURITY_CONTEXT_FN deleteContext = nullptr;
    FREE_CONTEXT_BUFFER_FN freeBuffer = nullptr;
    QUERY_SECURITY_PACKAGE_INFO_FN_A query = nullptr;

    explicit SecurityLibrary(const char* name) : module(LoadLibraryA(name)) {
        if (!module)
            return;
        Bind(acquire, "AcquireCredentialsHandleA");
        Bind(freeCredentials, "FreeCredentialsHandle");
        Bind(initialize, "InitializeSecurityContextA");
        Bind(accept, "AcceptSecurityContext");
        Bind(complete, "CompleteAuthToken");
        Bind(deleteContext, "DeleteSecurityContext");
        Bind(freeBuffer, "FreeContextBuffer");
        Bind(query, "QuerySecurityPackageInfoA");
    }
    ~SecurityLibrary() {
        if (module)
            FreeLibrary(module);
    }
    template <typename F> void Bind(F& function, const char* name) {
        function = reinterpret_cast<F>(reinterpret_cast<void (*)()>(GetProcAddress(module, name)));
    }
    bool Complete() const {
        return acquire && freeCredentials && initialize && accept && deleteContext && freeBuffer &&
               query;
    }
};

// A four-leg handshake as the service account check runs it: the status of every leg and
// every token that passed.
struct HandshakeRun {
    std::vector<SECURITY_STATUS> legs;
    std::vector<std::string> tokens;
    bool askedForCompletion = false;
};

class Handshake {
  public:
    Handshake(const SecurityLibrary& library, const char* domain, const char* user,
              const char* password)
        : lib_(library) {
        identity_.User = Bytes(user);
        identity_.UserLength = lstrlenA(user);
        identity_.Domain = Bytes(domain);
        identity_.DomainLength = lstrlenA(domain);
        identity_.Password = Bytes(password);
        identity_.PasswordLength = lstrlenA(password);
        identity_.Flags = SEC_WINNT_AUTH_IDENTITY_ANSI;
    }
    ~Handshake() {
        for (Side* side : {&client_, &server_}) {
            if (side->hasContext)
                EXPECT_EQ(lib_.deleteContext(&side->context), SEC_E_OK);
            if (side->hasCredentials)
                EXPECT_EQ(lib_.freeCredentials(&side->credentials), SEC_E_OK);
        }
    }

    HandshakeRun Run() {
        PSecPkgInfoA info = nullptr;
        EXPECT_EQ(lib_.query(const_cast<SEC_CHAR*>("NTLM"), &info), SEC_E_OK);
        const unsigned long capacity = info->cbMaxToken;
        EXPECT_EQ(lib_.freeBuffer(info), SEC_E_OK);
        std::vector<char> clientBuffer(capacity), serverBuffer(capacity);
        unsigned long clientLength = 0, serverLength = 0;
        HandshakeRun run;
        for (int leg = 0; leg < 4; ++leg) {
            const bool isClient = leg % 2 == 0;
            Side& side = isClient ? client_ : server_;
            std::vector<char>& out = isClient ? clientBuffer : serverBuffer;
            const std::vector<char>& in = isClient ? serverBuffer : clientBuffer;
            unsigned long& outLength = isClient ? clientLength : serverLength;
            const SECURITY_STATUS status =
                Leg(side, isClient, leg == 0 ? nullptr : in.data(),
                    isClient ? serverLength : clientLength, out.data(), capacity, &outLength);
            run.legs.push_back(status);
            run.tokens.emplace_back(out.data(), outLength);
            run.askedForCompletion |=
                status == SEC_I_COMPLETE_NEEDED || status == SEC_I_COMPLETE_AND_CONTINUE;
            if (status < 0)
                break;
        }
        return run;
    }

    // One more leg of a side with the token as input.
    SECURITY_STATUS Again(bool isClient, const std::string& input) {
        std::vector<char> out(kNtlmMaxToken);
        unsigned long length = 0;
        return Leg(isClient ? client_ : server_, isClient, input.data(),
                   static_cast<unsigned long>(input.size()), out.data(),
                   static_cast<unsigned long>(out.size()), &length);
    }

  private:
    static constexpr size_t kNtlmMaxToken = 2888;
    struct Side {
        bool hasCredentials = false, hasContext = false;
        CredHandle credentials{};
        CtxtHandle context{};
    };

    static unsigned char* Bytes(const char* text) {
        return reinterpret_cast<unsigned char*>(const_cast<char*>(text));
    }

    SECURITY_STATUS Leg(Side& side, bool isClient, const char* input, unsigned long inputLength,
                        char* output, unsigned long capacity, unsigned long* outputLength) {
        if (!side.hasCredentials) {
            TimeStamp expiry;
            const SECURITY_STATUS s = lib_.acquire(
                nullptr, const_cast<SEC_CHAR*>("NTLM"),
                isClient ? SECPKG_CRED_OUTBOUND : SECPKG_CRED_INBOUND, nullptr,
                isClient ? &identity_ : nullptr, nullptr, nullptr, &side.credentials, &expiry);
            if (s < 0)
                return s;
            side.hasCredentials = true;
        }
        SecBuffer outBuffer{capacity, SECBUFFER_TOKEN, output};
        SecBufferDesc outDesc{SECBUFFER_VERSION, 1, &outBuffer};
        SecBuffer inBuffer{inputLength, SECBUFFER_TOKEN, const_cast<char*>(input)};
        SecBufferDesc inDesc{SECBUFFER_VERSION, 1, &inBuffer};
        unsigned long attributes = 0;
        TimeStamp expiry;
        PCtxtHandle current = side.hasContext ? &side.context : nullptr;
        const SECURITY_STATUS s =
            isClient ? lib_.initialize(&side.credentials, current, nullptr, 0, 0,
                                       SECURITY_NATIVE_DREP, input ? &inDesc : nullptr, 0,
                                       &side.context, &outDesc, &attributes, &expiry)
                     : lib_.accept(&side.credentials, current, &inDesc, 0, SECURITY_NATIVE_DREP,
                                   &side.context, &outDesc, &attributes, &expiry);
        if (s < 0)
            return s;
        side.hasContext = true;
        *outputLength = outBuffer.cbBuffer;
        return s;
    }

    const SecurityLibrary& lib_;
    SEC_WINNT_AUTH_IDENTITY_A identity_{};
    Side client_, server_;
};

class SspiTest : public ::testing::Test {
  protected:
    void SetUp() override { ASSERT_EQ(host::accounts::Add("alice", "Tulip-42"), 0); }
    w32test::TestMachine machine_;
};

const std::vector<SECURITY_STATUS> kSucceeded = {SEC_I_CONTINUE_NEEDED, SEC_I_CONTINUE_NEEDED,
                                                 SEC_E_OK, SEC_E_OK};

TEST_F(SspiTest, PackageRecordOfNtlm) {
    PSecPkgInfoA info = nullptr;
    ASSERT_EQ(QuerySecurityPackageInfoA(const_cast<SEC_CHAR*>("ntlm"), &info), SEC_E_OK);
    ASSERT_NE(info, nullptr);
    EXPECT_STREQ(info->Name, "NTLM");
    EXPECT_EQ(info->cbMaxToken, 2888u);
    EXPECT_EQ(info->wRPCID, 10);
    EXPECT_TRUE(info->fCapabilities & SECPKG_FLAG_CONNECTION);
    EXPECT_EQ(FreeContextBuffer(info), SEC_E_OK);
    EXPECT_EQ(FreeContextBuffer(info), SEC_E_INVALID_HANDLE); // freed once only

    unsigned long count = 0;
    ASSERT_EQ(EnumerateSecurityPackagesA(&count, &info), SEC_E_OK);
    ASSERT_EQ(count, 1u);
    EXPECT_STREQ(info[0].Name, "NTLM");
    EXPECT_EQ(info[0].cbMaxToken, 2888u);
    EXPECT_EQ(FreeContextBuffer(info), SEC_E_OK);

    info = reinterpret_cast<PSecPkgInfoA>(1);
    EXPECT_EQ(QuerySecurityPackageInfoA(const_cast<SEC_CHAR*>("Kerberos"), &info),
              SEC_E_SECPKG_NOT_FOUND);
    EXPECT_EQ(info, nullptr);
}

// Every leg's status, for both names of the library, right and wrong credentials.
TEST_F(SspiTest, FourLegsOnEachLibraryAndIdentity) {
    struct Case {
        const char* library;
        const char* domain;
        const char* user;
        const char* password;
        std::vector<SECURITY_STATUS> legs;
    } cases[] = {
        {"secur32.dll", ".", "alice", "Tulip-42", kSucceeded},
        {"SECURITY.DLL", ".", "alice", "Tulip-42", kSucceeded},
        {"secur32.dll", ".", "ALICE", "Tulip-42", kSucceeded},
        {"secur32.dll",
         ".",
         "alice",
         "tulip-42",
         {SEC_I_CONTINUE_NEEDED, SEC_I_CONTINUE_NEEDED, SEC_E_OK, SEC_E_LOGON_DENIED}},
        {"secur32.dll",
         ".",
         "alice",
         "",
         {SEC_I_CONTINUE_NEEDED, SEC_I_CONTINUE_NEEDED, SEC_E_OK, SEC_E_LOGON_DENIED}},
        {"security.dll",
         ".",
         "bob",
         "Tulip-42",
         {SEC_I_CONTINUE_NEEDED, SEC_I_CONTINUE_NEEDED, SEC_E_OK, SEC_E_LOGON_DENIED}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.library) + " " + c.user + " / " + c.password);
        SecurityLibrary library(c.library);
        ASSERT_TRUE(library.Complete());
        Handshake handshake(library, c.domain, c.user, c.password);
        const HandshakeRun run = handshake.Run();
        EXPECT_EQ(run.legs, c.legs);
        EXPECT_FALSE(run.askedForCompletion);
        ASSERT_GE(run.tokens.size(), 3u);
        EXPECT_EQ(run.tokens[0].compare(0, 8, std::string("NTLMSSP\0\1", 9), 0, 8), 0);
        EXPECT_EQ(run.tokens[1][8], 2); // CHALLENGE
        EXPECT_EQ(run.tokens[2][8], 3); // AUTHENTICATE
        if (run.legs == kSucceeded)
            EXPECT_TRUE(run.tokens[3].empty());
    }
}

TEST_F(SspiTest, PasswordAppearsInNoToken) {
    const std::string password = "Tulip-42";
    std::string wide;
    for (char c : password)
        wide += std::string{c, '\0'};
    SecurityLibrary library("secur32.dll");
    Handshake handshake(library, ".", "alice", password.c_str());
    const HandshakeRun run = handshake.Run();
    ASSERT_EQ(run.legs, kSucceeded);
    for (const std::string& token : run.tokens) {
        EXPECT_EQ(token.find(password), std::string::npos);
        EXPECT_EQ(token.find(wide), std::string::npos);
    }
}

// Each name of the library may lack the export on its own, as NT 4.0's SECURITY and a later
// SECUR32 are different files.
TEST_F(SspiTest, LibraryWithoutCompleteAuthTokenStillVerifies) {
    for (const std::string name : {"SECUR32.DLL", "SECURITY.DLL"}) {
        SCOPED_TRACE(name);
        machine_.Configure("missing = " + name + "!CompleteAuthToken\n");
        ASSERT_EQ(host::accounts::Add("alice", "Tulip-42"), EEXIST); // the database stayed
        SecurityLibrary library(name.c_str());
        EXPECT_EQ(library.complete, nullptr);
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PROC_NOT_FOUND));
        ASSERT_TRUE(library.Complete());
        Handshake handshake(library, ".", "alice", "Tulip-42");
        const HandshakeRun run = handshake.Run();
        EXPECT_EQ(run.legs, kSucceeded);
        EXPECT_FALSE(run.askedForCompletion);
        const SecurityLibrary other(name == "SECUR32.DLL" ? "SECURITY.DLL" : "SECUR32.DLL");
        EXPECT_NE(other.complete, nullptr);
    }
}

// The misuses a caller can make of handles and buffers, and what each one answers.
TEST_F(SspiTest, HandlesAndBuffersAreChecked) {
    SEC_WINNT_AUTH_IDENTITY_A identity{};
    identity.User = reinterpret_cast<unsigned char*>(const_cast<char*>("alice"));
    identity.UserLength = 5;
    identity.Password = reinterpret_cast<unsigned char*>(const_cast<char*>("Tulip-42"));
    identity.PasswordLength = 8;
    identity.Flags = SEC_WINNT_AUTH_IDENTITY_ANSI;
    CredHandle client{}, server{};
    TimeStamp expiry;
    SEC_CHAR* ntlm = const_cast<SEC_CHAR*>("NTLM");
    ASSERT_EQ(AcquireCredentialsHandleA(nullptr, ntlm, SECPKG_CRED_OUTBOUND, nullptr, &identity,
                                        nullptr, nullptr, &client, &expiry),
              SEC_E_OK);
    ASSERT_EQ(AcquireCredentialsHandleA(nullptr, ntlm, SECPKG_CRED_INBOUND, nullptr, nullptr,
                                        nullptr, nullptr, &server, &expiry),
              SEC_E_OK);
    EXPECT_EQ(AcquireCredentialsHandleA(nullptr, const_cast<SEC_CHAR*>("Kerberos"),
                                        SECPKG_CRED_OUTBOUND, nullptr, &identity, nullptr, nullptr,
                                        &client, &expiry),
              SEC_E_SECPKG_NOT_FOUND);

    char small[16];
    SecBuffer out{sizeof small, SECBUFFER_TOKEN, small};
    SecBufferDesc outDesc{SECBUFFER_VERSION, 1, &out};
    CtxtHandle context{};
    unsigned long attributes = 0;
    EXPECT_EQ(InitializeSecurityContextA(&client, nullptr, nullptr, 0, 0, SECURITY_NATIVE_DREP,
                                         nullptr, 0, &context, &outDesc, &attributes, &expiry),
              SEC_E_BUFFER_TOO_SMALL);
    EXPECT_EQ(InitializeSecurityContextA(&server, nullptr, nullptr, 0, 0, SECURITY_NATIVE_DREP,
                                         nullptr, 0, &context, &outDesc, &attributes, &expiry),
              SEC_E_NO_CREDENTIALS); // inbound credentials cannot start a handshake

    // The package's own buffer, which FreeContextBuffer releases.
    SecBuffer allocated{0, SECBUFFER_TOKEN, nullptr};
    SecBufferDesc allocatedDesc{SECBUFFER_VERSION, 1, &allocated};
    ASSERT_EQ(InitializeSecurityContextA(&client, nullptr, nullptr, ISC_REQ_ALLOCATE_MEMORY, 0,
                                         SECURITY_NATIVE_DREP, nullptr, 0, &context, &allocatedDesc,
                                         &attributes, &expiry),
              SEC_I_CONTINUE_NEEDED);
    EXPECT_TRUE(attributes & ISC_RET_ALLOCATED_MEMORY);
    ASSERT_NE(allocated.pvBuffer, nullptr);
    EXPECT_GT(allocated.cbBuffer, 16u);
    EXPECT_EQ(FreeContextBuffer(allocated.pvBuffer), SEC_E_OK);

    // A context is no credentials, and a deleted handle is no handle at all.
    EXPECT_EQ(FreeCredentialsHandle(&context), SEC_E_INVALID_HANDLE);
    EXPECT_EQ(CompleteAuthToken(&context, nullptr), SEC_E_OK);
    EXPECT_EQ(DeleteSecurityContext(&context), SEC_E_OK);
    EXPECT_EQ(DeleteSecurityContext(&context), SEC_E_INVALID_HANDLE);
    EXPECT_EQ(CompleteAuthToken(&context, nullptr), SEC_E_INVALID_HANDLE);
    EXPECT_EQ(FreeCredentialsHandle(&client), SEC_E_OK);
    EXPECT_EQ(FreeCredentialsHandle(&client), SEC_E_INVALID_HANDLE);
    EXPECT_EQ(InitializeSecurityContextA(&client, nullptr, nullptr, 0, 0, SECURITY_NATIVE_DREP,
                                         nullptr, 0, &context, &outDesc, &attributes, &expiry),
              SEC_E_INVALID_HANDLE);
    EXPECT_EQ(FreeCredentialsHandle(&server), SEC_E_OK);
}

TEST_F(SspiTest, CompletedContextTakesNoFurtherLeg) {
    SecurityLibrary library("secur32.dll");
    Handshake handshake(library, ".", "alice", "Tulip-42");
    const HandshakeRun run = handshake.Run();
    ASSERT_EQ(run.legs, kSucceeded);
    // The client's answer again, on the server's finished context, and the challenge again
    // on the client's.
    EXPECT_EQ(handshake.Again(false, run.tokens[2]), SEC_E_OUT_OF_SEQUENCE);
    EXPECT_EQ(handshake.Again(true, run.tokens[1]), SEC_E_OUT_OF_SEQUENCE);
}

} // namespace
