// Who may change what: the machine's keys only the administrator, each user's own keys only that
// user.
#include <windows.h>

#include "hive_testing.h"
#include "registry_testing.h"
#include "testmachine.h"

#include <cstdio>
#include <grp.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <string>
#include <sys/stat.h>
#include <sys/types.h>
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
    EXPECT_EQ(ModeOf(registry + "/users"), 01777u);
    EXPECT_EQ(ModeOf(registry + "/users/0"), 0700u);
    EXPECT_EQ(ModeOf(registry + "/users/0/user.hive"), 0600u);
    std::string mine = registry + "/users/" + std::to_string(UnprivilegedUid());
    uid_t owner = 0;
    EXPECT_EQ(ModeOf(mine, &owner), 0700u);
    EXPECT_EQ(owner, UnprivilegedUid());
    EXPECT_EQ(ModeOf(mine + "/user.hive", &owner), 0600u);
    EXPECT_EQ(owner, UnprivilegedUid());
}

// A directory open to all, holding a file named as a hive.
bool PlantDirectoryWithAHive(const std::string& place) {
    if (mkdir(place.c_str(), 0777) != 0 || chmod(place.c_str(), 0777) != 0)
        return false;
    w32test::WriteHostFile(place + "/user.hive", "planted");
    return chmod((place + "/user.hive").c_str(), 0666) == 0;
}

// args: what to put in the administrator's place, the users' directory. Runs as nobody.
W32_CHILD_ROLE(TakeTheAdministratorsPlace) {
    if (!DropToUnprivilegedUser())
        return 100;
    std::string place = args[1] + "/0", elsewhere = args[1] + "/elsewhere";
    if (mkdir(elsewhere.c_str(), 0777) != 0)
        return 101;
    if (args[0] == "directory")
        return mkdir(place.c_str(), 0777) == 0 && chmod(place.c_str(), 0777) == 0 ? 0 : 102;
    if (args[0] == "directory with a hive")
        return PlantDirectoryWithAHive(place) ? 0 : 103;
    if (args[0] == "link")
        return symlink(elsewhere.c_str(), place.c_str()) == 0 ? 0 : 105;
    if (args[0] == "file") {
        w32test::WriteHostFile(place, "planted");
        return 0;
    }
    if (args[0] == "earlier hive") { // the layout before per-user directories
        w32test::WriteHostFile(place + ".hive", "planted");
        return chmod((place + ".hive").c_str(), 0666) == 0 ? 0 : 106;
    }
    return 107;
}

// Another user who gets to the administrator's directory first (on a machine whose users'
// directory was there before this layout, or whose directory went) neither blocks its keys nor
// gets to see or plant them: the impostor is moved aside and the administrator's made anew.
TEST(RegistrySecurity, AnotherUserCannotBlockTheAdministratorsOwnKeys) {
    ASSERT_EQ(geteuid(), 0u) << "this test changes to another user, which takes root";
    for (const char* what :
         {"directory", "directory with a hive", "link", "file", "earlier hive"}) {
        w32test::TestMachine machine;
        ASSERT_EQ(chmod(machine.Prefix().c_str(), 0755), 0);
        Key probe;
        ASSERT_EQ(regtest::Create(HKEY_LOCAL_MACHINE, "SOFTWARE", probe), ERROR_SUCCESS);
        std::string users = machine.Prefix() + "/registry/users";
        ASSERT_EQ(rmdir((users + "/0").c_str()), 0);
        ASSERT_EQ(w32test::RunChild("TakeTheAdministratorsPlace", {what, users}), 0) << what;

        Key key;
        ASSERT_EQ(regtest::Create(HKEY_CURRENT_USER, kUserKey, key), ERROR_SUCCESS) << what;
        ASSERT_EQ(regtest::SetText(key, "Owner", "root"), ERROR_SUCCESS) << what;
        EXPECT_EQ(regtest::Query(key, "Owner"), std::string("root", 5)) << what;
        uid_t owner = 1;
        EXPECT_EQ(ModeOf(users + "/0", &owner), 0700u) << what;
        EXPECT_EQ(owner, 0u) << what;
        EXPECT_EQ(ModeOf(users + "/0/user.hive", &owner), 0600u) << what;
        EXPECT_EQ(owner, 0u) << what;
        EXPECT_NE(w32test::ReadHostFile(users + "/0/user.hive").substr(0, 8), "planted") << what;
        EXPECT_EQ(ModeOf(users + "/elsewhere/user.hive"), 0u) << what << ": written through";
    }
}

// Machines made before per-user directories kept users/<uid>.hive: the user's own such file
// becomes its hive at its first change.
TEST(RegistrySecurity, AHiveOfTheEarlierLayoutMovesIntoTheUsersDirectory) {
    w32test::TestMachine machine;
    std::string users = machine.Prefix() + "/registry/users";
    ASSERT_EQ(mkdir((machine.Prefix() + "/registry").c_str(), 0755), 0);
    ASSERT_EQ(mkdir(users.c_str(), 0777), 0);
    ASSERT_EQ(chmod(users.c_str(), 01777), 0);
    std::string earlier = users + "/" + std::to_string(geteuid()) + ".hive";
    w32test::WriteHostFile(earlier, hivetest::Image({hivetest::CreateKey(kUserKey),
                                                     hivetest::SetValue(kUserKey, "Old", "kept")}));
    Key key;
    ASSERT_EQ(regtest::Create(HKEY_CURRENT_USER, "Software\\New", key), ERROR_SUCCESS);
    Key old;
    ASSERT_EQ(regtest::Open(HKEY_CURRENT_USER, kUserKey, old), ERROR_SUCCESS);
    EXPECT_EQ(regtest::Query(old, "Old"), "kept");
    EXPECT_EQ(ModeOf(earlier), 0u) << "moved, not copied";
}

// args: the users' directory. As an unprivileged user of its own, takes nobody's place.
W32_CHILD_ROLE(TakeNobodysPlace) {
    if (setgroups(0, nullptr) != 0 || setgid(54321) != 0 || setuid(54321) != 0)
        return 100;
    return PlantDirectoryWithAHive(args[0] + "/" + std::to_string(UnprivilegedUid())) ? 0 : 101;
}

// Runs as nobody: its own keys, in a directory another user took.
W32_CHILD_ROLE(UseATakenPlace) {
    if (!DropToUnprivilegedUser())
        return 100;
    Checks c;
    Key key;
    c.Status(regtest::Create(HKEY_CURRENT_USER, kUserKey, key), ERROR_ACCESS_DENIED, "create");
    c.Status(regtest::Open(HKEY_CURRENT_USER, "Software", key), ERROR_ACCESS_DENIED, "open");
    return c.failed;
}

// Between two unprivileged users the one who came first cannot be moved; the other is refused
// its keys, and is never given the impostor's file as its own.
TEST(RegistrySecurity, AUserWhosePlaceAnotherTookIsRefusedNotDeceived) {
    ASSERT_EQ(geteuid(), 0u) << "this test changes to other users, which takes root";
    w32test::TestMachine machine;
    ASSERT_EQ(chmod(machine.Prefix().c_str(), 0755), 0);
    Key probe;
    ASSERT_EQ(regtest::Create(HKEY_LOCAL_MACHINE, "SOFTWARE", probe), ERROR_SUCCESS);
    std::string users = machine.Prefix() + "/registry/users";
    ASSERT_EQ(w32test::RunChild("TakeNobodysPlace", {users}), 0);
    EXPECT_EQ(w32test::RunChild("UseATakenPlace"), 0) << "see the failed checks above";
    std::string place = users + "/" + std::to_string(UnprivilegedUid());
    EXPECT_EQ(w32test::ReadHostFile(place + "/user.hive"), "planted");
}

} // namespace
