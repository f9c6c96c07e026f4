// The in-process host of the system tests.
#include "PadHost.h"

#include <gtest/gtest.h>

#include "control/ControlInput.h"
#include "demo/DemoSetup.h"
#include "demo/OperatorSession.h"
#include "widgets/HeadlessWidgetService.h"

namespace kx::systemtest {

// Builds a host on an io_context of its own, which runs only while a test calls runUntil, settle
// or a method built on them. Commands enter through submit(), and their effects are read from the
// widget model.
PadHost::PadHost() : PadHost(std::vector<host::StationTrustConfig>{}) {}

PadHost::PadHost(const std::vector<host::StationTrustConfig>& stations) {
    host::HostConfig config = host::standardHostConfig();
    config.stations = stations;
    runtime_ = std::make_unique<host::HostRuntime>(loop_, config);
    model_ = &runtime_->shell().findServiceAs<host::HeadlessWidgetService>("widgets")->model();
}

// The runtime was built on loop_, so it goes while the loop still exists.
PadHost::~PadHost() { runtime_.reset(); }

void PadHost::command(const std::string& line) {
    EXPECT_TRUE(submit(line));
    settle();
}

bool PadHost::submit(const std::string& line) {
    const host::DeliveryResult result = runtime_->control()->submit(line);
    // Reports a refusal without ending the test; the caller also gets it as the result.
    EXPECT_TRUE(result.ok) << result.error;
    return result.ok;
}

void PadHost::addPad(const std::string& pad) {
    command("sd:AddScreenDeckWindow \"" + pad + "\" 0 0 640 480 \"H\" " +
            "\":layout1x1::layout2x2::layout3x3::layout4x4::use_play_panel:\"");
}

void PadHost::addMonitor(const std::string& pad, const std::string& name, uint16_t port,
                         const std::string& token) {
    // The monitor's name goes last on the line, after the token and an empty argument.
    command("sd:AddMonitorInfo \"" + pad + "\" \"127.0.0.1\" " + std::to_string(port) + " \"" +
            token + "\" \"\" \"" + name + "\"");
}

bool PadHost::runUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
    return host::runLoopUntil(loop_, done, timeout);
}

void PadHost::settle() { host::settleLoop(loop_); }

bool PadHost::hasStyle(const std::string& widget, const std::string& style) const {
    const auto* w = model_->find(widget);
    // A widget that does not exist yet counts as not matching, so a wait can begin before it is
    // created.
    return w != nullptr && w->style() == style;
}

bool PadHost::waitConnected(const std::string& pad, std::chrono::milliseconds timeout) {
    const bool connected =
        runUntil([&] { return hasStyle(pad + ".TopBar", "SD_ActiveInfoBar"); }, timeout);
    // Lets work set off by the connection finish, so that a scrape or check that follows sees its
    // result.
    settle();
    return connected;
}

} // namespace kx::systemtest
