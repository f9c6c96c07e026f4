// A camera's login over RTSP: the challenge of its 401 answer (Digest
// preferred, Basic where that is all it offers) turned into the
// Authorization field of every request after. The password stays in here
// and in the digest; nothing of it is logged.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kx::station::video {

class RtspLogin {
public:
    // From the WWW-Authenticate fields of a 401 answer; null when none names
    // a scheme this client speaks.
    static std::optional<RtspLogin> fromChallenges(const std::vector<std::string_view>& challenges,
                                                   std::string userName, std::string password);

    // The value of the Authorization field of a request.
    std::string authorization(std::string_view method, std::string_view uri) const;

private:
    RtspLogin() = default;

    bool digest_ = false;
    std::string realm_;
    std::string nonce_;
    std::string opaque_;
    std::string algorithm_;
    std::string userName_;
    std::string password_;
};

} // namespace kx::station::video
