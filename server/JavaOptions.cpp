// The JVM options of the launcher and the service forms, taken from the settings.
#include "JavaRunner.h"

#include "CError.h"
#include "ServerSettings.h"

namespace {

char programNameOption[] = "-Dprogram.name=VornatService.exe";

JavaRunOptions FromSettings(HMODULE jvmLibrary, const char** extraOptions) {
    JavaRunOptions options = {};
    options.jvmLibrary = jvmLibrary;
    options.classPath = settings.ClassPath;
    options.className = settings.ClassName;
    options.extraOptions = extraOptions;
    return options;
}

} // namespace

HMODULE LoadJvmLibrary() {
    SetCurrentDirectoryA(settings.Home);
    HMODULE library = LoadLibraryA(settings.JVMDLL);
    if (!library)
        throw new CError("LoadLibrary() failed");
    return library;
}

JavaRunOptions LauncherRunOptions(HMODULE jvmLibrary, const char** extraOptions) {
    JavaRunOptions options = FromSettings(jvmLibrary, extraOptions);
    if (settings.RMIServer[0])
        extraOptions[options.extraOptionCount++] = settings.RMIServer;
    return options;
}

JavaRunOptions ServiceRunOptions(HMODULE jvmLibrary, const char** extraOptions, int argumentCount,
                                 const char* const* arguments) {
    JavaRunOptions options = FromSettings(jvmLibrary, extraOptions);
    extraOptions[options.extraOptionCount++] = programNameOption;
    if (settings.RMIServer[0])
        extraOptions[options.extraOptionCount++] = settings.RMIServer;
    for (int i = 0; i < 5 && settings.Option[i][0]; ++i)
        extraOptions[options.extraOptionCount++] = settings.Option[i];
    options.arguments = arguments;
    options.argumentCount = argumentCount;
    return options;
}
