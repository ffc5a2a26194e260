// Fuzzes the HTML text step with its character references and the number
// labels. Parameter bytes: the white-space flag, a label value, format and
// language choice; the rest is markup text, read step by step as the HTML
// tokenizer does.
#include <cstring>
#include <string>

#include "FuzzSupport.h"
#include "Layout/FlowDocument/CharacterReferences.h"
#include "Layout/FlowDocument/NumberLabels.h"

namespace {

class CountingHandler : public zel::Layout::iHTMLTextHandler {
 public:
  void OnText(zel::StringRef text) override { bytes += text.size(); }
  void OnPendingText(zel::StringRef text) override { bytes += text.size(); }
  void OnMessage(zel::UInt32, zel::StringRef) override { ++messages; }
  std::size_t bytes = 0;
  std::size_t messages = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace zel;
  if (size < 7) return 0;
  static const char* const kLanguages[] = {"", "de", "fr-CA", "es", "en"};
  Int32 value;
  std::memcpy(&value, data + 1, 4);
  const std::string label = Layout::FormatNumber(value, data[5], kLanguages[data[6] % 5]);
  if (label.size() > 8192) __builtin_trap();  // labels stay bounded (1000 repeats at most)

  const std::string text(reinterpret_cast<const char*>(data + 7), size - 7);
  CountingHandler handler;
  Layout::HTMLTokenizerState tokenizer;
  tokenizer.handler = &handler;
  tokenizer.input = StringRef(text);
  tokenizer.total_length = static_cast<UInt32>(text.size());
  tokenizer.end_text_at_space = (data[0] & 1) != 0;
  while (!tokenizer.input.empty()) {
    const UInt32 before = tokenizer.input.size();
    Layout::ReadCharacterData(tokenizer);
    // Skip the character the step stopped at, as the tokenizer would.
    if (!tokenizer.input.empty() && tokenizer.input.size() == before) tokenizer.input.RemovePrefix(1);
  }
  // References never grow a text: "&#x10FFFF;" is the shortest form of four bytes.
  if (handler.bytes > text.size()) __builtin_trap();
  return 0;
}
