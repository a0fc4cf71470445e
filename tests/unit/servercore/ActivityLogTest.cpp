// The activity log: its line format (hostile values can neither break a line nor forge a fact) and
// a scripted session against the server core on the simulated platform, over real sockets, with a
// line for every kind of event.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "core/base/Exceptions.h"
#include "core/servercore/ActivityLog.h"
#include "core/servercore/ActivityThrottle.h"
#include "unit/ServerFixture.h"

using namespace vantrel;
using vantrel::test::ReadAll;
using vantrel::test::TServerFixture;
using vantrel::test::WaitFor;

namespace {

// Reads one value as FormatValue writes it, from s[i]; returns the text and moves i past it.
std::string ReadValue(const std::string& s, size_t& i) {
  std::string out;
  if (s[i] != '"') {
    while (i < s.size() && s[i] != ' ') out += s[i++];
    return out;
  }
  for (++i; i < s.size() && s[i] != '"'; ++i) {
    if (s[i] != '\\') {
      out += s[i];
    } else if (s[i + 1] == 'x') {
      out += char(std::stoi(s.substr(i + 2, 2), nullptr, 16));
      i += 3;
    } else {
      out += s[++i];
    }
  }
  ++i;
  return out;
}

}  // namespace

TEST(ActivityLog, ValuesAreBareQuotedOrEscaped) {
  const struct {
    std::string in, out;
  } cases[] = {
      {"5B2C0E4A-1D3F-4C6B-9A8E-7F1D2C3B4A5E", "5B2C0E4A-1D3F-4C6B-9A8E-7F1D2C3B4A5E"},
      {"[::1]:5000", "[::1]:5000"},
      {"", "\"\""},
      {"Shop tablet", "\"Shop tablet\""},
      {"a\" forged=1", "\"a\\\" forged=1\""},
      {"back\\slash", "\"back\\\\slash\""},
      {"x\r\n2026-12-14T09:05:03.000 approved device=evil",
       "\"x\\x0D\\x0A2026-12-14T09:05:03.000 approved device=evil\""},
      {"tab\there\x7F", "\"tab\\x09here\\x7F\""},
      {"Tablette d'atelier \xC3\xA9", "\"Tablette d'atelier \xC3\xA9\""},  // UTF-8 stays readable
      {"cut \xC3", "\"cut \\xC3\""},                                       // a sequence cut short
      {"\xC0\xAF", "\"\\xC0\\xAF\""},                                      // overlong
      {"\xED\xA0\x80", "\"\\xED\\xA0\\x80\""},                             // a surrogate
      {"next\xC2\x85line", "\"next\\xC2\\x85line\""},                      // C1 next-line
      {"a\xE2\x80\xA8"
       "b",
       "\"a\\xE2\\x80\\xA8b\""},                                // line separator
      {"\xE2\x80\xAEreversed", "\"\\xE2\\x80\\xAEreversed\""},  // direction override
      {std::string(201, 'a'), "\"" + std::string(200, 'a') + "\"..."},
      {std::string(200, 'a'), std::string(200, 'a')},
  };
  for (const auto& c : cases) EXPECT_EQ(TActivityLog::FormatValue(c.in), c.out) << c.in;
}

TEST(ActivityLog, LineFormat) {
  TLocalTime t{2026, 12, 14, 9, 5, 3, 42};
  EXPECT_EQ(TActivityLog::FormatLine(t, "start", {{"port", "330"}}), "2026-12-14T09:05:03.042 start port=330");
  EXPECT_EQ(TActivityLog::FormatLine(t, "disconnected", {{"kind", "TCP"}, {"device", ""}, {"reason", "link lost"}}),
            "2026-12-14T09:05:03.042 disconnected kind=TCP reason=\"link lost\"");  // no value: left out
}

// Any bytes from outside: one line, no control byte, and the value reads back exactly (cut to its
// bound) from between the others.
TEST(ActivityLog, HostileValuesKeepToTheirFact) {
  std::mt19937 random(24);
  TLocalTime t;
  for (int round = 0; round < 3000; ++round) {
    std::string v(1 + random() % 260, '\0');
    for (char& c : v) c = char(random() % 4 == 0 ? "\"\\ =\r\n\x85\xE2\x80\xA8"[random() % 11] : random() % 256);
    std::string line = TActivityLog::FormatLine(t, "command", {{"device", v}, {"address", "10.0.0.1:80"}});
    for (unsigned char c : line) ASSERT_TRUE(c >= 0x20 && c != 0x7F) << round;
    size_t i = line.find(" device=");
    ASSERT_NE(i, std::string::npos);
    i += 8;
    EXPECT_EQ(ReadValue(line, i), v.substr(0, TActivityLog::MaxValueBytes)) << round;
    if (v.size() > TActivityLog::MaxValueBytes) {
      ASSERT_EQ(line.substr(i, 3), "...");
      i += 3;
    }
    EXPECT_EQ(line.substr(i), " address=10.0.0.1:80") << round;
  }
}

// Lines about callers without approval: a burst per address and one more a minute, the rest
// counted and summed up per address once a minute; beyond the addresses told apart, one sum for all.
TEST(ActivityLog, CallersWithoutApprovalAreHeldToTheirBudget) {
  using T = TActivityThrottle;
  T t;
  auto admitted = [&](const std::string& address, int lines, int64_t now) {
    int n = 0;
    for (int i = 0; i < lines; ++i) n += t.Admit(address, i % 2 ? "command-failed" : "command", now);
    return n;
  };
  EXPECT_EQ(admitted("10.0.0.1", 1000, 0), T::kBurstLines);
  EXPECT_TRUE(t.TakeDue(T::kRefillMs - 1, false).empty());
  const std::vector<T::TSummary> due = t.TakeDue(T::kRefillMs, false);
  ASSERT_EQ(due.size(), 1u);
  EXPECT_EQ(due[0].Address, "10.0.0.1");
  EXPECT_EQ(due[0].Counts, (std::vector<std::pair<const char*, uint64_t>>{{"command", 490}, {"command-failed", 490}}));
  EXPECT_EQ(admitted("10.0.0.1", 10, T::kRefillMs), 1);                     // one line a minute after the burst
  EXPECT_EQ(admitted("10.0.0.1", 100, 30 * T::kRefillMs), T::kBurstLines);  // full again, no more
  // The process's budget holds for all addresses together, and a table of addresses that is full
  // counts the lines of new ones together.
  int all = 0;
  for (size_t a = 0; a < T::kMaxAddresses + 5; ++a)
    all += admitted("10.1.0." + std::to_string(a), 100, 30 * T::kRefillMs);
  EXPECT_EQ(all, T::kBurstLinesInAll - T::kBurstLines);
  const std::vector<T::TSummary> last = t.TakeDue(0, true);
  EXPECT_EQ(last.size(), T::kMaxAddresses + 1);  // 10.0.0.1 and its neighbours, then "other"
  EXPECT_EQ(std::count_if(last.begin(), last.end(), [](const T::TSummary& s) { return s.Address == T::OtherAddress; }),
            1);
  EXPECT_TRUE(t.TakeDue(0, true).empty());
}

namespace {

const std::string Tablet = "5B2C0E4A-1D3F-4C6B-9A8E-7F1D2C3B4A5E";
const std::string Visitor = "0F0E0D0C-0B0A-0908-0706-050403020100";

std::vector<std::string> ActivityLines(TServerFixture& f) {
  std::vector<std::string> out;
  std::string all = ReadAll(GetSettingsFolder(f.Facts) + TActivityLog::FileName), line;
  for (char c : all) {
    if (c == '\n') out.push_back(line), line.clear();
    else if (c != '\r') line += c;
  }
  return out;
}

// The line of the event with these facts (in this order, each " key=value"), or "".
std::string Find(const std::vector<std::string>& lines, const std::string& event, const std::string& facts) {
  for (const std::string& l : lines)
    if (l.size() >= 24 + event.size() && l.compare(24, event.size(), event) == 0 &&
        (l.size() == 24 + event.size() || l[24 + event.size()] == ' ') && l.find(facts) != std::string::npos)
      return l;
  return "";
}

}  // namespace

TEST(ActivityLog, ScriptedSessionLeavesOneLineOfEachKind) {
  TServerFixture f;
  f.Prompts.QueueAnswer(TPromptAnswer::Yes);
  f.Prompts.QueueAnswer(TPromptAnswer::No);
  {
    auto module = f.Client();
    auto& c = *module->dtmdlServerMethods();
    c.RegisterDevice(Tablet);
    EXPECT_THROW(c.RegisterDevice(Visitor), Exception);
    c.ZeroXY(Tablet);
    EXPECT_THROW(c.PressEnter(Visitor), Exception);
    c.ExecuteCustomCommand(Tablet, "G0 X1\r");
    c.MouseDownPosX(Tablet);
    f.Clock.Advance(5000);  // the hold limit (5 s by default) without a call: the watchdog's next tick
    EXPECT_TRUE(WaitFor([&] { return f.Keyboard.KeysDown().empty(); }));
    c.MouseDownNegY(Tablet);
  }  // the link ends while the key is held
  EXPECT_TRUE(WaitFor([&] { return f.Keyboard.KeysDown().empty(); }));
  f.Core->RenameDevice(Tablet, "Shop \"tablet\"");
  f.Core->RevokeDevice(Tablet);
  ASSERT_TRUE(f.Rig.Shutdown());

  std::vector<std::string> lines = ActivityLines(f);
  std::string all;
  for (const auto& l : lines) all += l + "\n";
  SCOPED_TRACE(all);
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines[0].substr(0, 24), "2026-12-14T09:05:03.000 ");  // the virtual clock's local time
  for (const std::string& l : lines) EXPECT_TRUE(l.size() > 24 && l[10] == 'T' && l[23] == ' ') << l;
  const struct {
    const char* event;
    std::string facts;
  } expected[] = {
      {"start", "port=0"},  // any free port
      {"connected", "kind=TCP address=127.0.0.1:"},
      {"command", "method=RegisterDevice device=" + Tablet},
      {"approved", "device=" + Tablet},
      {"refused", "device=" + Visitor},
      {"command", "method=ZeroXY device=" + Tablet + " address=127.0.0.1:"},
      {"command", " kind=TCP"},
      {"command-failed", "method=PressEnter device=" + Visitor + " address=127.0.0.1:"},
      {"command-failed", "error=\"Device not authorised\""},
      {"command", "method=ExecuteCustomCommand device=" + Tablet + " Command=\"G0 X1\\x0D\" address=127.0.0.1:"},
      {"released", "key=\"Right arrow\" reason=\"hold limit\""},
      {"released", "key=\"Down arrow\" reason=\"link ended\""},
      {"disconnected", "kind=TCP address=127.0.0.1:"},
      {"renamed", "device=" + Tablet + " name=\"Shop \\\"tablet\\\"\""},
      {"revoked", "device=" + Tablet},
      {"exit", ""},
  };
  for (const auto& e : expected) EXPECT_NE(Find(lines, e.event, e.facts), "") << e.event << " " << e.facts;
  EXPECT_NE(Find(lines, "disconnected", "device=" + Tablet), "");
  EXPECT_NE(Find(lines, "disconnected", "reason=\"client closed\""), "");
  EXPECT_EQ(lines.back().substr(24), "exit");
}
