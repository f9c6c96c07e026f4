// What an operator can drag onto a pad's display windows: the cameras the
// host knows and the alarms raised so far. The host keeps every login; a page
// sees names, labels and addresses, and asks for a drop by name.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kx::host {

struct CameraSource {
    std::string name;    // the channel's name (8-bit, as the host has it)
    std::string label;   // its display name
    std::string address; // where its video comes from
};

struct AlarmSource {
    std::string id;            // unique for the run
    std::string camera;        // the channel that raised it
    std::string label;         // what happened, for display
    std::string time;          // "YYYY-MM-DD HH:MM:SS", UTC
    bool acknowledged = false; // an operator has seen it; it stays listed
};

// The drop record a widget service delivers: its kind ("CamDataExDrop" ...)
// and its bytes.
struct DropData {
    std::string kind;
    std::string payload;
};

enum class SourceList : int { Cameras, Alarms };

// Lives on the loop's thread.
class DragSources {
public:
    virtual ~DragSources() = default;
    virtual std::vector<CameraSource> cameras(std::string_view pad) const = 0;
    virtual std::vector<AlarmSource> alarms(std::string_view pad) const = 0;
    // Null for a name the pad does not know.
    virtual std::optional<DropData> cameraDrop(std::string_view pad,
                                               std::string_view camera) const = 0;
    virtual std::optional<DropData> alarmDrop(std::string_view pad, std::string_view id) const = 0;
    // Raises an alarm now on one of the pad's cameras (the operator's test
    // button); false when the pad has none.
    virtual bool raiseAlarm(std::string_view pad) = 0;
    // Marks the pad's alarm as seen, or takes it off the pad's list; false
    // when the pad has no alarm of that id.
    virtual bool acknowledgeAlarm(std::string_view pad, std::string_view id) = 0;
    virtual bool clearAlarm(std::string_view pad, std::string_view id) = 0;
    // Called after a list changed, for any pad. One listener; empty clears it.
    using ChangeListener = std::function<void(SourceList)>;
    void setChangeListener(ChangeListener listener) { changeListener_ = std::move(listener); }

protected:
    void sourcesChanged(SourceList list) const {
        if (changeListener_)
            changeListener_(list);
    }

private:
    ChangeListener changeListener_;
};

} // namespace kx::host
