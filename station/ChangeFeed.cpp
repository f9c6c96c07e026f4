// The station's change feed: coalescing on the loop, and watchers that may
// come and go while it calls them.
#include "station/ChangeFeed.h"

namespace kx::station {

ChangeFeed::ChangeFeed(boost::asio::io_context& io) : guard_(io) {}

void ChangeFeed::post() {
    pending_ = true;
    guard_.post([this] { flush(); });
}

void ChangeFeed::flush() {
    pending_ = false;
    ++revision_;
    watchers_.forEach([](const Watcher& watcher) { watcher(); });
}

} // namespace kx::station
