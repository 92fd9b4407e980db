// GetUserNameA: the host user's name, and the sizes Windows counts with the NUL.
#include <windows.h>

#include <cstring>
#include <gtest/gtest.h>
#include <pwd.h>
#include <string>
#include <unistd.h>

namespace {

std::string HostUser() {
    const passwd* entry = getpwuid(geteuid());
    return entry ? entry->pw_name : "";
}

TEST(UserName, IsTheHostUserWithItsSizeCountingTheNul) {
    const std::string user = HostUser();
    ASSERT_FALSE(user.empty()) << "the host does not name this process's user";
    const DWORD needed = static_cast<DWORD>(user.size() + 1);
    struct Case {
        DWORD size;
        bool fits;
    } cases[] = {{256, true}, {needed, true}, {needed - 1, false}, {0, false}};
    for (const auto& c : cases) {
        char buffer[256] = "untouched";
        DWORD size = c.size;
        SetLastError(0xdeadbeef);
        EXPECT_EQ(GetUserNameA(buffer, &size), c.fits ? TRUE : FALSE) << c.size;
        EXPECT_EQ(size, needed) << c.size;
        EXPECT_STREQ(buffer, c.fits ? user.c_str() : "untouched") << c.size;
        if (!c.fits)
            EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER)) << c.size;
    }
    DWORD size = 0;
    EXPECT_FALSE(GetUserNameA(nullptr, &size));
    EXPECT_EQ(size, needed);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
}

} // namespace
