// Tests of Exception, its message table and OsErrorText.
#include <gtest/gtest.h>

#include <string>

#include "Exception.h"
#include "ctext_bytes.h"
#include "system_text.h"

namespace {
const std::string notFound = "Internal error: Requested string identifier not found";
}

TEST(ExceptionTable, LookupFollowsStoredOrderNotIds) {
    const std::pair<LONG, std::string> cases[] = {
        {0, "Out of memory"},
        {1, "Array index out of bounds (%o, index: %o)"},
        {3, "Win32API %o failed, error: #lasterror#"},
        {4, "Win32 API %o failed, error: #lasterror#, extra info: %o"},
        {5, "Invalid parameter: %o"},
        {11, "Class \"%o\" doesn't support serialization"},
        {12, "File %o not found"},
        {13, "Serialization of %o failed, invalid version. Expected %o, found %o"},
        {7, notFound},
        {14, notFound},
        {-1, notFound},
        {-20, notFound},
        {1000, notFound},
    };
    for (const auto& [id, text] : cases)
        EXPECT_EQ(Exception::MessageText(id), text) << "id " << id;
}

TEST(OsErrorText, SystemSentenceWithoutFullStopThenCode) {
    for (DWORD code : {0u, 2u, 5u, 32u}) {
        std::string raw = RawSystemText(code);
        ASSERT_GE(raw.size(), 4u) << code;
        ASSERT_EQ(raw.substr(raw.size() - 3), ".\r\n") << code;
        CText* text = OsErrorText(code);
        EXPECT_EQ(Bytes(*text), raw.substr(0, raw.size() - 3) + " (" + std::to_string(code) + ")");
        delete text;
    }
}

TEST(OsErrorText, UnknownCodeGivesUnknownError) {
    for (DWORD code : {1234u, 0x7FFFFFF0u, 0xFFFFFFFFu}) {
        ASSERT_EQ(RawSystemText(code), "") << code;
        CText* text = OsErrorText(code);
        EXPECT_EQ(Bytes(*text), "Unknown error (" + std::to_string(static_cast<LONG>(code)) + ")");
        delete text;
    }
}

TEST(Exception, CodeIsTheLastErrorAtConstruction) {
    SetLastError(5);
    Exception* e = new Exception(0);
    EXPECT_EQ(e->code, 5u);
    EXPECT_EQ(Bytes(*e->message), "Out of memory");
    delete e;
}

TEST(Exception, TextArgumentsTakeThePlaceOfTheirMarks) {
    SetLastError(2);
    Exception* e = new Exception(4, new CText("CreateFile"), new CText("C:\\missing.txt"));
    EXPECT_EQ(e->code, 2u);
    EXPECT_EQ(Bytes(*e->message), "Win32 API CreateFile failed, error: " + SentenceOf(2) +
                                      " (2), extra info: C:\\missing.txt");
    delete e;

    SetLastError(0);
    e = new Exception(1, new CText("list"), new CText("7"));
    EXPECT_EQ(Bytes(*e->message), "Array index out of bounds (list, index: 7)");
    delete e;
}

TEST(Exception, EveryLastErrorMarkGetsTheSystemText) {
    SetLastError(5);
    Exception* e = new Exception(3, new CText("#lasterror#"));
    std::string system = SentenceOf(5) + " (5)";
    EXPECT_EQ(Bytes(*e->message), "Win32API " + system + " failed, error: " + system);
    delete e;
}

TEST(Exception, UnknownIdKeepsItsCode) {
    SetLastError(87);
    Exception* e = new Exception(7);
    EXPECT_EQ(e->code, 87u);
    EXPECT_EQ(Bytes(*e->message), notFound);
    delete e;
}
