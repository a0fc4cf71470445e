#pragma once
// The custom commands file, CustomCommands.cds in the server's settings folder, and the XML answer
// that remote clients get from it.
//
// The file is replaced in one step as the settings file is (FileReplace.h): the new packet goes to a
// temporary file of its own in the same folder, which is then renamed over the old file, so the
// file is never partly written, whatever happens during a save; saves of several programs take
// turns through the lock folder "<file>.lock". Within the process, reads and the rename take a
// shared/exclusive lock: on Windows a rename cannot replace a file that a reader holds open, and
// the system's replace is not atomic for readers either, so without the lock a reader on another
// thread could block the save or find no file. Against other programs that hold the file open, the
// rename is retried for about half a second, and a reader that finds the file busy retries the same
// way; retries wait through the clock role, outside the lock.
#include <optional>
#include <string>

#include "core/platform/Clock.h"
#include "core/base/Exceptions.h"
#include "core/platform/SystemFacts.h"

namespace vantrel {

VANTREL_EXCEPTION_CLASS(EFOpenError, Exception)    // an existing file that cannot be read
VANTREL_EXCEPTION_CLASS(EFCreateError, Exception)  // a file that cannot be written

extern const char* const kCustomCommandsFileName;  // "CustomCommands.cds"

// settingsFolder ends with a separator (GetSettingsFolder).
std::string CustomCommandsFilePath(const std::string& settingsFolder);

// The whole file; nullopt when it does not exist; EFOpenError when it exists but cannot be read.
std::optional<std::string> ReadWholeFile(const std::string& path, IClock& clock);
// Replaces the file in one step (see above); EFCreateError when that fails, the old file unchanged.
void ReplaceFileContents(const std::string& path, const std::string& bytes, IClock& clock);

// The stored list in the XML form of the data packet, read afresh on every call; an empty text when
// the file does not exist. A file that is not a data packet raises EDBClient with the reading error.
std::string GetCustomCommandsFromFile(const std::string& path, IClock& clock);
std::string GetCustomCommands(ISystemFacts& facts, IClock& clock);

}  // namespace vantrel
