// Drawing and reading the capture-time strip.
#include "cameras/TimeStrip.h"

#include <cstring>

namespace kx::cameras {

namespace {

// Video-range luma: what decoders turn into full white and full black.
constexpr uint8_t kWhite = 235;
constexpr uint8_t kBlack = 16;
constexpr uint8_t kNoColour = 128;
// A strip shorter than this is not worth drawing or reading.
constexpr int kMinStripRows = 2;

int stripRows(int height) { return height / 20; }

// The block's first column and the one past its last.
int blockStart(int block, int width) { return block * width / kStripBits; }

bool bitOf(int64_t value, int block) { return ((value >> (kStripBits - 1 - block)) & 1) != 0; }

} // namespace

void drawTimeStrip(Plane y, Plane u, Plane v, int width, int height, int64_t milliseconds) {
    const int rows = stripRows(height);
    if (rows < kMinStripRows || width < kStripBits)
        return;
    const int top = height - rows;
    for (int row = top; row < height; ++row) {
        uint8_t* line = y.data + static_cast<ptrdiff_t>(row) * y.stride;
        for (int block = 0; block < kStripBits; ++block) {
            const int start = blockStart(block, width);
            const int end = blockStart(block + 1, width);
            std::memset(line + start, bitOf(milliseconds, block) ? kWhite : kBlack,
                        static_cast<size_t>(end - start));
        }
    }
    // Grey chroma, so the blocks stay black and white whatever was under them.
    for (int row = top / 2; row < (height + 1) / 2; ++row)
        for (const Plane& plane : {u, v})
            std::memset(plane.data + static_cast<ptrdiff_t>(row) * plane.stride, kNoColour,
                        static_cast<size_t>((width + 1) / 2));
}

std::optional<int64_t> readTimeStrip(const uint8_t* y, int stride, int width, int height) {
    const int rows = stripRows(height);
    if (rows < kMinStripRows || width < kStripBits)
        return std::nullopt;
    const int row = height - rows / 2 - 1;
    int64_t value = 0;
    for (int block = 0; block < kStripBits; ++block) {
        const int middle = (blockStart(block, width) + blockStart(block + 1, width)) / 2;
        const uint8_t luma = y[static_cast<ptrdiff_t>(row) * stride + middle];
        value = (value << 1) | (luma > (kWhite + kBlack) / 2 ? 1 : 0);
    }
    return value;
}

} // namespace kx::cameras
