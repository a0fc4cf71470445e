#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "BmpReader.h"
#include "core/capture/BmpWriter.h"

using namespace vantrel;
using namespace vantrel::test;

TEST(BmpWriter, HeaderFieldsAndSizeForPictureOfWindow) {
  // A W x H window gives a (W+1) x (H+1) picture; rows are padded to four bytes.
  const struct {
    int w, h;
    uint32_t fileSize;
  } cases[] = {
      {1, 1, 54 + 2 * 8},           // 2x2: 6 bytes a row, padded to 8
      {2, 4, 54 + 5 * 12},          // 3x5: 9 -> 12
      {3, 0, 54 + 1 * 12},          // 4x1: exactly 12, no padding
      {400, 120, 54 + 121 * 1204},  // 401x121: 1203 -> 1204
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.w);
    TPixelImage picture;
    picture.Resize(c.w + 1, c.h + 1, 0x123456);
    const std::vector<uint8_t> bmp = EncodeBmp(picture);
    ASSERT_EQ(bmp.size(), c.fileSize);
    EXPECT_EQ(BmpFileSize(c.w + 1, c.h + 1), c.fileSize);
    EXPECT_EQ(bmp[0], 'B');
    EXPECT_EQ(bmp[1], 'M');
    const TBmpFields f = ReadBmpFields(bmp);
    EXPECT_EQ(f.FileSize, c.fileSize);
    EXPECT_EQ(Le32(bmp, 6), 0u);  // reserved
    EXPECT_EQ(f.OffBits, 54u);
    EXPECT_EQ(f.InfoSize, 40u);
    EXPECT_EQ(f.Width, c.w + 1);
    EXPECT_EQ(f.Height, c.h + 1);  // positive: rows bottom-up
    EXPECT_EQ(f.Planes, 1);
    EXPECT_EQ(f.BitCount, 24);
    EXPECT_EQ(f.Compression, 0u);
    EXPECT_EQ(f.ImageSize, c.fileSize - 54);
    EXPECT_EQ(BmpPixel(bmp, c.w, c.h), 0x123456u);
  }
}

TEST(BmpWriter, PixelPlacementAndZeroPadding) {
  TPixelImage picture;
  picture.Resize(3, 2, 0);
  picture.SetPixel(0, 0, 0xFF0000);  // top-left red
  picture.SetPixel(2, 0, 0x00FF00);  // top-right green
  picture.SetPixel(0, 1, 0x0000FF);  // bottom-left blue
  const std::vector<uint8_t> bmp = EncodeBmp(picture);
  // The bottom row comes first in the file, each pixel as B, G, R.
  const std::vector<uint8_t> rows(bmp.begin() + 54, bmp.end());
  const std::vector<uint8_t> expected = {0xFF, 0, 0,    0, 0, 0, 0, 0,    0, 0, 0, 0,
                                         0,    0, 0xFF, 0, 0, 0, 0, 0xFF, 0, 0, 0, 0};
  EXPECT_EQ(rows, expected);
  EXPECT_EQ(BmpPixel(bmp, 0, 0), 0xFF0000u);
  EXPECT_EQ(BmpPixel(bmp, 0, 1), 0x0000FFu);
}

TEST(BmpWriter, RefusesEmptyPicture) {
  TPixelImage empty;
  EXPECT_THROW(EncodeBmp(empty), std::length_error);
}
