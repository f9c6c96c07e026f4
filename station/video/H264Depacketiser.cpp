// RTP payloads of H.264 to access units, one picture at a time: a unit ends
// at the packet that carries the marker bit, or where the next picture's
// timestamp begins when a camera leaves the marker out.
#include "station/video/H264Depacketiser.h"

#include <algorithm>

namespace kx::station::video {

namespace {

// Joins the NAL units of RTP packets into one buffer per picture and hands each finished picture
// to the callback. push() checks the header, follows sequence and timestamp, and passes whole
// units to addUnit() and the first piece of a split one to startUnit(); finish() then hands the
// picture on or drops it and resets the state of that picture. A loss marks the picture damaged,
// and from there pictures are held back until an undamaged key frame. Parameter sets are
// remembered on the side for avcConfig().
constexpr uint8_t kNalStapA = 24;
constexpr uint8_t kNalFuA = 28;
constexpr uint8_t kNalIdr = 5;
constexpr uint8_t kNalSps = 7;
constexpr uint8_t kNalPps = 8;
// A picture larger than this is no camera's: the unit is dropped.
constexpr size_t kMaxUnitBytes = size_t{8} * 1024 * 1024;

// The cast keeps bytes from 0x80 up from turning negative where char is signed. The index is not
// checked here; callers test the size first.
uint8_t byteAt(std::string_view bytes, size_t i) { return static_cast<uint8_t>(bytes[i]); }

// Four bytes, big-endian, the length size that avcConfig() announces: 300 becomes 00 00 01 2c.
void appendLength(std::string& out, size_t length) {
    out.push_back(static_cast<char>(length >> 24 & 0xff));
    out.push_back(static_cast<char>(length >> 16 & 0xff));
    out.push_back(static_cast<char>(length >> 8 & 0xff));
    out.push_back(static_cast<char>(length & 0xff));
}

} // namespace

void H264Depacketiser::addParameterSet(std::string_view unit) {
    if (unit.empty())
        return;
    if ((byteAt(unit, 0) & 0x1f) == kNalSps)
        sps_ = unit;
    else if ((byteAt(unit, 0) & 0x1f) == kNalPps)
        pps_ = unit;
}

std::string H264Depacketiser::avcConfig() const {
    // Bytes 1 to 3 of the SPS are copied below, and both lengths must fit their 16-bit fields.
    if (sps_.size() < 4 || pps_.empty() || sps_.size() > 0xffff || pps_.size() > 0xffff)
        return {};
    std::string record;
    // The fixed fields take 11 bytes: 6 up to the SPS count, 2 for the SPS length, 1 for the PPS
    // count and 2 for the PPS length.
    record.reserve(11 + sps_.size() + pps_.size());
    record.push_back(1);                       // configurationVersion
    record.append(sps_, 1, 3);                 // profile, constraints, level
    record.push_back(static_cast<char>(0xff)); // 4-byte lengths
    record.push_back(static_cast<char>(0xe1)); // one SPS
    record.push_back(static_cast<char>(sps_.size() >> 8));
    record.push_back(static_cast<char>(sps_.size() & 0xff));
    record += sps_;
    record.push_back(1); // one PPS
    record.push_back(static_cast<char>(pps_.size() >> 8));
    record.push_back(static_cast<char>(pps_.size() & 0xff));
    record += pps_;
    return record;
}

bool H264Depacketiser::push(std::string_view packet) {
    if (packet.size() < 12 || (byteAt(packet, 0) >> 6) != 2)
        return false;
    const bool padding = (byteAt(packet, 0) & 0x20) != 0;
    const bool extension = (byteAt(packet, 0) & 0x10) != 0;
    const size_t csrcs = byteAt(packet, 0) & 0x0f;
    const bool marker = (byteAt(packet, 1) & 0x80) != 0;
    const auto sequence = static_cast<uint16_t>(byteAt(packet, 2) << 8 | byteAt(packet, 3));
    const uint32_t timestamp = uint32_t{byteAt(packet, 4)} << 24 |
                               uint32_t{byteAt(packet, 5)} << 16 |
                               uint32_t{byteAt(packet, 6)} << 8 | byteAt(packet, 7);
    size_t offset = 12 + 4 * csrcs;
    if (extension) {
        // The extension's own 4-byte header must be there before its length, counted in 32-bit
        // words, is read: a length of 1 moves the offset by 8.
        if (packet.size() < offset + 4)
            return false;
        offset += 4 + 4 * (size_t{byteAt(packet, offset + 2)} << 8 | byteAt(packet, offset + 3));
    }
    size_t end = packet.size();
    // The last byte counts the padding, itself included; the minimum keeps end from running below
    // zero.
    if (padding && end > 0)
        end -= std::min<size_t>(byteAt(packet, end - 1), end);
    if (offset > end)
        return false; // a header longer than its packet

    // Each return of false lies above, so a refused packet changes no state. The old picture is
    // finished before the clock moves, so it keeps its own time. The signed 32-bit difference
    // carries the clock over the wrap: from 0xffffff00 to 0x00000100 adds 512.
    if (!started_ || timestamp != lastTimestamp_) {
        if (pending_)
            finish(); // the camera left the marker out
        // Timestamps run on across their 32-bit wrap.
        if (started_)
            unwrapped_ += static_cast<uint64_t>(
                static_cast<int64_t>(static_cast<int32_t>(timestamp - lastTimestamp_)));
        lastTimestamp_ = timestamp;
    }
    if (started_ && sequence != nextSequence_)
        damaged_ = true;
    started_ = true;
    // The cast wraps 65535 to 0, as the sequence number does.
    nextSequence_ = static_cast<uint16_t>(sequence + 1);

    const std::string_view payload = packet.substr(offset, end - offset);
    if (payload.empty()) {
        // Nothing to carry, but it counts in the sequence and may end a picture.
        if (marker && pending_)
            finish();
        return true;
    }
    const uint8_t type = byteAt(payload, 0) & 0x1f;
    if (type == kNalStapA) {
        for (size_t at = 1; at + 2 <= payload.size();) {
            const size_t size = size_t{byteAt(payload, at)} << 8 | byteAt(payload, at + 1);
            at += 2;
            // A size of zero must not reach addUnit(), which reads the unit's first byte.
            if (size == 0 || at + size > payload.size())
                break;
            addUnit(payload.substr(at, size));
            at += size;
        }
    } else if (type == kNalFuA) {
        if (payload.size() < 3)
            return true;
        const uint8_t fu = byteAt(payload, 1);
        const bool start = (fu & 0x80) != 0;
        const bool last = (fu & 0x40) != 0;
        if (start) {
            // The unit's own header byte is split over two bytes: the top three bits come from the
            // first, the type from the second. 0x7c and 0x85 give 0x65, an IDR unit.
            startUnit(static_cast<uint8_t>((byteAt(payload, 0) & 0xe0) | (fu & 0x1f)));
        } else if (!inFragment_) {
            damaged_ = true; // the start of this unit was not seen
        }
        if (inFragment_) {
            unit_.append(payload.substr(2));
            if (last) {
                // The length leaves out its own four bytes but counts the rebuilt header: 2000
                // payload bytes give 2001.
                const size_t length = unit_.size() - fragmentStart_ - 4;
                for (int i = 0; i < 4; ++i)
                    unit_[fragmentStart_ + static_cast<size_t>(i)] =
                        static_cast<char>(length >> (24 - 8 * i) & 0xff);
                inFragment_ = false;
            }
        }
    } else if (type >= 1 && type <= 23) {
        addUnit(payload);
    }
    // pending_ stays set, so finish() still runs for the dropped picture and starts the wait for a
    // key frame.
    if (unit_.size() > kMaxUnitBytes) {
        unit_.clear();
        inFragment_ = false;
        damaged_ = true;
    }
    if (marker && pending_)
        finish();
    return true;
}

void H264Depacketiser::startUnit(uint8_t header) {
    // The unfinished unit is cut off again, so the buffer holds no unit with a zero length in
    // front.
    if (inFragment_) {
        unit_.resize(fragmentStart_); // a fragment that never ended
        damaged_ = true;
    }
    fragmentStart_ = unit_.size();
    // The length is unknown until the last fragment; push() writes it over these four zeros.
    appendLength(unit_, 0);
    unit_.push_back(static_cast<char>(header));
    inFragment_ = true;
    pending_ = true;
    keyFrame_ = keyFrame_ || (header & 0x1f) == kNalIdr;
}

// The unit must not be empty. Parameter sets are remembered and also stay in the picture's bytes.
void H264Depacketiser::addUnit(std::string_view unit) {
    const uint8_t type = byteAt(unit, 0) & 0x1f;
    addParameterSet(unit);
    keyFrame_ = keyFrame_ || type == kNalIdr;
    appendLength(unit_, unit.size());
    unit_.append(unit);
    pending_ = true;
}

void H264Depacketiser::finish() {
    damaged_ = damaged_ || inFragment_; // its last fragment never came
    // Damage is tested first, so a damaged key frame does not end the wait. An undamaged picture
    // without an IDR unit leaves the wait as it was.
    if (damaged_)
        waitingForKey_ = true;
    else if (keyFrame_)
        waitingForKey_ = false;
    if (!waitingForKey_ && !unit_.empty())
        onAccessUnit_(AccessUnit{unit_, keyFrame_, unwrapped_});
    // Cleared only after the callback, whose AccessUnit is a view into this buffer.
    unit_.clear();
    inFragment_ = false;
    keyFrame_ = false;
    damaged_ = false;
    pending_ = false;
}

} // namespace kx::station::video
