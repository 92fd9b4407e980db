// The postmaster's command line, and the commands of Debian's PostgreSQL that carry it out.
//
// The postmaster takes the data folder (-D, a Cygwin or a Windows path; PGDATA when not given),
// the port (-p, 5432 when not given) and -i for TCP connections, which it takes on 127.0.0.1
// only; without -i the server listens on a local socket in its data folder. Any other option
// goes to the server as it is. The server and initdb are host programs; they run in the data
// folder's parent and are given the folder by its name there, so that they never need its host
// path.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

namespace dbservice {

struct PostmasterOptions {
    std::string dataFolder; // a Windows path
    DWORD port = 5432;
    bool tcp = false;
    std::vector<std::string> serverOptions;
    std::string error; // set when the command line cannot be used
};

// environmentData: the value of PGDATA, empty when unset.
PostmasterOptions ParsePostmasterOptions(const std::vector<std::string>& arguments,
                                         const std::string& cygwinRoot,
                                         const std::string& environmentData);

// The commands for the programs of a PostgreSQL bin folder (a host path ending in '/').
std::vector<std::string> InitdbCommand(const PostmasterOptions& options, const std::string& bin);
std::vector<std::string> ServerCommand(const PostmasterOptions& options, const std::string& bin);

} // namespace dbservice
