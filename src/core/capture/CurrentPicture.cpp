#include "core/capture/CurrentPicture.h"

#include "core/capture/Crc32.h"

namespace vantrel {

void TCurrentPicture::SetPicture(std::vector<uint8_t> bmp) {
  std::string crc = CrcOfStream(bmp, ImageCrcInitial);
  auto stream = std::make_shared<const std::vector<uint8_t>>(std::move(bmp));
  std::shared_ptr<const std::vector<uint8_t>> previous;
  {
    std::lock_guard<std::mutex> g(ImageLock);
    previous = std::move(ImageStream);
    ImageStream = std::move(stream);
    ImageCRC = std::move(crc);
  }
  // previous is freed here, outside the lock.
}

std::vector<uint8_t> TCurrentPicture::CopyJobProgress(std::string& CRC) const {
  std::vector<uint8_t> copy;
  std::lock_guard<std::mutex> g(ImageLock);
  if (!ImageStream) return copy;
  if (!CRC.empty() && CRC == ImageCRC) return copy;
  CRC.clear();
  try {
    copy.reserve(ImageStream->size());
    copy.insert(copy.end(), ImageStream->begin(), ImageStream->end());
    CRC = ImageCRC;
  } catch (...) {
    // Not passed on: the client gets what was filled and an empty checksum.
  }
  return copy;
}

void TCurrentPicture::Release() {
  std::shared_ptr<const std::vector<uint8_t>> previous;
  std::lock_guard<std::mutex> g(ImageLock);
  previous = std::move(ImageStream);
  ImageStream.reset();
  ImageCRC.clear();
}

bool TCurrentPicture::HasPicture() const {
  std::lock_guard<std::mutex> g(ImageLock);
  return ImageStream != nullptr;
}

std::string TCurrentPicture::Crc() const {
  std::lock_guard<std::mutex> g(ImageLock);
  return ImageCRC;
}

}  // namespace vantrel
