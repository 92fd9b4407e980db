// What a program's start costs: what a Windows program's process holds at its WinMain, and
// nettle opened by the first digest rather than at load time.
#include "host/crypto.h"

#include "testmachine.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

std::string Hex(const uint8_t* bytes, size_t size) {
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (size_t i = 0; i < size; ++i) {
        out += digits[bytes[i] >> 4];
        out += digits[bytes[i] & 15];
    }
    return out;
}

std::string Hex(const host::crypto::Digest16& digest) {
    return Hex(digest.data(), digest.size());
}

const uint8_t* Bytes(const char* text) {
    return reinterpret_cast<const uint8_t*>(text);
}

bool NettleMapped() {
    return w32test::ReadHostFile("/proc/self/maps").find("libnettle") != std::string::npos;
}

} // namespace

// The least Windows program reaches the Win32 API and the resource registration by name, and
// none of the platform's own functions; a built-in DLL's GetProcAddress answers the function
// the program calls; nettle has not been loaded.
TEST(WindowsProgramStart, HoldsTheWin32ApiAloneAndNoNettle) {
    w32test::TestMachine machine;
    w32test::ProgramRun run = w32test::RunProgram(W32_API_PROBE, {});
    ASSERT_EQ(run.code, 0) << run.err;
    EXPECT_EQ(run.out, "api=1\nresources=1\ninternal=0\nbuiltin=1\nnettle=0\n");
}

// This binary links nettle nowhere: the first digest opens it, and each function is bound to
// its own name (the vectors of RFC 1320, RFC 2104 and the common RC4 one).
TEST(Crypto, OpensNettleOnFirstUseWithEachFunctionInItsPlace) {
    ASSERT_FALSE(NettleMapped());
    EXPECT_EQ(Hex(host::crypto::Md4(Bytes("abc"), 3)), "a448017aaf21d8525fc10ae87aa6729d");
    EXPECT_TRUE(NettleMapped());
    uint8_t key[16];
    std::memset(key, 0x0b, sizeof key);
    EXPECT_EQ(Hex(host::crypto::HmacMd5(key, sizeof key, Bytes("Hi There"), 8)),
              "9294727a3638bb1c13f48ef8158bfc9d");
    uint8_t out[9];
    host::crypto::Rc4(Bytes("Key"), 3, Bytes("Plaintext"), out, sizeof out);
    EXPECT_EQ(Hex(out, sizeof out), "bbf316e8d940af0ad3");
}
