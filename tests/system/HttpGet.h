// A blocking HTTP GET on 127.0.0.1 for tests, bounded in time, with the
// access token as Prometheus sends it.
#pragma once

#include <cstdint>
#include <string>

namespace kx::systemtest {

struct HttpAnswer {
    unsigned status = 0; // 0: no answer in time
    std::string contentType;
    std::string body;
};

// GET target with "Authorization: Bearer <token>" (none when token is empty).
HttpAnswer httpGet(uint16_t port, const std::string& target, const std::string& token);

} // namespace kx::systemtest
