// Tests of CText::LoadFromFile and CText::SaveToFile on a throw-away machine.
#include <gtest/gtest.h>

#include <string>

#include "CText.h"
#include "Exception.h"
#include "ctext_bytes.h"
#include "system_text.h"
#include "testmachine.h"

using namespace std::string_literals;

namespace {

// Runs the action, which must throw an Exception*, and returns its code and message.
template <typename Action> std::pair<DWORD, std::string> Thrown(Action action) {
    try {
        action();
    } catch (Exception* e) {
        std::pair<DWORD, std::string> result(e->code, Bytes(*e->message));
        delete e;
        return result;
    }
    ADD_FAILURE() << "no Exception thrown";
    return {0, ""};
}

// Runs the action, which must not throw, and returns its result; an Exception is
// reported with its message.
template <typename Action> int Returned(Action action) {
    try {
        return action();
    } catch (Exception* e) {
        ADD_FAILURE() << "unexpected Exception: " << e->message->CStr();
        delete e;
        return -2;
    }
}

int Load(CText& text, const char* path, DWORD limit = 0) {
    return Returned([&] { return text.LoadFromFile(path, limit); });
}

int Save(const CText& text, const char* path) {
    return Returned([&] { return text.SaveToFile(path); });
}

std::string FileError(const std::string& operation, DWORD code, const std::string& path) {
    return "Win32 API " + operation + " failed, error: " + SentenceOf(code) + " (" +
           std::to_string(code) + "), extra info: " + path;
}

} // namespace

TEST(CTextFile, LoadingAMissingFileThrowsCreateFileWithCodeTwo) {
    w32test::TestMachine machine;
    CText text("kept");
    auto [code, message] = Thrown([&] { text.LoadFromFile("C:\\missing.txt"); });
    EXPECT_EQ(code, 2u);
    EXPECT_EQ(message.rfind("Win32 API", 0), 0u) << message;
    EXPECT_NE(message.find(SentenceOf(2) + " (2)"), std::string::npos) << message;
    EXPECT_EQ(message, FileError("CreateFile", 2, "C:\\missing.txt"));
}

TEST(CTextFile, OpenFailuresCarryTheirSystemCode) {
    w32test::TestMachine machine;
    const std::pair<const char*, DWORD> cases[] = {
        {"C:\\no such dir\\file.txt", ERROR_PATH_NOT_FOUND},
        {"C:\\missing.txt", ERROR_FILE_NOT_FOUND},
    };
    for (const auto& [path, expected] : cases) {
        CText text;
        EXPECT_EQ(Thrown([&] { text.LoadFromFile(path); }),
                  std::make_pair(expected, FileError("CreateFile", expected, path)));
    }
    CText text("x");
    const char* path = "C:\\no such dir\\out.txt";
    EXPECT_EQ(Thrown([&] { text.SaveToFile(path); }),
              std::make_pair(DWORD(ERROR_PATH_NOT_FOUND),
                             FileError("CreateFile", ERROR_PATH_NOT_FOUND, path)));
}

TEST(CTextFile, NullPathsDoNothing) {
    CText text("kept");
    EXPECT_EQ(text.LoadFromFile(nullptr), -1);
    EXPECT_EQ(text.SaveToFile(nullptr), -1);
    EXPECT_EQ(Bytes(text), "kept");
}

TEST(CTextFile, LoadKeepsEveryByte) {
    w32test::TestMachine machine;
    std::string all;
    for (int b = 0; b < 256; ++b)
        all += static_cast<char>(b);
    all += "line\r\nline\n\0\0"s;
    w32test::WriteHostFile(machine.HostPath("bytes.bin"), all);
    CText text("previous content");
    EXPECT_EQ(Load(text, "C:\\bytes.bin"), 1);
    EXPECT_EQ(text.Length(), all.size());
    EXPECT_EQ(Bytes(text), all);
}

TEST(CTextFile, LimitCutsTheRead) {
    w32test::TestMachine machine;
    w32test::WriteHostFile(machine.HostPath("six.txt"), "abcdef");
    const std::pair<DWORD, std::string> cases[] = {
        {0, "abcdef"}, {3, "abc"}, {6, "abcdef"}, {10, "abcdef"}};
    for (const auto& [limit, expected] : cases) {
        CText text;
        EXPECT_EQ(Load(text, "C:\\six.txt", limit), 1) << limit;
        EXPECT_EQ(Bytes(text), expected) << limit;
    }
}

TEST(CTextFile, SaveReplacesTheWholeFile) {
    w32test::TestMachine machine;
    std::string host = machine.HostPath("settings.txt");
    w32test::WriteHostFile(host, "a much longer content than the new one\r\n");
    CText text = TextOf("new\0\r\n"s);
    EXPECT_EQ(Save(text, "C:\\settings.txt"), 1);
    EXPECT_EQ(w32test::ReadHostFile(host), "new\0\r\n"s);
    EXPECT_EQ(Bytes(text), "new\0\r\n"s);
}

// Saving nothing still creates the file, and loading it empties a text that held some.
TEST(CTextFile, EmptyTextAndEmptyFile) {
    w32test::TestMachine machine;
    EXPECT_EQ(Save(CText(), "C:\\empty.txt"), 1);
    CText loaded("old");
    EXPECT_EQ(Load(loaded, "C:\\empty.txt"), 0);
    EXPECT_EQ(loaded.Length(), 0u);
}

// Load shares the file with readers and writers; Save wants it to itself.
TEST(CTextFile, LoadSharesTheFileAndSaveDoesNot) {
    w32test::TestMachine machine;
    w32test::WriteHostFile(machine.HostPath("log.txt"), "written by another");
    HANDLE other =
        CreateFileA("C:\\log.txt", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                    nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(other, INVALID_HANDLE_VALUE);
    CText text;
    EXPECT_EQ(Load(text, "C:\\log.txt"), 1);
    EXPECT_EQ(Bytes(text), "written by another");
    EXPECT_EQ(Thrown([&] { text.SaveToFile("C:\\log.txt"); }),
              std::make_pair(DWORD(ERROR_SHARING_VIOLATION),
                             FileError("CreateFile", ERROR_SHARING_VIOLATION, "C:\\log.txt")));
    CloseHandle(other);
    EXPECT_EQ(Save(text, "C:\\log.txt"), 1);
}
