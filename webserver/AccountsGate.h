// The operator accounts of a web server: its users file, re-read when it
// changes, the sessions opened by logins, the throttle on failed ones and
// the audit events of all three. A session lasts until logout, its twelve
// hours, or a change of its account in the file (removed, a new password,
// new rights); the server then closes its sockets.
//
// Lives on the loop's thread, but for the password checks, which the
// caller runs elsewhere with what checkPassword hands it.
#pragma once

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "accounts/Account.h"
#include "webserver/LoginThrottle.h"
#include "webserver/SessionTable.h"

namespace kx::audit {
class AuditLog;
}

namespace kx::web {

struct AccountsOptions {
    std::string usersFile;
    audit::AuditLog* audit = nullptr; // not owned; null: no trail
    std::string program;              // the trail's "program"
};

class AccountsGate {
public:
    using Clock = SessionTable::Clock;
    using Account = std::shared_ptr<const accounts::Account>;

    // Reads the file; throws std::runtime_error naming it when it does not
    // load (see accounts::UsersFile::load).
    explicit AccountsGate(AccountsOptions options);

    // The account of a live session; null for none.
    Account accountOf(std::string_view sessionId, Clock::time_point now) const;
    bool isLive(std::string_view sessionId, Clock::time_point now) const {
        return accountOf(sessionId, now) != nullptr;
    }

    // A login's password check, to run off the loop: true when password is
    // that of name. A name without an account costs the same time.
    using PasswordCheck = std::function<bool()>;
    PasswordCheck checkPassword(const std::string& name, std::string password);
    // How long a login from address for name waits before its check.
    Clock::duration loginDelay(std::string_view address, std::string_view name,
                               Clock::time_point now) const {
        return throttle_.delay(address, name, now);
    }
    // The outcome of a check: the new session's id, or empty when it failed.
    // Both are audited.
    std::string finishLogin(const std::string& address, const std::string& name, bool passed,
                            Clock::time_point now);
    // Ends the session, audited as a logout; false when it was none.
    bool logout(std::string_view sessionId, const std::string& address);

    // Re-reads the file when it changed since it was read (a bad file is
    // kept out and tried again), ends the sessions whose account changed,
    // and those past their lifetime, all audited.
    void refresh(Clock::time_point now);

    // A refusal, for the trail: who (the account's name, "token", or empty
    // for a request that had neither), from where, of what, and why.
    void recordRefusal(const std::string& user, const std::string& address, std::string pad,
                       std::string wall, const std::string& what, const std::string& why) const;

private:
    struct Stamp {
        std::filesystem::file_time_type modified{};
        uintmax_t size = 0;
        bool exists = false;
        bool operator==(const Stamp&) const = default;
    };
    Stamp stampNow() const;
    void load();
    void record(const std::string& user, const std::string& address, const std::string& action,
                const std::string& detail) const;

    const AccountsOptions options_;
    Stamp stamp_;
    std::map<std::string, Account, std::less<>> accounts_;
    SessionTable sessions_;
    LoginThrottle throttle_;
};

} // namespace kx::web
