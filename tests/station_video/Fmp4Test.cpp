// The fragmented MP4 the wall pages' Media Source Extensions read: boxes that
// nest and add up, the codec string from the decoder configuration, and a
// fragment whose data offset finds its picture.
#include "station/video/Fmp4.h"

#include <gtest/gtest.h>

namespace kx::station::video {
namespace {

// Reads a big-endian number. The cast to an unsigned byte stops values from 0x80 up being
// sign-extended over the higher bytes, and at() throws on an offset past the end.
uint32_t be32(const std::string& bytes, size_t at) {
    uint32_t value = 0;
    for (size_t i = 0; i < 4; ++i)
        value = (value << 8) | static_cast<uint8_t>(bytes.at(at + i));
    return value;
}

// The types of the boxes in [from, to), each box's size checked to fit.
std::string boxes(const std::string& bytes, size_t from, size_t to) {
    std::string types;
    for (size_t at = from; at < to;) {
        const uint32_t size = be32(bytes, at);
        EXPECT_GE(size, 8u);
        EXPECT_LE(at + size, to) << "a box runs past its parent";
        // EXPECT only records a failure and carries on, so the walk must end itself here: a size
        // of 0 would otherwise repeat the same box for ever.
        if (size < 8 || at + size > to)
            break;
        types += types.empty() ? "" : " ";
        types += bytes.substr(at + 4, 4);
        at += size;
    }
    return types;
}

// A box starts with its four-byte size and then its type, hence the step back. The first match
// counts; if there is none, the result is a huge offset on which be32 throws.
size_t find(const std::string& bytes, const char* type) { return bytes.find(type) - 4; }

// A baseline profile, level 3.0 configuration with one SPS and one PPS.
const std::string kConfig("\x01\x42\xc0\x1e\xff\xe1\x00\x04\x67\x42\xc0\x1e\x01\x00\x02\x68\xce",
                          17);

TEST(Fmp4Test, InitSegmentHoldsOneVideoTrackWithTheConfiguration) {
    // The string is the three bytes after the version byte in hex: 42, c0 and 1e. Another version
    // than 1, or too few bytes, gives nothing.
    EXPECT_EQ(avcCodecString(kConfig), "avc1.42c01e");
    EXPECT_EQ(avcCodecString(std::string("\x02\x42\xc0\x1e", 4)), std::nullopt);
    EXPECT_EQ(avcCodecString("\x01\x42"), std::nullopt);

    const std::string init = fmp4InitSegment(kConfig, 320, 180);
    EXPECT_EQ(boxes(init, 0, init.size()), "ftyp moov");
    const size_t moov = find(init, "moov");
    // Children begin after the eight bytes of size and type, and end where the parent's own size
    // says.
    EXPECT_EQ(boxes(init, moov + 8, moov + be32(init, moov)), "mvhd trak mvex");
    const size_t stbl = find(init, "stbl");
    EXPECT_EQ(boxes(init, stbl + 8, stbl + be32(init, stbl)), "stsd stts stsc stco stsz");
    const size_t avcC = find(init, "avcC");
    // The box is its 8-byte header plus the 17 configuration bytes, 25 in all, with nothing added
    // between or after.
    EXPECT_EQ(be32(init, avcC), 8 + kConfig.size());
    EXPECT_EQ(init.substr(avcC + 8, kConfig.size()), kConfig);
    const size_t tkhd = find(init, "tkhd");
    // The track header ends with width and height as 16.16 fixed point, so both are read back from
    // the end of the box and 320 is stored as 320 times 65536.
    EXPECT_EQ(be32(init, tkhd + be32(init, tkhd) - 8), 320u << 16);
    EXPECT_EQ(be32(init, tkhd + be32(init, tkhd) - 4), 180u << 16);
}

TEST(Fmp4Test, FragmentCarriesOnePictureWhereItsOffsetSays) {
    // The length is given because the text starts with zero bytes, which would otherwise end it at
    // once. It is a four-byte prefix of 3 and three bytes of picture.
    const std::string picture("\x00\x00\x00\x03\x65\x88\x84", 7);
    for (const bool key : {true, false}) {
        SCOPED_TRACE(key);
        const std::string fragment = fmp4Fragment(7, 90000ull * 5000, 3600, key, picture);
        EXPECT_EQ(boxes(fragment, 0, fragment.size()), "moof mdat");
        const size_t traf = find(fragment, "traf");
        EXPECT_EQ(boxes(fragment, traf + 8, traf + be32(fragment, traf)), "tfhd tfdt trun");
        EXPECT_EQ(be32(fragment, find(fragment, "mfhd") + 12), 7u);
        const size_t tfdt = find(fragment, "tfdt");
        // The decode time is 64 bits wide, in two halves after the header and the version word.
        // 90000 times 5000 is 450,000,000, which fits the lower half, so the upper one must read
        // 0.
        EXPECT_EQ(uint64_t{be32(fragment, tfdt + 12)} << 32 | be32(fragment, tfdt + 16),
                  90000ull * 5000);
        const size_t trun = find(fragment, "trun");
        // The offset follows the header, the version word and the sample count, 8 + 4 + 4 bytes
        // in. It counts from the start of the moof, which is also the start of the fragment, so it
        // serves directly as an index.
        const uint32_t offset = be32(fragment, trun + 16);
        EXPECT_EQ(fragment.substr(offset, picture.size()), picture);
        EXPECT_EQ(be32(fragment, trun + 20), 3600u);
        EXPECT_EQ(be32(fragment, trun + 24), picture.size());
        // A key picture is marked as depending on no other; the rest are marked as dependent and
        // as no sync sample, so a player does not start on them.
        EXPECT_EQ(be32(fragment, trun + 28), key ? 0x02000000u : 0x01010000u);
    }
}

} // namespace
} // namespace kx::station::video
