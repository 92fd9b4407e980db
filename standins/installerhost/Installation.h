// The installation proper: the distribution's folders copied into place, the files that name
// the installation filled in, and the server settings and installation key written.
//
// The script says what to do:
//   [Folders]      folder of the distribution = target folder        Vornat = <InstallDir>
//   [Templates]    name = installed file whose variable references are expanded in place
//   [Server]       registry value = text, written below HKLM\SOFTWARE\Ulmanor
//   Software\Vornat\Server [Server N]     the values added when "<Database>" is N (the database's
//   own folder) [Text N]       variables set when the copy starts and "<Database>" is N
// Every value has its references expanded first; the installation key gets "Directory".
#pragma once

#include <string>

namespace setup {

class SetupScript;

// Sets the variables of the chosen database ([Text N]) and those that describe where the
// installation lies for programs outside the machine: "<InstallDirHost>" and "<InstallDirKey>".
void SetInstallationVariables(const SetupScript& script);

// Copies the folders of the distribution; false with the reason when a copy fails.
bool CopyDistribution(const SetupScript& script, const std::string& distribution,
                      std::string& error);
bool FillTemplates(const SetupScript& script, std::string& error);
bool WriteServerSettings(const SetupScript& script, std::string& error);

// Creates a folder and the folders above it that are missing.
bool CreateFolderPath(const std::string& path);

} // namespace setup
