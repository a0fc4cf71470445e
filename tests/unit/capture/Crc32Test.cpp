#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/capture/BmpWriter.h"
#include "core/capture/Crc32.h"

using namespace vantrel;

namespace {

std::vector<uint8_t> Bytes(const std::string& s) { return {s.begin(), s.end()}; }

std::vector<uint8_t> Pattern(size_t n, int mul) {
  std::vector<uint8_t> v(n);
  for (size_t i = 0; i < n; ++i) v[i] = uint8_t((i * size_t(mul)) % (mul == 1 ? 251 : 256));
  return v;
}

// Pseudo-random bytes (a linear congruential sequence), the same on every platform.
std::vector<uint8_t> Noise(size_t n, uint32_t seed) {
  std::vector<uint8_t> v(n);
  for (uint8_t& b : v) {
    seed = seed * 1103515245u + 12345u;
    b = uint8_t(seed >> 16);
  }
  return v;
}

}  // namespace

TEST(CrcOfStream, KnownVectors) {
  const struct {
    std::vector<uint8_t> stream;
    uint32_t initial;
    const char* crc;
  } cases[] = {
      {Bytes("abc\x01\x02\x03\x04"), ImageCrcInitial, "78490555"},
      {Bytes("abcWXYZ"), ImageCrcInitial, "78490555"},
      {Bytes("\xFF\xFF\xFF\xFF"), ImageCrcInitial, "FFFFD92D"},
      {Bytes("1234"), ImageCrcInitial, "FFFFD92D"},
      {{}, ImageCrcInitial, "FFFFD92D"},  // shorter than four bytes: nothing covered either
      {Bytes("ab"), ImageCrcInitial, "FFFFD92D"},
      // Started from all ones it is the common CRC-32 of everything before the last four bytes:
      {Bytes("123456789tail"), 0xFFFFFFFF, "CBF43926"},
      {[] {
         auto v = Pattern(2500, 1);
         v.resize(2504, 0xAA);
         return v;
       }(),
       0xFFFFFFFF, "D91EF384"},  // short last block
      {[] {
         auto v = Pattern(2000, 7);
         v.resize(2004, 0x55);
         return v;
       }(),
       0xFFFFFFFF, "7D49A424"},                    // whole blocks only
      {Bytes("x31...."), 0xFFFFFFFF, "001685F0"},  // leading zeros are kept
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.crc);
    EXPECT_EQ(CrcOfStream(c.stream, c.initial), c.crc);
  }
}

// Values written down from the earlier table-driven implementation (slice-by-four, blocks of 1000):
// one byte covered, under and over a block, a whole block, several blocks, a picture's size, each
// from the picture's register and three others. The current one must give every value unchanged.
TEST(CrcOfStream, ValuesOfTheEarlierImplementation) {
  const struct {
    size_t size;  // of Noise(size, size)
    uint32_t initial;
    const char* crc;
  } cases[] = {
      {5, 0x000026D2, "814E8364"},      {5, 0x00000000, "E99330BA"},      {5, 0xFFFFFFFF, "C46E20C8"},
      {5, 0x80000001, "9E14002C"},      {8, 0x000026D2, "0FDD5F9A"},      {8, 0x00000000, "BF4014DA"},
      {8, 0xFFFFFFFF, "61FB3439"},      {8, 0x80000001, "EA44F09F"},      {11, 0x000026D2, "28881325"},
      {11, 0x00000000, "C521E762"},     {11, 0xFFFFFFFF, "A7B2C7E3"},     {11, 0x80000001, "8E0F5AED"},
      {1003, 0x000026D2, "F07C6DCB"},   {1003, 0x00000000, "928BD453"},   {1003, 0xFFFFFFFF, "DFBCC4CF"},
      {1003, 0x80000001, "7FD07418"},   {1004, 0x000026D2, "D379BA8B"},   {1004, 0x00000000, "2DCF5644"},
      {1004, 0xFFFFFFFF, "D43BBE3B"},   {1004, 0x80000001, "CC2C95FC"},   {1005, 0x000026D2, "29F59136"},
      {1005, 0x00000000, "22D0F8FB"},   {1005, 0xFFFFFFFF, "E29360BE"},   {1005, 0x80000001, "E78B2086"},
      {2004, 0x000026D2, "E1313A45"},   {2004, 0x00000000, "5C1E508F"},   {2004, 0xFFFFFFFF, "A1285B34"},
      {2004, 0x80000001, "1E8A972A"},   {4096, 0x000026D2, "A5A30B7C"},   {4096, 0x00000000, "6D70D760"},
      {4096, 0xFFFFFFFF, "F2B42C16"},   {4096, 0x80000001, "A754AC3C"},   {146414, 0x000026D2, "3D68DF40"},
      {146414, 0x00000000, "F3A7686F"}, {146414, 0xFFFFFFFF, "E258EF03"}, {146414, 0x80000001, "DF4BD680"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.size << " bytes from " << std::hex << c.initial);
    EXPECT_EQ(CrcOfStream(Noise(c.size, uint32_t(c.size)), c.initial), c.crc);
  }
}

TEST(CrcOfStream, PictureOfAWindowKeepsItsChecksum) {
  // A 400 x 120 window's picture (401 x 121 pixels), as the earlier implementation checksummed it.
  TPixelImage image;
  image.Resize(401, 121);
  for (size_t i = 0; i < image.Pixels.size(); ++i) image.Pixels[i] = uint32_t(i * 2654435761u) & 0xFFFFFF;
  const std::vector<uint8_t> bmp = EncodeBmp(image);
  ASSERT_EQ(bmp.size(), 145738u);
  EXPECT_EQ(CrcOfStream(bmp, ImageCrcInitial), "52949849");
}

TEST(CrcOfStream, OnlyTheLastFourBytesAreIgnored) {
  std::vector<uint8_t> a = Pattern(3000, 7);
  std::vector<uint8_t> b = a;
  for (size_t i = b.size() - 4; i < b.size(); ++i) b[i] ^= 0xFF;
  EXPECT_EQ(CrcOfStream(a, ImageCrcInitial), CrcOfStream(b, ImageCrcInitial));
  b = a;
  b[b.size() - 5] ^= 1;  // the last covered byte counts
  EXPECT_NE(CrcOfStream(a, ImageCrcInitial), CrcOfStream(b, ImageCrcInitial));
}
