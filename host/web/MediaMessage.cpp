// The media message's header, and the sample flags of a fragment's first
// picture (ISO/IEC 14496-12: moof > traf > tfhd / trun).
#include "web/MediaMessage.h"

#include <cstdint>

namespace kx::host {
namespace {

uint32_t u32(std::string_view bytes, size_t at) {
    const auto b = [&](size_t i) { return static_cast<uint32_t>(static_cast<uint8_t>(bytes[i])); };
    return (b(at) << 24) | (b(at + 1) << 16) | (b(at + 2) << 8) | b(at + 3);
}

// The body of the first box of that type among the boxes of bytes.
std::optional<std::string_view> childBox(std::string_view bytes, std::string_view type) {
    size_t at = 0;
    while (at + 8 <= bytes.size()) {
        const uint32_t size = u32(bytes, at);
        if (size < 8 || size > bytes.size() - at)
            return std::nullopt;
        if (bytes.substr(at + 4, 4) == type)
            return bytes.substr(at + 8, size - 8);
        at += size;
    }
    return std::nullopt;
}

constexpr uint32_t kNonSyncSample = 0x00010000;

// Whether the fragment's first sample is a sync sample; a fragment that does
// not say counts as one that is not.
bool startsWithKeyFrame(std::string_view fragment) {
    const auto moof = childBox(fragment, "moof");
    const auto traf = moof ? childBox(*moof, "traf") : std::nullopt;
    const auto trun = traf ? childBox(*traf, "trun") : std::nullopt;
    if (!trun || trun->size() < 8)
        return false;
    const uint32_t trunFlags = u32(*trun, 0) & 0xffffff;
    size_t at = 8; // version and flags, sample count
    if ((trunFlags & 0x000001) != 0)
        at += 4; // data offset
    if ((trunFlags & 0x000004) != 0)
        return at + 4 <= trun->size() && (u32(*trun, at) & kNonSyncSample) == 0;
    if ((trunFlags & 0x000400) != 0) {
        at += ((trunFlags & 0x000100) != 0 ? 4 : 0) + ((trunFlags & 0x000200) != 0 ? 4 : 0);
        return at + 4 <= trun->size() && (u32(*trun, at) & kNonSyncSample) == 0;
    }
    // Else the track fragment's default flags.
    const auto tfhd = childBox(*traf, "tfhd");
    if (!tfhd || tfhd->size() < 8)
        return false;
    const uint32_t tfhdFlags = u32(*tfhd, 0) & 0xffffff;
    if ((tfhdFlags & 0x000020) == 0)
        return false;
    size_t flagsAt = 8; // version and flags, track id
    for (const uint32_t field : {0x000001u, 0x000002u, 0x000008u, 0x000010u})
        if ((tfhdFlags & field) != 0)
            flagsAt += field == 0x000001u ? 8 : 4;
    return flagsAt + 4 <= tfhd->size() && (u32(*tfhd, flagsAt) & kNonSyncSample) == 0;
}

} // namespace

std::optional<MediaMessage> readMediaMessage(std::string_view bytes) {
    if (bytes.size() < 4)
        return std::nullopt;
    const auto byte = [&](size_t i) { return static_cast<uint8_t>(bytes[i]); };
    MediaMessage message;
    switch (byte(0)) {
    case 1:
        message.kind = MediaMessage::Kind::Init;
        break;
    case 2:
        message.kind = MediaMessage::Kind::Fragment;
        break;
    case 3:
        message.kind = MediaMessage::Kind::Jpeg;
        break;
    default:
        return std::nullopt;
    }
    if (byte(1) < 1 || byte(1) > 16)
        return std::nullopt;
    message.position = 'D' + std::to_string(byte(1));
    const size_t nameLength = (size_t{byte(2)} << 8) | byte(3);
    size_t at = 4 + nameLength;
    if (at > bytes.size())
        return std::nullopt;
    message.set = std::string(bytes.substr(4, nameLength));
    if (message.kind == MediaMessage::Kind::Init) {
        if (at >= bytes.size())
            return std::nullopt;
        at += 1 + byte(at);
        if (at > bytes.size())
            return std::nullopt;
    }
    message.startsPicture =
        message.kind != MediaMessage::Kind::Fragment || startsWithKeyFrame(bytes.substr(at));
    return message;
}

} // namespace kx::host
