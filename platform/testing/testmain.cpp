// The main of every platform and product test binary: a child role, or GoogleTest.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

namespace w32test {
int RunRoleIfChild(int argc, char** argv);
}

int main(int argc, char** argv) {
    // A process that is not started by StartChild, such as a service that the service control
    // manager runs from a command line, names its role as the first argument instead.
    const char* rolePrefix = "--w32-role=";
    if (argc > 1 && std::strncmp(argv[1], rolePrefix, std::strlen(rolePrefix)) == 0) {
        setenv("W32_TEST_ROLE", argv[1] + std::strlen(rolePrefix), 1);
        argv[1] = argv[0];
        return w32test::RunRoleIfChild(argc - 1, argv + 1);
    }
    int code = w32test::RunRoleIfChild(argc, argv);
    if (code >= 0)
        return code;
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
