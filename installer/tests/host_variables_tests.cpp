// The installer variables through the host's table: each operation at its position, with its
// arguments in order.
#include "HostVariables.h"
#include "InstallerState.h"
#include "host_table.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using installertest::HostTable;

TEST(HostVariables, EachOperationGoesToItsPositionOfTheTable) {
    HostTable<0> host;
    installerState.hostOperations = host.Operations();
    host.texts["<JREHome>"] = "C:\\Program Files\\Java\\jre";
    host.numbers["<Database>"] = 2;

    EXPECT_STREQ(GetTextVariable("<JREHome>"), "C:\\Program Files\\Java\\jre");
    EXPECT_EQ(GetNumberVariable("<Database>"), 2);
    char port[8] = "8083";
    SetTextVariable("<RMIServerPort>", port);
    port[0] = 0; // the buffer is used again at once: the host kept its own copy
    SetNumberVariable("<SQLServerPort>", -5432);

    EXPECT_EQ(host.texts["<RMIServerPort>"], "8083");
    EXPECT_EQ(host.numbers["<SQLServerPort>"], -5432);
    EXPECT_EQ(host.calls,
              (std::vector<std::string>{"GetTextVariable <JREHome>", "GetNumberVariable <Database>",
                                        "SetTextVariable <RMIServerPort>",
                                        "SetNumberVariable <SQLServerPort> -5432"}));
}

} // namespace
