// The drag sources of a host: the channels its control input gives each pad
// (sd:AddChannel lines, from the startup script or the control port), and
// alarms raised on them, every so often and on request. Drops carry the "Ex" record kinds for
// channels with their own ports or login, the basic ones otherwise.
#pragma once

#include <chrono>
#include <deque>
#include <map>
#include <string>
#include <vector>

#include <boost/asio/io_context.hpp>

#include "Sourcebank/NetworkVideoSourceRec.h"
#include "Switchyard/CmdParser.h"
#include "demo/DropPayload.h"
#include "net/LoopTimer.h"
#include "web/DragSources.h"
#include "webserver/PageText.h"

namespace kx::host {

// Lives on the loop's thread; the io_context outlives it.
class ChannelDragSources final : public DragSources {
public:
    // alarmEvery 0: alarms only on request.
    ChannelDragSources(boost::asio::io_context& loop, std::chrono::seconds alarmEvery);
    ~ChannelDragSources() override;

    // A command line the module applied: an sd:AddChannel line gives its pad
    // the channel (a channel of the same name is replaced); other lines are
    // skipped.
    void learn(std::string_view line);

    std::vector<CameraSource> cameras(std::string_view pad) const override;
    std::vector<AlarmSource> alarms(std::string_view pad) const override;
    std::optional<DropData> cameraDrop(std::string_view pad,
                                       std::string_view camera) const override;
    std::optional<DropData> alarmDrop(std::string_view pad, std::string_view id) const override;
    bool raiseAlarm(std::string_view pad) override;
    bool acknowledgeAlarm(std::string_view pad, std::string_view id) override;
    bool clearAlarm(std::string_view pad, std::string_view id) override;

private:
    struct Alarm {
        AlarmSource shown;
        std::string pad;
    };
    // The record of its kind: the Ex one, with the channel's own ports and
    // login, when the channel has them. Texts of fields are UTF-8.
    DropData drop(const NetworkVideoSourceRec& channel, DropKind basic, DropKind ex,
                  std::map<std::string, std::string> fields) const;
    const NetworkVideoSourceRec* channel(std::string_view pad, std::string_view name) const;
    void raiseEverywhere();

    CmdParser parser_; // keeps its buffers from line to line
    std::map<std::string, std::vector<NetworkVideoSourceRec>, std::less<>> channels_; // by pad
    std::deque<Alarm> alarms_; // newest first, a bounded number
    uint64_t nextAlarm_ = 1;
    size_t nextCamera_ = 0;
    std::chrono::seconds alarmEvery_;
    web::PageText text_;
    net::LoopTimer timer_;
};

} // namespace kx::host
