#pragma once
// The operator's custom command list as the custom commands window edits it: the rows in Sequence
// order, a current row, the operations of the window's buttons and the rules that enable them.
// Every change is written to the file at once (SaveCommands); nothing else writes it.
//
// - LoadCommands: a missing file gives an empty store; a file that cannot be read leaves the store
//   empty, raises the reading error and leaves the file as it is. AddDefaultCommands then fills an
//   empty store with the five default rows, which are not written until the first change.
// - Add appends with Sequence = last + 1; Edit keeps ID and Sequence; Delete leaves the other
//   Sequence values (gaps stay); Move swaps Sequence with the neighbour and writes nothing when there
//   is none. IDs come from the packet's next auto-increment value and are never reused.
// - Add and Edit refuse a command, or a default input that is used, that ExecuteCustomCommand would
//   refuse to type (CustomCommandText.h): Exception "Command text refused: <why>", nothing changes.
// - A failed write raises (EFCreateError); the change stays in the store.
// - After a load that failed, the first write keeps the unreadable file beside the new one as
//   "<file>.bad", so that the list it may still hold is not lost.
// Not thread-safe: the window's thread only. Other threads read the file (GetCustomCommands).
#include <string>
#include <vector>

#include "core/platform/Clock.h"
#include "core/cds/CustomCommandsPacket.h"

namespace vantrel {

// One command as the add/edit dialog shows and returns it.
struct TCommandData {
  std::string ButtonText;
  std::string Command;
  bool RequiresInput = false;
  std::string DefaultInput;
  bool ConfirmCommand = false;

  bool operator==(const TCommandData&) const = default;
};

class TCustomCommandsStore {
 public:
  TCustomCommandsStore(std::string fileName, IClock& clock);

  const std::string& FileName() const { return FFileName; }

  void LoadCommands();
  void AddDefaultCommands();
  void SaveCommands();
  int GetLastSequence() const;

  void AddCommand(const TCommandData& data);
  void EditCurrentCommand(const TCommandData& data);  // nothing without a current row
  void DeleteCurrentCommand();                        // nothing without a current row
  bool MoveCurrentCommand(bool down);                 // true when two rows changed (and were saved)

  int RecordCount() const { return int(FRows.size()); }
  const TCustomCommand& Row(int index) const { return FRows.at(size_t(index)); }
  const std::vector<TCustomCommand>& Rows() const { return FRows; }
  int CurrentIndex() const { return FCurrent; }  // -1 when the store is empty
  void SetCurrentIndex(int index);
  TCommandData CurrentCommandData() const;
  int32_t NextID() const { return FNextID; }

  // Button enabling for the current state.
  bool CanEdit() const { return !FRows.empty(); }
  bool CanDelete() const { return !FRows.empty(); }
  bool CanMoveUp() const { return FRows.size() >= 2 && FCurrent > 0; }
  bool CanMoveDown() const { return FRows.size() >= 2 && FCurrent >= 0 && FCurrent < int(FRows.size()) - 1; }

 private:
  void Fill(TCustomCommand& row, const TCommandData& data) const;
  void SortBySequence();

  std::string FFileName;
  IClock& FClock;
  std::vector<TCustomCommand> FRows;
  int FCurrent = -1;
  int32_t FNextID = 1;
  bool FLoadFailed = false;
};

// The five rows an empty list starts with.
std::vector<TCommandData> DefaultCommands();

}  // namespace vantrel
