// The metrics of screendeck-host: what the shell, the pins, the control port
// and the web console count, under the prefix screendeck_.
#pragma once

#include <array>
#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include <boost/asio/io_context.hpp>

#include "metrics/ProgramMetrics.h"
#include "telemetry/LinkMetrics.h"

namespace kx::host {

// Why the shell refused an inbound command line.
enum class CommandRejection { NotConnected, Malformed, UnknownCommand, Undecodable, Assertion };

// Lines through the shell connections of one kind of endpoint.
struct CommandCounters {
    prometheus::Counter& received;
    prometheus::Counter& sent;
};

// Whose output is queued and not yet written.
enum class OutputPeer { Pin, Control };

// One per host, owned by its shell, on the loop's thread. Handles are made on
// first use and stay valid as long as this; labels take only names from the
// configuration (services, endpoint kinds) and pad and station names (bytes
// outside printable ASCII as \xHH, so a label is always valid UTF-8), never a
// command word or any other text from a peer.
class HostMetrics {
public:
    explicit HostMetrics(boost::asio::io_context& io);
    HostMetrics(const HostMetrics&) = delete;
    HostMetrics& operator=(const HostMetrics&) = delete;

    metrics::ProgramMetrics& program() { return program_; }

    // The counters of a service's endpoints of one kind: the endpoint name up
    // to its first full stop ("VfCtrl" for "VfCtrl.Pad1"), so one label per
    // kind however many pads there are.
    CommandCounters& commands(const std::string& service, std::string_view endpoint);
    prometheus::Counter& rejected(CommandRejection why) {
        return *rejected_[static_cast<size_t>(why)];
    }

    // The link of a pad's pin; a pad counts from its first use here.
    LinkMetrics& link(const std::string& pad);
    // Null for a pad whose pin was never wired.
    const LinkMetrics* findLink(std::string_view pad) const;
    using LinkWatcher = std::function<void(const std::string& pad, const LinkMetrics& link)>;
    // Calls watcher after every change of any pad's link, while the result lives.
    [[nodiscard]] Subscription watchLinks(LinkWatcher watcher) {
        return linkWatchers_.add(std::move(watcher));
    }

    prometheus::Gauge& controlClients() { return controlClients_; }
    // Open connections of the web console, pages and WebSockets.
    prometheus::Gauge& webClients() { return webClients_; }

    // For scrape hooks: the gauges below are zero when the hooks start, and
    // each hook adds what it holds.
    void addPin(const std::string& station, std::string_view state);
    void addQueuedOutput(OutputPeer peer, size_t bytes);

private:
    void linkChanged(const std::string& pad);
    void resetScrapedGauges();

    metrics::ProgramMetrics program_;
    prometheus::Family<prometheus::Counter>& received_;
    prometheus::Family<prometheus::Counter>& sent_;
    std::array<prometheus::Counter*, 5> rejected_{};
    prometheus::Gauge& pads_;
    prometheus::Family<prometheus::Gauge>& pins_;
    prometheus::Family<prometheus::Gauge>& linkUp_;
    prometheus::Family<prometheus::Gauge>& linkChanged_;
    prometheus::Family<prometheus::Counter>& linkLosses_;
    prometheus::Family<prometheus::Counter>& linkReconnects_;
    prometheus::Gauge& controlClients_;
    prometheus::Gauge& webClients_;
    std::array<prometheus::Gauge*, 2> queuedOutput_{};
    std::map<std::pair<std::string, std::string>, std::unique_ptr<CommandCounters>> commands_;
    std::map<std::pair<std::string, std::string>, prometheus::Gauge*> pinGauges_;
    std::map<std::string, std::unique_ptr<LinkMetrics>, std::less<>> links_;
    Subscribers<LinkWatcher> linkWatchers_;
    Subscription resetHook_;
};

} // namespace kx::host
