/*
 * Cuts one run of character data off the tokenizer's input and hands it to the handler with its
 * references decoded. Control goes from ReadCharacterData through DecodeCharacterReferences, which
 * splits the run at each '&', to DecodeCharacterReference, which reads a single reference and
 * finds names by binary search. A code point of 0 stands for failure along this path, so U+0000
 * can't be expressed by a reference.
 */
#include "Layout/FlowDocument/CharacterReferences.h"

#include "Common/UnicodeUtils.h"
#include "Common/HexDigit.h"

namespace zel {
namespace Layout {

extern const EntityEntry kEntityEntries[256];
extern const UInt32 kEntityEntryCount;

namespace {

constexpr UInt32 kMaxCodePoint = 0x10FFFF;

bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsHexDigit(char c) { return Common::HexDigitValue(static_cast<unsigned char>(c)) >= 0; }
bool IsAlnum(char c) { return IsDigit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// Byte order over the shorter length, the shorter name first when equal.
bool NameLess(StringRef a, StringRef b) {
  const UInt32 n = a.size() < b.size() ? a.size() : b.size();
  // The empty case skips memcmp, whose pointers must be valid even for length 0. It compares
  // unsigned bytes, so 'Z' sorts before 'a'.
  const int c = n == 0 ? 0 : std::memcmp(a.Data(), b.Data(), n);
  return c != 0 ? c < 0 : a.size() < b.size();
}

// Cuts the longest prefix that satisfies `pred` off `text` and returns it; the run may be empty.
template <typename Pred>
StringRef TakeRun(StringRef& text, Pred pred) {
  UInt32 n = 0;
  while (n < text.size() && pred(text[n])) ++n;
  const StringRef run(text.Data(), n);
  text.RemovePrefix(n);
  return run;
}

// The value of a run of digits in `base`; false for an empty run or one
// wider than 32 bits.
bool ParseRun(StringRef run, UInt32 base, UInt32& out) {
  if (run.empty()) return false;
  UInt64 value = 0;
  for (char c : run) {
    const UInt32 d = static_cast<UInt32>(Common::HexDigitValue(static_cast<unsigned char>(c)));
    value = value * base + d;
    // Checked after each digit, so `value` is at most 0xFFFFFFFF before the next step and can't
    // overflow 64 bits, however long the run is.
    if (value > 0xFFFFFFFFu) return false;
  }
  out = static_cast<UInt32>(value);
  return true;
}

void AppendCodePoint(ReferenceTextBuilder& builder, UInt32 cp) {
  char buffer[8];
  builder.Append(Uni::EncodeCodePointUtf8(cp, buffer));
}

}  // namespace

const EntityTable& GetEntityTable() noexcept {
  static const EntityTable kTable{kEntityEntries, kEntityEntryCount};
  return kTable;
}

UInt32 LookupEntity(StringRef name) noexcept {
  const EntityEntry* first = kEntityEntries;
  UInt32 count = kEntityEntryCount;
  // Lower-bound search: entries before `first` sort below the name. With 5 entries left, half is
  // 2; a smaller middle entry drops 3 and leaves 2, otherwise the first 2 remain.
  while (count > 0) {
    const UInt32 half = count / 2;
    if (NameLess(first[half].name, name)) {
      first += half + 1;
      count -= half + 1;
    } else {
      count = half;
    }
  }
  // The search may end one past the last entry, which must not be read.
  if (first != kEntityEntries + kEntityEntryCount && first->name == name) return first->code_point;
  return 0;
}

void HTMLTokenizerState::Report(StringRef message) const {
  if (handler != nullptr) handler->OnMessage(Offset(), message);
}

UInt32 DecodeCharacterReference(const HTMLTokenizerState& tokenizer, StringRef& cursor) {
  StringRef c = cursor;
  UInt32 value = 0;
  if (c.StartsWithChar('#')) {
    c.RemovePrefix(1);
    if (c.StartsWithChar('x') || c.StartsWithChar('X')) {
      c.RemovePrefix(1);
      if (!ParseRun(TakeRun(c, IsHexDigit), 16, value)) {
        tokenizer.Report("Invalid hex numeric character reference.");
        return 0;
      }
    } else if (!ParseRun(TakeRun(c, IsDigit), 10, value)) {
      tokenizer.Report("Invalid decimal numeric character reference.");
      return 0;
    }
    if (c.StartsWithChar(';')) {
      c.RemovePrefix(1);
    } else {
      tokenizer.Report("Character reference doesn't have semicolon terminator.");
    }
    // "#x41;" passes and gives 65, while "#x110000;" fits the 32 bits of ParseRun and is turned
    // down only here.
    if (value == 0 || value == 13 || (value >= 128 && value <= 159) ||
        (value >= 0xD800 && value <= 0xDFFF) || value > kMaxCodePoint) {
      tokenizer.Report("Invalid numeric character reference (out of range).");
      return 0;
    }
    cursor = c;
    return value;
  }
  // The whole alphanumeric run is the name, with no retry on a shorter prefix: "copy2" is not read
  // as "copy" and a digit.
  value = LookupEntity(TakeRun(c, IsAlnum));
  if (value == 0) return 0;
  if (c.StartsWithChar(';')) {
    c.RemovePrefix(1);
  } else if (value > 254) {
    tokenizer.Report("Character named reference doesn't have semicolon terminator.");
    return 0;
  }
  cursor = c;
  return value;
}

StringRef DecodeCharacterReferences(const HTMLTokenizerState& tokenizer, StringRef text,
                                    ReferenceTextBuilder& builder) {
  const UInt32 amp = text.FindChar('&');
  if (amp == StringRef::npos) return text;
  builder.Append(StringRef(text.Data(), amp));
  StringRef rest(text.Data() + amp, text.size() - amp);
  // `rest` is empty or starts at an '&' on each test. Decoded characters go straight to the
  // builder and are not scanned again, so "&amp;lt;" becomes "&lt;".
  while (rest.StartsWithChar('&')) {
    rest.RemovePrefix(1);
    const UInt32 cp = DecodeCharacterReference(tokenizer, rest);
    if (cp != 0) {
      AppendCodePoint(builder, cp);
    } else {
      builder.Append(StringRef("&", 1));
    }
    const UInt32 next = rest.FindChar('&');
    const UInt32 plain = next == StringRef::npos ? rest.size() : next;
    builder.Append(StringRef(rest.Data(), plain));
    rest.RemovePrefix(plain);
  }
  return builder.View();
}

void ReadCharacterData(HTMLTokenizerState& tokenizer) {
  // One pass finds the end of the text and whether it holds a reference;
  // most text has none and is handed on as it stands in the input.
  const char* const begin = tokenizer.input.Data();
  const UInt32 size = tokenizer.input.size();
  const bool at_space = tokenizer.end_text_at_space;
  bool has_reference = false;
  UInt32 n = 0;
  for (; n < size; ++n) {
    const char c = begin[n];
    if (c == '<') break;
    if (c == '&') has_reference = true;
    else if (at_space && (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f')) break;
  }
  const StringRef raw(begin, n);
  // The input moves on before decoding, so messages raised by the decoding carry the offset of the
  // run's end.
  tokenizer.input.RemovePrefix(n);
  const auto deliver = [&tokenizer](const StringRef& text) {
    if (!tokenizer.pending_text.empty()) {
      if (tokenizer.handler != nullptr) tokenizer.handler->OnPendingText(tokenizer.pending_text);
      tokenizer.pending_text = StringRef();
    }
    if (tokenizer.handler != nullptr) tokenizer.handler->OnText(text);
    tokenizer.text_pending = false;
  };
  if (!has_reference) {
    deliver(raw);
    return;
  }
  ReferenceTextBuilder builder;
  // The delivered view may point into `builder`, which therefore has to live until the handler
  // returns.
  deliver(DecodeCharacterReferences(tokenizer, raw, builder));
}

}  // namespace Layout
}  // namespace zel
