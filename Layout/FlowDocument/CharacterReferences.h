// Named and numeric character references of HTML text: the constant table
// of named references (HTML 4.01 plus AMP, GT, LT, QUOT), its lookup, and
// the decoding of references in text for the HTML tokenizer. Problems are
// reported to the tokenizer's handler as (offset, message) and never throw;
// a reference that fails stays in the text as written.
#pragma once

#include "Common/BasicTypes.h"
#include "Common/StackBackedString.h"
#include "Common/StringRef.h"

namespace zel {
namespace Layout {

struct EntityEntry {
  StringRef name;  // ASCII letters and digits, no ';'
  UInt32 code_point;
};

// Sorted by name in byte order; read-only after start-up.
struct EntityTable {
  const EntityEntry* entries;
  UInt32 count;
};
const EntityTable& GetEntityTable() noexcept;

// The code point of a name, or 0 when the table has no such name (case
// matters).
UInt32 LookupEntity(StringRef name) noexcept;

// What the HTML tokenizer hands its events to, as far as text goes.
class iHTMLTextHandler {
 public:
  virtual ~iHTMLTextHandler() = default;
  virtual void OnText(StringRef text) = 0;
  virtual void OnPendingText(StringRef text) = 0;
  virtual void OnMessage(UInt32 offset, StringRef message) = 0;
};

// The tokenizer state the text step uses: the input still to read (its
// distance from the total length is the current offset), a pending text
// and two flags.
struct HTMLTokenizerState {
  iHTMLTextHandler* handler = nullptr;
  StringRef input;
  UInt32 total_length = 0;
  StringRef pending_text;
  bool text_pending = false;
  bool end_text_at_space = false;

  UInt32 Offset() const noexcept { return total_length - input.size(); }
  void Report(StringRef message) const;
};

using ReferenceTextBuilder = StackBackedString<128>;

// `cursor` starts just after an '&'. Answers the code point and moves the
// cursor past the reference, or answers 0 and leaves it. Numeric values
// above U+10FFFF are out of range like surrogates.
UInt32 DecodeCharacterReference(const HTMLTokenizerState& tokenizer, StringRef& cursor);

// `text` with every reference replaced by its UTF-8 bytes. Without an '&'
// the answer is `text` itself; otherwise the text is built in `builder` and
// the answer views it.
StringRef DecodeCharacterReferences(const HTMLTokenizerState& tokenizer, StringRef text,
                                    ReferenceTextBuilder& builder);

// The tokenizer's text step: reads up to the next '<' (or white space with
// the flag set), decodes it and delivers any pending text, then the text.
void ReadCharacterData(HTMLTokenizerState& tokenizer);

}  // namespace Layout
}  // namespace zel
