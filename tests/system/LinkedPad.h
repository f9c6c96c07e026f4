// A raw pad past the handshake, for the tests that drive a station line by line.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>

#include "LoopbackClient.h"

namespace kx::systemtest {

// The link opened with the station's token and answered "@ok" (a test
// failure otherwise).
inline std::unique_ptr<LoopbackClient> linkedPad(uint16_t port, const std::string& token) {
    auto pad = std::make_unique<LoopbackClient>(port);
    pad->send("@open \"PinCtrl\" \"" + token + "\" \"\" \"\"\n");
    EXPECT_EQ(pad->readLine(std::chrono::seconds(5)), "@ok");
    return pad;
}

} // namespace kx::systemtest
