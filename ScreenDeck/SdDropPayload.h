// What the module reads from the records that the host's drag sources deliver
// onto a display window (their layouts: Panelkit/DropRecord.h). The records
// come from outside the module: the reader never looks past a record's fixed
// layout, whatever length arrives.
#pragma once

#include <cstdint>
#include <string>

#include "Panelkit/DropRecord.h"

namespace kx {

class UConvCtxJr;

inline bool isCameraDrop(DropKind kind) {
    return kind == DropKind::Camera || kind == DropKind::CameraEx;
}

inline bool carriesLogin(DropKind kind) {
    return kind == DropKind::CameraEx || kind == DropKind::AlarmEx;
}

// What a dropped record says, its texts converted to the module's 8-bit text.
// Fields a kind does not carry stay zero or empty.
struct SdDropPayload {
    int32_t sourceNo = 0;
    std::string address;
    int32_t deviceType = 0; // used only for DropKind::CameraEx
    std::string eventTime;  // alarm kinds: "YYYY-MM-DD HH:MM:SS" in UTC
    // The device's own ports and login, for the kinds that carry them.
    int32_t cmdPort = 0;
    int32_t livePort = 0;
    int32_t playbackPort = 0;
    std::string userName;
    std::string password; // a secret: never logged
};

// Reads a record of the kind from the first length bytes of data (a negative
// length counts as 0). Data shorter than the kind's layout reads as zeros
// where it ends; data beyond the layout is ignored.
SdDropPayload readDropPayload(DropKind kind, const char* data, int length, UConvCtxJr& converter);

} // namespace kx
