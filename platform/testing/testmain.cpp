// The main of every platform and product test binary: a child role, or GoogleTest.
#include <gtest/gtest.h>

namespace w32test {
int RunRoleIfChild(int argc, char** argv);
}

int main(int argc, char** argv) {
    int code = w32test::RunRoleIfChild(argc, argv);
    if (code >= 0)
        return code;
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
