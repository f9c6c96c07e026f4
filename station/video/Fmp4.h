// Fragmented MP4 for Media Source Extensions, written by hand: an init
// segment from the stream's H.264 decoder configuration, then one fragment
// per picture, so a page gets each picture as soon as the camera sent it and
// every key frame starts a fragment a newcomer can begin with. (A muxer that
// cuts fragments by time would make the page wait for whole fragments and
// start newcomers in the middle of a group of pictures.)
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kx::station::video {

// Media time units a second in the fragments: RTP's H.264 clock.
constexpr uint32_t kFmp4Timescale = 90000;

// "avc1.PPCCLL" (profile, constraints, level in hex) from an
// AVCDecoderConfigurationRecord; null when the record is too short or not
// version 1.
std::optional<std::string> avcCodecString(std::string_view avcConfig);

// ftyp and moov of one video track of that size, its sample entry carrying
// the record as is.
std::string fmp4InitSegment(std::string_view avcConfig, int width, int height);

// moof and mdat of one picture: an access unit of length-prefixed NAL units
// (as MP4 holds them), decodeTime and duration in
// kFmp4Timescale units; sequence counts fragments from 1.
std::string fmp4Fragment(uint32_t sequence, uint64_t decodeTime, uint32_t duration, bool keyFrame,
                         std::string_view accessUnit);

} // namespace kx::station::video
