// Handing on the lines of a loop's shell connections, a run per posted call.
#include "shell/SentLines.h"

#include <boost/asio/post.hpp>

#include "shell/ShellConnection.h"

namespace kx::host {

boost::asio::io_context::id SentLines::id;

// The posted call. One is posted at a time, so asio's own recycling of a
// thread's last handler block serves every one.
struct SentLines::HandOn {
    SentLines* lines; // the loop's service: lives as long as anything posted on the loop
    void operator()() const { lines->handOn(); }
};

SentLines::SentLines(boost::asio::io_context& loop)
    : boost::asio::io_context::service(loop), loop_(loop) {}

void SentLines::add(std::weak_ptr<ShellConnection> connection, int event) {
    entries_.push_back({std::move(connection), event});
    if (!posted_)
        post();
}

void SentLines::post() {
    posted_ = true;
    boost::asio::post(loop_, HandOn{this});
}

void SentLines::handOn() {
    posted_ = false;
    // Only what was sent before this call started: what the routes send
    // from here on gets a call of its own, posted when the first of it is
    // sent, behind the work others posted before.
    // A route that throws leaves the rest for a later call.
    struct Rest {
        SentLines& lines;
        ~Rest() {
            if (!lines.entries_.empty() && !lines.posted_)
                lines.post();
        }
    };
    const Rest rest{*this};
    size_t left = entries_.size();
    for (; left > 0; --left) {
        const Entry entry = std::move(entries_.front());
        entries_.pop_front();
        if (const auto connection = entry.connection.lock()) {
            if (entry.event == 0)
                connection->handOnOldest();
            else
                connection->raiseEvent(entry.event);
        }
    }
}

} // namespace kx::host
