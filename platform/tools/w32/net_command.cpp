// w32 net user: the machine's local accounts, with the syntax and the messages of Windows' net
// user.
//
//   w32 net user                     lists the accounts
//   w32 net user NAME PASSWORD /add  makes an account
//   w32 net user NAME PASSWORD       gives it a new password
//   w32 net user NAME /delete        removes it (and the rights it held)
//
// Exit code 0 on success, 2 on an error, as net's; only the administrator may read or change
// the accounts.
#include "commands.h"

#include "../../host/accounts.h"

#include <cerrno>
#include <cstdio>
#include <strings.h>

namespace w32tool {
namespace {

namespace accounts = host::accounts;

const char* const kDone = "The command completed successfully.\n\n";
const int kColumns = 3;
const int kColumnWidth = 25;

int Syntax() {
    std::fprintf(stderr, "The syntax of this command is:\n\n"
                         "NET USER\n[username [password | *] [options]] [/DOMAIN]\n"
                         "         username {password | *} /ADD [options] [/DOMAIN]\n"
                         "         username [/DELETE] [/DOMAIN]\n\n");
    return 1;
}

// The message of net for a failure of the account database, with its exit code 2.
int Failure(int err) {
    switch (err) {
    case EEXIST:
        std::fprintf(stderr, "The account already exists.\n\n"
                             "More help is available by typing NET HELPMSG 2224.\n\n");
        break;
    case ENOENT:
        std::fprintf(stderr, "The user name could not be found.\n\n"
                             "More help is available by typing NET HELPMSG 2221.\n\n");
        break;
    case EINVAL:
        std::fprintf(stderr, "The user name or group name parameter is invalid.\n\n"
                             "More help is available by typing NET HELPMSG 2202.\n\n");
        break;
    case EACCES:
    case EPERM:
        std::fprintf(stderr, "System error 5 has occurred.\n\nAccess is denied.\n\n");
        break;
    default:
        std::fprintf(stderr, "System error 1359 has occurred.\n\nAn internal error occurred.\n\n");
        break;
    }
    return 2;
}

int Finished(int err) {
    if (err)
        return Failure(err);
    std::printf("%s", kDone);
    return 0;
}

int ListAccounts() {
    std::vector<accounts::Account> all;
    if (int err = accounts::List(all))
        return Failure(err);
    std::printf("\nUser accounts for \\\\%s\n\n", accounts::ComputerName().c_str());
    std::printf("%s\n", std::string(79, '-').c_str());
    for (size_t i = 0; i < all.size(); ++i) {
        if ((i + 1) % kColumns == 0 || i + 1 == all.size())
            std::printf("%s\n", all[i].name.c_str());
        else
            std::printf("%-*s", kColumnWidth, all[i].name.c_str());
    }
    std::printf("%s", kDone);
    return 0;
}

bool IsSwitch(const std::string& word, const char* name) {
    return strcasecmp(word.c_str(), name) == 0;
}

int UserCommand(const Arguments& args) {
    if (args.empty())
        return ListAccounts();
    const std::string& name = args[0];
    if (args.size() == 2 && IsSwitch(args[1], "/delete"))
        return Finished(accounts::Remove(name));
    if (args.size() == 3 && IsSwitch(args[2], "/add"))
        return Finished(accounts::Add(name, args[1]));
    if (args.size() == 2 && args[1][0] != '/')
        return Finished(accounts::SetPassword(name, args[1]));
    return Syntax();
}

} // namespace

int NetCommand(const Arguments& args) {
    if (args.empty() || strcasecmp(args[0].c_str(), "user") != 0) {
        std::fprintf(stderr, "The syntax of this command is:\n\nNET USER\n\n");
        return 1;
    }
    return UserCommand(Arguments(args.begin() + 1, args.end()));
}

} // namespace w32tool
