// The machine's local account database (see accounts.h): reading, changing and writing it whole.
#include "accounts.h"

#include "../rc/codepage.h"
#include "crypto.h"
#include "files.h"
#include "machine.h"
#include "machinelock.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <limits.h>
#include <random>
#include <sstream>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

namespace host::accounts {
namespace {

constexpr uint32_t kFirstRid = 1000;
constexpr size_t kMaxNameLength = 20; // Windows' limit for a user name
constexpr size_t kNetbiosNameLength = 15;

struct Right {
    std::string sid, name;
};

struct Database {
    std::string machineSid;
    uint32_t nextRid = kFirstRid;
    std::vector<Account> accounts;
    std::vector<Right> rights;
};

std::string DatabaseDirectory() {
    return MachinePath("security");
}

std::string DatabasePath() {
    return DatabaseDirectory() + "/accounts";
}

std::string Hex(const std::array<uint8_t, 16>& bytes) {
    char text[33];
    for (size_t i = 0; i < bytes.size(); ++i)
        std::snprintf(text + 2 * i, 3, "%02x", bytes[i]);
    return std::string(text, 32);
}

int HexDigit(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

bool FromHex(const std::string& text, std::array<uint8_t, 16>& bytes) {
    if (text.size() != 2 * bytes.size())
        return false;
    for (size_t i = 0; i < bytes.size(); ++i) {
        int high = HexDigit(text[2 * i]), low = HexDigit(text[2 * i + 1]);
        if (high < 0 || low < 0)
            return false;
        bytes[i] = static_cast<uint8_t>(high << 4 | low);
    }
    return true;
}

// One line of the file into the database; lines of other forms are passed over.
void ParseLine(const std::string& line, Database& db) {
    std::istringstream in(line);
    std::string kind;
    in >> kind;
    if (kind == "machine") {
        in >> db.machineSid;
    } else if (kind == "next") {
        in >> db.nextRid;
    } else if (kind == "user") {
        Account a;
        std::string hash;
        in >> a.rid >> hash;
        std::getline(in >> std::ws, a.name);
        if (in && FromHex(hash, a.ntHash) && !a.name.empty())
            db.accounts.push_back(a);
    } else if (kind == "right") {
        Right r;
        in >> r.sid >> r.name;
        if (!r.name.empty())
            db.rights.push_back(r);
    }
}

std::string Format(const Database& db) {
    std::string text = "# The machine's accounts: NT password hashes and account rights.\n";
    text += "machine " + db.machineSid + "\nnext " + std::to_string(db.nextRid) + "\n";
    for (const auto& a : db.accounts)
        text += "user " + std::to_string(a.rid) + " " + Hex(a.ntHash) + " " + a.name + "\n";
    for (const auto& r : db.rights)
        text += "right " + r.sid + " " + r.name + "\n";
    return text;
}

// Only a file that no one but its owner can reach, and whose owner is root or the caller.
bool IsTrusted(const struct stat& st) {
    return S_ISREG(st.st_mode) && (st.st_mode & 077) == 0 &&
           (st.st_uid == 0 || st.st_uid == geteuid());
}

// 0, ENOENT when there is no database yet, or why it cannot be read.
int Load(Database& db) {
    db = Database();
    int fd = Open(DatabasePath().c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0)
        return errno;
    struct stat st;
    std::string text;
    char buffer[4096];
    ssize_t n = 0;
    bool trusted = Fstat(fd, &st) == 0 && IsTrusted(st);
    while (trusted && (n = Read(fd, buffer, sizeof buffer)) > 0)
        text.append(buffer, static_cast<size_t>(n));
    int err = n < 0 ? errno : 0;
    Close(fd);
    if (!trusted)
        return EACCES;
    if (err)
        return err;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);)
        ParseLine(line, db);
    return db.machineSid.empty() ? EINVAL : 0;
}

std::string NewMachineSid() {
    std::random_device random;
    std::uniform_int_distribution<uint32_t> part(1, UINT32_MAX);
    return "S-1-5-21-" + std::to_string(part(random)) + "-" + std::to_string(part(random)) + "-" +
           std::to_string(part(random));
}

int Save(const Database& db) {
    if (!MakeDirectories(DatabaseDirectory(), 0700))
        return errno ? errno : EACCES;
    std::string path = DatabasePath(), temporary = path + ".new";
    Unlink(temporary.c_str()); // a left-over file would keep its own mode
    return ReplaceFileContent(path, temporary, Format(db), 0600) ? 0 : errno;
}

// Loads the database, or a new one when there is none, lets the change work on it and writes
// it back when the change answers 0.
template <class Change> int Update(Change change) {
    MachineLock lock("accounts");
    Database db;
    int err = Load(db);
    if (err == ENOENT) {
        db.machineSid = NewMachineSid();
        err = 0;
    }
    if (err == 0)
        err = change(db);
    return err == 0 ? Save(db) : err;
}

std::vector<Account>::iterator Named(Database& db, const std::string& name) {
    return std::find_if(db.accounts.begin(), db.accounts.end(), [&](const Account& a) {
        return strcasecmp(a.name.c_str(), name.c_str()) == 0;
    });
}

bool Names(const std::vector<std::string>& rights, const std::string& right) {
    return std::any_of(rights.begin(), rights.end(), [&](const std::string& name) {
        return strcasecmp(name.c_str(), right.c_str()) == 0;
    });
}

bool HasRight(const Database& db, const std::string& sid, const std::string& right) {
    return std::any_of(db.rights.begin(), db.rights.end(),
                       [&](const Right& r) { return r.sid == sid && Names({right}, r.name); });
}

std::string SidIn(const Database& db, uint32_t rid) {
    return db.machineSid + "-" + std::to_string(rid);
}

} // namespace

std::array<uint8_t, 16> NtOwf(const std::string& password) {
    std::u16string units = w32rc::AnsiToUtf16(password);
    std::string bytes;
    for (char16_t unit : units) {
        bytes += static_cast<char>(unit & 0xff);
        bytes += static_cast<char>(unit >> 8);
    }
    return crypto::Md4(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
}

bool IsValidAccountName(const std::string& name) {
    if (name.empty() || name.size() > kMaxNameLength)
        return false;
    for (unsigned char c : name)
        if (c < 0x20 || std::strchr("\"/\\[]:;|=,+*?<>@", c))
            return false;
    return name.find_first_not_of(". ") != std::string::npos;
}

std::optional<Account> Find(const std::string& name) {
    Database db;
    if (Load(db) != 0)
        return std::nullopt;
    auto found = Named(db, name);
    if (found == db.accounts.end())
        return std::nullopt;
    return *found;
}

std::string MachineSid() {
    Database db;
    if (Load(db) != 0 && Update([](Database&) { return 0; }) == 0)
        Load(db);
    return db.machineSid;
}

std::string ComputerName() {
    char host[HOST_NAME_MAX + 1] = {};
    if (gethostname(host, sizeof host - 1) != 0 || !*host)
        std::strcpy(host, "localhost");
    std::string name(host, std::strcspn(host, "."));
    name.resize(std::min(name.size(), kNetbiosNameLength));
    for (auto& c : name)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return name;
}

std::string SidOf(const Account& account) {
    return MachineSid() + "-" + std::to_string(account.rid);
}

int Add(const std::string& name, const std::string& password) {
    if (!IsValidAccountName(name))
        return EINVAL;
    return Update([&](Database& db) {
        if (Named(db, name) != db.accounts.end())
            return EEXIST;
        Account a{name, std::max(db.nextRid, kFirstRid), NtOwf(password)};
        db.nextRid = a.rid + 1;
        db.accounts.push_back(a);
        return 0;
    });
}

int Remove(const std::string& name) {
    return Update([&](Database& db) {
        auto found = Named(db, name);
        if (found == db.accounts.end())
            return ENOENT;
        std::string sid = SidIn(db, found->rid);
        db.accounts.erase(found);
        db.rights.erase(std::remove_if(db.rights.begin(), db.rights.end(),
                                       [&](const Right& r) { return r.sid == sid; }),
                        db.rights.end());
        return 0;
    });
}

int SetPassword(const std::string& name, const std::string& password) {
    return Update([&](Database& db) {
        auto found = Named(db, name);
        if (found == db.accounts.end())
            return ENOENT;
        found->ntHash = NtOwf(password);
        return 0;
    });
}

int List(std::vector<Account>& accounts) {
    Database db;
    int err = Load(db);
    accounts = db.accounts;
    return err == ENOENT ? 0 : err;
}

int RightsOf(const std::string& sid, std::vector<std::string>& rights) {
    Database db;
    int err = Load(db);
    rights.clear();
    for (const auto& r : db.rights)
        if (r.sid == sid)
            rights.push_back(r.name);
    return err == ENOENT ? 0 : err;
}

int AddRights(const std::string& sid, const std::vector<std::string>& rights) {
    return Update([&](Database& db) {
        for (const auto& right : rights)
            if (!HasRight(db, sid, right))
                db.rights.push_back({sid, right});
        return 0;
    });
}

int RemoveRights(const std::string& sid, const std::vector<std::string>& rights, bool all) {
    return Update([&](Database& db) {
        auto held = [&](const Right& r) { return r.sid == sid; };
        if (std::none_of(db.rights.begin(), db.rights.end(), held))
            return ENOENT;
        auto taken = [&](const Right& r) { return held(r) && (all || Names(rights, r.name)); };
        db.rights.erase(std::remove_if(db.rights.begin(), db.rights.end(), taken), db.rights.end());
        return 0;
    });
}

} // namespace host::accounts
