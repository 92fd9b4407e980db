// The machine's local account database: named accounts with their RIDs and NT password hashes.
//
// The database is <prefix>/security/accounts, in a directory of mode 0700, the file itself of
// mode 0600, both the administrator's (root's) when the administrator made them: no other user
// can read it, so every reader below answers "nothing" to such a caller. A file whose mode lets
// others in, or that belongs to someone other than the caller or root, is not believed.
//
// Each account is bound by its name to the host user of the same name, who runs what runs under
// the account; an account may be made before (or without) that host user. Its password is kept
// only as the NT one-way function of it, never in the clear. The machine's SID,
// "S-1-5-21-x-y-z" with three random numbers, is drawn when the database is first made; an
// account's SID is the machine's with its RID after it. RIDs are given from 1000 up and never
// given again. Beside the accounts the file keeps the account rights of the LSA policy, by SID.
//
// The file is written whole beside itself and renamed over the old one, under a machine lock,
// so a process killed while writing leaves the database before or after its change.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// platform/host/accounts.h
namespace host::accounts {
struct Account {
    std::string name;
    uint32_t rid = 0;
    std::array<uint8_t, 16> ntHash{};
};
// The account of that name (letter case ignored), or nothing; nothing also when the database
// cannot be read by this process.
std::optional<Account> Find(const std::string& name);
std::string MachineSid();   // "S-1-5-21-x-y-z", made at first use
std::string ComputerName(); // the machine's name (upper case NetBIOS form)
std::array<uint8_t, 16> NtOwf(const std::string& password); // MD4(UTF-16LE(password))

// The changes and the lists below answer 0 or an errno value: EEXIST (an account of that name
// exists), ENOENT (no such account), EINVAL (a name Windows refuses), EACCES (the caller may not
// read or change the database), or the host's error of reading or writing it.

// A new account with the next RID.
int Add(const std::string& name, const std::string& password);
// Removes the account and the rights of its SID.
int Remove(const std::string& name);
// Gives the account a new password.
int SetPassword(const std::string& name, const std::string& password);
// Every account, in the order they were made.
int List(std::vector<Account>& accounts);

// "S-1-5-21-x-y-z-RID".
std::string SidOf(const Account& account);

// The account rights held by a SID (in its text form); none is not an error.
int RightsOf(const std::string& sid, std::vector<std::string>& rights);
// Adds the rights the SID does not hold yet.
int AddRights(const std::string& sid, const std::vector<std::string>& rights);
// Takes the rights away (all of them with `all`); ENOENT when the SID holds none at all.
int RemoveRights(const std::string& sid, const std::vector<std::string>& rights, bool all);

// Whether the name is one Windows takes for a user: 1 to 20 characters, none of
// "/\[]:;|=,+*?<>@ and no control character, not only dots and blanks.
bool IsValidAccountName(const std::string& name);
} // namespace host::accounts
