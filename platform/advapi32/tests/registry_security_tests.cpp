// Who may change what: the machine's keys only the administrator, each user's own keys only that
// user.
#include <windows.h>

#include "registry_testing.h"
#include "testmachine.h"

#include <cstdio>
#include <grp.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

using regtest::Key;

namespace {

const char kMachineKey[] = "SOFTWARE\\Shared";
const char kUserKey[] = "Software\\Mine";

uid_t UnprivilegedUid() {
    const struct passwd* nobody = getpwnam("nobody");
    return nobody ? nobody->pw_uid : 65534;
}

bool DropToUnprivilegedUser() {
    const struct passwd* nobody = getpwnam("nobody");
    gid_t gid = nobody ? nobody->pw_gid : 65534;
    return setgroups(0, nullptr) == 0 && setgid(gid) == 0 && setuid(UnprivilegedUid()) == 0 &&
           geteuid() != 0;
}

// Counts the checks of a child that do not hold, and says which on stderr.
struct Checks {
    int failed = 0;
    void Expect(bool held, const char* what) {
        if (!held) {
            std::fprintf(stderr, "check failed: %s\n", what);
            ++failed;
        }
    }
    void Status(LONG got, LONG expected, const char* what) {
        if (got != expected)
            std::fprintf(stderr, "%s: status %ld, expected %ld\n", what, static_cast<long>(got),
                         static_cast<long>(expected));
        failed += got != expected;
    }
};

void CheckMachineIsReadOnly(Checks& c) {
    Key key;
    c.Status(regtest::Open(HKEY_LOCAL_MACHINE, kMachineKey, key), ERROR_SUCCESS, "open to read");
    c.Expect(regtest::Query(key, "Setting") == std::string("machine", 8), "read machine value");
    const REGSAM writes[] = {KEY_SET_VALUE,  KEY_CREATE_SUB_KEY, KEY_WRITE,
                             KEY_ALL_ACCESS, GENERIC_WRITE,      DELETE};
    for (REGSAM access : writes) {
        Key denied;
        c.Status(regtest::Open(HKEY_LOCAL_MACHINE, kMachineKey, denied, access),
                 ERROR_ACCESS_DENIED, "open for writing");
    }
    Key most, created, existing;
    c.Status(regtest::Open(HKEY_LOCAL_MACHINE, kMachineKey, most, MAXIMUM_ALLOWED), ERROR_SUCCESS,
             "open with the most allowed");
    c.Status(regtest::SetText(most, "Setting", "user"), ERROR_ACCESS_DENIED, "set value");
    c.Status(regtest::SetText(HKEY_LOCAL_MACHINE, "Setting", "user"), ERROR_ACCESS_DENIED,
             "set value on the root");
    c.Status(RegDeleteValueA(most, "Setting"), ERROR_ACCESS_DENIED, "delete value");
    c.Status(regtest::Create(HKEY_LOCAL_MACHINE, "SOFTWARE\\UserMade", created, KEY_READ),
             ERROR_ACCESS_DENIED, "create key");
    c.Status(regtest::Create(HKEY_LOCAL_MACHINE, kMachineKey, existing, KEY_READ), ERROR_SUCCESS,
             "create on an existing key only opens it");
    c.Status(RegDeleteKeyA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Shared\\Leaf"), ERROR_ACCESS_DENIED,
             "delete key");
}

void CheckOwnUserKeys(Checks& c) {
    Key mine;
    c.Status(regtest::Open(HKEY_CURRENT_USER, kUserKey, mine), ERROR_FILE_NOT_FOUND,
             "another user's keys are not mine");
    c.Status(regtest::Create(HKEY_CURRENT_USER, kUserKey, mine), ERROR_SUCCESS, "create my key");
    c.Status(regtest::SetText(mine, "Owner", "nobody"), ERROR_SUCCESS, "set my value");
    c.Expect(regtest::Query(mine, "Owner") == std::string("nobody", 7), "read my value");
}

W32_CHILD_ROLE(RegistryAsUnprivilegedUser) {
    if (!DropToUnprivilegedUser())
        return 100;
    Checks c;
    CheckMachineIsReadOnly(c);
    CheckOwnUserKeys(c);
    return c.failed;
}

mode_t ModeOf(const std::string& path, uid_t* owner = nullptr) {
    struct stat st;
    if (stat(path.c_str(), &st) != 0)
        return 0;
    if (owner)
        *owner = st.st_uid;
    return st.st_mode & 07777;
}

TEST(RegistrySecurity, OnlyTheAdministratorChangesTheMachineAndEachUserHasOwnKeys) {
    ASSERT_EQ(geteuid(), 0u) << "this test changes to another user, which takes root";
    w32test::TestMachine machine;
    ASSERT_EQ(chmod(machine.Prefix().c_str(), 0755), 0); // a machine that every user can use
    Key shared, leaf, user;
    ASSERT_EQ(regtest::Create(HKEY_LOCAL_MACHINE, kMachineKey, shared), ERROR_SUCCESS);
    ASSERT_EQ(regtest::SetText(shared, "Setting", "machine"), ERROR_SUCCESS);
    ASSERT_EQ(regtest::Create(shared, "Leaf", leaf), ERROR_SUCCESS);
    ASSERT_EQ(regtest::Create(HKEY_CURRENT_USER, kUserKey, user), ERROR_SUCCESS);
    ASSERT_EQ(regtest::SetText(user, "Owner", "root"), ERROR_SUCCESS);

    EXPECT_EQ(w32test::RunChild("RegistryAsUnprivilegedUser"), 0) << "see the failed checks above";

    EXPECT_EQ(regtest::Query(shared, "Setting"), std::string("machine", 8));
    EXPECT_EQ(regtest::Query(user, "Owner"), std::string("root", 5));
    std::string registry = machine.Prefix() + "/registry";
    EXPECT_EQ(ModeOf(registry + "/machine.hive"), 0644u);
    EXPECT_EQ(ModeOf(registry + "/users/0.hive"), 0600u);
    uid_t owner = 0;
    EXPECT_EQ(ModeOf(registry + "/users/" + std::to_string(UnprivilegedUid()) + ".hive", &owner),
              0600u);
    EXPECT_EQ(owner, UnprivilegedUid());
}

// A file in the users' directory that another user put there under my name is not my hive.
TEST(RegistrySecurity, UserHiveOwnedBySomeoneElseIsRefused) {
    w32test::TestMachine machine;
    Key probe;
    ASSERT_EQ(regtest::Create(HKEY_LOCAL_MACHINE, "SOFTWARE", probe), ERROR_SUCCESS);
    std::string planted =
        machine.Prefix() + "/registry/users/" + std::to_string(geteuid()) + ".hive";
    w32test::WriteHostFile(planted, "");
    ASSERT_EQ(chown(planted.c_str(), UnprivilegedUid(), static_cast<gid_t>(-1)), 0);
    Key key;
    EXPECT_EQ(regtest::Create(HKEY_CURRENT_USER, kUserKey, key), ERROR_ACCESS_DENIED);
    EXPECT_EQ(regtest::Open(HKEY_CURRENT_USER, "Software", key), ERROR_ACCESS_DENIED);
}

} // namespace
