// The JVM options of the launcher and the service forms, taken from the settings.
#include "JavaRunner.h"

#include "ServerSettings.h"

namespace {
char programNameOption[] = "-Dprogram.name=VornatService.exe";
}

int LauncherExtraOptions(const char** options) {
    int count = 0;
    if (settings.RMIServer[0])
        options[count++] = settings.RMIServer;
    return count;
}

int ServiceExtraOptions(const char** options) {
    int count = 0;
    options[count++] = programNameOption;
    if (settings.RMIServer[0])
        options[count++] = settings.RMIServer;
    for (int i = 0; i < 5 && settings.Option[i][0]; ++i)
        options[count++] = settings.Option[i];
    return count;
}
