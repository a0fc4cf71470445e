// Value encodings of the parameter row and of wire strings.
#include <gtest/gtest.h>
#include <malloc.h>

#include "core/datasnap/DSErrors.h"
#include "core/datasnap/DSRowCodec.h"
#include "core/datasnap/DSWireJson.h"

namespace vantrel {
namespace {

using namespace std::string_literals;

TEST(DSCodecTest, IntegerEncodings) {
  struct TCase {
    int32_t Value;
    std::string Bytes;
  } cases[] = {{0, "\x60"s},
               {5, "\x61\x05"s},
               {-5, "\x21\x05"s},
               {300, "\x62\x01\x2C"s},
               {70000, "\x63\x01\x11\x70"s},
               {2147483647, "\x64\x7F\xFF\xFF\xFF"s},
               {-2147483647 - 1, "\x24\x80\x00\x00\x00"s}};
  for (const auto& c : cases) {
    TDSRowWriter w;
    w.Int32(c.Value);
    EXPECT_EQ(w.Row(), c.Bytes) << c.Value;
    TDSRowReader r(c.Bytes);
    EXPECT_EQ(DSFieldValue(r.Next(), TDSParamType::Int32).AsInt32(), c.Value);
    EXPECT_TRUE(r.AtEnd());
  }
}

TEST(DSCodecTest, TextEncodings) {
  struct TCase {
    std::string Utf8;
    std::string Bytes;
  } cases[] = {{"", "\x20"s},
               {"\xC3\xA9", "\x21\xE9"s},  // é: one Latin-1 byte
               {"a\xD0\x96"
                "b",
                "\x26\x61\xFF\x04\x16\x00\x62"s},  // aЖb: FF, then UTF-16 BE
               {"\xC3\xBF", "\x23\xFF\x00\xFF"s},  // ÿ itself switches to UTF-16
               {std::string(31, 'x'), "\x3F"s + std::string(31, 'x')},
               {std::string(32, 'x'), "\x10\x00\x20"s + std::string(32, 'x')}};
  for (const auto& c : cases) {
    TDSRowWriter w;
    w.Value(TDSValue::FromText(c.Utf8), TDSParamType::Text);
    EXPECT_EQ(w.Row(), c.Bytes) << c.Utf8;
    TDSRowReader r(c.Bytes);
    EXPECT_EQ(DSFieldValue(r.Next(), TDSParamType::Text).AsText(), c.Utf8);
  }
}

TEST(DSCodecTest, OtherFieldsAndBadRows) {
  TDSRowWriter w;
  w.Boolean(true);
  w.Boolean(false);
  w.Null();
  w.Value(TDSValue::FromStream({}), TDSParamType::Stream);
  w.Value(TDSValue::FromStream({1, 2}), TDSParamType::Stream);
  EXPECT_EQ(w.Row(), "\x60\x20\xC0\x20\x10\x00\x02\x01\x02"s);
  TDSRowReader r(w.Row());
  EXPECT_TRUE(DSFieldValue(r.Next(), TDSParamType::Boolean).AsBoolean());
  EXPECT_FALSE(DSFieldValue(r.Next(), TDSParamType::Boolean).AsBoolean());
  EXPECT_TRUE(DSFieldValue(r.Next(), TDSParamType::Stream).IsNull());
  EXPECT_TRUE(DSFieldValue(r.Next(), TDSParamType::Stream).AsStream().empty());
  EXPECT_EQ(DSFieldValue(r.Next(), TDSParamType::Stream).AsStream(), (TBytes{1, 2}));
  for (std::string bad : {"\x62\x01"s, "\x10\x00"s, "\x10\x00\x05xx"s, "\x00"s, "\x23\xFF\x00"s}) {
    EXPECT_THROW(
        {
          TDSRowReader br(bad);
          DSFieldValue(br.Next(), TDSParamType::Text);
        },
        TDBXError)
        << bad;
  }
  const std::string fiveBytes = "\x65\x01\x00\x00\x00\x00"s;  // five magnitude bytes for a 32-bit integer
  TDSRowReader big(fiveBytes);
  EXPECT_THROW(DSFieldValue(big.Next(), TDSParamType::Int32), TDBXError);
}

TEST(DSCodecTest, WireStrings) {
  EXPECT_EQ(DSQuote("a\"b\\c/d\b\f\n\r\t\x01\x7F"), "\"a\\\"b\\\\c/d\\b\\f\\n\\r\\t\\u0001\x7F\"");
  EXPECT_EQ(DSQuote("\xC3\xA9\xD0\x96\xF0\x9F\x98\x80"), "\"\xE9\\u0416\\uD83D\\uDE00\"");  // é Ж 😀
  TDSMessageFramer f;
  f.Feed("{\"s\":\"\xE9\\u0416\\ud83d\\uDE00\\q\\/\"}");
  ASSERT_TRUE(f.HasMessage());
  EXPECT_EQ(f.PopMessage().Member("s")->Str, "\xC3\xA9\xD0\x96\xF0\x9F\x98\x80q/");
}

TEST(DSCodecTest, JsonNestingBound) {
  auto nested = [](int levels, const char* open, const char* close) {
    std::string s;
    for (int i = 0; i < levels; ++i) s += open;
    for (int i = 0; i < levels; ++i) s += close;
    return s;
  };
  const struct {
    std::string Text;
    bool Within;
  } cases[] = {
      {"", true},
      {"{\"a\":[1,{\"b\":null}]}", true},
      {nested(64, "[", "]"), true},
      {nested(65, "[", "]"), false},
      {nested(65, "{\"a\":", "}"), false},
      {nested(100000, "[", "]"), false},
      {std::string(100000, '['), false},                      // never closed
      {"[\"" + std::string(1000, '[') + "\"]", true},         // brackets inside a string
      {"[\"\\\"" + std::string(1000, '[') + "\"]", true},     // after an escaped quote
      {std::string(1000, ']') + nested(64, "[", "]"), true},  // stray closers never lower the bound
  };
  for (const auto& c : cases) EXPECT_EQ(DSJsonDepthWithin(c.Text), c.Within) << c.Text.substr(0, 40);
}

TEST(DSCodecTest, JsonValuesBound) {
  auto list = [](size_t values) {  // an array holding values - 1 numbers
    std::string s = "[";
    for (size_t i = 1; i < values; ++i) s += i > 1 ? ",0" : "0";
    return s + "]";
  };
  const struct {
    std::string Text;
    bool Within;
  } cases[] = {
      {"", true},
      {list(4096), true},
      {list(4097), false},
      {"[\"" + std::string(10000, ',') + "\"]", true},  // commas inside a string
      {std::string(4096, '{'), false},
  };
  for (const auto& c : cases) EXPECT_EQ(DSJsonValuesWithin(c.Text), c.Within) << c.Text.substr(0, 40);
}

TEST(DSCodecTest, FramerSeparatesMessagesAndCopiesDataByCount) {
  TDSMessageFramer f;
  f.Feed("{\"a\":[1,-2,true,false,null]}  \r\n{\"data\":[-5        ,}]\"{[]}"s +
         "{\"error\":{\"name\":\"E\",\"code\":5,\"message\":\"m\"}{\"result\":[]}");
  ASSERT_TRUE(f.HasMessage());
  TDSNode a = f.PopMessage();
  EXPECT_EQ(a.Member("a")->Items.size(), 5u);
  EXPECT_EQ(a.Member("a")->Items[1].Int, -2);
  TDSNode d = f.PopMessage();
  EXPECT_EQ(d.Member("data")->Items[1].Str, "}]\"{[");
  TDSNode e = f.PopMessage();
  EXPECT_EQ(e.Member("error")->Member("message")->Str, "m");
  TDSNode r = f.PopMessage();
  EXPECT_TRUE(r.Member("result")->IsArray());
  EXPECT_FALSE(f.HasMessage());
  EXPECT_FALSE(f.InMessage());
}

// What a message that has begun but not ended holds may grow with its bytes by a small factor only,
// whatever their shape: no object per punctuation byte.
TEST(DSCodecTest, FramerMemoryFollowsTheInput) {
  auto repeat = [](const std::string& head, const std::string& unit, size_t bytes) {
    std::string s = head;
    while (s.size() < bytes) s += unit;
    return s;
  };
  constexpr size_t kBytes = 1024 * 1024;
  const std::string cases[] = {
      repeat("{", ",", kBytes),           repeat("{\"a\":[", ":", kBytes),     repeat("{\"a\":[", "[]]", kBytes),
      repeat("{\"a\":[", "0,", kBytes),   repeat("{\"a\":[", "\"\",", kBytes), repeat("{\"a\":[", "{},", kBytes),
      repeat("{", "\"k\":null,", kBytes), repeat("{\"a\":\"", "\xE9", kBytes),
  };
  auto heap = [] {
    const auto m = mallinfo2();
    return m.uordblks + m.hblkhd;  // small blocks and mapped ones
  };
  for (const std::string& c : cases) {
    TDSMessageFramer f(16 * 1024 * 1024);
    const size_t before = heap();
    size_t fed = 0;
    try {
      for (; fed < c.size(); fed += 4096) f.Feed(std::string_view(c).substr(fed, 4096));
    } catch (const TDBXError&) {}
    const size_t held = heap() - before;
    const size_t fedBytes = std::min(fed + 4096, c.size());
    // At most the values a message may have (4,096), each a member of a vector that doubled.
    const size_t values = 4096 * 2 * sizeof(TDSMember);
    EXPECT_LE(held, 4 * fedBytes + values + 64 * 1024) << c.substr(0, 12) << ": " << held << " bytes held";
    EXPECT_LE(held, f.HeldBytes() + 64 * 1024) << c.substr(0, 12) << ": the framer says " << f.HeldBytes();
  }
}

}  // namespace
}  // namespace vantrel
