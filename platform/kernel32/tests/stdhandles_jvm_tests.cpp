// SetStdHandle and a JVM created in the same process: System.out follows the redirection.
#include <windows.h>

#include "testmachine.h"

#include <cstdlib>
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <jni.h>
#include <string>
#include <unistd.h>

namespace {

std::string LibJvmPath() {
    const char* home = std::getenv("JAVA_HOME");
    return std::string(home && *home ? home : "/usr/lib/jvm/java-17-openjdk-amd64") +
           "/lib/server/libjvm.so";
}

// A JVM created in the process after the switch prints System.out into the log.
W32_CHILD_ROLE(JvmPrintsToLog) {
    HANDLE log = CreateFileA(args[0].c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                             CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (log == INVALID_HANDLE_VALUE || !SetStdHandle(STD_OUTPUT_HANDLE, log))
        return 10;
    void* jvm = dlopen(LibJvmPath().c_str(), RTLD_NOW);
    using CreateVm = jint (*)(JavaVM**, void**, void*);
    auto create = jvm ? reinterpret_cast<CreateVm>(dlsym(jvm, "JNI_CreateJavaVM")) : nullptr;
    if (!create)
        return 11;
    JavaVMOption options[] = {{const_cast<char*>("-Xrs"), nullptr},
                              {const_cast<char*>("-Xshare:auto"), nullptr}};
    JavaVMInitArgs init{JNI_VERSION_1_2, 2, options, JNI_FALSE};
    JavaVM* vm = nullptr;
    JNIEnv* env = nullptr;
    if (create(&vm, reinterpret_cast<void**>(&env), &init) != JNI_OK)
        return 12;
    jclass system = env->FindClass("java/lang/System");
    jobject out = env->GetStaticObjectField(
        system, env->GetStaticFieldID(system, "out", "Ljava/io/PrintStream;"));
    jclass stream = env->GetObjectClass(out);
    env->CallVoidMethod(out, env->GetMethodID(stream, "println", "(Ljava/lang/String;)V"),
                        env->NewStringUTF("from java"));
    env->CallVoidMethod(out, env->GetMethodID(stream, "flush", "()V"));
    return env->ExceptionCheck() ? 13 : 0;
}

TEST(StdHandles, AJvmInTheProcessWritesToTheRedirectedOutput) {
    if (access(LibJvmPath().c_str(), R_OK) != 0)
        GTEST_SKIP() << "no JVM library at " << LibJvmPath();
    w32test::TestMachine machine;
    const std::string log = machine.HostPath("server.log");
    ASSERT_EQ(w32test::RunChild("JvmPrintsToLog", {log}), 0);
    EXPECT_EQ(w32test::ReadHostFile(log), "from java\n");
}

} // namespace
