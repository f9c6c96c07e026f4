// Channels from the control input, alarms on a timer, and their drop records.
#include "demo/ChannelDragSources.h"

#include <algorithm>
#include <ctime>

#include "Switchyard/CmdParser.h"
#include "demo/DropPayload.h"
#include "shell/HostLog.h"

namespace kx::host {
namespace {

// Older alarms fall off the list: an operator drags recent ones.
constexpr size_t kMaxAlarms = 20;
// An alarm's recording starts a little before it is reported.
constexpr std::time_t kAlarmLead = 10;

// A four-digit year gives 19 characters (0 becomes "1970-01-01 00:00:00"), which fit the buffer
// with their terminator. gmtime_r fills the caller's own struct, so no static buffer is shared.
std::string utcText(std::time_t when) {
    std::tm utc{};
    gmtime_r(&when, &utc);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &utc);
    return text;
}

// One set value is enough: a channel with only a livePort already counts and gets the Ex record.
bool hasOwnLogin(const NetworkVideoSourceRec& c) {
    return !c.userName.empty() || !c.password.empty() || c.cmdPort != 0 || c.livePort != 0 ||
           c.playbackPort != 0;
}

} // namespace

ChannelDragSources::ChannelDragSources(boost::asio::io_context& loop,
                                       std::chrono::seconds alarmEvery)
    : alarmEvery_(alarmEvery), timer_(loop) {
    // With an interval of 0 the timer never starts, and raiseEverywhere(), which starts it again,
    // is reached only through it.
    if (alarmEvery_.count() > 0)
        timer_.start(alarmEvery_, [this] { raiseEverywhere(); });
}

void ChannelDragSources::learn(std::string_view line) {
    NetworkVideoSourceRec channel;
    std::string pad;
    // The parser hands out its arguments in order, so the pad is read first and the record takes
    // what follows. channels_ is touched only after both have parsed, so a bad line neither adds a
    // pad nor leaves half a channel.
    try {
        parser_.parse(line);
        if (std::string_view(parser_.getLastCmd("sd:")) != "AddChannel")
            return;
        pad = parser_.getStr();
        channel.parse(&parser_);
    } catch (const CmdParseError&) {
        return; // not ours to judge: the control input reports the line
    }
    std::vector<NetworkVideoSourceRec>& list = channels_[pad];
    // The sourceId is the key within a pad. A known channel is overwritten in its place, so the
    // list keeps its order and the others keep their positions, which raiseAlarm() counts by.
    auto same = std::find_if(list.begin(), list.end(), [&](const NetworkVideoSourceRec& c) {
        return c.sourceId == channel.sourceId;
    });
    if (same != list.end())
        *same = std::move(channel);
    else
        list.push_back(std::move(channel));
    sourcesChanged(SourceList::Cameras);
}

ChannelDragSources::~ChannelDragSources() = default;

std::vector<CameraSource> ChannelDragSources::cameras(std::string_view pad) const {
    std::vector<CameraSource> out;
    // find() leaves the map as it is for an unknown pad, where operator[] would add one; the
    // result is then empty.
    if (auto it = channels_.find(pad); it != channels_.end())
        for (const NetworkVideoSourceRec& c : it->second)
            out.push_back({c.sourceId, c.label, c.address});
    return out;
}

std::vector<AlarmSource> ChannelDragSources::alarms(std::string_view pad) const {
    std::vector<AlarmSource> out;
    // alarms_ holds the alarms of every pad, newest first, and the result keeps that order.
    for (const Alarm& a : alarms_)
        if (a.pad == pad)
            out.push_back(a.shown);
    return out;
}

// The pointer leads into the pad's vector, so it must not be kept across a learn(), which may
// overwrite the record or move the whole list. Null when the pad or the name is unknown.
const NetworkVideoSourceRec* ChannelDragSources::channel(std::string_view pad,
                                                         std::string_view name) const {
    auto it = channels_.find(pad);
    if (it == channels_.end())
        return nullptr;
    for (const NetworkVideoSourceRec& c : it->second)
        if (c.sourceId == name)
            return &c;
    return nullptr;
}

DropData ChannelDragSources::drop(const NetworkVideoSourceRec& c, DropKind basic, DropKind ex,
                                  std::map<std::string, std::string> fields) const {
    // The login fields are added only for the Ex kind, since buildDropPayload() throws for a field
    // its layout lacks. That is also why fields comes by value: this method extends its own copy.
    if (!hasOwnLogin(c))
        return DropData{dropLayout(basic).name, buildDropPayload(basic, fields)};
    fields["cmdPort"] = std::to_string(c.cmdPort);
    fields["livePort"] = std::to_string(c.livePort);
    fields["playbackPort"] = std::to_string(c.playbackPort);
    fields["userName"] = text_.toPage(c.userName);
    fields["password"] = text_.toPage(c.password);
    return DropData{dropLayout(ex).name, buildDropPayload(ex, fields)};
}

std::optional<DropData> ChannelDragSources::cameraDrop(std::string_view pad,
                                                       std::string_view camera) const {
    const NetworkVideoSourceRec* c = channel(pad, camera);
    if (c == nullptr)
        return std::nullopt;
    // The record's texts are UTF-16: the encoder takes UTF-8.
    std::map<std::string, std::string> fields{{"sourceNo", std::to_string(c->sourceNo)},
                                              {"address", text_.toPage(c->address)}};
    return drop(*c, DropKind::Camera, DropKind::CameraEx, std::move(fields));
}

std::optional<DropData> ChannelDragSources::alarmDrop(std::string_view pad,
                                                      std::string_view id) const {
    for (const Alarm& a : alarms_) {
        if (a.pad != pad || a.shown.id != id)
            continue;
        // The channel is looked up at the time of the drop, not when the alarm was raised. If
        // learn() has replaced it since, the record carries the new address and login along with
        // the alarm's old time.
        const NetworkVideoSourceRec* c = channel(pad, a.shown.camera);
        if (c == nullptr)
            return std::nullopt;
        std::map<std::string, std::string> fields{{"sourceNo", std::to_string(c->sourceNo)},
                                                  {"address", text_.toPage(c->address)},
                                                  {"eventTime", a.shown.time}};
        return drop(*c, DropKind::Alarm, DropKind::AlarmEx, std::move(fields));
    }
    return std::nullopt;
}

bool ChannelDragSources::acknowledgeAlarm(std::string_view pad, std::string_view id) {
    const auto found = std::find_if(alarms_.begin(), alarms_.end(), [&](const Alarm& a) {
        return a.pad == pad && a.shown.id == id;
    });
    if (found == alarms_.end())
        return false;
    // Acknowledging an alarm twice succeeds both times and notifies both times; false means only
    // that the pad has no such alarm.
    found->shown.acknowledged = true;
    sourcesChanged(SourceList::Alarms);
    return true;
}

bool ChannelDragSources::clearAlarm(std::string_view pad, std::string_view id) {
    const auto cleared =
        std::erase_if(alarms_, [&](const Alarm& a) { return a.pad == pad && a.shown.id == id; });
    // Listeners are told only when something was removed, so clearing an unknown id causes no
    // update.
    if (cleared == 0)
        return false;
    sourcesChanged(SourceList::Alarms);
    return true;
}

bool ChannelDragSources::raiseAlarm(std::string_view pad) {
    auto it = channels_.find(pad);
    // A pad without channels has nothing to raise an alarm on, and the modulo below needs a size
    // above zero.
    if (it == channels_.end() || it->second.empty())
        return false;
    // The counter only grows and the modulo fits it to the list as it is now: with four channels,
    // counts 3, 4 and 5 pick positions 3, 0 and 1. One counter serves all pads.
    const NetworkVideoSourceRec& c = it->second[nextCamera_++ % it->second.size()];
    Alarm alarm;
    alarm.pad = std::string(pad);
    // Gives "A1", "A2" and so on. The counter is shared by all pads and never reset, so an id is
    // not used again after its alarm is cleared.
    alarm.shown.id = 'A' + std::to_string(nextAlarm_++);
    alarm.shown.camera = c.sourceId;
    // "Motion at Entrance" for a labelled channel, "Motion at CamA" for one without a label.
    alarm.shown.label = "Motion at " + (c.label.empty() ? c.sourceId : c.label);
    alarm.shown.time = utcText(std::time(nullptr) - kAlarmLead);
    LOG4CPLUS_INFO(hostLogger("Demo"), "alarm " << alarm.shown.id << " on " << c.sourceId << " at "
                                                << alarm.shown.time << " UTC");
    // The alarm is moved away here, so the log line that reads it has to come first.
    alarms_.push_front(std::move(alarm));
    // The limit counts the alarms of all pads together: the 21st pushes out the oldest, whichever
    // pad that belongs to.
    if (alarms_.size() > kMaxAlarms)
        alarms_.pop_back();
    sourcesChanged(SourceList::Alarms);
    return true;
}

void ChannelDragSources::raiseEverywhere() {
    // raiseAlarm() leaves channels_ unchanged, so the loop stays valid; its false for a pad
    // without channels is ignored.
    for (const auto& [pad, list] : channels_)
        raiseAlarm(pad);
    // Each round starts the timer for the next one, so the interval counts from the end of a
    // round.
    timer_.start(alarmEvery_, [this] { raiseEverywhere(); });
}

} // namespace kx::host
