// The standard host (ScreenDeck, headless widgets, helper, sockets) in the
// test's process, stepped by the test: the pads' far ends are real stations.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <string>

#include <boost/asio/io_context.hpp>

#include "runtime/HostRuntime.h"
#include "widgets/OperatorActions.h"
#include "widgets/WidgetModel.h"

namespace kx::systemtest {

class PadHost {
public:
    PadHost();
    // The same host with the stations of config's [[station]] entries.
    explicit PadHost(const std::vector<host::StationTrustConfig>& stations);
    ~PadHost();

    // Hands a command line to sd.Ctrl; the test fails if it is refused.
    void command(const std::string& line);
    // The same without waiting for the loop to settle: for many commands in a row.
    bool submit(const std::string& line);
    // Opens a pad with every layout button and the playback panel.
    void addPad(const std::string& pad);
    void addMonitor(const std::string& pad, const std::string& name, uint16_t port,
                    const std::string& token);

    // Runs the loop until the condition holds; false when time runs out.
    bool runUntil(const std::function<bool()>& done,
                  std::chrono::milliseconds timeout = std::chrono::seconds(5));
    // Runs the loop until it has been idle for a moment.
    void settle();
    bool hasStyle(const std::string& widget, const std::string& style) const;
    // Waits until the pad's info bar shows it connected.
    bool waitConnected(const std::string& pad,
                       std::chrono::milliseconds timeout = std::chrono::seconds(5));

    host::WidgetModel& model() { return *model_; }
    // What the operator does on the headless screen.
    host::OperatorActions operatorActions() { return host::OperatorActions(*model_); }
    // The host's metrics in the Prometheus text format.
    std::string scrape() { return runtime_->shell().metrics().program().registry().scrape(); }
    boost::asio::io_context& loop() { return loop_; }

private:
    boost::asio::io_context loop_;
    std::unique_ptr<host::HostRuntime> runtime_;
    host::WidgetModel* model_ = nullptr; // not owned: the widget service's
};

} // namespace kx::systemtest
