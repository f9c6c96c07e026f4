// H.264 out of RTP (RFC 6184, the non-interleaved mode cameras use): single
// NAL unit packets, STAP-A and FU-A, joined into access units whose NAL units
// are length-prefixed as MP4 holds them, and the decoder configuration record
// from the stream's own parameter sets. Over TCP nothing comes out of order,
// so a packet missing (a sequence number skipped) only drops the pictures up
// to the next key frame.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace kx::station::video {

struct AccessUnit {
    std::string_view bytes; // length-prefixed NAL units; valid during the call
    bool keyFrame = false;  // holds an IDR picture
    uint64_t rtpTime = 0;   // 90 kHz, unwrapped from the first packet's
};

// One thread; not copyable. The callback runs from inside push() and must not
// destroy the depacketiser.
class H264Depacketiser {
public:
    explicit H264Depacketiser(std::function<void(const AccessUnit&)> onAccessUnit)
        : onAccessUnit_(std::move(onAccessUnit)) {}
    H264Depacketiser(const H264Depacketiser&) = delete;
    H264Depacketiser& operator=(const H264Depacketiser&) = delete;

    // A parameter set (SPS or PPS NAL unit; others are ignored) known before
    // the stream sends its own, as the session description names them.
    void addParameterSet(std::string_view unit);

    // One RTP packet, its 12-byte header and any extension included. False
    // when it is no RTP packet at all (the stream is not what it says).
    bool push(std::string_view packet);

    // The AVCDecoderConfigurationRecord of the last SPS and PPS seen; empty
    // before both have come.
    std::string avcConfig() const;
    const std::string& sps() const { return sps_; }

private:
    void addUnit(std::string_view unit);
    void startUnit(uint8_t header);
    // Hands on the unit joined so far, unless it or one before it since the
    // last key frame lost a packet.
    void finish();

    const std::function<void(const AccessUnit&)> onAccessUnit_;
    std::string sps_;
    std::string pps_;
    std::string unit_;         // the access unit being joined
    size_t fragmentStart_ = 0; // where the length of an FU-A's NAL unit goes
    bool inFragment_ = false;
    bool keyFrame_ = false;
    bool damaged_ = false;       // the unit being joined lost a packet
    bool waitingForKey_ = false; // one lost a packet since the last key frame
    bool started_ = false;       // a first packet came
    uint16_t nextSequence_ = 0;
    uint32_t lastTimestamp_ = 0;
    uint64_t unwrapped_ = 0;
    bool pending_ = false; // unit_ holds NAL units of lastTimestamp_
};

} // namespace kx::station::video
