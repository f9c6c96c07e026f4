// The boxes of ISO/IEC 14496-12 that Media Source Extensions need, and
// nothing else: every size and table is fixed except the sample entry's record
// and the one sample of each fragment.
#include "station/video/Fmp4.h"

#include <array>
#include <cstdio>

namespace kx::station::video {

namespace {

// Big-endian writing into a growing string, and boxes that patch their size
// in when closed.
class BoxWriter {
public:
    explicit BoxWriter(size_t capacity = 0) { out_.reserve(capacity); }

    void u8(uint32_t value) { out_.push_back(static_cast<char>(value & 0xff)); }
    void u16(uint32_t value) {
        u8(value >> 8);
        u8(value);
    }
    void u32(uint32_t value) {
        u16(value >> 16);
        u16(value);
    }
    void u64(uint64_t value) {
        u32(static_cast<uint32_t>(value >> 32));
        u32(static_cast<uint32_t>(value));
    }
    void zeros(size_t count) { out_.append(count, '\0'); }
    void bytes(std::string_view data) { out_.append(data); }

    // Opens a box (a full box with version and flags when given); returns where
    // its size goes.
    size_t open(const char (&type)[5]) {
        const size_t start = out_.size();
        u32(0);
        out_.append(type, 4);
        return start;
    }
    size_t openFull(const char (&type)[5], uint8_t version, uint32_t flags) {
        const size_t start = open(type);
        u32((uint32_t{version} << 24) | (flags & 0xffffff));
        return start;
    }
    void close(size_t start) {
        const auto size = static_cast<uint32_t>(out_.size() - start);
        for (int i = 0; i < 4; ++i)
            out_[start + static_cast<size_t>(i)] = static_cast<char>(size >> (24 - 8 * i));
    }
    // The unity matrix of mvhd and tkhd.
    void matrix() {
        for (const uint32_t value : {0x00010000u, 0u, 0u, 0u, 0x00010000u, 0u, 0u, 0u, 0x40000000u})
            u32(value);
    }

    size_t size() const { return out_.size(); }
    void patch32(size_t at, uint32_t value) {
        for (int i = 0; i < 4; ++i)
            out_[at + static_cast<size_t>(i)] = static_cast<char>(value >> (24 - 8 * i));
    }
    std::string take() { return std::move(out_); }

private:
    std::string out_;
};

constexpr uint32_t kTrackId = 1;
// Sample flags: a key frame depends on nothing; any other picture depends on
// others and is no sync sample.
constexpr uint32_t kKeyFrameFlags = 0x02000000;
constexpr uint32_t kDeltaFrameFlags = 0x01010000;

} // namespace

std::optional<std::string> avcCodecString(std::string_view avcConfig) {
    if (avcConfig.size() < 4 || static_cast<uint8_t>(avcConfig[0]) != 1)
        return std::nullopt;
    std::array<char, 16> text{};
    std::snprintf(text.data(), text.size(), "avc1.%02x%02x%02x",
                  static_cast<unsigned>(static_cast<uint8_t>(avcConfig[1])),
                  static_cast<unsigned>(static_cast<uint8_t>(avcConfig[2])),
                  static_cast<unsigned>(static_cast<uint8_t>(avcConfig[3])));
    return std::string(text.data());
}

std::string fmp4InitSegment(std::string_view avcConfig, int width, int height) {
    BoxWriter w;
    const size_t ftyp = w.open("ftyp");
    w.bytes("isom");
    w.u32(0x200);
    w.bytes("isomiso6avc1mp41");
    w.close(ftyp);

    const size_t moov = w.open("moov");
    const size_t mvhd = w.openFull("mvhd", 0, 0);
    w.zeros(8); // creation and modification time
    w.u32(1000);
    w.u32(0);          // duration: unknown, live
    w.u32(0x00010000); // rate 1.0
    w.u16(0x0100);     // volume 1.0
    w.zeros(10);
    w.matrix();
    w.zeros(24);
    w.u32(kTrackId + 1); // next track id
    w.close(mvhd);

    const size_t trak = w.open("trak");
    const size_t tkhd = w.openFull("tkhd", 0, 0x3); // enabled, in movie
    w.zeros(8);
    w.u32(kTrackId);
    w.zeros(4);
    w.u32(0); // duration
    w.zeros(8);
    w.u16(0); // layer
    w.u16(0); // alternate group
    w.u16(0); // volume: video
    w.zeros(2);
    w.matrix();
    w.u32(static_cast<uint32_t>(width) << 16);
    w.u32(static_cast<uint32_t>(height) << 16);
    w.close(tkhd);

    const size_t mdia = w.open("mdia");
    const size_t mdhd = w.openFull("mdhd", 0, 0);
    w.zeros(8);
    w.u32(kFmp4Timescale);
    w.u32(0);
    w.u16(0x55c4); // "und"
    w.u16(0);
    w.close(mdhd);
    const size_t hdlr = w.openFull("hdlr", 0, 0);
    w.u32(0);
    w.bytes("vide");
    w.zeros(12);
    w.bytes(std::string_view("video\0", 6));
    w.close(hdlr);

    const size_t minf = w.open("minf");
    const size_t vmhd = w.openFull("vmhd", 0, 1);
    w.zeros(8); // graphics mode and colour
    w.close(vmhd);
    const size_t dinf = w.open("dinf");
    const size_t dref = w.openFull("dref", 0, 0);
    w.u32(1);
    w.close(w.openFull("url ", 0, 1)); // the media is in this file
    w.close(dref);
    w.close(dinf);

    const size_t stbl = w.open("stbl");
    const size_t stsd = w.openFull("stsd", 0, 0);
    w.u32(1);
    const size_t avc1 = w.open("avc1");
    w.zeros(6);
    w.u16(1); // data reference index
    w.zeros(16);
    w.u16(static_cast<uint32_t>(width));
    w.u16(static_cast<uint32_t>(height));
    w.u32(0x00480000); // 72 dpi
    w.u32(0x00480000);
    w.zeros(4);
    w.u16(1);      // frames per sample
    w.zeros(32);   // compressor name
    w.u16(0x0018); // depth
    w.u16(0xffff);
    const size_t avcC = w.open("avcC");
    w.bytes(avcConfig);
    w.close(avcC);
    w.close(avc1);
    w.close(stsd);
    // Empty tables: the samples are all in fragments.
    for (const auto* type : {"stts", "stsc", "stco"}) {
        char name[5] = {type[0], type[1], type[2], type[3], '\0'};
        const size_t table = w.openFull(name, 0, 0);
        w.u32(0);
        w.close(table);
    }
    const size_t stsz = w.openFull("stsz", 0, 0);
    w.u32(0);
    w.u32(0);
    w.close(stsz);
    w.close(stbl);
    w.close(minf);
    w.close(mdia);
    w.close(trak);

    const size_t mvex = w.open("mvex");
    const size_t trex = w.openFull("trex", 0, 0);
    w.u32(kTrackId);
    w.u32(1); // sample description
    w.zeros(12);
    w.close(trex);
    w.close(mvex);
    w.close(moov);
    return w.take();
}

std::string fmp4Fragment(uint32_t sequence, uint64_t decodeTime, uint32_t duration, bool keyFrame,
                         std::string_view accessUnit) {
    // The boxes before the picture take 100 bytes; one allocation holds all.
    BoxWriter w(accessUnit.size() + 128);
    const size_t moof = w.open("moof");
    const size_t mfhd = w.openFull("mfhd", 0, 0);
    w.u32(sequence);
    w.close(mfhd);
    const size_t traf = w.open("traf");
    const size_t tfhd = w.openFull("tfhd", 0, 0x020000); // offsets from the moof
    w.u32(kTrackId);
    w.close(tfhd);
    const size_t tfdt = w.openFull("tfdt", 1, 0);
    w.u64(decodeTime);
    w.close(tfdt);
    // One sample with its data offset, duration, size and flags.
    const size_t trun = w.openFull("trun", 0, 0x000001 | 0x000100 | 0x000200 | 0x000400);
    w.u32(1);
    const size_t dataOffset = w.size();
    w.u32(0);
    w.u32(duration);
    w.u32(static_cast<uint32_t>(accessUnit.size()));
    w.u32(keyFrame ? kKeyFrameFlags : kDeltaFrameFlags);
    w.close(trun);
    w.close(traf);
    w.close(moof);
    w.patch32(dataOffset, static_cast<uint32_t>(w.size() - moof + 8));
    const size_t mdat = w.open("mdat");
    w.bytes(accessUnit);
    w.close(mdat);
    return w.take();
}

} // namespace kx::station::video
