#include "core/datasnap/DSWireJson.h"

#include "core/base/Text.h"
#include "core/datasnap/DSErrors.h"

namespace vantrel {

const char* const kDSNestedTooDeeply = "Message nested too deeply";

namespace {
constexpr int kMaxDepth = kDSMaxJsonDepth;
bool IsBlank(uint8_t c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }
bool IsDigit(uint8_t c) { return c >= '0' && c <= '9'; }
bool IsLetter(uint8_t c) { return c >= 'a' && c <= 'z'; }
int HexValue(uint8_t c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}
bool IsRawKey(const std::string& s) { return s == "data" || s == "metadata" || s == "callback"; }
}  // namespace

const TDSNode* TDSNode::Member(std::string_view key) const {
  for (const auto& [k, v] : Members)
    if (k == key) return &v;
  return nullptr;
}

std::string_view TDSNode::SoleKey() const {
  return Kind == TKind::Object && Members.size() == 1 ? std::string_view(Members[0].Key) : std::string_view();
}

const TDSNode& TDSNode::SoleValue() const {
  static const TDSNode null;
  return Kind == TKind::Object && Members.size() == 1 ? Members[0].Value : null;
}

void TDSMessageFramer::Fail(const std::string& why) { throw TDBXError(why, TDBXError::ParseError); }

TDSNode TDSMessageFramer::PopMessage() {
  TDSNode n = std::move(FMessages.front());
  FMessages.pop_front();
  return n;
}

void TDSMessageFramer::Emit(TToken t) {
  // Track  "data" : [ N ,  so that the bytes after the comma are copied by count.
  switch (FRawStage) {
    case 0: break;
    case 1: FRawStage = t.Kind == TTok::Colon ? 2 : 0; break;
    case 2: FRawStage = t.Kind == TTok::BeginArray ? 3 : 0; break;
    case 3:
      FRawStage = t.Kind == TTok::Integer ? 4 : 0;
      FRawCount = t.Int;
      break;
    case 4:
      FRawStage = 0;
      if (t.Kind == TTok::Comma) {
        int64_t n = FRawCount < 0 ? -FRawCount : FRawCount;
        if (n > int64_t(FMaxMessage - FMessageBytes)) Fail("Declared data length too large");
        FTokens.push_back(std::move(t));
        FRawLeft = n;
        FRaw.clear();
        FState = TState::Raw;
        if (n == 0) {
          FState = TState::Normal;
          FTokens.push_back(TToken{TTok::Raw});
        }
        return;
      }
      break;
  }
  if (t.Kind == TTok::String && IsRawKey(t.Str)) FRawStage = 1;
  FTokens.push_back(std::move(t));
}

void TDSMessageFramer::Punct(uint8_t c) {
  if (FDepth == 0 && c != '{') Fail(std::string("Unexpected byte ") + std::to_string(c) + " between messages");
  switch (c) {
    case '{':
    case '[':
      if (++FDepth > kMaxDepth) Fail(kDSNestedTooDeeply);
      Emit(TToken{c == '{' ? TTok::BeginObject : TTok::BeginArray});
      return;
    case '}':
    case ']':
      Emit(TToken{c == '}' ? TTok::EndObject : TTok::EndArray});
      --FDepth;
      if (FDepth == 0) {
        CompleteMessage();
      } else if (FDepth == 1 && c == '}' && FTokens.size() > 1 && FTokens[1].Kind == TTok::String &&
                 FTokens[1].Str == "error") {
        // An error object: its writer never closes the outer brace.
        FTokens.push_back(TToken{TTok::EndObject});
        FDepth = 0;
        CompleteMessage();
      }
      return;
    case ':': Emit(TToken{TTok::Colon}); return;
    case ',': Emit(TToken{TTok::Comma}); return;
  }
}

void TDSMessageFramer::EndNumber() {
  FState = TState::Normal;
  std::string_view d = FLex;
  bool neg = !d.empty() && d[0] == '-';
  if (neg) d.remove_prefix(1);
  if (d.empty() || d.size() > 18) Fail("Invalid number");
  int64_t v = 0;
  for (char c : d) v = v * 10 + (c - '0');
  Emit(TToken{TTok::Integer, neg ? -v : v});
}

void TDSMessageFramer::EndLiteral() {
  FState = TState::Normal;
  if (FLex == "true") Emit(TToken{TTok::True});
  else if (FLex == "false") Emit(TToken{TTok::False});
  else if (FLex == "null") Emit(TToken{TTok::Null});
  else Fail("Invalid literal");
}

void TDSMessageFramer::Feed(const uint8_t* p, size_t n) {
  size_t i = 0;
  while (i < n) {
    if (FState == TState::Raw) {
      size_t take = size_t(std::min<int64_t>(FRawLeft, int64_t(n - i)));
      FRaw.append(reinterpret_cast<const char*>(p + i), take);
      i += take;
      FMessageBytes += take;
      FRawLeft -= int64_t(take);
      if (FRawLeft == 0) {
        FState = TState::Normal;
        FTokens.push_back(TToken{TTok::Raw, 0, std::move(FRaw)});
        FRaw.clear();
      }
      continue;
    }
    uint8_t c = p[i];
    if (FDepth > 0 || FState != TState::Normal) {
      if (++FMessageBytes > FMaxMessage) Fail("Message too large");
    }
    switch (FState) {
      case TState::Normal:
        if (IsBlank(c)) break;
        if (c == '{' || c == '}' || c == '[' || c == ']' || c == ':' || c == ',') {
          if (FDepth == 0) FMessageBytes = 1;
          Punct(c);
        } else if (FDepth == 0) {
          Fail(std::string("Unexpected byte ") + std::to_string(c) + " between messages");
        } else if (c == '"') {
          FState = TState::String;
          FText.clear();
        } else if (c == '-' || IsDigit(c)) {
          FState = TState::Number;
          FLex.assign(1, char(c));
        } else if (IsLetter(c)) {
          FState = TState::Literal;
          FLex.assign(1, char(c));
        } else {
          Fail(std::string("Unexpected byte ") + std::to_string(c));
        }
        break;
      case TState::String:
        if (c == '"') {
          FState = TState::Normal;
          Emit(TToken{TTok::String, 0, Utf16ToUtf8(FText)});
        } else if (c == '\\') {
          FState = TState::Escape;
        } else {
          FText.push_back(char16_t(c));
        }
        break;
      case TState::Escape:
        FState = TState::String;
        switch (c) {
          case 'b': FText.push_back(u'\b'); break;
          case 'f': FText.push_back(u'\f'); break;
          case 'n': FText.push_back(u'\n'); break;
          case 'r': FText.push_back(u'\r'); break;
          case 't': FText.push_back(u'\t'); break;
          case 'u':
            FState = TState::Unicode;
            FLex.clear();
            break;
          default: FText.push_back(char16_t(c));
        }
        break;
      case TState::Unicode:
        if (HexValue(c) < 0) Fail("Invalid \\u escape");
        FLex.push_back(char(c));
        if (FLex.size() == 4) {
          unsigned v = 0;
          for (char h : FLex) v = v * 16 + unsigned(HexValue(uint8_t(h)));
          FText.push_back(char16_t(v));
          FState = TState::String;
        }
        break;
      case TState::Number:
        if (IsDigit(c)) {
          if (FLex.size() > 20) Fail("Invalid number");
          FLex.push_back(char(c));
          break;
        }
        EndNumber();
        continue;  // the byte after the number is read again
      case TState::Literal:
        if (IsLetter(c)) {
          if (FLex.size() > 5) Fail("Invalid literal");
          FLex.push_back(char(c));
          break;
        }
        EndLiteral();
        continue;
      case TState::Raw: break;
    }
    ++i;
  }
}

void TDSMessageFramer::CompleteMessage() {
  size_t i = 0;
  TDSNode n = Build(i, 0);
  if (i != FTokens.size()) Fail("Malformed message");
  FTokens.clear();
  FRawStage = 0;
  FMessageBytes = 0;
  FMessages.push_back(std::move(n));
}

TDSNode TDSMessageFramer::Build(size_t& i, int depth) {
  if (i >= FTokens.size() || depth > kMaxDepth) Fail("Malformed message");
  TToken& t = FTokens[i++];
  TDSNode n;
  switch (t.Kind) {
    case TTok::Null: return n;
    case TTok::True:
    case TTok::False:
      n.Kind = TDSNode::TKind::Boolean;
      n.Bool = t.Kind == TTok::True;
      return n;
    case TTok::Integer:
      n.Kind = TDSNode::TKind::Integer;
      n.Int = t.Int;
      return n;
    case TTok::String:
    case TTok::Raw:
      n.Kind = t.Kind == TTok::String ? TDSNode::TKind::String : TDSNode::TKind::Bytes;
      n.Str = std::move(t.Str);
      return n;
    case TTok::BeginArray:
      n.Kind = TDSNode::TKind::Array;
      if (i < FTokens.size() && FTokens[i].Kind == TTok::EndArray) {
        ++i;
        return n;
      }
      for (;;) {
        n.Items.push_back(Build(i, depth + 1));
        if (i >= FTokens.size()) Fail("Malformed message");
        TTok k = FTokens[i++].Kind;
        if (k == TTok::EndArray) return n;
        if (k != TTok::Comma) Fail("Malformed message");
      }
    case TTok::BeginObject:
      n.Kind = TDSNode::TKind::Object;
      if (i < FTokens.size() && FTokens[i].Kind == TTok::EndObject) {
        ++i;
        return n;
      }
      for (;;) {
        if (i + 1 >= FTokens.size() || FTokens[i].Kind != TTok::String || FTokens[i + 1].Kind != TTok::Colon)
          Fail("Malformed message");
        std::string key = std::move(FTokens[i].Str);
        i += 2;
        n.Members.push_back(TDSMember{std::move(key), Build(i, depth + 1)});
        if (i >= FTokens.size()) Fail("Malformed message");
        TTok k = FTokens[i++].Kind;
        if (k == TTok::EndObject) return n;
        if (k != TTok::Comma) Fail("Malformed message");
      }
    default: Fail("Malformed message");
  }
  return n;
}

void DSWriteString(std::string& out, std::string_view utf8, TDSStringStyle style) {
  const bool rest = style == TDSStringStyle::Rest;
  const char* hex = rest ? "0123456789abcdef" : "0123456789ABCDEF";
  const char16_t highestPlain = rest ? 0x7E : 0xFF;
  out.push_back('"');
  for (char16_t c : Utf8ToUtf16(utf8)) {
    switch (c) {
      case u'"': out += "\\\""; continue;
      case u'\\': out += "\\\\"; continue;
      case u'/':
        if (!rest) break;
        out += "\\/";
        continue;
      case u'\b': out += "\\b"; continue;
      case u'\f': out += "\\f"; continue;
      case u'\n': out += "\\n"; continue;
      case u'\r': out += "\\r"; continue;
      case u'\t': out += "\\t"; continue;
      default: break;
    }
    if (c < 0x20 || c > highestPlain) {
      out += "\\u";
      for (int s = 12; s >= 0; s -= 4) out.push_back(hex[(c >> s) & 0xF]);
    } else {
      out.push_back(char(c));
    }
  }
  out.push_back('"');
}

bool DSJsonDepthWithin(std::string_view text, int maxDepth) {
  int depth = 0;
  bool inString = false, escaped = false;
  for (char c : text) {
    if (inString) {
      if (escaped) escaped = false;
      else if (c == '\\') escaped = true;
      else if (c == '"') inString = false;
    } else if (c == '"') {
      inString = true;
    } else if (c == '[' || c == '{') {
      if (++depth > maxDepth) return false;
    } else if ((c == ']' || c == '}') && depth > 0) {
      --depth;
    }
  }
  return true;
}

std::string DSQuote(std::string_view utf8) {
  std::string s;
  DSWriteString(s, utf8);
  return s;
}

void DSWriteData(std::string& out, int64_t count, std::string_view bytes) {
  out += "{\"data\":[";
  out += std::to_string(count);
  out += ',';
  out += bytes;
  out += "]}";
}

}  // namespace vantrel
