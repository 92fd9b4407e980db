// Scripts and arguments that once crashed the resource compiler or never let it end: each now
// ends at once with an error that says what is wrong. Its CTest limit is short, so that a hang
// fails as one.
#include "scratch.h"
#include "script.h"
#include "testmachine.h"

#include <gtest/gtest.h>

#include <string>
#include <sys/stat.h>

namespace {

// The error of compiling a script, or "" when it compiles.
std::string ErrorOf(Scratch& s, const std::string& script) {
    try {
        s.Compile(script);
        return "";
    } catch (const rc::ScriptError& e) {
        return e.what();
    }
}

// A macro chain in which each level names the one below twice: 2^levels replacements.
std::string DoublingMacros(int levels, const char* join) {
    std::string text = "#define M0 1\n";
    for (int i = 1; i <= levels; ++i)
        text += "#define M" + std::to_string(i) + " " + join[0] + "M" + std::to_string(i - 1) +
                join[1] + "M" + std::to_string(i - 1) + join[2] + "\n";
    return text;
}

// C<n> stands for C<n-1>, down to C0, which is 1.
std::string MacroChain(int length) {
    std::string text = "#define C0 1\n";
    for (int i = 1; i <= length; ++i)
        text += "#define C" + std::to_string(i) + " C" + std::to_string(i - 1) + "\n";
    return text;
}

TEST(HostileScripts, EndWithAClearError) {
    Scratch s;
    mkdir((s.Dir() + "/folder").c_str(), 0755);
    mkfifo((s.Dir() + "/pipe").c_str(), 0644);
    s.Write("a.h", "#include \"b.h\"\n");
    s.Write("b.h", "#include \"a.h\"\n");
    const std::string deep(300, '(');
    const std::string bigComment = "/*" + std::string(15u << 20, ' ') + "*/\n";
    s.Write("big.h", bigComment);
    struct Case {
        std::string script;
        std::string error; // found in the message
    } cases[] = {
        {"#include \"test.rc\"\n", "test.rc(1): #include nested more than 32 deep"},
        {"#include \"a.h\"\n", "a.h(1): #include nested more than 32 deep"},
        {"#include \"/dev/zero\"\n", "test.rc(1): \"/dev/zero\" is not a regular file"},
        {"1 RCDATA \"/dev/zero\"\n", "test.rc(1): \"/dev/zero\" is not a regular file"},
        {"#include \"pipe\"\n", "/pipe\" is not a regular file"},
        {"#include \"folder\"\n", "/folder\" is a directory"},
        {"1 BITMAP folder\n", "/folder\" is a directory"},
        {"\n" + DoublingMacros(30, " + ") + "STRINGTABLE\nBEGIN\nM30 \"x\"\nEND\n",
         "test.rc(35): macros replaced more than 100000 times"},
        {DoublingMacros(30, "(+)") + "#if M30\n#endif\n",
         "test.rc(32): macros replaced more than 100000 times"},
        {MacroChain(300) + "STRINGTABLE\nBEGIN\nC300 \"x\"\nEND\n",
         "test.rc(304): macros nested more than 256 deep"},
        {"STRINGTABLE\nBEGIN\n" + deep + "1 \"x\"\nEND\n",
         "test.rc(3): expression nested more than 256 deep"},
        {"STRINGTABLE\nBEGIN\n" + std::string(300, '-') + "1 \"x\"\nEND\n",
         "test.rc(3): expression nested more than 256 deep"},
        {"#if " + deep + "1\n#endif\n", "test.rc(1): #if expression nested more than 256 deep"},
        {"#if " + std::string(300, '!') + "1\n#endif\n",
         "test.rc(1): #if expression nested more than 256 deep"},
        {std::string(16u << 20, '\n') + "1", "test.rc\" is larger than 16 MB"},
        {"#include \"big.h\"\n#include \"big.h\"\n#include \"big.h\"\n#include \"big.h\"\n"
         "#include \"big.h\"\n",
         "test.rc(5): the files read come to more than 64 MB"},
    };
    for (const auto& c : cases) {
        std::string error = ErrorOf(s, c.script);
        EXPECT_NE(error.find(c.error), std::string::npos)
            << "error: " << error << "\nexpected: " << c.error
            << "\nscript: " << c.script.substr(0, 200);
    }
}

// Limits that an ordinary script stays far below: it still compiles.
TEST(HostileScripts, TheBoundsLeaveOrdinaryScriptsAlone) {
    Scratch s;
    s.Write("guarded.h", "#ifndef G\n#define G\n#include \"guarded.h\"\n#define ID 7\n#endif\n");
    std::string script = "#include \"guarded.h\"\n" + DoublingMacros(12, " + ") + MacroChain(200) +
                         "STRINGTABLE\nBEGIN\nM12 - 4096 - C200 + 1 + " + std::string(200, '(') +
                         "ID" + std::string(200, ')') + " \"x\"\nEND\n";
    auto r = s.Compile(script);
    ASSERT_EQ(r.size(), 1u);
    EXPECT_EQ(r[0].name.ordinal, 1); // string 7 is in the first block
    ASSERT_EQ(r[0].data.size(), 2u * 16 + 2);
    EXPECT_EQ(r[0].data[2 * 7], 1);   // its length
    EXPECT_EQ(r[0].data[2 * 8], 'x'); // its text
}

// Arithmetic past the integers' range wraps around, in #if as in the statements, instead of
// being undefined (a division of the lowest value by -1 traps on x86).
TEST(HostileScripts, ArithmeticThatOverflowsWrapsAround) {
    Scratch s;
    s.Write("a.bin", "data");
    const std::string lowest = "(-9223372036854775807 - 1)";
    for (const std::string& condition :
         {lowest + " / -1 < 0", lowest + " % -1 == 0", "-" + lowest + " < 0",
          std::string("9223372036854775807 + 1 < 0"), lowest + " - 1 > 0",
          std::string("4611686018427387904 * 2 < 0")}) {
        auto r = s.Compile("#if " + condition + "\n1 RCDATA a.bin\n#endif\n");
        EXPECT_EQ(r.size(), 1u) << condition;
    }
    auto r = s.Compile("STRINGTABLE\nBEGIN\n(0x80000000 / -1) + 0x80000001 \"x\"\nEND\n");
    ASSERT_EQ(r.size(), 1u);
    EXPECT_EQ(r[0].name.ordinal, 1); // string 1: 0x80000000 wrapped, plus 0x80000001
    EXPECT_EQ(r[0].data[2], 1);      // its length
}

// w32-rc itself, given a directory where a file belongs: its message and exit code 1.
TEST(HostileScripts, TheToolRefusesDirectoriesAsItsFiles) {
    Scratch s;
    std::string folder = s.Dir() + "/folder";
    mkdir(folder.c_str(), 0755);
    std::string script = s.Write("ok.rc", "STRINGTABLE\nBEGIN\n1 \"one\"\nEND\n");
    std::string out = s.Dir() + "/ok.cpp";
    struct Case {
        std::vector<std::string> args;
        std::string message;
    } cases[] = {
        {{folder, out}, "\"" + folder + "\" is a directory\n"},
        {{script, folder}, "w32-rc: cannot write \"" + folder + "\": Is a directory\n"},
        {{"--depfile", folder, script, out},
         "w32-rc: cannot write \"" + folder + "\": Is a directory\n"},
    };
    for (const auto& c : cases) {
        auto run = w32test::RunProgram(W32_RC_PROGRAM, c.args);
        EXPECT_EQ(run.code, 1) << c.message;
        EXPECT_EQ(run.err, c.message);
    }
    auto run = w32test::RunProgram(W32_RC_PROGRAM, {script, out});
    EXPECT_EQ(run.code, 0) << run.err;
}

} // namespace
