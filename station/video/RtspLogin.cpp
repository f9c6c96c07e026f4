// Challenge parameters as RFC 2617 writes them (name=value or
// name="quoted value", comma-separated); the digest is GStreamer's.
#include "station/video/RtspLogin.h"

#include <map>

#include <glib.h>
#include <gst/rtsp/gstrtspdefs.h>

namespace kx::station::video {

namespace {

// Picks a login from the challenges a camera sends and writes the Authorization value for each
// request. fromChallenges() parses them in order and returns at the first Digest it can answer,
// with Basic as the fallback. authorization() then either encodes name and password once more or
// has GStreamer compute a digest over the method and URI, quoting the fields through
// quotedValue(). The login holds no per-request state, so one object serves many requests.
bool startsWithScheme(std::string_view challenge, std::string_view scheme) {
    return challenge.size() > scheme.size() &&
           g_ascii_strncasecmp(challenge.data(), scheme.data(), scheme.size()) == 0 &&
           challenge[scheme.size()] == ' ';
}

// Walks the text once, one name=value at a time: realm="cam, 1", nonce=ab gives realm as cam, 1
// and nonce as ab, since a comma inside quotes does not end the value.
std::map<std::string, std::string> challengeParameters(std::string_view text) {
    std::map<std::string, std::string> parameters;
    size_t at = 0;
    while (at < text.size()) {
        while (at < text.size() && (text[at] == ' ' || text[at] == ','))
            ++at;
        const size_t equals = text.find('=', at);
        // Trailing text without an equals sign is dropped; the parameters found so far still
        // count.
        if (equals == std::string_view::npos)
            break;
        // Lowercased because parameter names are case-insensitive, while the lookups use lowercase
        // keys.
        std::string name(text.substr(at, equals - at));
        for (char& c : name)
            c = g_ascii_tolower(c);
        at = equals + 1;
        std::string value;
        if (at < text.size() && text[at] == '"') {
            for (++at; at < text.size() && text[at] != '"'; ++at) {
                // A backslash makes the next character literal, so an escaped quote joins the
                // value instead of ending it.
                if (text[at] == '\\' && at + 1 < text.size())
                    ++at;
                value.push_back(text[at]);
            }
            // If the closing quote is missing this steps one past the end, which the loop
            // condition takes as finished.
            ++at; // the closing quote
        } else {
            const size_t comma = text.find(',', at);
            value =
                text.substr(at, comma == std::string_view::npos ? text.size() - at : comma - at);
            while (!value.empty() && value.back() == ' ')
                value.pop_back();
            at = comma == std::string_view::npos ? text.size() : comma;
        }
        // emplace keeps the first value when a name is repeated.
        parameters.emplace(std::move(name), std::move(value));
    }
    return parameters;
}

// Quoted-string content: a quote or backslash from the camera cannot end it.
std::string quotedValue(std::string_view text) {
    std::string out = "\"";
    for (const char c : text) {
        if (c == '"' || c == '\\')
            out.push_back('\\');
        // Line breaks are left out, since one inside a value would end the header line early.
        if (c != '\r' && c != '\n')
            out.push_back(c);
    }
    return out + "\"";
}

} // namespace

std::optional<RtspLogin> RtspLogin::fromChallenges(const std::vector<std::string_view>& challenges,
                                                   std::string userName, std::string password) {
    std::optional<RtspLogin> basic;
    for (const std::string_view challenge : challenges) {
        if (startsWithScheme(challenge, "Digest")) {
            // 7 is the length of "Digest" and the space that startsWithScheme() has checked.
            auto parameters = challengeParameters(challenge.substr(7));
            const std::string algorithm = parameters["algorithm"];
            // Without a nonce there is nothing to answer, and only MD5 is computed, which a
            // missing algorithm also means. Such a challenge is passed over, so a later Digest or
            // a Basic can still serve.
            if (parameters["nonce"].empty() ||
                (!algorithm.empty() && g_ascii_strcasecmp(algorithm.c_str(), "MD5") != 0))
                continue;
            RtspLogin login;
            login.digest_ = true;
            login.realm_ = parameters["realm"];
            login.nonce_ = parameters["nonce"];
            login.opaque_ = parameters["opaque"];
            login.algorithm_ = algorithm;
            // Moving is fine here because the function returns at once; the Basic branch copies,
            // as a later Digest may still need both strings.
            login.userName_ = std::move(userName);
            login.password_ = std::move(password);
            return login;
        }
        // Only remembered, not returned: with Basic listed before Digest, the Digest still wins.
        if (startsWithScheme(challenge, "Basic") && !basic) {
            basic = RtspLogin();
            basic->userName_ = userName;
            basic->password_ = password;
        }
    }
    // Empty when no challenge could be answered.
    return basic;
}

// The digest covers method and uri, so the value fits only the request it was made for; both must
// match what is sent.
std::string RtspLogin::authorization(std::string_view method, std::string_view uri) const {
    if (!digest_) {
        const std::string pair = userName_ + ":" + password_;
        gchar* encoded = g_base64_encode(reinterpret_cast<const guchar*>(pair.data()), pair.size());
        std::string value = std::string("Basic ") + encoded;
        // GLib allocated the text, so it is freed with g_free once copied; the digest response
        // below is treated the same way.
        g_free(encoded);
        return value;
    }
    const std::string methodText(method);
    const std::string uriText(uri);
    gchar* response = gst_rtsp_generate_digest_auth_response(
        algorithm_.empty() ? nullptr : algorithm_.c_str(), methodText.c_str(), realm_.c_str(),
        userName_.c_str(), password_.c_str(), uriText.c_str(), nonce_.c_str());
    std::string value = "Digest username=" + quotedValue(userName_) +
                        ", realm=" + quotedValue(realm_) + ", nonce=" + quotedValue(nonce_) +
                        ", uri=" + quotedValue(uri) +
                        ", response=" + quotedValue(response != nullptr ? response : "");
    g_free(response);
    // opaque goes back just as the camera gave it, and both it and algorithm are sent only if the
    // challenge had them.
    if (!opaque_.empty())
        value += ", opaque=" + quotedValue(opaque_);
    if (!algorithm_.empty())
        value += ", algorithm=" + algorithm_;
    return value;
}

} // namespace kx::station::video
