// The embedded Java runner: the JNI invocation interface on the library named by JVMDLL.
#include "JavaRunner.h"

#include "CError.h"
#include "ConsoleHandler.h"

#include <jni.h>

namespace {

typedef jint(JNICALL* CreateJavaVMFunction)(JavaVM**, void**, void*);

const int maximumOptions = 1 + maximumExtraOptions; // the class path option first
// The class path option holds the prefix and the whole 4096-byte class path.
char classPathOption[sizeof "-Djava.class.path=" + 4096];

jobjectArray BuildArgumentArray(JNIEnv* env, const JavaRunOptions& options) {
    jsize length = options.argumentCount > 0 ? options.argumentCount - 1 : 0;
    jobjectArray array =
        env->NewObjectArray(length, env->FindClass("java/lang/String"), env->NewStringUTF(""));
    if (!array)
        throw new CError("JNIEnv::NewObjectArray() failed", -3);
    for (int i = 1; i < options.argumentCount; ++i)
        env->SetObjectArrayElement(array, i - 1, env->NewStringUTF(options.arguments[i]));
    return array;
}

} // namespace

void RunJavaServer(const JavaRunOptions& options) {
    JavaVMOption vmOptions[maximumOptions] = {};
    wsprintfA(classPathOption, "-Djava.class.path=");
    lstrcpynA(classPathOption + lstrlenA(classPathOption), options.classPath, 4096);
    vmOptions[0].optionString = classPathOption;
    int count = 1;
    for (int i = 0; i < options.extraOptionCount && count < maximumOptions; ++i)
        vmOptions[count++].optionString = const_cast<char*>(options.extraOptions[i]);

    JavaVMInitArgs initArgs = {};
    initArgs.version = JNI_VERSION_1_2;
    initArgs.nOptions = count;
    initArgs.options = vmOptions;
    initArgs.ignoreUnrecognized = JNI_FALSE;

    auto createJavaVM = reinterpret_cast<CreateJavaVMFunction>(
        GetProcAddress(options.jvmLibrary, "JNI_CreateJavaVM"));
    if (!createJavaVM)
        throw new CError("GetProcAddress() failed");
    JavaVM* vm = nullptr;
    JNIEnv* env = nullptr;
    jint result = createJavaVM(&vm, reinterpret_cast<void**>(&env), &initArgs);
    if (result < 0)
        throw new CError("JNI_CreateJavaVM() failed", result);
    vm->AttachCurrentThread(reinterpret_cast<void**>(&env), nullptr);

    jclass mainClass = env->FindClass(options.className);
    if (!mainClass)
        throw new CError("JNIEnv::FindClass() failed", -1);
    env->ExceptionClear();
    jmethodID main = env->GetStaticMethodID(mainClass, "main", "([Ljava/lang/String;)V");
    if (!main)
        throw new CError("JNIEnv::GetMethodID(cls, \"main\", \"([Ljava/lang/String;)V\") failed",
                         -2);

    jobjectArray arguments = nullptr;
    if (options.arguments) {
        arguments = BuildArgumentArray(env, options);
        SetConsoleCtrlHandler(ConsoleCtrlHandler, TRUE);
    }
    env->ExceptionClear();
    env->CallStaticVoidMethod(mainClass, main, arguments);
    if (!env->ExceptionOccurred())
        return;
    env->ExceptionDescribe(); // the stack trace goes to standard error, the log file
    env->ExceptionClear();
    throw new CError("JBoss threw an exception");
}
