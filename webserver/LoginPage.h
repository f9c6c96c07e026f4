// The login page of a server with operator accounts, and what its form sends.
#pragma once

#include <map>
#include <string>
#include <string_view>

namespace kx::web {

// The page: a plain form (form[data-login], inputs "user" and "password")
// that posts to /login, and back to next once logged in. failed: the form
// shows, in [data-login-error], the one line a wrong name and a wrong
// password share.
std::string loginPage(std::string_view next, bool failed);

// The fields of an application/x-www-form-urlencoded body ('+' is a space);
// a field that does not decode is left out.
std::map<std::string, std::string> parseFormBody(std::string_view body);

// Where a login may send the browser on: a path of this server ("/pad/Desk1"),
// else "/".
std::string safeNextPath(std::string_view next);

} // namespace kx::web
