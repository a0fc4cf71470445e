#pragma once
// Writes a picture as a Windows bitmap file: BITMAPFILEHEADER (14 bytes), BITMAPINFOHEADER (40 bytes),
// then the pixel rows. 24 bits per pixel, uncompressed (BI_RGB), no colour table, rows bottom-up,
// each row B,G,R per pixel padded with zero bytes to a multiple of four. 24-bit BI_RGB is the one
// depth every client decoder (Qt, the mobile platforms' image loaders) reads without surprises.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/platform/PixelCapture.h"

namespace vantrel {

constexpr size_t BmpHeaderSize = 14 + 40;
constexpr int BmpBitsPerPixel = 24;

size_t BmpRowSize(int width);
// The size of the whole file for a width x height picture.
size_t BmpFileSize(int width, int height);
// Throws std::length_error when the picture is empty or too large for the format.
std::vector<uint8_t> EncodeBmp(const TPixelImage& picture);

}  // namespace vantrel
