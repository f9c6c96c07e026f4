// Handing on the lines of a loop's shell connections, a run per posted call.
#include "shell/SentLines.h"

#include <algorithm>
#include <bit>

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

void SentLines::add(std::weak_ptr<ShellConnection> connection, int event, std::string_view line) {
    if (count_ == entries_.size()) {
        // Grown in order, oldest first; enough for the bursts of the loop.
        std::vector<Entry> grown(std::max<size_t>(16, 2 * entries_.size()));
        for (size_t i = 0; i < count_; ++i)
            grown[i] = std::move(entries_[slot(head_ + i)]);
        entries_ = std::move(grown);
        head_ = 0;
    }
    Entry& entry = entries_[slot(head_ + count_)];
    entry.connection = std::move(connection);
    entry.event = event;
    entry.line.assign(line);
    ++count_;
    if (!posted_)
        post();
}

void SentLines::post() {
    posted_ = true;
    boost::asio::post(loop_, HandOn{this});
}

void SentLines::handOn() {
    posted_ = false;
    // A route that throws leaves the rest for a later call.
    struct Rest {
        SentLines& lines;
        ~Rest() {
            if (lines.count_ > 0 && !lines.posted_)
                lines.post();
        }
    };
    const Rest rest{*this};
    // Only what was sent before this call started: what the routes send
    // from here on gets a call of its own, posted when the first of it is
    // sent, behind the work others posted before.
    // Long lines (a drop's payload, a pattern's list) give their buffers back.
    constexpr size_t kLongestKept = 512;
    for (size_t left = count_; left > 0; --left) {
        Entry& entry = entries_[head_];
        // Taken out first: the routes may add entries and grow the ring.
        const std::shared_ptr<ShellConnection> connection = entry.connection.lock();
        entry.connection.reset();
        const int event = entry.event;
        handing_.swap(entry.line);
        head_ = slot(head_ + 1);
        --count_;
        if (connection != nullptr) {
            if (event == 0)
                connection->handOn(handing_);
            else
                connection->raiseEvent(event);
        }
        if (handing_.capacity() > kLongestKept)
            std::string().swap(handing_);
    }
    // A burst (many pads made in one turn) leaves its ring behind: once it
    // is all handed on, the ring goes back to what an event's lines need,
    // some 32 KiB at most.
    constexpr size_t kMostKept = 64;
    static_assert(std::has_single_bit(kMostKept), "the ring's size stays a power of two");
    if (count_ == 0 && entries_.size() > kMostKept) {
        head_ = 0;
        entries_.resize(kMostKept);
        entries_.shrink_to_fit();
    }
}

} // namespace kx::host
