#pragma once
// The JSON-like text of the DataSnap TCP stream. Messages are objects written back to back with no
// framing; strings are Latin-1 bytes plus \uXXXX escapes (not UTF-8); binary payloads sit inside
// {"data":[N,<N raw bytes>]} (also "metadata" and "callback") and are copied by count.
//
// TDSMessageFramer is the streaming tokenizer: it takes the bytes as they arrive, in any split, and
// hands out each complete top-level message as a TDSNode tree. An error object
// {"error":{...}  (whose outer brace is never closed by its writer) ends at its inner brace.
#include <cstdint>
#include <deque>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vantrel {

struct TDSMember;

// How many values (of any kind, arrays and objects among them) one JSON message from the network
// may hold: what a parsed message costs grows with them, not only with its bytes.
constexpr size_t kDSMaxJsonValues = 4096;
extern const char* const kDSTooManyValues;  // "Message has too many values"

struct TDSNode {
  enum class TKind { Null, Boolean, Integer, String, Bytes, Array, Object };
  TKind Kind = TKind::Null;
  bool Bool = false;
  int64_t Int = 0;
  std::string Str;                 // String: UTF-8; Bytes: the raw bytes
  std::vector<TDSNode> Items;      // Array
  std::vector<TDSMember> Members;  // Object, in order

  bool IsArray() const { return Kind == TKind::Array; }
  bool IsInt() const { return Kind == TKind::Integer; }
  bool IsString() const { return Kind == TKind::String; }
  // Member by exact key, or nullptr.
  const TDSNode* Member(std::string_view key) const;
  // The key of a single-member object ("" otherwise) and its value.
  std::string_view SoleKey() const;
  const TDSNode& SoleValue() const;
};

struct TDSMember {
  std::string Key;
  TDSNode Value;
};

class TDSMessageFramer {
 public:
  explicit TDSMessageFramer(size_t maxMessageBytes = 16 * 1024 * 1024, size_t maxValues = kDSMaxJsonValues)
      : FMaxMessage(maxMessageBytes), FMaxValues(maxValues) {}

  // Consumes all bytes; complete messages queue up for PopMessage. Throws TDBXError (ParseError)
  // on bytes that cannot be part of a message, on a message over the size bound or with more values
  // than maxValues; the stream cannot be resynchronised after that. The tree is built as the tokens
  // come, so a message that has begun holds its values and the text of the token being read, never
  // a token per byte.
  void Feed(const uint8_t* p, size_t n);
  void Feed(std::string_view s) { Feed(reinterpret_cast<const uint8_t*>(s.data()), s.size()); }
  bool HasMessage() const { return !FMessages.empty(); }
  TDSNode PopMessage();
  // True while part of a message has arrived but not its end.
  bool InMessage() const { return FDepth > 0 || FState != TState::Normal; }
  // About how many bytes of memory the message that has begun and the complete ones not yet taken
  // hold (their texts, values and the token being read).
  size_t HeldBytes() const;

 private:
  enum class TState { Normal, String, Escape, Unicode, Number, Literal, Raw };
  enum class TTok {
    BeginObject,
    EndObject,
    BeginArray,
    EndArray,
    Colon,
    Comma,
    String,
    Integer,
    True,
    False,
    Null,
    Raw
  };
  // What the innermost open array or object takes next.
  enum class TExpect { ValueOrEnd, Value, CommaOrEnd, KeyOrEnd, Key, Colon };
  struct TOpen {
    TDSNode* Node;
    TExpect Expect;
  };
  void Fail(const std::string& why);
  void Punct(uint8_t c);
  void Emit(TTok kind, int64_t i = 0, std::string s = {});
  void Add(TTok kind, int64_t i, std::string s);
  void AddValue(TTok kind, int64_t i, std::string s);
  void Close(TTok kind);
  void EndNumber();
  void EndLiteral();
  void CompleteMessage();

  size_t FMaxMessage;
  size_t FMaxValues;
  size_t FMessageBytes = 0;
  size_t FValues = 0;       // of the message that has begun
  size_t FQueuedBytes = 0;  // of the complete messages not yet taken
  TState FState = TState::Normal;
  int FDepth = 0;
  std::u16string FText;
  std::string FLex;  // digits of a number, letters of a literal, hex of \u
  int64_t FRawLeft = 0;
  std::string FRaw;
  int FRawStage = 0;  // progress through  "data" : [ N ,
  int64_t FRawCount = 0;
  TDSNode FMessage;                                  // the message that has begun
  std::vector<TOpen> FOpen;                          // its open arrays and objects, outermost first
  std::string FKey;                                  // the key of the member whose value comes next
  std::deque<std::pair<TDSNode, size_t>> FMessages;  // with what each holds
};

// How a string is quoted: on the wire, Latin-1 bytes as they are with upper-case \u escapes for
// controls and characters above U+00FF; in REST replies pure ASCII, "/" escaped, lower-case \u
// escapes for everything outside printable ASCII.
enum class TDSStringStyle { Wire, Rest };
// Appends s (UTF-8) as a quoted JSON string; quote, backslash and controls are always escaped.
void DSWriteString(std::string& out, std::string_view utf8, TDSStringStyle style = TDSStringStyle::Wire);
std::string DSQuote(std::string_view utf8);
// {"data":[N,<bytes>]}
void DSWriteData(std::string& out, int64_t count, std::string_view bytes);

// How deep arrays and objects from the network may nest: the stream's bound, applied as well to
// every JSON text (REST bodies, pendant messages) before a JSON library parses it, since copying,
// comparing or printing a parsed value recurses once per level.
constexpr int kDSMaxJsonDepth = 64;
extern const char* const kDSNestedTooDeeply;  // "Message nested too deeply"
// True when no array or object of the JSON text lies deeper than maxDepth (brackets inside strings
// do not count). One pass over the bytes, no recursion; says nothing about the rest of the syntax.
bool DSJsonDepthWithin(std::string_view text, int maxDepth = kDSMaxJsonDepth);
// True when the JSON text holds at most maxValues values (counted by the commas, brackets and braces
// outside strings, which is at least one less than the values); checked before a parse, like the depth.
bool DSJsonValuesWithin(std::string_view text, size_t maxValues = kDSMaxJsonValues);

}  // namespace vantrel
