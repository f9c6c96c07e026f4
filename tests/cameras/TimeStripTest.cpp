// The capture-time strip: what is drawn reads back, at the sizes cameras use.
#include "cameras/TimeStrip.h"

#include <vector>

#include <gtest/gtest.h>

namespace kx::cameras {
namespace {

TEST(TimeStripTest, ReadsBackWhatItDraws) {
    struct Size {
        int width;
        int height;
    };
    // Widths that 48 does not divide, odd strides included.
    for (const Size size : {Size{1280, 720}, Size{320, 180}, Size{100, 96}, Size{1918, 1080}}) {
        SCOPED_TRACE(std::to_string(size.width) + "x" + std::to_string(size.height));
        const int stride = size.width + 7;
        const int chromaStride = size.width / 2 + 3;
        std::vector<uint8_t> y(static_cast<size_t>(stride * size.height), 90);
        std::vector<uint8_t> u(static_cast<size_t>(chromaStride * size.height / 2), 200);
        std::vector<uint8_t> v(u.size(), 30);
        for (const int64_t ms : {int64_t{1798000000123}, int64_t{0}, (int64_t{1} << 48) - 1}) {
            drawTimeStrip({y.data(), stride}, {u.data(), chromaStride}, {v.data(), chromaStride},
                          size.width, size.height, ms);
            EXPECT_EQ(readTimeStrip(y.data(), stride, size.width, size.height), ms);
        }
        // Above the strip the picture is untouched; in it, no colour.
        const int top = size.height - size.height / 20;
        EXPECT_EQ(y[static_cast<size_t>((top - 1) * stride)], 90);
        EXPECT_EQ(u[static_cast<size_t>((size.height / 2 - 1) * chromaStride)], 128);
        EXPECT_EQ(u[static_cast<size_t>((top / 2 - 1) * chromaStride)], 200);
    }
}

TEST(TimeStripTest, TooSmallForAStripIsNotRead) {
    std::vector<uint8_t> y(size_t{40} * 20, 255);
    EXPECT_EQ(readTimeStrip(y.data(), 40, 40, 20), std::nullopt);
}

} // namespace
} // namespace kx::cameras
