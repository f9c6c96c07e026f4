// The host's metric families and their handles.
#include "telemetry/HostMetrics.h"

#include <iterator>
#include <tuple>

#include "net/NetLog.h"

namespace kx::host {
namespace {

// A name from the module or a peer as a label value: printable ASCII, bounded.
std::string labelText(std::string_view name) { return net::escapeForLog(name, 120); }

} // namespace

// Sets up the host's metric families in program_'s registry, with the series known from the start.
// program_ has to be constructed before the other members, which are made from its registry. A
// gauge with Add({}) has one series without labels from the outset; the plain families get theirs
// later, when commands(), link() or addPin() first meets a service, pad or station. Pins and
// queued bytes are counted afresh for each scrape.
HostMetrics::HostMetrics(boost::asio::io_context& io)
    : program_(io, "screendeck"),
      received_(program_.registry().counter(
          "screendeck_commands_received_total",
          "Command lines handed to an endpoint through the shell, by service and endpoint kind")),
      sent_(program_.registry().counter(
          "screendeck_commands_sent_total",
          "Command lines an endpoint sent through the shell, by service and endpoint kind")),
      pads_(program_.registry()
                .gauge("screendeck_pads", "Pads whose pin to a station is wired")
                .Add({})),
      pins_(program_.registry().gauge("screendeck_pins",
                                      "Pins by the station they point at and their state")),
      linkUp_(program_.registry().gauge(
          "screendeck_link_up", "Whether the pad's link to its station is open (1) or not")),
      linkChanged_(program_.registry().gauge("screendeck_link_last_change_timestamp_seconds",
                                             "When the pad's link last opened or closed")),
      linkLosses_(program_.registry().counter(
          "screendeck_link_losses_total",
          "Links to a station that were lost (not counting a switch to another station)")),
      linkReconnects_(program_.registry().counter("screendeck_link_reconnects_total",
                                                  "Links made again after a loss")),
      controlClients_(program_.registry()
                          .gauge("screendeck_control_clients", "Clients of the control port")
                          .Add({})),
      webClients_(program_.registry()
                      .gauge("screendeck_web_clients",
                             "Open connections of the web console (pages and WebSockets)")
                      .Add({})) {
    auto& rejected = program_.registry().counter(
        "screendeck_commands_rejected_total",
        "Inbound command lines the shell refused; nothing of them was applied");
    // The position decides the label: rejected_[i] gets reasons[i], so rejected_[1] is the series
    // for malformed. The static_assert compares only the two lengths, so it does not notice a
    // change of order.
    const char* reasons[] = {"not_connected", "malformed", "unknown_command", "undecodable",
                             "assertion"};
    static_assert(std::size(reasons) == std::tuple_size_v<decltype(rejected_)>);
    for (size_t i = 0; i < rejected_.size(); ++i)
        rejected_[i] = &rejected.Add({{"reason", reasons[i]}});

    auto& queued = program_.registry().gauge("screendeck_output_queued_bytes",
                                             "Bytes queued for output and not yet written");
    queuedOutput_[static_cast<size_t>(OutputPeer::Pin)] = &queued.Add({{"peer", "pin"}});
    queuedOutput_[static_cast<size_t>(OutputPeer::Control)] = &queued.Add({{"peer", "control"}});

    // The hook keeps this, so the object must stay at its address while the hook is registered.
    resetHook_ = program_.registry().onScrape([this] { resetScrapedGauges(); });
}

CommandCounters& HostMetrics::commands(const std::string& service, std::string_view endpoint) {
    // Only the part before the first full stop becomes the label: pad.3 gives pad. Without a stop,
    // find returns npos and the whole name is kept. The series thus grow with the kinds of
    // endpoint, not with the single pads.
    const std::string kind(endpoint.substr(0, endpoint.find('.')));
    auto& slot = commands_[{service, kind}];
    // The lookup above makes an empty slot on first sight. The counters lie behind a unique_ptr,
    // so the pointer a connection keeps stays valid as the map grows.
    if (!slot) {
        const prometheus::Labels labels{{"service", service}, {"endpoint", kind}};
        slot = std::make_unique<CommandCounters>(
            CommandCounters{received_.Add(labels), sent_.Add(labels)});
    }
    return *slot;
}

LinkMetrics& HostMetrics::link(const std::string& pad) {
    auto found = links_.find(pad);
    if (found != links_.end())
        return *found->second;
    // The label is the escaped, bounded text while the map key is the name as given, so findLink
    // has to be asked with the original name.
    const prometheus::Labels labels{{"pad", labelText(pad)}};
    auto made = std::make_unique<LinkMetrics>(
        LinkMetrics::Handles{linkUp_.Add(labels), linkChanged_.Add(labels), linkLosses_.Add(labels),
                             linkReconnects_.Add(labels)},
        [this, pad] { linkChanged(pad); });
    return *links_.emplace(pad, std::move(made)).first->second;
}

// Unlike link(), this makes no series for an unknown pad but returns null.
const LinkMetrics* HostMetrics::findLink(std::string_view pad) const {
    auto found = links_.find(pad);
    return found == links_.end() ? nullptr : found->second.get();
}

void HostMetrics::linkChanged(const std::string& pad) {
    // Not yet in the map while its first state is set: nobody knew of it before.
    const LinkMetrics* link = findLink(pad);
    if (link != nullptr)
        linkWatchers_.forEach([&](const LinkWatcher& watch) { watch(pad, *link); });
}

// One call counts one pin: three pins with the same station and state leave the gauge at 3 after a
// reset.
void HostMetrics::addPin(const std::string& station, std::string_view state) {
    auto& gauge = pinGauges_[{station, std::string(state)}];
    if (gauge == nullptr)
        gauge = &pins_.Add({{"station", labelText(station)}, {"state", std::string(state)}});
    gauge->Increment();
}

void HostMetrics::addQueuedOutput(OutputPeer peer, size_t bytes) {
    queuedOutput_[static_cast<size_t>(peer)]->Increment(static_cast<double>(bytes));
}

// Needed because addPin and addQueuedOutput only add: without the reset, 3 pins counted at each of
// two scrapes would show as 6. pads_ is set outright from the size of links_.
void HostMetrics::resetScrapedGauges() {
    pads_.Set(static_cast<double>(links_.size()));
    // A station no pin points at any more keeps its series, at zero.
    for (auto& [key, gauge] : pinGauges_)
        gauge->Set(0);
    for (prometheus::Gauge* gauge : queuedOutput_)
        gauge->Set(0);
}

} // namespace kx::host
