#include <gtest/gtest.h>

#include <atomic>
#include <cctype>
#include <thread>
#include <string>
#include <vector>

#include "core/capture/Crc32.h"
#include "core/capture/CurrentPicture.h"

using namespace vantrel;

TEST(CopyJobProgress, BeforeTheFirstPicture) {
  TCurrentPicture picture;
  for (std::string crc : {"", "78490555"}) {
    const std::string sent = crc;
    EXPECT_TRUE(picture.CopyJobProgress(crc).empty());
    EXPECT_EQ(crc, sent);
  }
}

TEST(CopyJobProgress, ChecksumExchange) {
  TCurrentPicture picture;
  const std::vector<uint8_t> bmp = {'B', 'M', 1, 2, 3, 4, 5, 6, 7, 8, 9};
  picture.SetPicture(bmp);
  const std::string current = CrcOfStream(bmp, ImageCrcInitial);
  ASSERT_EQ(picture.Crc(), current);
  std::string lower = current;
  for (char& ch : lower) ch = char(std::tolower(static_cast<unsigned char>(ch)));
  ASSERT_NE(lower, current) << "the checksum should hold a letter";

  const struct {
    std::string sent;
    bool whole;
  } cases[] = {
      {"", true},          // a new client gets the picture
      {current, false},    // the client is up to date: nothing, checksum back unchanged
      {lower, true},       // letter case counts
      {"00000000", true},  // an older picture
      {current + " ", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.sent);
    std::string crc = c.sent;
    const std::vector<uint8_t> copy = picture.CopyJobProgress(crc);
    if (c.whole) {
      EXPECT_EQ(copy, bmp);
      EXPECT_EQ(crc, current);
    } else {
      EXPECT_TRUE(copy.empty());
      EXPECT_EQ(crc, c.sent);
    }
  }

  picture.Release();  // the server closing
  std::string crc;
  EXPECT_TRUE(picture.CopyJobProgress(crc).empty());
  EXPECT_FALSE(picture.HasPicture());
}

TEST(CopyJobProgress, ReadersNeverSeeAPictureWithAnotherPicturesChecksum) {
  TCurrentPicture picture;
  std::atomic<bool> done{false};
  std::atomic<int> mismatches{0};
  auto reader = [&] {
    while (!done) {
      std::string crc;
      const std::vector<uint8_t> copy = picture.CopyJobProgress(crc);
      if (copy.empty()) continue;
      if (crc != CrcOfStream(copy, ImageCrcInitial)) ++mismatches;
    }
  };
  std::thread r1(reader), r2(reader);
  for (int i = 0; i < 300; ++i) picture.SetPicture(std::vector<uint8_t>(1000 + size_t(i) * 7, uint8_t(i)));
  done = true;
  r1.join();
  r2.join();
  EXPECT_EQ(mismatches, 0);
}
