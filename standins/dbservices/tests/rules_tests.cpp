// Tests of the stand-ins' rules: Cygwin paths, the postmaster's options and commands, quoting.
#include "ChildPrograms.h"
#include "CygwinPaths.h"
#include "Files.h"
#include "PostmasterCommand.h"

#include "kernel32/commandline.h"

#include <gtest/gtest.h>

namespace {

using namespace dbservice;

// The root ends in a backslash, so a mapped path is the root with the remaining components joined
// on: "/db" becomes root + "db".
const std::string root = "C:\\Vornat\\psql\\";

// The cases fix these rules: runs of slashes count as one, a trailing slash is dropped except at a
// root, and a single letter after /cygdrive becomes an upper-case drive. A Windows or relative
// path only has its slashes turned and is not put below the root.
TEST(CygwinPaths, MapBelowTheRootOrToTheirDrive) {
    struct Case {
        const char* cygwin;
        const char* windows;
    } cases[] = {
        {"/bin/postmaster", "C:\\Vornat\\psql\\bin\\postmaster"},
        {"/db", "C:\\Vornat\\psql\\db"},
        {"/postgres.log", "C:\\Vornat\\psql\\postgres.log"},
        {"/", "C:\\Vornat\\psql\\"},
        {"//var///log/", "C:\\Vornat\\psql\\var\\log"},
        {"/cygdrive/d/data/db", "D:\\data\\db"},
        {"/cygdrive/c", "C:\\"},
        {"/cygdrive", "C:\\Vornat\\psql\\cygdrive"}, // no drive named: an ordinary folder
        {"/cygdrive/dx/y", "C:\\Vornat\\psql\\cygdrive\\dx\\y"},
        {"C:\\Elsewhere\\db", "C:\\Elsewhere\\db"},
        {"D:/mixed/slashes", "D:\\mixed\\slashes"},
        {"relative/db", "relative\\db"},
        {"", ""},
    };
    // The Cygwin path is printed on failure, since all cases share this one line.
    for (const auto& c : cases)
        EXPECT_EQ(CygwinToWindowsPath(c.cygwin, root), c.windows) << c.cygwin;
}

// The parent keeps its trailing backslash and the last component has none. A lone "db" has an
// empty parent, which is what ParsePostmasterOptions relies on to refuse it.
TEST(Folders, ParentAndLastComponentIgnoreTrailingSeparators) {
    struct Case {
        const char* path;
        const char* parent;
        const char* last;
    } cases[] = {
        {"C:\\Vornat\\psql\\db", "C:\\Vornat\\psql\\", "db"},
        {"C:\\Vornat\\psql\\db\\\\", "C:\\Vornat\\psql\\", "db"},
        {"C:\\Vornat\\mysql\\bin\\", "C:\\Vornat\\mysql\\", "bin"},
        {"C:\\db", "C:\\", "db"},
        {"db", "", "db"},
        {"", "", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ParentFolder(c.path), c.parent) << c.path;
        EXPECT_EQ(LastComponent(c.path), c.last) << c.path;
    }
}

// No -p is given, so the port must be the default, and -i must set tcp without also being handed
// on to the server.
TEST(PostmasterOptions, TheInstallationsArguments) {
    PostmasterOptions options = ParsePostmasterOptions({"-D", "/db", "-i"}, root, "");
    EXPECT_EQ(options.error, "");
    EXPECT_EQ(options.dataFolder, "C:\\Vornat\\psql\\db");
    EXPECT_EQ(options.port, 5432u);
    EXPECT_TRUE(options.tcp);
    EXPECT_TRUE(options.serverOptions.empty());
}

TEST(PostmasterOptions, JoinedValuesPortsTheEnvironmentAndOtherOptions) {
    // Both values are joined to their options here, and -D must win over the PGDATA value
    // "/ignored". "-N" and its "20" are unknown to the parser and must come through as two
    // arguments in order.
    PostmasterOptions joined =
        ParsePostmasterOptions({"-D/cygdrive/e/pg", "-p6543", "-N", "20"}, root, "/ignored");
    EXPECT_EQ(joined.error, "");
    EXPECT_EQ(joined.dataFolder, "E:\\pg");
    EXPECT_EQ(joined.port, 6543u);
    EXPECT_FALSE(joined.tcp);
    EXPECT_EQ(joined.serverOptions, (std::vector<std::string>{"-N", "20"}));

    // Without -D the PGDATA value is used, and it is mapped below the root just as a -D path would
    // be. The port comes from the separate form "-p 7000".
    PostmasterOptions fromEnvironment = ParsePostmasterOptions({"-p", "7000"}, root, "/data");
    EXPECT_EQ(fromEnvironment.error, "");
    EXPECT_EQ(fromEnvironment.dataFolder, "C:\\Vornat\\psql\\data");
    EXPECT_EQ(fromEnvironment.port, 7000u);
}

// PGDATA is empty in all cases, so a missing -D cannot be made good from the environment. 0 and
// 65536 lie just outside the accepted range on either side.
TEST(PostmasterOptions, RefusesWhatCannotRun) {
    struct Case {
        std::vector<std::string> arguments;
        const char* environment;
    } cases[] = {
        {{"-i"}, ""},                       // no data folder at all
        {{"-D"}, ""},                       // -D without its value
        {{"-D", "/db", "-p"}, ""},          // -p without its value
        {{"-D", "/db", "-p", "0"}, ""},     // no such port
        {{"-D", "/db", "-p", "65536"}, ""}, // nor this
        {{"-D", "/db", "-p", "54x"}, ""},   // not a number
        {{"-D", "db"}, ""},                 // a folder without a parent to run in
    };
    for (const auto& c : cases) {
        PostmasterOptions options = ParsePostmasterOptions(c.arguments, root, c.environment);
        // Only the presence of an error is checked, so the messages can be reworded without
        // breaking the test.
        EXPECT_NE(options.error, "") << ::testing::PrintToString(c.arguments);
    }
}

// The server commands are compared whole, so a changed order of arguments fails here too. The
// folder must appear as "db", not as its Windows path, because the server runs in the parent.
TEST(PostmasterCommands, TcpOnLoopbackOnlyElseALocalSocketInTheDataFolder) {
    const std::string bin = "/usr/lib/postgresql/15/bin/";
    PostmasterOptions tcp = ParsePostmasterOptions({"-D", "/db", "-i", "-p", "6000"}, root, "");
    EXPECT_EQ(
        ServerCommand(tcp, bin),
        (std::vector<std::string>{bin + "postgres", "-D", "db", "-p", "6000", "-c",
                                  "listen_addresses=127.0.0.1", "-c", "unix_socket_directories="}));
    PostmasterOptions local = ParsePostmasterOptions({"-D", "/db", "-B", "64"}, root, "");
    EXPECT_EQ(ServerCommand(local, bin),
              (std::vector<std::string>{bin + "postgres", "-D", "db", "-p", "5432", "-c",
                                        "listen_addresses=", "-k", ".", "-B", "64"}));
    // Index 0 is the program and index 2 the value after -D, so the rest of the initdb options may
    // change freely.
    EXPECT_EQ(InitdbCommand(tcp, bin)[0], bin + "initdb");
    EXPECT_EQ(InitdbCommand(tcp, bin)[2], "db");
}

// What the child's run time splits off must be the argument that was quoted.
TEST(CommandLines, QuotedArgumentsSplitBackUnchanged) {
    // Each entry stresses one quoting rule: an empty argument vanishes unless quoted, a blank or
    // tab would split it, and backslashes before a quote, the closing one included, must be
    // doubled to survive.
    std::vector<std::string> arguments = {"program",
                                          "plain",
                                          "",
                                          "two words",
                                          "tab\there",
                                          "quote\"inside",
                                          "C:\\trailing\\",
                                          "C:\\with space\\",
                                          "back\\\\\"slashes\"",
                                          "unix_socket_directories="};
    EXPECT_EQ(k32::SplitCommandLine(JoinCommandLine(arguments)), arguments);
    // A path without blanks or quotes stays bare; its backslashes alone are no reason for quoting.
    EXPECT_EQ(QuoteArgument("C:\\Vornat\\mysql\\bin\\mysqld.exe"),
              "C:\\Vornat\\mysql\\bin\\mysqld.exe");
}

} // namespace
