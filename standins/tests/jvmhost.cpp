// Test host of the stand-in server: runs its main inside this process through JNI, as the server
// programs do.
//
//   standin-jvm-host LIBJVM CLASSPATH CLASSNAME HOME EXTRA-OPTION            main gets a null array
//   standin-jvm-host LIBJVM CLASSPATH CLASSNAME HOME EXTRA-OPTION --args A... main gets the array
//   A...
//
// After main has returned the host stays, as the server programs do, until a signal ends it.
// Its own lines go to standard error; the JVM's output is this process's standard output.
#include <jni.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <dlfcn.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

using CreateJavaVm = jint(JNICALL*)(JavaVM**, void**, void*);

int Fail(const char* what) {
    std::fprintf(stderr, "host: %s\n", what);
    return 2;
}

JNIEnv* CreateVm(const char* libjvm, const std::string& classPath, const std::string& extra) {
    void* library = dlopen(libjvm, RTLD_NOW | RTLD_GLOBAL);
    if (!library)
        return nullptr;
    auto create = reinterpret_cast<CreateJavaVm>(dlsym(library, "JNI_CreateJavaVM"));
    if (!create)
        return nullptr;
    std::string classPathOption = "-Djava.class.path=" + classPath;
    std::vector<JavaVMOption> options(1);
    options[0].optionString = &classPathOption[0];
    std::string extraOption = extra;
    if (!extraOption.empty()) {
        options.emplace_back();
        options.back().optionString = &extraOption[0];
    }
    JavaVMInitArgs args{};
    args.version = JNI_VERSION_1_2;
    args.nOptions = static_cast<jint>(options.size());
    args.options = options.data();
    args.ignoreUnrecognized = JNI_FALSE;
    JavaVM* vm = nullptr;
    JNIEnv* env = nullptr;
    if (create(&vm, reinterpret_cast<void**>(&env), &args) < 0)
        return nullptr;
    return env;
}

// A null array when there is no "--args", otherwise the texts after it.
jobjectArray MakeArguments(JNIEnv* env, int argc, char** argv, bool& failed) {
    failed = false;
    if (argc <= 6 || std::strcmp(argv[6], "--args") != 0)
        return nullptr;
    jclass stringClass = env->FindClass("java/lang/String");
    jobjectArray array = env->NewObjectArray(argc - 7, stringClass, env->NewStringUTF(""));
    failed = array == nullptr;
    for (int i = 7; array && i < argc; ++i)
        env->SetObjectArrayElement(array, i - 7, env->NewStringUTF(argv[i]));
    return array;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 6 || (argc > 6 && std::strcmp(argv[6], "--args") != 0))
        return Fail(
            "usage: standin-jvm-host LIBJVM CLASSPATH CLASSNAME HOME EXTRA-OPTION [--args A...]");
    // A Windows process takes Ctrl+C unless told otherwise; a shell's background job ignores it.
    std::signal(SIGINT, SIG_DFL);
    if (chdir(argv[4]) != 0)
        return Fail("cannot change to the home directory");
    JNIEnv* env = CreateVm(argv[1], argv[2], argv[5]);
    if (!env)
        return Fail("cannot create the JVM");
    jclass mainClass = env->FindClass(argv[3]);
    if (!mainClass)
        return Fail("class not found");
    jmethodID mainMethod = env->GetStaticMethodID(mainClass, "main", "([Ljava/lang/String;)V");
    if (!mainMethod)
        return Fail("no static main");
    bool failed = false;
    jobjectArray arguments = MakeArguments(env, argc, argv, failed);
    if (failed)
        return Fail("cannot make the argument array");
    auto start = std::chrono::steady_clock::now();
    env->CallStaticVoidMethod(mainClass, mainMethod, arguments);
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now() - start);
    if (env->ExceptionOccurred()) {
        std::fprintf(stderr, "host: main threw an exception after %lld ms\n",
                     static_cast<long long>(ms.count()));
        env->ExceptionDescribe();
        env->ExceptionClear();
        return 3;
    }
    std::fprintf(stderr, "host: main returned after %lld ms\n", static_cast<long long>(ms.count()));
    for (;;)
        pause();
}
