// IsPortInUse on the machine's network: ports held by listening sockets, the low 16 bits, and
// a machine whose sockets library is missing or incomplete.
#include "PortProbe.h"
#include "held_ports.h"
#include "testmachine.h"

#include <gtest/gtest.h>
#include <windows.h>
#include <winsock.h>

namespace {

using installertest::HeldPorts;

const char kOwnNetwork[] = "network = own\n";

TEST(IsPortInUse, AnswersWhetherTheWildcardAddressCanBeBound) {
    w32test::TestMachine machine(kOwnNetwork);
    HeldPorts held;
    const int run = held.FreeRun(3);
    ASSERT_TRUE(held.Hold(run));
    EXPECT_TRUE(IsPortInUse(run));
    EXPECT_FALSE(IsPortInUse(run + 1));
    EXPECT_TRUE(IsPortInUse(run + 0x10000)) << "only the low 16 bits count";
    EXPECT_TRUE(IsPortInUse(run)) << "the probe's clean-up leaves others' sockets alone";
    EXPECT_FALSE(IsPortInUse(0)) << "port 0 always binds";
    // The probe binds nothing that stays: the free port is still free to be held.
    EXPECT_TRUE(held.Hold(run + 1));
}

TEST(IsPortInUse, SeesAPortHeldOnTheLoopbackAddressOnly) {
    w32test::TestMachine machine(kOwnNetwork);
    HeldPorts held;
    const int port = held.FreeRun(1);
    WSADATA data;
    ASSERT_EQ(WSAStartup(0x0101, &data), 0);
    SOCKET s = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<u_short>(port));
    address.sin_addr.s_addr = inet_addr("127.0.0.1");
    ASSERT_EQ(bind(s, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(listen(s, 1), 0);
    EXPECT_TRUE(IsPortInUse(port));
    closesocket(s);
    EXPECT_FALSE(IsPortInUse(port));
    WSACleanup();
}

// Without the functions the probe needs it cannot tell, and calls every port free.
class WithoutSockets : public ::testing::TestWithParam<const char*> {};

TEST_P(WithoutSockets, EveryPortIsFree) {
    w32test::TestMachine machine(std::string(kOwnNetwork) + "missing = " + GetParam() + "\n");
    HeldPorts held;
    const int port = held.FreeRun(1);
    ASSERT_TRUE(held.Hold(port));
    EXPECT_FALSE(IsPortInUse(port));
}

INSTANTIATE_TEST_SUITE_P(Machines, WithoutSockets,
                         ::testing::Values("WSOCK32.DLL", "WSOCK32.DLL!gethostbyname",
                                           "WSOCK32.DLL!bind"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                             std::string name = info.param;
                             const auto bang = name.find('!');
                             return bang == std::string::npos ? std::string("Library")
                                                              : name.substr(bang + 1);
                         });

} // namespace
