#include "core/servercore/ActivityLog.h"

#include <cstdio>

#include "core/base/Text.h"
#include "core/datasnap/DSEngine.h"
#include "core/datasnap/DSMethodTable.h"
#include "core/remote/ClientKind.h"

namespace vantrel {
namespace {

bool IsBare(unsigned char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
         std::string_view("._:-/@+[]").find(char(c)) != std::string_view::npos;
}

// The length of the UTF-8 sequence at v[i] when it is valid and prints as itself; 0 otherwise (a
// C1 control, a line or paragraph separator or a direction mark is escaped like a control byte).
size_t PrintableSequence(std::string_view v, size_t i) {
  unsigned char c = v[i];
  size_t n = c >= 0xC2 && c <= 0xDF ? 2 : c >= 0xE0 && c <= 0xEF ? 3 : c >= 0xF0 && c <= 0xF4 ? 4 : 0;
  if (n == 0 || i + n > v.size()) return 0;
  uint32_t cp = c & (0x7F >> n);
  for (size_t k = 1; k < n; ++k) {
    unsigned char b = v[i + k];
    if ((b & 0xC0) != 0x80) return 0;
    cp = (cp << 6) | (b & 0x3F);
  }
  static constexpr uint32_t Least[] = {0, 0, 0x80, 0x800, 0x10000};
  if (cp < Least[n] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
  if (cp <= 0x9F || (cp >= 0x200E && cp <= 0x200F) || (cp >= 0x2028 && cp <= 0x202E) ||
      (cp >= 0x2066 && cp <= 0x2069) || cp == 0xFEFF)
    return 0;
  return n;
}

std::string ParamValue(const TDSParams& p, size_t i) {
  switch (p.Info().Params[i].Type) {
    case TDSParamType::Text: return p.Text(i);
    case TDSParamType::Boolean: return p.Boolean(i) ? "1" : "0";
    case TDSParamType::Int32: return std::to_string(p.Int32(i));
    case TDSParamType::Stream: return std::to_string(p.Stream(i).size()) + " bytes";
  }
  return {};
}

}  // namespace

TActivityLog::TActivityLog(IClock& clock, const std::string& folder, TActivityLogWriter::TLimits limits)
    : FClock(clock), FWriter(folder + FileName, limits, [this](uint64_t dropped) {
        return FormatLine(FClock.LocalTime(), "lost", {{"lines", std::to_string(dropped)}});
      }) {}

void TActivityLog::Add(const char* event, const std::vector<TActivityFact>& facts) {
  AddSummaries(false);
  FWriter.Add(FormatLine(FClock.LocalTime(), event, facts));
}

void TActivityLog::SetIsApproved(std::function<bool(const std::string& device)> isApproved) {
  std::lock_guard<std::mutex> g(FThrottleLock);
  FIsApproved = std::move(isApproved);
}

bool TActivityLog::IsApproved(const std::string& device) {
  std::function<bool(const std::string&)> isApproved;
  {
    std::lock_guard<std::mutex> g(FThrottleLock);
    isApproved = FIsApproved;
  }
  return !device.empty() && isApproved && isApproved(device);
}

void TActivityLog::AddFromCaller(const std::string& address, bool approved, const char* event,
                                 const std::vector<TActivityFact>& facts) {
  if (!approved) {
    std::lock_guard<std::mutex> g(FThrottleLock);
    if (!FThrottle.Admit(PeerHost(address), event, FClock.NowMs())) return;
  }
  Add(event, facts);
}

void TActivityLog::AddSummaries(bool all) {
  std::vector<TActivityThrottle::TSummary> due;
  int64_t now;
  {
    std::lock_guard<std::mutex> g(FThrottleLock);
    now = FClock.NowMs();
    due = FThrottle.TakeDue(now, all);
  }
  for (const auto& s : due) {
    std::vector<TActivityFact> facts{{"address", s.Address}, {"seconds", std::to_string((now - s.SinceMs) / 1000)}};
    for (const auto& [event, count] : s.Counts) facts.push_back({event, std::to_string(count)});
    FWriter.Add(FormatLine(FClock.LocalTime(), "unapproved", facts));
  }
}

void TActivityLog::Started(int port) { Add("start", {{"port", std::to_string(port)}}); }

void TActivityLog::Exiting() {
  AddSummaries(true);
  Add("exit");
}

void TActivityLog::KeyGuardEnded(bool started) { Add("key-guard", {{"restarted", started ? "yes" : "no"}}); }

void TActivityLog::Answered(const std::string& device, bool approved) {
  Add(approved ? "approved" : "refused", {{"device", device}});
}

void TActivityLog::Revoked(const std::string& device) { Add("revoked", {{"device", device}}); }

void TActivityLog::Renamed(const std::string& device, const std::string& name) {
  Add("renamed", {{"device", device}, {"name", name}});
}

void TActivityLog::Connection(bool connected, const TDSConnectionEvent& e) {
  // A connection names its device only once a call has: at its start, every caller is unknown.
  const bool approved = !connected && IsApproved(e.ClientId);
  AddFromCaller(e.PeerAddress, approved, connected ? "connected" : "disconnected",
                {{"kind", DSClientKindText(e.Kind)},
                 {"address", e.PeerAddress},
                 {"device", e.ClientId},
                 {"reason", DSEndReasonText(e.Reason)},
                 {"connection", std::to_string(e.ConnectionId)}});
}

void TActivityLog::Command(const TDSParams& p, const std::string& address, const std::string& kind, const char* error) {
  std::vector<TActivityFact> facts{{"method", p.Info().Name}};
  std::string deviceId;
  const auto& params = p.Info().Params;
  size_t inputs = p.Info().InputCount();
  for (size_t i = 0; i < inputs && i < params.size(); ++i) {
    // The first parameter of a command that names its caller is the device ID.
    bool device = i == 0 && params[i].Type == TDSParamType::Text && AsciiLower(params[i].Name) == "uuid";
    std::string value = ParamValue(p, i);
    if (device) deviceId = value;
    if (device) facts.push_back({"device", std::move(value)});
    else facts.push_back({params[i].Name.c_str(), std::move(value)});
  }
  facts.push_back({"address", address});
  facts.push_back({"kind", kind});
  if (error) facts.push_back({"error", error});
  AddFromCaller(address, IsApproved(deviceId), error ? "command-failed" : "command", facts);
}

void TActivityLog::Released(const char* key, const char* reason) {
  Add("released", {{"key", key}, {"reason", reason}});
}

std::string TActivityLog::FormatTime(const TLocalTime& t) {
  char buf[40];
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02dT%02d:%02d:%02d.%03d", t.Year % 10000, t.Month % 100, t.Day % 100,
                t.Hour % 100, t.Minute % 100, t.Second % 100, t.Millisecond % 1000);
  return buf;
}

std::string TActivityLog::FormatLine(const TLocalTime& t, const char* event, const std::vector<TActivityFact>& facts) {
  std::string line = FormatTime(t) + " " + event;
  for (const TActivityFact& f : facts) {
    if (f.Value.empty()) continue;
    line += ' ';
    line += f.Key;
    line += '=';
    line += FormatValue(f.Value);
  }
  return line;
}

std::string TActivityLog::FormatValue(std::string_view value) {
  bool cut = value.size() > MaxValueBytes;
  if (cut) value = value.substr(0, MaxValueBytes);
  bool bare = !cut && !value.empty();
  for (unsigned char c : value) bare = bare && IsBare(c);
  if (bare) return std::string(value);
  std::string out = "\"";
  for (size_t i = 0; i < value.size();) {
    unsigned char c = value[i];
    if (c == '"' || c == '\\') {
      out += '\\';
      out += char(c);
      ++i;
    } else if (c >= 0x20 && c < 0x7F) {
      out += char(c);
      ++i;
    } else if (size_t n = c >= 0x80 ? PrintableSequence(value, i) : 0) {
      out.append(value.substr(i, n));
      i += n;
    } else {
      static constexpr char Hex[] = "0123456789ABCDEF";
      out += "\\x";
      out += Hex[c >> 4];
      out += Hex[c & 15];
      ++i;
    }
  }
  out += '"';
  if (cut) out += "...";
  return out;
}

}  // namespace vantrel
