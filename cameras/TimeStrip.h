// The machine-readable capture time along the bottom of every camera picture:
// 48 blocks of equal width spanning the picture, one twentieth of its height
// tall, the time in milliseconds since the epoch, most significant bit on
// the left, white 1 and black 0. A reader (a test, the wall page) tells a
// frame's age from it without trusting any other clock than its own.
#pragma once

#include <cstdint>
#include <optional>

namespace kx::cameras {

constexpr int kStripBits = 48;

// One plane of a picture, rows `stride` bytes apart.
struct Plane {
    uint8_t* data;
    int stride;
};

// Draws the strip into a planar 4:2:0 picture (Y, U, V; chroma at half width
// and height), width and height those of Y.
void drawTimeStrip(Plane y, Plane u, Plane v, int width, int height, int64_t milliseconds);

// Reads it back from the luma plane: the middle of each block, lighter than
// half is 1. Null for a picture too small to hold one.
std::optional<int64_t> readTimeStrip(const uint8_t* y, int stride, int width, int height);

} // namespace kx::cameras
