// Reads a sequence parameter set as far as its frame size and cropping
// (ITU-T H.264, 7.3.2.1.1), skipping what comes before.
#include "station/video/H264Sps.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace kx::station::video {

namespace {

// Exp-Golomb and plain bits over the unit's payload, which the caller holds;
// reading past its end marks the reader broken and yields zeros.
class BitReader {
public:
    explicit BitReader(std::string_view bytes) : bytes_(bytes) {}

    bool broken() const { return broken_; }

    // Bits are taken from the top of each byte down: position 10 is bit 5 of byte 1.
    uint32_t bit() {
        if (position_ >= bytes_.size() * 8) {
            broken_ = true;
            return 0;
        }
        const auto byte = static_cast<uint8_t>(bytes_[position_ / 8]);
        const uint32_t value = (byte >> (7 - position_ % 8)) & 1u;
        ++position_;
        return value;
    }
    uint32_t bits(int count) {
        uint32_t value = 0;
        for (int i = 0; i < count; ++i)
            value = value << 1 | bit();
        return value;
    }
    // Reads as many bits after the first 1 as there were zeros before it: 00101 has two zeros, so
    // it gives 3 + 1 = 4. More than 31 zeros are refused because the shift would exceed 32 bits,
    // and the test of broken_ ends the loop once the data has run out and bit() yields only zeros.
    uint32_t ue() {
        int zeros = 0;
        while (bit() == 0 && !broken_)
            if (++zeros > 31) {
                broken_ = true;
                return 0;
            }
        return zeros == 0 ? 0 : ((1u << zeros) - 1) + bits(zeros);
    }
    // Odd codes are positive and even ones negative: 1, 2, 3, 4 stand for 1, -1, 2, -2.
    int32_t se() {
        const uint32_t code = ue();
        return (code & 1u) != 0 ? static_cast<int32_t>((code + 1) / 2)
                                : -static_cast<int32_t>(code / 2);
    }

private:
    std::string_view bytes_;
    size_t position_ = 0;
    // Once set it stays set, so h264PictureSize() can read on and check once before it uses the
    // size.
    bool broken_ = false;
};

// The payload without the bytes that keep start codes out of it.
std::string withoutEmulationPrevention(std::string_view unit) {
    std::string out;
    out.reserve(unit.size());
    int zeros = 0;
    for (const char c : unit) {
        // Only a 3 after two zeros is dropped, and the count starts anew: 00 00 03 01 becomes 00
        // 00 01. Left in, such a byte would shift every later field by eight bits.
        if (zeros >= 2 && c == 3) {
            zeros = 0;
            continue;
        }
        zeros = c == 0 ? zeros + 1 : 0;
        out.push_back(c);
    }
    return out;
}

// The values are not kept, but they must be followed, since a list may stop early: a first delta
// of -8 gives (8 - 8 + 256) % 256 = 0, and no further code belongs to the list.
void skipScalingList(BitReader& reader, int size) {
    int32_t last = 8;
    int32_t next = 8;
    for (int i = 0; i < size && next != 0 && !reader.broken(); ++i) {
        next = (last + reader.se() + 256) % 256;
        last = next == 0 ? last : next;
    }
}

// The profiles whose parameter set carries the chroma, bit depth and scaling fields. A wrong
// answer here would misplace every field read afterwards.
bool hasChromaFormat(uint32_t profile) {
    switch (profile) {
    case 100:
    case 110:
    case 122:
    case 244:
    case 44:
    case 83:
    case 86:
    case 118:
    case 128:
    case 138:
    case 139:
    case 134:
    case 135:
        return true;
    default:
        return false;
    }
}

} // namespace

// Fields have no fixed place, so each one ahead of the size must be read in order, even if its
// value is dropped. Yields null for a unit that is no SPS, ends too early or gives no usable size.
std::optional<PictureSize> h264PictureSize(std::string_view sps) {
    if (sps.size() < 4 || (static_cast<uint8_t>(sps[0]) & 0x1f) != 7)
        return std::nullopt;
    // Kept in a local because the reader only holds a view of it.
    const std::string payload = withoutEmulationPrevention(sps.substr(1));
    BitReader r(payload);
    const uint32_t profile = r.bits(8);
    r.bits(16); // constraint flags, level
    r.ue();     // seq_parameter_set_id
    // 4:2:0, which holds when the profile carries no chroma field.
    uint32_t chromaFormat = 1;
    bool separatePlanes = false;
    if (hasChromaFormat(profile)) {
        chromaFormat = r.ue();
        if (chromaFormat == 3)
            separatePlanes = r.bit() != 0;
        r.ue();           // bit_depth_luma_minus8
        r.ue();           // bit_depth_chroma_minus8
        r.bit();          // qpprime_y_zero_transform_bypass_flag
        if (r.bit() != 0) // seq_scaling_matrix_present_flag
            for (int i = 0; i < (chromaFormat == 3 ? 12 : 8); ++i)
                if (r.bit() != 0)
                    skipScalingList(r, i < 6 ? 16 : 64);
    }
    r.ue(); // log2_max_frame_num_minus4
    const uint32_t pocType = r.ue();
    if (pocType == 0) {
        r.ue(); // log2_max_pic_order_cnt_lsb_minus4
    } else if (pocType == 1) {
        r.bit(); // delta_pic_order_always_zero_flag
        r.se();  // offset_for_non_ref_pic
        r.se();  // offset_for_top_to_bottom_field
        const uint32_t cycle = r.ue();
        // Bounds the loop below, whose count comes from the stream.
        if (cycle > 255)
            return std::nullopt;
        for (uint32_t i = 0; i < cycle; ++i)
            r.se();
    }
    r.ue();  // max_num_ref_frames
    r.bit(); // gaps_in_frame_num_value_allowed_flag
    // Both sizes are coded less one, in units of 16 pixels.
    const uint32_t widthInMbs = r.ue() + 1;
    const uint32_t heightInMapUnits = r.ue() + 1;
    const uint32_t frameMbsOnly = r.bit();
    if (frameMbsOnly == 0)
        r.bit(); // mb_adaptive_frame_field_flag
    r.bit();     // direct_8x8_inference_flag
    uint32_t cropLeft = 0, cropRight = 0, cropTop = 0, cropBottom = 0;
    if (r.bit() != 0) {
        cropLeft = r.ue();
        cropRight = r.ue();
        cropTop = r.ue();
        cropBottom = r.ue();
    }
    // 1024 units allow up to 16384 pixels and keep the products below small.
    if (r.broken() || widthInMbs > 1024 || heightInMapUnits > 1024)
        return std::nullopt;
    // Cropping counts in chroma samples (7-19, 7-20).
    const uint32_t arrayType = separatePlanes ? 0 : chromaFormat;
    // For 4:2:0 one crop step is 2 pixels each way; for 4:2:2 it is 2 across and 1 down. The
    // vertical step doubles when the stream may hold fields.
    const uint32_t cropUnitX = arrayType == 0 ? 1 : (chromaFormat == 3 ? 1 : 2);
    const uint32_t cropUnitY =
        (arrayType == 0 ? 1 : (chromaFormat == 1 ? 2 : 1)) * (2 - frameMbsOnly);
    // 120 by 68 units with a bottom crop of 4 in 4:2:0 frames give 1920 by 1088 - 2 * 4 = 1080.
    // With frameMbsOnly 0, 34 units and a crop of 2 give 34 * 16 * 2 - 4 * 2 = 1080 too.
    const int64_t width = int64_t{widthInMbs} * 16 - int64_t{cropUnitX} * (cropLeft + cropRight);
    const int64_t height = int64_t{heightInMapUnits} * 16 * (2 - frameMbsOnly) -
                           int64_t{cropUnitY} * (cropTop + cropBottom);
    if (width <= 0 || height <= 0)
        return std::nullopt;
    return PictureSize{static_cast<int>(width), static_cast<int>(height)};
}

} // namespace kx::station::video
