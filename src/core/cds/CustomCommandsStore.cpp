#include "core/cds/CustomCommandsStore.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "core/base/Exceptions.h"
#include "core/base/Text.h"
#include "core/cds/CustomCommandsFile.h"
#include "core/serverbase/CustomCommandText.h"

namespace vantrel {

std::vector<TCommandData> DefaultCommands() {
  return {{"Zero to Z-plate", "C2", false, "", false},
          {"Home XY to switches", "C3", false, "", false},
          {"Zero XY axes", "Z2", false, "", true},
          {"Zero Z axis", "ZZ", false, "", true},
          {"Jog home", "JH", false, "", false}};
}

TCustomCommandsStore::TCustomCommandsStore(std::string fileName, IClock& clock)
    : FFileName(std::move(fileName)), FClock(clock) {}

void TCustomCommandsStore::LoadCommands() {
  FRows.clear();
  FCurrent = -1;
  FNextID = 1;
  FLoadFailed = false;
  try {
    std::optional<std::string> bytes = ReadWholeFile(FFileName, FClock);
    if (!bytes) return;
    TCustomCommandList list = ReadCustomCommands(*bytes);
    FRows = std::move(list.Rows);
    FNextID = list.NextID;
  } catch (...) {
    FRows.clear();
    FNextID = 1;
    FLoadFailed = true;
    throw;
  }
  for (auto& r : FRows) {  // what a longer field of another writer held is cut to our widths
    r.ButtonText = FitToWidth(r.ButtonText, kButtonTextWidth);
    r.Command = FitToWidth(r.Command, kCommandWidth);
    r.DefaultInput = FitToWidth(r.DefaultInput, kDefaultInputWidth);
  }
  SortBySequence();
  FCurrent = FRows.empty() ? -1 : 0;
}

void TCustomCommandsStore::AddDefaultCommands() {
  if (!FRows.empty()) return;
  int sequence = 0;
  for (const auto& d : DefaultCommands()) {
    TCustomCommand row;
    row.ID = FNextID++;
    Fill(row, d);
    row.Sequence = ++sequence;
    FRows.push_back(row);
  }
  FCurrent = 0;
}

void TCustomCommandsStore::SaveCommands() {
  TCustomCommandList list{FRows, FNextID};
  std::string bytes = WriteCustomCommands(list);
  if (FLoadFailed) {
    namespace fs = std::filesystem;
    std::error_code ec;
    fs::path file = PathFromUtf8(FFileName), kept = file;
    kept += ".bad";
    if (fs::exists(file, ec)) {
      fs::copy_file(file, kept, fs::copy_options::overwrite_existing, ec);
      if (ec) throw EFCreateError("Cannot create file \"" + PathToUtf8(kept) + "\"");
    }
    FLoadFailed = false;
  }
  ReplaceFileContents(FFileName, bytes, FClock);
}

int TCustomCommandsStore::GetLastSequence() const { return FRows.empty() ? 0 : FRows.back().Sequence; }

void TCustomCommandsStore::SetCurrentIndex(int index) {
  if (FRows.empty()) FCurrent = -1;
  else FCurrent = std::clamp(index, 0, int(FRows.size()) - 1);
}

TCommandData TCustomCommandsStore::CurrentCommandData() const {
  if (FCurrent < 0) return {};
  const TCustomCommand& r = FRows[size_t(FCurrent)];
  return {r.ButtonText, r.Command, r.RequiresInput, r.DefaultInput, r.ConfirmCommand};
}

void TCustomCommandsStore::Fill(TCustomCommand& row, const TCommandData& d) const {
  row.ButtonText = FitToWidth(d.ButtonText, kButtonTextWidth);
  row.Command = FitToWidth(d.Command, kCommandWidth);
  row.RequiresInput = d.RequiresInput;
  row.DefaultInput = d.RequiresInput ? FitToWidth(d.DefaultInput, kDefaultInputWidth) : std::string();
  row.ConfirmCommand = d.ConfirmCommand;
}

namespace {

// A command, or a default input that is used, that would press a key outside the control
// software's keyboard is refused (what ExecuteCustomCommand would refuse to type).
void CheckTypable(const TCommandData& d) {
  for (const std::string* text : {&d.Command, &d.DefaultInput}) {
    if (text == &d.DefaultInput && !d.RequiresInput) continue;
    if (std::string refusal = CustomTextRefusal(*text); !refusal.empty())
      throw Exception("Command text refused: " + refusal);
  }
}

}  // namespace

void TCustomCommandsStore::AddCommand(const TCommandData& data) {
  CheckTypable(data);
  TCustomCommand row;
  row.Sequence = GetLastSequence() + 1;
  row.ID = FNextID++;
  Fill(row, data);
  FRows.push_back(row);
  FCurrent = int(FRows.size()) - 1;
  SaveCommands();
}

void TCustomCommandsStore::EditCurrentCommand(const TCommandData& data) {
  if (FCurrent < 0) return;
  CheckTypable(data);
  Fill(FRows[size_t(FCurrent)], data);
  SaveCommands();
}

void TCustomCommandsStore::DeleteCurrentCommand() {
  if (FCurrent < 0) return;
  FRows.erase(FRows.begin() + FCurrent);
  SetCurrentIndex(FCurrent);
  SaveCommands();
}

bool TCustomCommandsStore::MoveCurrentCommand(bool down) {
  if (FRows.size() < 2 || FCurrent < 0) return false;
  int neighbour = FCurrent + (down ? 1 : -1);
  if (neighbour < 0 || neighbour >= int(FRows.size())) return false;
  std::swap(FRows[size_t(FCurrent)].Sequence, FRows[size_t(neighbour)].Sequence);
  std::swap(FRows[size_t(FCurrent)], FRows[size_t(neighbour)]);
  FCurrent = neighbour;
  SaveCommands();
  return true;
}

void TCustomCommandsStore::SortBySequence() {
  std::stable_sort(FRows.begin(), FRows.end(),
                   [](const TCustomCommand& a, const TCustomCommand& b) { return a.Sequence < b.Sequence; });
}

}  // namespace vantrel
