// Reading and writing the users file.
#include "accounts/UsersFile.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sstream>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

#include <toml++/toml.h>

namespace kx::accounts {
namespace {

[[noreturn]] void fail(const std::string& path, const std::string& why) {
    throw std::runtime_error("users file " + path + ": " + why);
}

// An absent key means no rights, while a key of another type is an error.
std::vector<std::string> readRights(const toml::table& user, std::string_view key,
                                    const std::string& path, const std::string& name) {
    std::vector<std::string> rights;
    const toml::node* node = user.get(key);
    if (node == nullptr)
        return rights;
    const toml::array* list = node->as_array();
    if (list == nullptr)
        fail(path, "user \"" + name + "\": " + std::string(key) + " is not a list");
    for (const toml::node& item : *list) {
        // The value is empty for an item that is not a string, so pads = [5] is refused like a bad
        // name.
        const std::optional<std::string> right = item.value<std::string>();
        if (!right || !isValidRight(*right))
            fail(path, "user \"" + name + "\": " + std::string(key) + " holds a bad name");
        rights.push_back(*right);
    }
    return rights;
}

// Keys are checked first, so a misspelt "pad" stops the load instead of silently leaving the
// account without rights.
Account readAccount(const toml::table& user, const std::string& path) {
    for (const auto& [key, value] : user) {
        const std::string_view k = key.str();
        if (k != "name" && k != "role" && k != "pads" && k != "walls" && k != "hash")
            fail(path, "unknown key \"" + std::string(k) + "\" in a [[user]]");
    }
    Account account;
    // A missing name and one that is not a string both become the empty text, which the name check
    // refuses.
    account.name = user["name"].value_or(std::string());
    if (!isValidAccountName(account.name))
        fail(path, "a [[user]] without a valid name");
    // A missing role is refused the same way, as "" is no role name; it does not fall back to the
    // Viewer default of Account.
    const std::optional<Role> role = parseRole(user["role"].value_or(std::string()));
    if (!role)
        fail(path, "user \"" + account.name + "\": role is not viewer, operator or admin");
    account.role = *role;
    account.pads = readRights(user, "pads", path, account.name);
    account.walls = readRights(user, "walls", path, account.name);
    account.passwordHash = user["hash"].value_or(std::string());
    if (account.passwordHash.empty())
        fail(path, "user \"" + account.name + "\" has no hash");
    return account;
}

toml::array rightsArray(const std::vector<std::string>& rights) {
    toml::array list;
    for (const std::string& right : rights)
        list.push_back(right);
    return list;
}

} // namespace

UsersFile UsersFile::loadExisting(const std::string& path) {
    struct stat info {};
    // Only absence is handled here; any other stat failure is left to load, which meets it again
    // and reports it.
    if (stat(path.c_str(), &info) != 0 && errno == ENOENT)
        fail(path, "no such file (make it with `screendeck-host user add NAME --role ROLE --users "
                   "FILE`)");
    return load(path);
}

UsersFile UsersFile::load(const std::string& path) {
    struct stat info {};
    if (stat(path.c_str(), &info) != 0) {
        if (errno == ENOENT)
            return {};
        fail(path, std::strerror(errno));
    }
    // Any group or other bit refuses the file before its content is read: 0640 fails on the
    // group's read bit, while 0600 and 0400 pass.
    if ((info.st_mode & (S_IRWXG | S_IRWXO)) != 0)
        fail(path, "others may read or write it (chmod 600 it)");
    toml::table document;
    try {
        document = toml::parse_file(path);
    } catch (const toml::parse_error& error) {
        fail(path, std::string(error.description()));
    }
    UsersFile file;
    for (const auto& [key, value] : document)
        if (key.str() != "user")
            fail(path, "unknown section \"" + std::string(key.str()) + "\"");
    if (const toml::array* users = document["user"].as_array()) {
        for (const toml::node& node : *users) {
            const toml::table* user = node.as_table();
            if (user == nullptr)
                fail(path, "user is not a [[user]] table");
            Account account = readAccount(*user, path);
            // The search covers the accounts read so far, so the second entry of a name is caught
            // before it is added. This keeps names unique, which find and remove rely on.
            if (file.find(account.name) != nullptr)
                fail(path, "user \"" + account.name + "\" twice");
            file.accounts_.push_back(std::move(account));
        }
    }
    return file;
}

void UsersFile::save(const std::string& path) const {
    toml::array users;
    for (const Account& account : accounts_) {
        users.push_back(toml::table{
            {"name", account.name},
            {"role", std::string(roleName(account.role))},
            {"pads", rightsArray(account.pads)},
            {"walls", rightsArray(account.walls)},
            {"hash", account.passwordHash},
        });
    }
    // The whole text is composed in memory before any file is touched.
    std::ostringstream text;
    text << "# Operator accounts (screendeck-host user ...): keep this file 0600.\n"
         << toml::table{{"user", users}} << '\n';
    const std::string content = text.str();

    // Made here with O_EXCL, never a file someone else left in the folder.
    const std::string temporary = path + ".tmp";
    // Clears what an interrupted save may have left; otherwise O_EXCL would make the open below
    // fail with EEXIST.
    unlink(temporary.c_str());
    const int fd =
        open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        fail(path, std::string("cannot write ") + temporary + ": " + std::strerror(errno));
    // A short write counts as failure. The fsync comes before the rename so that the final name is
    // not given to content that has yet to reach the disk.
    const bool written =
        write(fd, content.data(), content.size()) == static_cast<ssize_t>(content.size()) &&
        fsync(fd) == 0;
    // Kept now because close may overwrite errno.
    const int writeError = errno;
    close(fd);
    // After a failed write the rename is not tried, so the old file is untouched. On either
    // failure the temporary file is removed, and the error is copied first because unlink can
    // change errno too.
    if (!written || std::rename(temporary.c_str(), path.c_str()) != 0) {
        const int error = written ? errno : writeError;
        unlink(temporary.c_str());
        fail(path, std::strerror(error));
    }
}

// The pointer leads into accounts_, so a later put or remove may leave it dangling. Use it before
// changing the list.
const Account* UsersFile::find(std::string_view name) const {
    const auto it = std::find_if(accounts_.begin(), accounts_.end(),
                                 [name](const Account& account) { return account.name == name; });
    return it == accounts_.end() ? nullptr : &*it;
}

// A replacement overwrites the whole account, rights and hash included, and keeps its place in the
// list. The change stays in memory until save is called.
void UsersFile::put(Account account) {
    const auto it = std::find_if(accounts_.begin(), accounts_.end(),
                                 [&](const Account& a) { return a.name == account.name; });
    if (it != accounts_.end())
        *it = std::move(account);
    else
        accounts_.push_back(std::move(account));
}

// Erasing one entry is enough, as load and put both keep names unique.
bool UsersFile::remove(std::string_view name) {
    const auto it = std::find_if(accounts_.begin(), accounts_.end(),
                                 [name](const Account& account) { return account.name == name; });
    if (it == accounts_.end())
        return false;
    accounts_.erase(it);
    return true;
}

} // namespace kx::accounts
