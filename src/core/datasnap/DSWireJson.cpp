#include "core/datasnap/DSWireJson.h"

#include "core/base/Text.h"
#include "core/datasnap/DSErrors.h"

namespace vantrel {

const char* const kDSNestedTooDeeply = "Message nested too deeply";
const char* const kDSTooManyValues = "Message has too many values";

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
// What a value may cost at most: a member in a vector that has doubled.
constexpr size_t kValueBytes = 2 * sizeof(TDSMember);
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
  TDSNode n = std::move(FMessages.front().first);
  FQueuedBytes -= FMessages.front().second;
  FMessages.pop_front();
  return n;
}

size_t TDSMessageFramer::HeldBytes() const {
  return FQueuedBytes + FMessageBytes + FValues * kValueBytes + FText.capacity() * sizeof(char16_t) + FLex.capacity() +
         FRaw.capacity();
}

void TDSMessageFramer::Emit(TTok kind, int64_t i, std::string s) {
  // Track  "data" : [ N ,  so that the bytes after the comma are copied by count.
  switch (FRawStage) {
    case 0: break;
    case 1: FRawStage = kind == TTok::Colon ? 2 : 0; break;
    case 2: FRawStage = kind == TTok::BeginArray ? 3 : 0; break;
    case 3:
      FRawStage = kind == TTok::Integer ? 4 : 0;
      FRawCount = i;
      break;
    case 4:
      FRawStage = 0;
      if (kind == TTok::Comma) {
        int64_t n = FRawCount < 0 ? -FRawCount : FRawCount;
        if (n > int64_t(FMaxMessage - FMessageBytes)) Fail("Declared data length too large");
        Add(kind, 0, {});
        FRawLeft = n;
        FRaw.clear();
        FState = TState::Raw;
        if (n == 0) {
          FState = TState::Normal;
          Add(TTok::Raw, 0, {});
        }
        return;
      }
      break;
  }
  if (kind == TTok::String && IsRawKey(s)) FRawStage = 1;
  Add(kind, i, std::move(s));
}

// Puts the token into the message's tree at once, checking that it may come here.
void TDSMessageFramer::Add(TTok kind, int64_t i, std::string s) {
  if (FOpen.empty()) {  // the message's first brace
    FMessage = TDSNode();
    FMessage.Kind = TDSNode::TKind::Object;
    FOpen.push_back(TOpen{&FMessage, TExpect::KeyOrEnd});
    FValues = 1;
    return;
  }
  TOpen& top = FOpen.back();
  switch (top.Expect) {
    case TExpect::ValueOrEnd:
      if (kind == TTok::EndArray) return Close(kind);
      return AddValue(kind, i, std::move(s));
    case TExpect::Value: return AddValue(kind, i, std::move(s));
    case TExpect::CommaOrEnd:
      if (kind == TTok::Comma) {
        top.Expect = top.Node->Kind == TDSNode::TKind::Array ? TExpect::Value : TExpect::Key;
        return;
      }
      if (kind == (top.Node->Kind == TDSNode::TKind::Array ? TTok::EndArray : TTok::EndObject)) return Close(kind);
      break;
    case TExpect::KeyOrEnd:
      if (kind == TTok::EndObject) return Close(kind);
      [[fallthrough]];
    case TExpect::Key:
      if (kind != TTok::String) break;
      FKey = std::move(s);
      top.Expect = TExpect::Colon;
      return;
    case TExpect::Colon:
      if (kind != TTok::Colon) break;
      top.Expect = TExpect::Value;
      return;
  }
  Fail("Malformed message");
}

void TDSMessageFramer::AddValue(TTok kind, int64_t i, std::string s) {
  if (++FValues > FMaxValues) Fail(kDSTooManyValues);
  TOpen& top = FOpen.back();
  TDSNode* n;
  if (top.Node->Kind == TDSNode::TKind::Array) {
    n = &top.Node->Items.emplace_back();
  } else {
    top.Node->Members.push_back(TDSMember{std::move(FKey), TDSNode()});
    FKey.clear();
    n = &top.Node->Members.back().Value;
  }
  top.Expect = TExpect::CommaOrEnd;
  switch (kind) {
    case TTok::Null: return;
    case TTok::True:
    case TTok::False:
      n->Kind = TDSNode::TKind::Boolean;
      n->Bool = kind == TTok::True;
      return;
    case TTok::Integer:
      n->Kind = TDSNode::TKind::Integer;
      n->Int = i;
      return;
    case TTok::String:
    case TTok::Raw:
      n->Kind = kind == TTok::String ? TDSNode::TKind::String : TDSNode::TKind::Bytes;
      n->Str = std::move(s);
      return;
    case TTok::BeginArray:
      n->Kind = TDSNode::TKind::Array;
      FOpen.push_back(TOpen{n, TExpect::ValueOrEnd});  // n stays put: its parent grows after it closed
      return;
    case TTok::BeginObject:
      n->Kind = TDSNode::TKind::Object;
      FOpen.push_back(TOpen{n, TExpect::KeyOrEnd});
      return;
    default: Fail("Malformed message");
  }
}

void TDSMessageFramer::Close(TTok kind) {
  FOpen.pop_back();
  FDepth = int(FOpen.size());
  if (FOpen.empty()) return CompleteMessage();
  // An error object: its writer never closes the outer brace.
  if (FOpen.size() == 1 && kind == TTok::EndObject && FMessage.Members.size() == 1 &&
      FMessage.Members[0].Key == "error") {
    FOpen.clear();
    FDepth = 0;
    CompleteMessage();
  }
}

void TDSMessageFramer::Punct(uint8_t c) {
  if (FDepth == 0 && c != '{') Fail(std::string("Unexpected byte ") + std::to_string(c) + " between messages");
  switch (c) {
    case '{':
    case '[':
      if (FDepth + 1 > kMaxDepth) Fail(kDSNestedTooDeeply);
      Emit(c == '{' ? TTok::BeginObject : TTok::BeginArray);
      FDepth = int(FOpen.size());
      return;
    case '}':
    case ']': Emit(c == '}' ? TTok::EndObject : TTok::EndArray); return;
    case ':': Emit(TTok::Colon); return;
    case ',': Emit(TTok::Comma); return;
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
  Emit(TTok::Integer, neg ? -v : v);
}

void TDSMessageFramer::EndLiteral() {
  FState = TState::Normal;
  if (FLex == "true") Emit(TTok::True);
  else if (FLex == "false") Emit(TTok::False);
  else if (FLex == "null") Emit(TTok::Null);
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
        Add(TTok::Raw, 0, std::move(FRaw));
        FRaw = std::string();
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
          Emit(TTok::String, 0, Utf16ToUtf8(FText));
          if (FText.capacity() > 4096) std::u16string().swap(FText);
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
  const size_t held = FMessageBytes + FValues * kValueBytes;
  FMessages.emplace_back(std::move(FMessage), held);
  FQueuedBytes += held;
  FMessage = TDSNode();
  FKey.clear();
  FRawStage = 0;
  FMessageBytes = 0;
  FValues = 0;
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

namespace {

// Calls take(c) for each byte of the JSON text that lies outside its strings, in one pass; stops
// with false as soon as take does.
template <class F>
bool EachByteOutsideStrings(std::string_view text, F take) {
  bool inString = false, escaped = false;
  for (char c : text) {
    if (inString) {
      if (escaped) escaped = false;
      else if (c == '\\') escaped = true;
      else if (c == '"') inString = false;
    } else if (c == '"') {
      inString = true;
    } else if (!take(c)) {
      return false;
    }
  }
  return true;
}

}  // namespace

bool DSJsonDepthWithin(std::string_view text, int maxDepth) {
  int depth = 0;
  return EachByteOutsideStrings(text, [&](char c) {
    if (c == '[' || c == '{') return ++depth <= maxDepth;
    if ((c == ']' || c == '}') && depth > 0) --depth;
    return true;
  });
}

bool DSJsonValuesWithin(std::string_view text, size_t maxValues) {
  size_t separators = 0;
  return EachByteOutsideStrings(
      text, [&](char c) { return !(c == '[' || c == '{' || c == ',') || ++separators < maxValues; });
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
