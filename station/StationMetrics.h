// The metrics of a monitor station, under the prefix vidframe_: its pads,
// the commands they send and what became of them, its layout changes and the
// writes of its state file.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>

#include <boost/asio/io_context.hpp>

#include "metrics/ProgramMetrics.h"
#include "station/video/VideoWall.h"

namespace kx::station {

// Why a pad's command was not applied (the pad is dropped for the first four,
// the command ignored with a WARN for the rest).
enum class CommandRejection {
    Malformed,
    UnknownCommand,
    Refused,
    LinkLine,
    NoPosition,
    NoTour,
    NoEvent,
};

// Why a connection was refused before or at its link handshake.
enum class LinkRefusal { NoOpen, Timeout, NoEndpoint, BadToken };

// One per station, on the loop's thread; handles stay valid as long as this.
// No label carries text from a pad.
class StationMetrics {
public:
    // padCount tells the linked pads at each scrape.
    StationMetrics(boost::asio::io_context& io, std::function<size_t()> padCount);
    StationMetrics(const StationMetrics&) = delete;
    StationMetrics& operator=(const StationMetrics&) = delete;

    metrics::ProgramMetrics& program() { return program_; }

    // A pad command applied. Counted as a plain number, which the counter
    // catches up with at each scrape: an atomic update of the counter for
    // every line of a busy pad cost more than the rest of the counting.
    void countApplied() { ++appliedCount_; }
    prometheus::Counter& rejected(CommandRejection why) {
        return *rejected_[static_cast<size_t>(why)];
    }
    prometheus::Counter& refused(LinkRefusal why) { return *refused_[static_cast<size_t>(why)]; }
    prometheus::Counter& layoutChanges() { return layoutChanges_; }
    prometheus::Counter& stateWrites() { return stateWrites_; }
    prometheus::Counter& stateWriteFailures() { return stateWriteFailures_; }
    // The station's video, read at each scrape (a station without video
    // reports no positions and no frames).
    void watchVideo(const video::VideoWall* wall) { video_ = wall; }

private:
    metrics::ProgramMetrics program_;
    prometheus::Gauge& pads_;
    prometheus::Counter& applied_;
    uint64_t appliedCount_ = 0;
    prometheus::Counter& layoutChanges_;
    prometheus::Counter& stateWrites_;
    prometheus::Counter& stateWriteFailures_;
    std::array<prometheus::Counter*, 7> rejected_{};
    std::array<prometheus::Counter*, 4> refused_{};
    std::array<prometheus::Gauge*, video::kStreamStates> positions_{}; // by video::StreamState
    prometheus::Counter& framesShown_;
    const video::VideoWall* video_ = nullptr;
    Subscription scrapeHook_;
};

} // namespace kx::station
