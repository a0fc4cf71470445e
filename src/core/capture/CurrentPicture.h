#pragma once
// The current job progress picture: one complete BMP file (ImageStream) and its checksum (ImageCRC),
// always swapped and read together under ImageLock. Written by the capture on the user-interface
// thread, read by any number of remote-method worker threads.
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace vantrel {

class TCurrentPicture {
 public:
  // Makes bmp the current picture with its checksum (CrcOfStream from ImageCrcInitial). The checksum
  // is computed before the lock is taken; the swap of both is one step under ImageLock.
  void SetPicture(std::vector<uint8_t> bmp);

  // For a client that holds the picture with checksum CRC: an empty result and CRC unchanged when
  // there is no picture yet or CRC is not empty and equals the current checksum exactly (letter case
  // counts); otherwise a copy of the whole picture and CRC set to its checksum. A copy that fails
  // part way returns what was filled, with CRC empty, so that the client fetches again.
  std::vector<uint8_t> CopyJobProgress(std::string& CRC) const;

  // Releases the picture (the server's main window closing): from then on there is none.
  void Release();

  bool HasPicture() const;
  std::string Crc() const;  // empty while there is no picture

 private:
  mutable std::mutex ImageLock;
  std::shared_ptr<const std::vector<uint8_t>> ImageStream;  // none before the first capture
  std::string ImageCRC;
};

}  // namespace vantrel
