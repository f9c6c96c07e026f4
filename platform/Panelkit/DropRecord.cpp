/*
 * Describes fixed byte layouts in constant tables and moves integers and UTF-16 text between a
 * record's bytes and C++ values. A caller first gets a layout by kind or name, then a slot from
 * it, and passes that slot with the record to the read and write functions. These do no bounds
 * checks of their own: the compile-time check covers the tables, and the caller must supply a
 * record of the layout's full size.
 */
#include "Panelkit/DropRecord.h"

#include <algorithm>
#include <iterator>

namespace kx {
namespace {

constexpr size_t kLongText = 101;
constexpr size_t kEventTime = 21;

// The Ex records are their basic record followed by the login block.
constexpr DropSlot kCameraSlots[] = {
    {DropField::SourceNo, "sourceNo", 0, 0},
    {DropField::Address, "address", 1128, kLongText},
    {DropField::DeviceType, "deviceType", 1330, 0},
};
constexpr DropSlot kAlarmSlots[] = {
    {DropField::SourceNo, "sourceNo", 0, 0},
    {DropField::EventTime, "eventTime", 64, kEventTime},
    {DropField::Address, "address", 230, kLongText},
};
// Offsets run on from the basic record's size, 1334. Each login text takes 2 * 101 = 202 bytes, so
// userName at 1346 ends at 1548, where password starts, and password ends at 1750.
constexpr DropSlot kCameraExSlots[] = {
    kCameraSlots[0],
    kCameraSlots[1],
    kCameraSlots[2],
    {DropField::CmdPort, "cmdPort", 1334, 0},
    {DropField::LivePort, "livePort", 1338, 0},
    {DropField::PlaybackPort, "playbackPort", 1342, 0},
    {DropField::UserName, "userName", 1346, kLongText},
    {DropField::Password, "password", 1548, kLongText},
};
constexpr DropSlot kAlarmExSlots[] = {
    kAlarmSlots[0],
    kAlarmSlots[1],
    kAlarmSlots[2],
    {DropField::CmdPort, "cmdPort", 432, 0},
    {DropField::LivePort, "livePort", 436, 0},
    {DropField::PlaybackPort, "playbackPort", 440, 0},
    {DropField::UserName, "userName", 444, kLongText},
    {DropField::Password, "password", 646, kLongText},
};

// Each DropKind needs a row here, since dropLayout dereferences its search result unchecked.
constexpr DropLayout kLayouts[] = {
    {DropKind::Camera, "CamDataDrop", 1334, kCameraSlots},
    {DropKind::Alarm, "AlarmDataDrop", 432, kAlarmSlots},
    {DropKind::CameraEx, "CamDataExDrop", 1750, kCameraExSlots},
    {DropKind::AlarmEx, "AlarmDataExDrop", 848, kAlarmExSlots},
};

// The first byte after the slot: address in an alarm ends at 230 + 2 * 101 = 432.
constexpr size_t slotEnd(const DropSlot& slot) {
    return slot.offset + (slot.units == 0 ? 4 : 2 * slot.units);
}

// A slot reaching past its record, or a record over kMaxDropSize, stops the build.
static_assert(std::all_of(std::begin(kLayouts), std::end(kLayouts), [](const DropLayout& layout) {
    return layout.size <= kMaxDropSize &&
           std::all_of(layout.slots.begin(), layout.slots.end(),
                       [&](const DropSlot& slot) { return slotEnd(slot) <= layout.size; });
}));

// Where char is signed, a byte such as 0xE9 would otherwise widen to a negative number and set the
// high bits of the value being assembled.
uint8_t byteAt(std::string_view record, size_t offset) {
    return static_cast<uint8_t>(record[offset]);
}

} // namespace

// The result points into the constant tables, so callers don't free it.
const DropSlot* DropLayout::find(DropField field) const {
    const auto found = std::find_if(slots.begin(), slots.end(),
                                    [field](const DropSlot& slot) { return slot.field == field; });
    return found == slots.end() ? nullptr : &*found;
}

const DropSlot* DropLayout::find(std::string_view fieldName) const {
    const auto found = std::find_if(slots.begin(), slots.end(), [fieldName](const DropSlot& slot) {
        return fieldName == slot.name;
    });
    return found == slots.end() ? nullptr : &*found;
}

const DropLayout& dropLayout(DropKind kind) {
    return *std::find_if(std::begin(kLayouts), std::end(kLayouts),
                         [kind](const DropLayout& layout) { return layout.kind == kind; });
}

const DropLayout* findDropLayout(std::string_view name) {
    const auto found =
        std::find_if(std::begin(kLayouts), std::end(kLayouts),
                     [name](const DropLayout& layout) { return name == layout.name; });
    return found == std::end(kLayouts) ? nullptr : found;
}

std::span<const DropLayout> dropLayouts() { return kLayouts; }

// Bytes 2A 01 00 00 give 0x12A, or 298. Assembling them by shifts works at any alignment and host
// byte order.
int32_t readDropInt(std::string_view record, const DropSlot& slot) {
    uint32_t value = 0;
    for (size_t i = 0; i < 4; ++i)
        value |= uint32_t{byteAt(record, slot.offset + i)} << (8 * i);
    return static_cast<int32_t>(value);
}

std::u16string readDropText(std::string_view record, const DropSlot& slot) {
    std::u16string text;
    for (size_t i = 0; i < slot.units; ++i) {
        const size_t at = slot.offset + 2 * i;
        const auto unit = static_cast<char16_t>(byteAt(record, at) | byteAt(record, at + 1) << 8);
        if (unit == 0)
            break;
        text.push_back(unit);
    }
    return text;
}

void writeDropInt(std::string& record, const DropSlot& slot, int32_t value) {
    const auto bits = static_cast<uint32_t>(value);
    for (size_t i = 0; i < 4; ++i)
        record[slot.offset + i] = static_cast<char>((bits >> (8 * i)) & 0xff);
}

// Units after a shorter text keep what the record held, so the text ends there on reading only if
// the next unit is already zero.
void writeDropText(std::string& record, const DropSlot& slot, std::u16string_view text) {
    for (size_t i = 0; i < slot.units && i < text.size(); ++i) {
        record[slot.offset + 2 * i] = static_cast<char>(text[i] & 0xff);
        record[slot.offset + 2 * i + 1] = static_cast<char>(text[i] >> 8);
    }
}

} // namespace kx
