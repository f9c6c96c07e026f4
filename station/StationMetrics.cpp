// The station's metric families and their handles.
#include "station/StationMetrics.h"

#include <iterator>
#include <string>
#include <tuple>

namespace kx::station {

// Registers the station's metric families once, at construction, and keeps a handle to each
// series, so that counting later takes an array index or a reference and no label lookup.
// Rejections, refusals and saves are counted by the caller through these handles. The linked pads,
// the video census and the applied commands are instead pulled in by one hook that runs at each
// scrape. The label words for rejections and refusals are tied to their enums by order, so enum
// and table must change together.
StationMetrics::StationMetrics(boost::asio::io_context& io, std::function<size_t()> padCount)
    : program_(io, "vidframe"),
      pads_(program_.registry().gauge("vidframe_pads", "Pads linked to the station").Add({})),
      applied_(program_.registry()
                   .counter("vidframe_commands_applied_total", "Pad commands the station applied")
                   .Add({})),
      layoutChanges_(program_.registry()
                         .counter("vidframe_layout_changes_total",
                                  "Layout requests that changed a pattern set's layout type")
                         .Add({})),
      stateWrites_(program_.registry()
                       .counter("vidframe_state_writes_total", "Saves of the state file")
                       .Add({})),
      stateWriteFailures_(program_.registry()
                              .counter("vidframe_state_write_failures_total",
                                       "Saves of the state file that failed (retried at the "
                                       "next change)")
                              .Add({})),
      framesShown_(program_.registry()
                       .counter("vidframe_frames_shown_total",
                                "Video frames the station's positions have shown")
                       .Add({})) {
    auto& rejected = program_.registry().counter(
        "vidframe_commands_rejected_total", "Pad commands the station did not apply, by reason");
    // In the order of CommandRejection, since rejected() indexes by the enum's value: NoPosition
    // is 4 and finds "no_position". The assert below catches a missing word, not two swapped ones.
    const char* rejections[] = {"malformed",   "unknown_command", "refused", "link_line",
                                "no_position", "no_tour",         "no_event"};
    static_assert(std::size(rejections) == std::tuple_size_v<decltype(rejected_)>);
    for (size_t i = 0; i < rejected_.size(); ++i)
        rejected_[i] = &rejected.Add({{"reason", rejections[i]}});

    auto& refused = program_.registry().counter(
        "vidframe_link_refusals_total", "Connections refused at the link handshake, by reason");
    const char* refusals[] = {"no_open", "timeout", "no_endpoint", "bad_token"};
    static_assert(std::size(refusals) == std::tuple_size_v<decltype(refused_)>);
    for (size_t i = 0; i < refused_.size(); ++i)
        refused_[i] = &refused.Add({{"reason", refusals[i]}});

    auto& positions = program_.registry().gauge(
        "vidframe_positions", "Positions with a camera to play, by the state of their stream");
    // The order is free here, as each gauge is stored under its own state's value. A state left
    // out would leave a null slot, which the scrape hook dereferences.
    const video::StreamState states[] = {
        video::StreamState::Connecting, video::StreamState::Playing, video::StreamState::Lost,
        video::StreamState::Failed,     video::StreamState::Refused, video::StreamState::Stopped};
    static_assert(std::size(states) == std::tuple_size_v<decltype(positions_)>);
    for (const video::StreamState state : states)
        positions_[static_cast<size_t>(state)] =
            &positions.Add({{"stream", std::string(video::streamStateWord(state))}});

    // The hook reads video_ anew at each run, so watchVideo may be called after construction.
    scrapeHook_ = program_.registry().onScrape([this, padCount = std::move(padCount)] {
        pads_.Set(static_cast<double>(padCount()));
        const video::VideoWall::Census census =
            video_ ? video_->census() : video::VideoWall::Census{};
        for (size_t i = 0; i < positions_.size(); ++i)
            positions_[i]->Set(static_cast<double>(census.byState[i]));
        // The census and the count only grow; the counters catch up with them.
        const double shown = static_cast<double>(census.framesShown);
        // Adds just the difference: with the counter at 120 and the census at 150 it grows by 30.
        // A lower census leaves the counter as it is.
        if (shown > framesShown_.Value())
            framesShown_.Increment(shown - framesShown_.Value());
        const double applied = static_cast<double>(appliedCount_);
        if (applied > applied_.Value())
            applied_.Increment(applied - applied_.Value());
    });
}

} // namespace kx::station
