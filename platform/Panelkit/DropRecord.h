// The binary records a widget service's drag sources deliver with
// DragDrop_DropData when an operator drops a camera or an alarm on a display
// window. This one table of their layouts is what the module reads and what
// the host's drag sources and tools write.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace kx {

enum class DropKind { Camera, Alarm, CameraEx, AlarmEx };

enum class DropField {
    SourceNo,
    Address,
    EventTime, // alarms: "YYYY-MM-DD HH:MM:SS" in UTC
    DeviceType,
    CmdPort, // the Ex kinds: the device's own ports and login
    LivePort,
    PlaybackPort,
    UserName,
    Password,
};

// One field's place in a record: a little-endian 32-bit integer (units 0),
// or a UTF-16LE text in a slot of that many units, ending at its first NUL
// unit or at the end of its slot.
struct DropSlot {
    DropField field;
    const char* name; // as tools and operator scripts name it: "sourceNo", "eventTime", ...
    size_t offset;
    size_t units;
};

struct DropLayout {
    DropKind kind;
    const char* name; // the cookie's last part: "CamDataDrop", "AlarmDataExDrop", ...
    size_t size;
    std::span<const DropSlot> slots;

    // The slot of a field, or null when the kind does not carry it.
    const DropSlot* find(DropField field) const;
    const DropSlot* find(std::string_view fieldName) const;
};

// The largest record of any kind.
constexpr size_t kMaxDropSize = 1750;

const DropLayout& dropLayout(DropKind kind);
// The layout the text names exactly; null for any other text.
const DropLayout* findDropLayout(std::string_view name);
std::span<const DropLayout> dropLayouts();

// Reads and writes a field of a record that holds at least its layout's size.
int32_t readDropInt(std::string_view record, const DropSlot& slot);
std::u16string readDropText(std::string_view record, const DropSlot& slot);
void writeDropInt(std::string& record, const DropSlot& slot, int32_t value);
// A text longer than its slot is cut at the slot; one that fills it gets no NUL.
void writeDropText(std::string& record, const DropSlot& slot, std::u16string_view text);

} // namespace kx
