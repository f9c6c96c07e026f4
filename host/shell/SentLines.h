// The lines the shell's connections on one loop have sent and not handed on
// yet, in the order sent: one posted call hands on a run of them, where a
// call each would take the loop's lock twice a line (a widget event sends a
// score of lines), and their buffers serve the next lines sent.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <boost/asio/io_context.hpp>

namespace kx::host {

class ShellConnection;

// One per loop (boost::asio::use_service), on the loop's thread. Keeps the
// order of the lines and connection events of all the loop's connections
// among themselves; lines sent in one turn of the loop are handed on
// together, before work posted by others in between.
class SentLines final : public boost::asio::io_context::service {
public:
    static boost::asio::io_context::id id;

    explicit SentLines(boost::asio::io_context& loop);

    // The line (event 0) or the connection event goes to the connection's
    // route or handler after those added before, on a later turn of the
    // loop; nowhere once the connection is gone.
    void add(std::weak_ptr<ShellConnection> connection, int event, std::string_view line);

private:
    struct Entry {
        std::weak_ptr<ShellConnection> connection;
        int event = 0;
        std::string line; // its buffer stays for the lines after
    };
    struct HandOn;

    void shutdown() override {}
    void post();
    void handOn();

    boost::asio::io_context& loop_;
    // The entry at `at`, counted around the ring.
    size_t slot(size_t at) const { return at & (entries_.size() - 1); }

    // A ring of entries_.size(), a power of two, count_ of them from head_ on in use.
    std::vector<Entry> entries_;
    size_t head_ = 0;
    size_t count_ = 0;
    std::string handing_; // the line being handed on, taken out of its entry
    bool posted_ = false; // a call is posted that has not started yet
};

} // namespace kx::host
