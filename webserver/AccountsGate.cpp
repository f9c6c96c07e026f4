// Logins, sessions and their trail, from the users file.
#include "webserver/AccountsGate.h"

#include <log4cplus/loggingmacros.h>

#include "accounts/PasswordHash.h"
#include "accounts/UsersFile.h"
#include "audit/AuditLog.h"
#include "net/LogBurst.h"
#include "webserver/internal/ServerState.h"

namespace kx::web {
namespace {

// Checks logins against accounts read from a users file, keeps the sessions they open and writes
// audit events when a log is configured. A login takes two steps: checkPassword hands out a check
// to run elsewhere, then finishLogin takes its result, updates the throttle and opens the session.
// A session stores just the account name, so accountOf looks up the current account on each call.
// refresh has to be called repeatedly: it drops aged sessions and, once the file's stamp differs,
// reloads the accounts and ends the sessions of those whose role, pads, walls or password hash
// changed.
bool sameAccount(const accounts::Account& a, const accounts::Account& b) {
    return a.role == b.role && a.pads == b.pads && a.walls == b.walls &&
           a.passwordHash == b.passwordHash;
}

} // namespace

AccountsGate::AccountsGate(AccountsOptions options) : options_(std::move(options)) {
    // Taken before the file is read: a write landing between the two leaves the older stamp here,
    // so the next refresh sees a difference and reads again.
    stamp_ = stampNow();
    load();
}

AccountsGate::Stamp AccountsGate::stampNow() const {
    std::error_code error;
    Stamp stamp;
    // The error_code overloads keep a missing file from throwing. Its stamp has exists false and
    // so differs from that of a readable file, which makes a vanished file count as a change.
    stamp.modified = std::filesystem::last_write_time(options_.usersFile, error);
    if (error)
        return stamp;
    stamp.size = std::filesystem::file_size(options_.usersFile, error);
    stamp.exists = !error;
    return stamp;
}

void AccountsGate::load() {
    const accounts::UsersFile file = accounts::UsersFile::loadExisting(options_.usersFile);
    // Filled aside and moved in last, so a throw on the way leaves accounts_ as it was, which
    // refresh relies on.
    std::map<std::string, Account, std::less<>> loaded;
    for (const accounts::Account& account : file.accounts())
        loaded.emplace(account.name, std::make_shared<const accounts::Account>(account));
    accounts_ = std::move(loaded);
}

AccountsGate::Account AccountsGate::accountOf(std::string_view sessionId,
                                              Clock::time_point now) const {
    const std::string* user = sessions_.userOf(sessionId, now);
    if (user == nullptr)
        return nullptr;
    const auto found = accounts_.find(*user);
    return found == accounts_.end() ? nullptr : found->second;
}

AccountsGate::PasswordCheck AccountsGate::checkPassword(const std::string& name,
                                                        std::string password) {
    const auto found = accounts_.find(name);
    if (found == accounts_.end())
        return [password = std::move(password)] {
            accounts::verifyNothing(password);
            return false;
        };
    // The check owns copies of the hash and the password, so it can run on another thread while
    // refresh replaces accounts_.
    return [hash = found->second->passwordHash, password = std::move(password)] {
        return accounts::verifyPassword(hash, password);
    };
}

std::string AccountsGate::finishLogin(const std::string& address, const std::string& name,
                                      bool passed, Clock::time_point now) {
    // The account may have gone while its password was checked.
    if (!passed || accounts_.find(name) == accounts_.end()) {
        // An unknown name is counted and audited in the same words as a wrong password.
        throttle_.failed(address, name, now);
        record(name, address, "login failed", "wrong name or password");
        return {};
    }
    throttle_.succeeded(address, name);
    record(name, address, "login", "");
    return sessions_.open(name, now);
}

bool AccountsGate::logout(std::string_view sessionId, const std::string& address) {
    std::string user;
    if (!sessions_.close(sessionId, &user))
        return false;
    record(user, address, "logout", "");
    return true;
}

void AccountsGate::refresh(Clock::time_point now) {
    // Comes before the stamp comparison, so sessions age out even while the file stays the same.
    for (const SessionTable::Ended& ended : sessions_.expire(now))
        record(ended.user, "", "session expired", "");
    const Stamp stamp = stampNow();
    if (stamp == stamp_)
        return;
    // Copies the map but shares the accounts, so the old ones can still be compared after load has
    // replaced accounts_.
    const auto before = accounts_;
    try {
        load();
    } catch (const std::exception& error) {
        KX_LOG_BURST(WARN, internal::webLogger(),
                     "users file not re-read, the accounts read before stay: " << error.what());
        return;
    }
    // Set only once load has worked: until then the stamps keep differing and each refresh tries
    // again.
    stamp_ = stamp;
    LOG4CPLUS_INFO(internal::webLogger(),
                   "users file re-read: " << accounts_.size() << " accounts");
    for (const auto& [name, account] : before) {
        const auto current = accounts_.find(name);
        const bool removed = current == accounts_.end();
        if (!removed && sameAccount(*account, *current->second))
            continue;
        // One event per account, however many sessions it had, and none if it had no session.
        if (sessions_.closeUser(name) > 0)
            record(name, "", "session ended", removed ? "account removed" : "account changed");
    }
}

void AccountsGate::recordRefusal(const std::string& user, const std::string& address,
                                 std::string pad, std::string wall, const std::string& what,
                                 const std::string& why) const {
    if (options_.audit == nullptr)
        return;
    audit::AuditEvent event;
    event.user = user;
    event.address = address;
    event.program = options_.program;
    event.pad = std::move(pad);
    event.wall = std::move(wall);
    event.action = what + " refused";
    event.detail = why;
    options_.audit->record(event);
}

void AccountsGate::record(const std::string& user, const std::string& address,
                          const std::string& action, const std::string& detail) const {
    if (options_.audit == nullptr)
        return;
    audit::AuditEvent event;
    event.user = user;
    event.address = address;
    event.program = options_.program;
    event.action = action;
    event.detail = detail;
    options_.audit->record(event);
}

} // namespace kx::web
