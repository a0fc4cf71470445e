// The picture check that runs before any decoder sees bytes from the network.
#include <gtest/gtest.h>

#include <cstring>

#include "core/monitor/BmpLayout.h"

using namespace vantrel;

namespace {

void Put32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + size_t(i)] = uint8_t(v >> (8 * i));
}
void Put16(std::vector<uint8_t>& b, size_t at, uint16_t v) {
  b[at] = uint8_t(v);
  b[at + 1] = uint8_t(v >> 8);
}

// A well-formed file: file header, info header of headerSize bytes, extra bytes (masks/colours),
// then the rows.
std::vector<uint8_t> Bmp(int w, int h, int bits, uint32_t compression = 0, uint32_t headerSize = 40, size_t extra = 0) {
  const size_t stride = ((size_t(w) * size_t(bits) + 31) / 32) * 4;
  const size_t off = 14 + headerSize + extra;
  std::vector<uint8_t> b(off + stride * size_t(h < 0 ? -h : h), 0);
  b[0] = 'B';
  b[1] = 'M';
  Put32(b, 2, uint32_t(b.size()));
  Put32(b, 10, uint32_t(off));
  Put32(b, 14, headerSize);
  Put32(b, 18, uint32_t(w));
  Put32(b, 22, uint32_t(h));
  Put16(b, 26, 1);
  Put16(b, 28, uint16_t(bits));
  Put32(b, 30, compression);
  return b;
}

}  // namespace

TEST(BmpLayout, WellFormedFilesAreLaidOut) {
  auto l = ReadBmpLayout(Bmp(203, 48, 24));  // the server's kind: 24 bits, bottom-up, rows padded
  ASSERT_TRUE(l);
  EXPECT_EQ(l->Width, 203);
  EXPECT_EQ(l->Height, 48);
  EXPECT_FALSE(l->TopDown);
  EXPECT_EQ(l->Stride, 612u);
  EXPECT_EQ(l->BitsOffset, 54u);

  l = ReadBmpLayout(Bmp(10, -5, 8, kBmpRgb, 40, 256 * 4));
  ASSERT_TRUE(l);
  EXPECT_TRUE(l->TopDown);
  EXPECT_EQ(l->Height, 5);
  EXPECT_EQ(l->Colours, 256u);
  EXPECT_EQ(l->ColoursOffset, 54u);

  l = ReadBmpLayout(Bmp(4, 4, 32, kBmpBitFields, 40, 12));  // masks after a plain header
  ASSERT_TRUE(l);
  EXPECT_EQ(l->MasksOffset, 54u);
  EXPECT_EQ(l->BitsOffset, 66u);
  l = ReadBmpLayout(Bmp(4, 4, 32, kBmpBitFields, 124));  // V5 header holds them
  ASSERT_TRUE(l);
  EXPECT_EQ(l->MasksOffset, 54u);
}

TEST(BmpLayout, AnythingThatReachesOutsideTheBytesIsRefused) {
  struct {
    const char* name;
    std::vector<uint8_t> bytes;
  } cases[] = {
      {"empty", {}},
      {"not a BMP", std::vector<uint8_t>(100, 'x')},
      {"rows cut short",
       [] {
         auto b = Bmp(20, 20, 24);
         b.resize(b.size() - 1);
         return b;
       }()},
      {"header larger than the file",
       [] {
         auto b = Bmp(2, 2, 24);
         Put32(b, 14, 0x7FFFFFF0);
         return b;
       }()},
      {"pixel data inside the header",
       [] {
         auto b = Bmp(2, 2, 24);
         Put32(b, 10, 20);
         return b;
       }()},
      {"pixel offset beyond the file",
       [] {
         auto b = Bmp(2, 2, 24);
         Put32(b, 10, 0xFFFFFFF0);
         return b;
       }()},
      {"colour table missing", Bmp(2, 2, 8)},
      {"colour table shorter than its count",
       [] {
         auto b = Bmp(2, 2, 4, kBmpRgb, 40, 2 * 4);
         Put32(b, 46, 16);
         return b;
       }()},
      {"masks missing", Bmp(2, 2, 16, kBmpBitFields)},
      {"zero width", Bmp(0, 2, 24)},
      {"negative width",
       [] {
         auto b = Bmp(2, 2, 24);
         Put32(b, 18, uint32_t(-2));
         return b;
       }()},
      {"most negative height",
       [] {
         auto b = Bmp(2, 2, 24);
         Put32(b, 22, 0x80000000u);
         return b;
       }()},
      {"too wide",
       [] {
         auto b = Bmp(2, 2, 24);
         Put32(b, 18, 20000);
         return b;
       }()},
      {"too many pixels",
       [] {
         auto b = Bmp(2, 2, 24);
         Put32(b, 18, 16000);
         Put32(b, 22, 16000);
         return b;
       }()},
      {"wider than a progress window can be", Bmp(kMaxPictureSide + 1, 1, 8, kBmpRgb, 40, 256 * 4)},
      {"taller than a progress window can be", Bmp(4, -(kMaxPictureSide + 1), 8, kBmpRgb, 40, 256 * 4)},
      {"odd bit count", Bmp(2, 2, 7)},
      {"run-length compressed", Bmp(2, 2, 8, 1, 40, 256 * 4)},
      {"two planes",
       [] {
         auto b = Bmp(2, 2, 24);
         Put16(b, 26, 2);
         return b;
       }()},
  };
  for (const auto& c : cases) EXPECT_FALSE(ReadBmpLayout(c.bytes)) << c.name;
}
