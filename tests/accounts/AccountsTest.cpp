// Accounts: what each role may do, password hashes, and the users file's
// strict reading and safe writing.
#include <filesystem>
#include <fstream>
#include <sys/stat.h>
#include <unistd.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "accounts/PasswordHash.h"
#include "accounts/UsersFile.h"

namespace kx::accounts {
namespace {

namespace fs = std::filesystem;

// Checks accounts at three levels: the role and right rules on Account objects built in memory,
// the password hash functions, and the users file on a real disk. The rights test runs a table of
// RightCase rows, each giving an account's role and lists beside the answers expected for the wall
// Lobby and the pad Desk1. The file tests share a fixture that gives each one an empty directory;
// they either save through UsersFile and load the result, or write raw text and expect load to
// throw.
struct RightCase {
    Role role;
    std::vector<std::string> pads;
    std::vector<std::string> walls;
    bool lobbyWall;
    bool desk1Seen; // its page, read-only unless driven
    bool desk1Pad;
};

TEST(AccountTest, RolesAndRightsDecideWallsAndPads) {
    const std::vector<RightCase> cases = {
        {Role::Viewer, {"Desk1"}, {"Lobby"}, true, true, false}, // a viewer drives no pad
        {Role::Viewer, {}, {"Yard"}, false, false, false},
        {Role::Operator, {"Desk1"}, {"Lobby"}, true, true, true},
        {Role::Operator, {"Desk2"}, {}, false, false, false},
        {Role::Operator, {"*"}, {"*"}, true, true, true},
        {Role::Admin, {}, {}, true, true, true},
    };
    // For example, the viewer listing Desk1 sees that pad but may not drive it, while an operator
    // with the same lists may do both. The admin row has empty lists and still gets everything, so
    // its role alone decides.
    for (const RightCase& c : cases) {
        const Account account{"a", c.role, c.pads, c.walls, "h"};
        EXPECT_EQ(account.maySeeWall("Lobby"), c.lobbyWall) << roleName(c.role);
        EXPECT_EQ(account.maySeePad("Desk1"), c.desk1Seen) << roleName(c.role);
        EXPECT_EQ(account.mayDrivePad("Desk1"), c.desk1Pad) << roleName(c.role);
    }
    EXPECT_EQ(parseRole("operator"), Role::Operator);
    EXPECT_EQ(parseRole("root"), std::nullopt);
    EXPECT_TRUE(isValidAccountName("night-shift.2"));
    for (const char* bad : {"", "a b", "../x", "a\"b", "*"})
        EXPECT_FALSE(isValidAccountName(bad)) << bad;
    // The star is refused above as an account name but accepted here as a right, where it stands
    // for every pad or wall.
    EXPECT_TRUE(isValidRight("*"));
}

TEST(PasswordHashTest, VerifiesOnlyTheRightPassword) {
    const std::string hash = hashPassword("correct horse");
    EXPECT_THAT(hash, testing::StartsWith("$argon2id$"));
    EXPECT_TRUE(verifyPassword(hash, "correct horse"));
    // One letter short, so a match on a mere prefix would show here.
    EXPECT_FALSE(verifyPassword(hash, "correct hors"));
    // Malformed hashes must give false, not throw; the second is nothing but 200 field separators.
    EXPECT_FALSE(verifyPassword("not a hash", "correct horse"));
    EXPECT_FALSE(verifyPassword(std::string(200, '$'), "x"));
    EXPECT_NE(hashPassword("correct horse"), hash); // salted
}

class UsersFileTest : public testing::Test {
protected:
    void SetUp() override {
        // The process id keeps test processes running at the same time out of each other's
        // directory; the removal below clears what an earlier run with the same id left.
        dir_ = fs::temp_directory_path() / ("users-test-" + std::to_string(getpid()));
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        path_ = (dir_ / "users.toml").string();
    }
    void TearDown() override { fs::remove_all(dir_); }

    void writeFile(const std::string& text,
                   fs::perms perms = fs::perms::owner_read | fs::perms::owner_write) {
        // The unnamed stream closes at the end of this statement, so the text is on file before
        // the mode changes and load reads it.
        std::ofstream(path_) << text;
        fs::permissions(path_, perms);
    }

    fs::path dir_;
    std::string path_;
};

TEST_F(UsersFileTest, SavesAndLoadsEveryField) {
    UsersFile users;
    users.put({"alice", Role::Operator, {"Desk1"}, {"Lobby", "Yard"}, "$argon2id$x"});
    users.put({"bob", Role::Viewer, {}, {"*"}, "$argon2id$y"});
    users.put({"alice", Role::Admin, {}, {}, "$argon2id$z"}); // replaces
    users.save(path_);

    struct stat info {};
    ASSERT_EQ(stat(path_.c_str(), &info), 0);
    // The mask drops the file type bits from st_mode, leaving the permissions: read and write for
    // the owner alone.
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    const UsersFile loaded = UsersFile::load(path_);
    // Three puts leave two accounts, because the second alice took the place of the first.
    ASSERT_EQ(loaded.accounts().size(), 2u);
    const Account* alice = loaded.find("alice");
    ASSERT_NE(alice, nullptr);
    EXPECT_EQ(alice->role, Role::Admin);
    EXPECT_EQ(alice->passwordHash, "$argon2id$z");
    EXPECT_EQ(loaded.find("bob")->walls, std::vector<std::string>{"*"});
    UsersFile edited = loaded;
    EXPECT_TRUE(edited.remove("bob"));
    // Removing a name that is no longer there reports false and does not throw.
    EXPECT_FALSE(edited.remove("bob"));
    // A file that does not exist loads as an empty set of accounts.
    EXPECT_TRUE(UsersFile::load((dir_ / "absent.toml").string()).accounts().empty());
}

TEST_F(UsersFileTest, RefusesFilesOthersMayReadAndBadContents) {
    writeFile("", fs::perms::owner_read | fs::perms::owner_write | fs::perms::others_read);
    EXPECT_THAT([&] { UsersFile::load(path_); },
                testing::ThrowsMessage<std::runtime_error>(testing::HasSubstr("chmod 600")));

    // Each text has one fault, and the word beside it must appear in the error, so a text refused
    // for some other reason fails the test.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"[[user]]\nname = \"a\"\nrole = \"root\"\nhash = \"h\"\n", "role"},
        {"[[user]]\nname = \"a b\"\nrole = \"admin\"\nhash = \"h\"\n", "valid name"},
        {"[[user]]\nname = \"a\"\nrole = \"admin\"\n", "no hash"},
        {"[[user]]\nname = \"a\"\nrole = \"admin\"\nhash = \"h\"\nshell = \"x\"\n", "unknown key"},
        {"[[user]]\nname = \"a\"\nrole = \"admin\"\nhash = \"h\"\npads = [\"../x\"]\n", "bad name"},
        {"[[user]]\nname = \"a\"\nrole = \"admin\"\nhash = \"h\"\n[[user]]\nname = \"a\"\n"
         "role = \"viewer\"\nhash = \"h\"\n",
         "twice"},
        {"[other]\n", "unknown section"},
        {"name = ", "users file"},
    };
    for (const auto& [text, why] : cases) {
        writeFile(text);
        EXPECT_THAT([&] { UsersFile::load(path_); },
                    testing::ThrowsMessage<std::runtime_error>(testing::HasSubstr(why)))
            << text;
    }
}

TEST_F(UsersFileTest, SavingNeverFollowsALinkPlantedAtItsTemporaryFile) {
    const fs::path target = dir_ / "target";
    std::ofstream(target) << "keep";
    // The link sits at the users file's path plus .tmp. Were save to open that name and follow the
    // link, the target's text would be overwritten and the check for "keep" would fail.
    fs::create_symlink(target, path_ + ".tmp");
    UsersFile users;
    users.put({"alice", Role::Viewer, {}, {}, "h"});
    users.save(path_);
    std::ifstream in(target);
    std::string kept;
    in >> kept;
    EXPECT_EQ(kept, "keep");
    EXPECT_EQ(UsersFile::load(path_).accounts().size(), 1u);
}

} // namespace
} // namespace kx::accounts
