// The reader of dropped records: the bytes that arrived, copied into one
// zero-filled record of the kind's size, read field by field.
#include "ScreenDeck/SdDropPayload.h"

#include <algorithm>

#include "Basekit/UConvCtxJr.h"

namespace kx {

// Turns the raw bytes of a drop into a payload, with the layout for the kind deciding which slots
// are read and into which members. Integers are taken straight from the padded record, while texts
// pass through UTF-16 and the caller's converter.
SdDropPayload readDropPayload(DropKind kind, const char* data, int length, UConvCtxJr& converter) {
    const DropLayout& layout = dropLayout(kind);
    std::string record(layout.size, '\0');
    // The clamp to 0 must come before the cast: -1 cast directly would become a huge size_t, and
    // min would then pick the full layout size and read beyond data. With a count of 0, data is
    // not read.
    const size_t copied = std::min(static_cast<size_t>(std::max(length, 0)), layout.size);
    std::copy_n(data, copied, record.begin());

    const auto text = [&](const DropSlot& slot) {
        // Held in a local so that the pointer passed to the converter stays valid during the call.
        const std::u16string wide = readDropText(record, slot);
        return converter.wideToText(wide.data(), wide.size(), 1);
    };
    SdDropPayload payload;
    for (const DropSlot& slot : layout.slots) {
        switch (slot.field) {
        case DropField::SourceNo:
            payload.sourceNo = readDropInt(record, slot);
            break;
        case DropField::Address:
            payload.address = text(slot);
            break;
        case DropField::EventTime:
            payload.eventTime = text(slot);
            break;
        case DropField::DeviceType:
            payload.deviceType = readDropInt(record, slot);
            break;
        case DropField::CmdPort:
            payload.cmdPort = readDropInt(record, slot);
            break;
        case DropField::LivePort:
            payload.livePort = readDropInt(record, slot);
            break;
        case DropField::PlaybackPort:
            payload.playbackPort = readDropInt(record, slot);
            break;
        case DropField::UserName:
            payload.userName = text(slot);
            break;
        case DropField::Password:
            payload.password = text(slot);
            break;
        }
    }
    return payload;
}

} // namespace kx
