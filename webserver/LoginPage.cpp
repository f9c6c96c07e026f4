// The login page's markup and the form it posts.
#include "webserver/LoginPage.h"

#include <algorithm>

#include "webserver/AccessToken.h"

namespace kx::web {
namespace {

// Builds the login page, decodes the form it posts and limits where a login may lead. The next
// path goes through safeNextPath and then escapeHtml before it enters the page as a hidden field,
// so it comes back as an ordinary form field. That posted value is the browser's to choose, so it
// needs safeNextPath again before use.
std::string escapeHtml(std::string_view text) {
    std::string out;
    for (const char c : text) {
        switch (c) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '"':
            out += "&quot;";
            break;
        case '\'':
            out += "&#39;";
            break;
        default:
            out.push_back(c);
        }
    }
    return out;
}

} // namespace

std::string loginPage(std::string_view next, bool failed) {
    std::string page = "<!doctype html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
                       "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
                       "<title>Log in</title>\n"
                       "<link rel=\"icon\" href=\"/favicon.svg\">\n"
                       "<link rel=\"stylesheet\" href=\"/console.css\">\n</head>\n"
                       "<body class=\"login\">\n<main>\n<h1>Log in</h1>\n";
    if (failed)
        page += "<p data-login-error role=\"alert\">Wrong name or password.</p>\n";
    // A quote in next would end the value attribute early; escaped, /a"b is written as /a&quot;b.
    page += "<form data-login method=\"post\" action=\"/login\">\n"
            "<input type=\"hidden\" name=\"next\" value=\"" +
            escapeHtml(safeNextPath(next)) +
            "\">\n"
            "<label>Name <input name=\"user\" autocomplete=\"username\" required "
            "autofocus></label>\n"
            "<label>Password <input name=\"password\" type=\"password\" "
            "autocomplete=\"current-password\" required></label>\n"
            "<button type=\"submit\">Log in</button>\n</form>\n</main>\n</body>\n</html>\n";
    return page;
}

std::map<std::string, std::string> parseFormBody(std::string_view body) {
    std::map<std::string, std::string> fields;
    while (!body.empty()) {
        const size_t amp = body.find('&');
        std::string pair(body.substr(0, amp));
        // Must precede the percent-decoding, so that an encoded plus survives: "a%2Bb+c" becomes
        // "a%2Bb c" and then "a+b c".
        std::replace(pair.begin(), pair.end(), '+', ' ');
        const size_t eq = pair.find('=');
        std::string name, value;
        // The split at '&' and the first '=' is done on the encoded text, so %26 and %3D stay part
        // of a value. A pair without '=' is dropped, and of a repeated name the last value stays.
        if (eq != std::string::npos && percentDecode(std::string_view(pair).substr(0, eq), name) &&
            percentDecode(std::string_view(pair).substr(eq + 1), value))
            fields[name] = value;
        if (amp == std::string_view::npos)
            break;
        body.remove_prefix(amp + 1);
    }
    return fields;
}

std::string safeNextPath(std::string_view next) {
    // Only a path of this origin: "//elsewhere" and "/\elsewhere" would leave it.
    if (!next.starts_with('/') || next.starts_with("//") || next.starts_with("/\\") ||
        next.find_first_of("\r\n") != std::string_view::npos)
        return "/";
    return std::string(next);
}

} // namespace kx::web
