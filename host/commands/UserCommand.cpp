// `screendeck-host user add|passwd|remove|list ... --users FILE`: the operator
// accounts of a users file. Passwords are read from the terminal or one line
// of standard input, never taken from the command line.
#include <iostream>
#include <memory>
#include <sstream>
#include <stdexcept>

#include "accounts/PasswordHash.h"
#include "accounts/UsersFile.h"
#include "cli/CommandLine.h"
#include "commands/PasswordInput.h"
#include "commands/Subcommand.h"

namespace kx::host {
namespace {

// One struct serves the four subcommands, and each fills just the fields whose options it
// registers: list sets users alone, and passwd leaves role, pads and walls empty.
struct UserOptions {
    std::string users;
    std::string name;
    std::string role;
    std::vector<std::string> pads;
    std::vector<std::string> walls;
};

// Joins with commas and no spaces, so {"a", "b"} gives "a,b". An empty list gives "-", which keeps
// the column visible in the listing.
std::string joined(const std::vector<std::string>& names) {
    std::string text;
    for (const std::string& name : names)
        text += (text.empty() ? "" : ",") + name;
    return text.empty() ? "-" : text;
}

// Throws at the first name that fails, quoting it together with the option it came from; an empty
// list passes, since an account may have no rights of that sort.
void checkRights(const std::vector<std::string>& rights, const char* option) {
    for (const std::string& right : rights)
        if (!accounts::isValidRight(right))
            throw std::runtime_error(std::string(option) + ": '" + right +
                                     "' is not a name of letters, digits, '.', '_', '-', or *");
}

// Runs one action on the file, turning every refusal into one line and exit 1.
int editUsers(const UserOptions& options, const std::function<void(accounts::UsersFile&)>& action,
              bool save) {
    // Load, action and save share one try block, so an action that throws skips the save and the
    // users file is not rewritten. Actions therefore refuse by throwing std::runtime_error, whose
    // text becomes the line printed below.
    try {
        accounts::UsersFile users = accounts::UsersFile::load(options.users);
        action(users);
        if (save)
            users.save(options.users);
        return cli::kExitDone;
    } catch (const std::runtime_error& error) {
        std::cerr << "user: " << error.what() << '\n';
        return cli::kExitFailed;
    }
}

void addUsersOption(CLI::App& sub, UserOptions& options) {
    sub.add_option("--users", options.users, "the users file (made with mode 0600)")->required();
}

void addNameArgument(CLI::App& sub, UserOptions& options) {
    sub.add_option("name", options.name, "the account's name")->required();
}

void addRightsOptions(CLI::App& sub, UserOptions& options) {
    // The delimiter splits one argument into several names: "--pads a,b" stores "a" and "b" as
    // separate entries.
    sub.add_option("--pads", options.pads,
                   "pads it may drive (operator) or see read-only (viewer), * for all")
        ->delimiter(',');
    sub.add_option("--walls", options.walls, "walls it may see, * for all")->delimiter(',');
}

const SubcommandRegistration userRegistration{
    "user", "Add, change, remove or list the operator accounts of a users file",
    [](CLI::App& sub) -> std::function<int()> {
        // The four subcommands bind their options to this one object. It is shared with the
        // returned callback because parsing happens after this function has ended.
        auto options = std::make_shared<UserOptions>();
        // Exactly one action must be given. The callback relies on this when it treats "none of
        // the other three" as list.
        sub.require_subcommand(1);
        sub.footer("Roles: viewer (the walls it has rights on), operator (also its pads), admin "
                   "(everything, metrics and the control port too). Passwords are asked for on "
                   "the terminal, or read as one line of standard input when that is not a "
                   "terminal; they are stored as Argon2id hashes.\n"
                   "Exit codes: 0 done, 1 refused (the reason on standard error), 2 bad usage.");

        CLI::App* add = sub.add_subcommand("add", "Add an account, or replace one of that name");
        addNameArgument(*add, *options);
        add->add_option("--role", options->role, "viewer, operator or admin")->required();
        addRightsOptions(*add, *options);
        addUsersOption(*add, *options);

        CLI::App* passwd = sub.add_subcommand("passwd", "Set an account's password");
        addNameArgument(*passwd, *options);
        addUsersOption(*passwd, *options);

        CLI::App* remove = sub.add_subcommand("remove", "Remove an account");
        addNameArgument(*remove, *options);
        addUsersOption(*remove, *options);

        CLI::App* list = sub.add_subcommand("list", "List the accounts: name, role, pads, walls");
        addUsersOption(*list, *options);

        // Copies the shared_ptr and the CLI::App pointers. Those subcommands belong to sub, so the
        // callback must run while the CLI::App tree still exists. The inner lambdas may capture by
        // reference, as editUsers calls them before it returns.
        return [=] {
            if (add->parsed()) {
                return editUsers(
                    *options,
                    [&](accounts::UsersFile& users) {
                        // Name, role and rights are checked before the password is asked for, so a
                        // mistyped option is refused without making the operator type a password
                        // first.
                        if (!accounts::isValidAccountName(options->name))
                            throw std::runtime_error(
                                "'" + options->name +
                                "' is not a name of letters, digits, '.', '_', '-'");
                        const std::optional<accounts::Role> role =
                            accounts::parseRole(options->role);
                        if (!role)
                            throw std::runtime_error("--role: '" + options->role +
                                                     "' is not viewer, operator or admin");
                        checkRights(options->pads, "--pads");
                        checkRights(options->walls, "--walls");
                        // The hash stays empty only until the prompt below is answered; if reading
                        // or hashing throws, this account never reaches users.
                        accounts::Account account{options->name, *role, options->pads,
                                                  options->walls, ""};
                        account.passwordHash = accounts::hashPassword(
                            readPassword("Password for " + options->name + ": ", true));
                        // For an existing name this replaces the whole account: role and rights
                        // are those of this command line, so leaving out --pads gives an empty
                        // list and does not keep the old one.
                        users.put(std::move(account));
                    },
                    true);
            }
            if (passwd->parsed()) {
                return editUsers(
                    *options,
                    [&](accounts::UsersFile& users) {
                        // Looked up before the prompt, so an unknown name is refused at once.
                        const accounts::Account* found = users.find(options->name);
                        if (found == nullptr)
                            throw std::runtime_error("no account '" + options->name + "'");
                        // find gives a pointer to const, so the change is made on a copy. Role,
                        // pads and walls come along unchanged, and only the hash differs when the
                        // copy is put back.
                        accounts::Account account = *found;
                        account.passwordHash = accounts::hashPassword(
                            readPassword("New password for " + options->name + ": ", true));
                        users.put(std::move(account));
                    },
                    true);
            }
            if (remove->parsed()) {
                return editUsers(
                    *options,
                    [&](accounts::UsersFile& users) {
                        // An unknown name counts as a refusal: the throw skips the save and leads
                        // to exit 1.
                        if (!users.remove(options->name))
                            throw std::runtime_error("no account '" + options->name + "'");
                    },
                    true);
            }
            // Only list is left here. It passes save as false, so listing never writes the file.
            return editUsers(
                *options,
                [](accounts::UsersFile& users) {
                    // An account with pads a and b and no walls ends its line in "pads=a,b
                    // walls=-".
                    for (const accounts::Account& account : users.accounts())
                        std::cout << account.name << ' ' << accounts::roleName(account.role)
                                  << " pads=" << joined(account.pads)
                                  << " walls=" << joined(account.walls) << '\n';
                },
                false);
        };
    }};

} // namespace
} // namespace kx::host
