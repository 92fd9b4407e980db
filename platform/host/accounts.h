// The machine's local account database: named accounts with their RIDs and NT password hashes.
//
// The database lives in the prefix and is readable only by the administrator (root-owned, 0600).
// Each account is bound to the host user of the same name; its password is kept only as the NT
// one-way function of it, never in the clear.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>

// platform/host/accounts.h
namespace host::accounts {
struct Account { std::string name; uint32_t rid = 0; std::array<uint8_t, 16> ntHash{}; };
// The account of that name (letter case ignored), or nothing; nothing also when the database
// cannot be read by this process.
std::optional<Account> Find(const std::string& name);
std::string MachineSid();                       // "S-1-5-21-x-y-z", made at first use
std::string ComputerName();                     // the machine's name (upper case NetBIOS form)
std::array<uint8_t, 16> NtOwf(const std::string& password); // MD4(UTF-16LE(password))
}
