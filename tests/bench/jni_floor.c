/* jni_floor: the bare JNI launcher that a program's start of a Java main is held against.
 *
 *   jni_floor [--log FILE] LIBJVM CLASS [JVM-OPTION...]   (CLASS with slashes, as FindClass
 *                                                         takes it)
 *
 * It loads the JVM library as our LoadLibraryA does (dlopen, RTLD_NOW | RTLD_LOCAL), creates a
 * JVM with the options given (the class path among them) on the main thread, and calls the
 * class's static main with a null argument array, as VornatServer does. With --log it first
 * sends its standard output and error to FILE, made empty, as VornatServer must do with its log
 * file; nothing else. */
#include <dlfcn.h>
#include <fcntl.h>
#include <jni.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>

typedef jint(JNICALL* create_java_vm_function)(JavaVM**, void**, void*);

enum { maximum_options = 16 };

int main(int argc, char** argv) {
    if (argc > 2 && strcmp(argv[1], "--log") == 0) {
        int log = open(argv[2], O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (log < 0 || dup2(log, 1) < 0 || dup2(log, 2) < 0) {
            perror(argv[2]);
            return 1;
        }
        argc -= 2;
        argv += 2;
    }
    if (argc < 3 || argc - 3 > maximum_options) {
        fprintf(stderr, "usage: jni_floor [--log FILE] LIBJVM CLASS [JVM-OPTION...]\n");
        return 2;
    }
    void* library = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
    create_java_vm_function create =
        library ? (create_java_vm_function)dlsym(library, "JNI_CreateJavaVM") : NULL;
    if (!create) {
        fprintf(stderr, "jni_floor: %s\n", dlerror());
        return 1;
    }
    JavaVMOption options[maximum_options];
    for (int i = 3; i < argc; ++i)
        options[i - 3] = (JavaVMOption){.optionString = argv[i]};
    JavaVMInitArgs arguments = {.version = JNI_VERSION_1_2,
                                .nOptions = argc - 3,
                                .options = options,
                                .ignoreUnrecognized = JNI_FALSE};
    JavaVM* vm;
    JNIEnv* env;
    if (create(&vm, (void**)&env, &arguments) < 0)
        return 1;
    jclass class = (*env)->FindClass(env, argv[2]);
    jmethodID main =
        class ? (*env)->GetStaticMethodID(env, class, "main", "([Ljava/lang/String;)V") : NULL;
    if (!main)
        return 1;
    (*env)->CallStaticVoidMethod(env, class, main, NULL);
    if ((*env)->ExceptionOccurred(env)) {
        (*env)->ExceptionDescribe(env);
        return 1;
    }
    (*vm)->DestroyJavaVM(vm);
    return 0;
}
