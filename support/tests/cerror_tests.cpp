// Tests of the CError record: its code rules and that it is caught apart from Exception.
#include <gtest/gtest.h>

#include "CError.h"
#include "Exception.h"

TEST(CError, CodeFromLastErrorWithZeroAsMinusOne) {
    const std::pair<DWORD, LONG> cases[] = {
        {0, -1}, {5, 5}, {2, 2}, {0x80000005u, LONG(0x80000005u)}};
    for (const auto& [lastError, expected] : cases) {
        SetLastError(lastError);
        CError error("RegOpenKeyEx");
        EXPECT_EQ(error.code, expected) << lastError;
    }
}

TEST(CError, ExplicitCodeIsStoredUnchanged) {
    static const char message[] = "Couldn't read active database server from registry";
    SetLastError(5);
    for (LONG code : {0, -1, -3, 2, 1234}) {
        CError error(message, code);
        EXPECT_EQ(error.code, code);
        EXPECT_EQ(error.message, message);
    }
}

// Throws object and tells whether a handler for Other* took it before the handler
// for its own type.
template <typename Other, typename Thrown> bool CaughtAsOther(Thrown* object) {
    try {
        try {
            throw object;
        } catch (Other*) {
            return true;
        }
    } catch (Thrown* thrown) {
        EXPECT_EQ(thrown, object);
        delete thrown;
    }
    return false;
}

TEST(CError, HandlersForCErrorAndExceptionDoNotCatchEachOther) {
    EXPECT_FALSE(CaughtAsOther<Exception>(new CError("x", 1)));
    SetLastError(5);
    EXPECT_FALSE(CaughtAsOther<CError>(new Exception(0)));
}
