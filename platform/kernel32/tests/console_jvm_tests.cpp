// Console control events with a real JVM in the process: who takes Ctrl+C, log-off and the rest.
#include <windows.h>

#include "process_children.h"

#include <csignal>
#include <dlfcn.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <jni.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

const char* const kLibJvm = "/usr/lib/jvm/java-17-openjdk-amd64/lib/server/libjvm.so";

// The class file of this Java class (javac --release 8 -g:none), defined into the JVM
// at run time so that the test needs no class path:
//
//   public final class ShutdownMark extends Thread {
//       private final String path;
//       public ShutdownMark(String path) { this.path = path; }
//       @Override public void run() {
//           try { new java.io.File(path).createNewFile(); } catch (java.io.IOException e) { }
//       }
//   }
const unsigned char kShutdownMarkClass[] = {
    0xca, 0xfe, 0xba, 0xbe, 0x00, 0x00, 0x00, 0x34, 0x00, 0x1b, 0x0a, 0x00, 0x02, 0x00, 0x03, 0x07,
    0x00, 0x04, 0x0c, 0x00, 0x05, 0x00, 0x06, 0x01, 0x00, 0x10, 0x6a, 0x61, 0x76, 0x61, 0x2f, 0x6c,
    0x61, 0x6e, 0x67, 0x2f, 0x54, 0x68, 0x72, 0x65, 0x61, 0x64, 0x01, 0x00, 0x06, 0x3c, 0x69, 0x6e,
    0x69, 0x74, 0x3e, 0x01, 0x00, 0x03, 0x28, 0x29, 0x56, 0x09, 0x00, 0x08, 0x00, 0x09, 0x07, 0x00,
    0x0a, 0x0c, 0x00, 0x0b, 0x00, 0x0c, 0x01, 0x00, 0x0c, 0x53, 0x68, 0x75, 0x74, 0x64, 0x6f, 0x77,
    0x6e, 0x4d, 0x61, 0x72, 0x6b, 0x01, 0x00, 0x04, 0x70, 0x61, 0x74, 0x68, 0x01, 0x00, 0x12, 0x4c,
    0x6a, 0x61, 0x76, 0x61, 0x2f, 0x6c, 0x61, 0x6e, 0x67, 0x2f, 0x53, 0x74, 0x72, 0x69, 0x6e, 0x67,
    0x3b, 0x07, 0x00, 0x0e, 0x01, 0x00, 0x0c, 0x6a, 0x61, 0x76, 0x61, 0x2f, 0x69, 0x6f, 0x2f, 0x46,
    0x69, 0x6c, 0x65, 0x0a, 0x00, 0x0d, 0x00, 0x10, 0x0c, 0x00, 0x05, 0x00, 0x11, 0x01, 0x00, 0x15,
    0x28, 0x4c, 0x6a, 0x61, 0x76, 0x61, 0x2f, 0x6c, 0x61, 0x6e, 0x67, 0x2f, 0x53, 0x74, 0x72, 0x69,
    0x6e, 0x67, 0x3b, 0x29, 0x56, 0x0a, 0x00, 0x0d, 0x00, 0x13, 0x0c, 0x00, 0x14, 0x00, 0x15, 0x01,
    0x00, 0x0d, 0x63, 0x72, 0x65, 0x61, 0x74, 0x65, 0x4e, 0x65, 0x77, 0x46, 0x69, 0x6c, 0x65, 0x01,
    0x00, 0x03, 0x28, 0x29, 0x5a, 0x07, 0x00, 0x17, 0x01, 0x00, 0x13, 0x6a, 0x61, 0x76, 0x61, 0x2f,
    0x69, 0x6f, 0x2f, 0x49, 0x4f, 0x45, 0x78, 0x63, 0x65, 0x70, 0x74, 0x69, 0x6f, 0x6e, 0x01, 0x00,
    0x04, 0x43, 0x6f, 0x64, 0x65, 0x01, 0x00, 0x03, 0x72, 0x75, 0x6e, 0x01, 0x00, 0x0d, 0x53, 0x74,
    0x61, 0x63, 0x6b, 0x4d, 0x61, 0x70, 0x54, 0x61, 0x62, 0x6c, 0x65, 0x00, 0x31, 0x00, 0x08, 0x00,
    0x02, 0x00, 0x00, 0x00, 0x01, 0x00, 0x12, 0x00, 0x0b, 0x00, 0x0c, 0x00, 0x00, 0x00, 0x02, 0x00,
    0x01, 0x00, 0x05, 0x00, 0x11, 0x00, 0x01, 0x00, 0x18, 0x00, 0x00, 0x00, 0x16, 0x00, 0x02, 0x00,
    0x02, 0x00, 0x00, 0x00, 0x0a, 0x2a, 0xb7, 0x00, 0x01, 0x2a, 0x2b, 0xb5, 0x00, 0x07, 0xb1, 0x00,
    0x00, 0x00, 0x00, 0x00, 0x01, 0x00, 0x19, 0x00, 0x06, 0x00, 0x01, 0x00, 0x18, 0x00, 0x00, 0x00,
    0x35, 0x00, 0x03, 0x00, 0x02, 0x00, 0x00, 0x00, 0x14, 0xbb, 0x00, 0x0d, 0x59, 0x2a, 0xb4, 0x00,
    0x07, 0xb7, 0x00, 0x0f, 0xb6, 0x00, 0x12, 0x57, 0xa7, 0x00, 0x04, 0x4c, 0xb1, 0x00, 0x01, 0x00,
    0x00, 0x00, 0x0f, 0x00, 0x12, 0x00, 0x16, 0x00, 0x01, 0x00, 0x1a, 0x00, 0x00, 0x00, 0x07, 0x00,
    0x02, 0x52, 0x07, 0x00, 0x16, 0x00, 0x00, 0x00};

JNIEnv* CreateJvm(const std::vector<std::string>& extraOptions) {
    void* lib = dlopen(kLibJvm, RTLD_NOW | RTLD_GLOBAL);
    if (!lib)
        return nullptr;
    using CreateFn = jint (*)(JavaVM**, void**, void*);
    auto create = reinterpret_cast<CreateFn>(dlsym(lib, "JNI_CreateJavaVM"));
    std::vector<std::string> texts = {"-Xmx64m", "-XX:+UseSerialGC", "-XX:-UsePerfData",
                                      "-XX:TieredStopAtLevel=1"};
    texts.insert(texts.end(), extraOptions.begin(), extraOptions.end());
    std::vector<JavaVMOption> options;
    for (auto& t : texts)
        options.push_back({&t[0], nullptr});
    JavaVMInitArgs init{JNI_VERSION_1_2, static_cast<jint>(options.size()), options.data(),
                        JNI_FALSE};
    JavaVM* vm = nullptr;
    JNIEnv* env = nullptr;
    if (!create || create(&vm, reinterpret_cast<void**>(&env), &init) != JNI_OK)
        return nullptr;
    return env;
}

// Runtime.getRuntime().addShutdownHook(new ShutdownMark(path)).
bool AddShutdownMark(JNIEnv* env, const std::string& path) {
    jclass mark = env->DefineClass("ShutdownMark", nullptr,
                                   reinterpret_cast<const jbyte*>(kShutdownMarkClass),
                                   sizeof kShutdownMarkClass);
    if (!mark)
        return false;
    jobject hook = env->NewObject(mark, env->GetMethodID(mark, "<init>", "(Ljava/lang/String;)V"),
                                  env->NewStringUTF(path.c_str()));
    jclass runtimeClass = env->FindClass("java/lang/Runtime");
    jobject runtime = env->CallStaticObjectMethod(
        runtimeClass, env->GetStaticMethodID(runtimeClass, "getRuntime", "()Ljava/lang/Runtime;"));
    env->CallVoidMethod(
        runtime, env->GetMethodID(runtimeClass, "addShutdownHook", "(Ljava/lang/Thread;)V"), hook);
    return hook && !env->ExceptionCheck();
}

std::string markBase; // the child's files: .hook, .atexit, .handler, .generated, .ready

void Append(const std::string& path, const std::string& text) {
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    if (fd >= 0 && write(fd, text.data(), text.size()) >= 0)
        close(fd);
}

// The product's kind of handler: a log-off is handled, every other event passed on.
BOOL WINAPI ProductLikeHandler(DWORD event) {
    Append(markBase + ".handler", std::to_string(event));
    return event == CTRL_LOGOFF_EVENT;
}

} // namespace

// Sends a Ctrl+C to the console it shares with the process that started it, and then
// stays until that Ctrl+C ends it too.
W32_CHILD_ROLE(SendCtrlC) {
    GenerateConsoleCtrlEvent(CTRL_C_EVENT, 0);
    proctest::StayFor(8);
    return 0;
}

// args: mark base; when the handler is registered ("before" or "after" the JVM's creation,
// or "ignore": Ctrl+C ignored before it); "ctrlc" to send Ctrl+C to its console (noting
// what GenerateConsoleCtrlEvent said), "child" to have a child in its console send it, or
// "outside" to wait for a signal; then JVM options.
W32_CHILD_ROLE(JvmConsole) {
    markBase = args.at(0);
    std::atexit([] { Append(markBase + ".atexit", "ran"); });
    const std::string when = args.at(1);
    if (when == "before")
        SetConsoleCtrlHandler(ProductLikeHandler, TRUE);
    if (when == "ignore")
        SetConsoleCtrlHandler(nullptr, TRUE);
    JNIEnv* env = CreateJvm(std::vector<std::string>(args.begin() + 3, args.end()));
    if (!env || !AddShutdownMark(env, markBase + ".hook"))
        return 97;
    if (when == "after")
        SetConsoleCtrlHandler(ProductLikeHandler, TRUE);
    PROCESS_INFORMATION sender;
    if (args.at(2) == "ctrlc") {
        SetLastError(0);
        BOOL sent = GenerateConsoleCtrlEvent(CTRL_C_EVENT, 0);
        Append(markBase + ".generated", sent ? "1" : "0 " + std::to_string(GetLastError()));
    } else if (args[2] == "child" && !proctest::StartRole("SendCtrlC", "", sender)) {
        return 96;
    }
    Append(markBase + ".ready", "");
    proctest::StayFor(8);
    return 0; // nothing ended the process
}

namespace {

struct Outcome {
    DWORD exitCode;
    bool hookRan, atexitRan;
    std::string handlerSaw, generated;
};

class JvmConsole : public ::testing::Test {
  protected:
    void SetUp() override {
        if (access(kLibJvm, R_OK) != 0)
            GTEST_SKIP() << "no JVM at " << kLibJvm;
    }

    // Runs the role (in a console of its own, unless other flags are given); sends each of
    // `survived` from outside, each of which must leave the process running, then `final`.
    Outcome Run(const std::string& arguments, std::vector<int> survived = {}, int final = 0,
                DWORD flags = CREATE_NEW_CONSOLE) {
        std::string base = m.HostPath("jvm");
        // The standard output (where a thread dump goes) is dropped; errors still show.
        STARTUPINFOA si{};
        si.cb = sizeof si;
        si.dwFlags = STARTF_USESTDHANDLES;
        si.hStdError = GetStdHandle(STD_ERROR_HANDLE);
        proctest::Options options;
        options.startup = &si;
        options.flags = flags;
        PROCESS_INFORMATION pi;
        if (!proctest::StartRole("JvmConsole", base + " " + arguments, pi, options))
            return {0xBAD, false, false, "", ""};
        if (!survived.empty() || final) {
            EXPECT_TRUE(proctest::AwaitFile(base + ".ready"));
        }
        for (int s : survived) {
            kill(static_cast<pid_t>(pi.dwProcessId), s);
            EXPECT_EQ(WaitForSingleObject(pi.hProcess, 400), static_cast<DWORD>(WAIT_TIMEOUT))
                << "ended by signal " << s;
        }
        if (final)
            kill(static_cast<pid_t>(pi.dwProcessId), final);
        DWORD code = proctest::ExitCodeAtEnd(pi);
        return {code, access((base + ".hook").c_str(), F_OK) == 0,
                w32test::ReadHostFile(base + ".atexit") == "ran",
                w32test::ReadHostFile(base + ".handler"),
                w32test::ReadHostFile(base + ".generated")};
    }

    w32test::TestMachine m;
};

} // namespace

TEST_F(JvmConsole, CtrlCReachesTheJvmPastHandlersRegisteredBeforeIt) {
    Outcome o = Run("before ctrlc");
    EXPECT_EQ(o.exitCode, 130u);
    EXPECT_TRUE(o.hookRan);
    EXPECT_TRUE(o.atexitRan); // the JVM ends the process with exit()
    EXPECT_EQ(o.handlerSaw, "");
}

TEST_F(JvmConsole, CtrlCFromAnotherProcessOfTheConsoleReachesTheJvm) {
    Outcome o = Run("before child");
    EXPECT_EQ(o.exitCode, 130u);
    EXPECT_TRUE(o.hookRan);
    EXPECT_EQ(o.handlerSaw, "");
}

TEST_F(JvmConsole, WithoutAConsoleAGeneratedCtrlCReachesNobody) {
    Outcome o = Run("before ctrlc", {}, SIGTERM, DETACHED_PROCESS);
    EXPECT_EQ(o.generated, "0 6"); // ERROR_INVALID_HANDLE
    EXPECT_EQ(o.exitCode, 143u);   // still running: ended by the SIGTERM from outside
    EXPECT_TRUE(o.hookRan);
    EXPECT_EQ(o.handlerSaw, "");
}

TEST_F(JvmConsole, JvmEndsOnEachConsoleSignalWithItsCode) {
    struct Case {
        int signal;
        DWORD exitCode;
    } cases[] = {{SIGINT, 130}, {SIGTERM, 143}, {SIGHUP, 129}};
    for (const auto& c : cases) {
        Outcome o = Run("before outside", {}, c.signal);
        EXPECT_EQ(o.exitCode, c.exitCode) << c.signal;
        EXPECT_TRUE(o.hookRan) << c.signal;
        EXPECT_EQ(o.handlerSaw, "") << c.signal;
        unlink(m.HostPath("jvm.hook").c_str());
        unlink(m.HostPath("jvm.ready").c_str());
    }
}

TEST_F(JvmConsole, BreakMakesTheJvmDumpItsThreadsAndGoOn) {
    Outcome o = Run("before outside", {SIGQUIT}, SIGINT);
    EXPECT_EQ(o.exitCode, 130u);
    EXPECT_EQ(o.handlerSaw, ""); // the JVM took SIGQUIT as well
}

TEST_F(JvmConsole, HandlerRegisteredAfterTheJvmKeepsTheProcessThroughLogoff) {
    Outcome o = Run("after outside", {SIGHUP}, SIGINT);
    EXPECT_EQ(o.exitCode, 130u);
    EXPECT_TRUE(o.hookRan); // the Ctrl+C, passed on, reached the JVM
    EXPECT_EQ(o.handlerSaw, "50");
}

TEST_F(JvmConsole, GeneratedCtrlCPassesThroughALaterHandlerToTheJvm) {
    Outcome o = Run("after ctrlc");
    EXPECT_EQ(o.exitCode, 130u);
    EXPECT_TRUE(o.hookRan);
    EXPECT_EQ(o.handlerSaw, "0");
}

TEST_F(JvmConsole, WithXrsTheChainAndItsDefaultHandlerTakeEverything) {
    Outcome o = Run("before outside -Xrs", {SIGHUP}, SIGTERM);
    EXPECT_EQ(o.exitCode, 143u);
    EXPECT_EQ(o.handlerSaw, "52");
    EXPECT_FALSE(o.atexitRan); // the default handler's ExitProcess runs no atexit handler
    EXPECT_FALSE(o.hookRan);   // nor any Java shutdown hook
}

TEST_F(JvmConsole, CtrlCIgnoredWhenTheJvmIsCreatedStaysIgnored) {
    Outcome o = Run("ignore outside", {SIGINT}, SIGTERM);
    EXPECT_EQ(o.exitCode, 143u);
    EXPECT_TRUE(o.hookRan);
}
