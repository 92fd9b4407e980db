// The machine-dependent part of jni.h for 32-bit Windows, beside the JDK's own jni.h.
//
// The JDK on this host publishes only its Linux variant. A Windows JVM exports its
// functions with the stdcall convention, and its jint is the 32-bit long of Windows.
#ifndef VORNAT_WINDOWS_JNI_MD_H
#define VORNAT_WINDOWS_JNI_MD_H

#define JNIEXPORT __declspec(dllexport)
#define JNIIMPORT __declspec(dllimport)
#define JNICALL __stdcall

typedef long jint;
typedef __int64 jlong;
typedef signed char jbyte;

#endif
