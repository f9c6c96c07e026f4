// Layouts of the four dropped records (little-endian 32-bit integers, UTF-16
// texts in fixed slots) and the reader that decodes them from one zero-filled
// buffer of fixed size.
#include "ScreenDeck/SdDropPayload.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "Basekit/UConvCtxJr.h"

namespace kx {

namespace {

constexpr size_t kNone = SIZE_MAX;

// Where a kind keeps its fields; kNone for fields it does not carry.
struct DropLayout {
    const char* name;
    SdDropKind kind;
    size_t size;
    size_t address;    // 101 units
    size_t eventTime;  // 21 units
    size_t deviceType; // integer
    size_t login;      // ports (command, live, playback), then user name and password
};

// The "Ex" records are their basic record followed by the login block.
constexpr DropLayout kLayouts[] = {
    {"CamDataDrop", SdDropKind::Camera, 1334, 1128, kNone, kNone, kNone},
    {"AlarmDataDrop", SdDropKind::Alarm, 432, 230, 64, kNone, kNone},
    {"CamDataExDrop", SdDropKind::CameraEx, 1750, 1128, kNone, 1330, 1334},
    {"AlarmDataExDrop", SdDropKind::AlarmEx, 848, 230, 64, kNone, 432},
};

constexpr size_t kMaxDropSize = 1750;
constexpr size_t kLongTextUnits = 101;
constexpr size_t kEventTimeUnits = 21;

static_assert(std::all_of(std::begin(kLayouts), std::end(kLayouts),
                          [](const DropLayout& layout) { return layout.size <= kMaxDropSize; }));

const DropLayout& layoutOf(SdDropKind kind) {
    return *std::find_if(std::begin(kLayouts), std::end(kLayouts),
                         [kind](const DropLayout& layout) { return layout.kind == kind; });
}

// A view of one record's bytes; every read lies inside the fixed buffer.
class DropBuffer {
public:
    DropBuffer(const char* data, int length, size_t layoutSize) {
        const size_t copied = std::min(static_cast<size_t>(std::max(length, 0)), layoutSize);
        if (copied > 0)
            std::memcpy(bytes.data(), data, copied);
    }

    int32_t readInt(size_t offset) const {
        const uint32_t value = uint32_t{bytes[offset]} | uint32_t{bytes[offset + 1]} << 8 |
                               uint32_t{bytes[offset + 2]} << 16 |
                               uint32_t{bytes[offset + 3]} << 24;
        return static_cast<int32_t>(value);
    }

    // A text ends at its first NUL unit or at the end of its slot.
    std::string readText(size_t offset, size_t units, UConvCtxJr& converter) const {
        std::u16string text;
        for (size_t i = 0; i < units; ++i) {
            const char16_t unit =
                static_cast<char16_t>(bytes[offset + 2 * i] | bytes[offset + 2 * i + 1] << 8);
            if (unit == 0)
                break;
            text.push_back(unit);
        }
        return converter.wideToText(text.data(), text.size(), 1);
    }

private:
    std::array<unsigned char, kMaxDropSize> bytes{};
};

} // namespace

std::optional<SdDropKind> findDropKind(const char* text) {
    for (const DropLayout& layout : kLayouts)
        if (std::strcmp(text, layout.name) == 0)
            return layout.kind;
    return std::nullopt;
}

SdDropPayload readDropPayload(SdDropKind kind, const char* data, int length,
                              UConvCtxJr& converter) {
    const DropLayout& layout = layoutOf(kind);
    const DropBuffer buffer(data, length, layout.size);
    SdDropPayload payload;
    payload.sourceNo = buffer.readInt(0);
    payload.address = buffer.readText(layout.address, kLongTextUnits, converter);
    if (layout.eventTime != kNone)
        payload.eventTime = buffer.readText(layout.eventTime, kEventTimeUnits, converter);
    if (layout.deviceType != kNone)
        payload.deviceType = buffer.readInt(layout.deviceType);
    if (layout.login != kNone) {
        payload.cmdPort = buffer.readInt(layout.login);
        payload.livePort = buffer.readInt(layout.login + 4);
        payload.playbackPort = buffer.readInt(layout.login + 8);
        payload.userName = buffer.readText(layout.login + 12, kLongTextUnits, converter);
        payload.password =
            buffer.readText(layout.login + 12 + 2 * kLongTextUnits, kLongTextUnits, converter);
    }
    return payload;
}

} // namespace kx
