// Reuse of an existing text-field appearance: the content before its Tx
// marked-content section is kept byte for byte (less any text objects), the
// section's old text goes, and what follows keeps everything but paths,
// text objects and form XObjects, so a refresh rewrites only the section.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace zel {
namespace PDF {
namespace Forms {

// One operator with its operands: bytes [begin, end) include the white
// space before the first operand; `tag` is the first name operand without
// its slash (empty when none).
struct ContentOp {
  size_t begin = 0;
  size_t end = 0;
  std::string op;
  std::string tag;
};

// Splits content into operators; an inline image (BI ... EI) is one entry.
// Bytes after the last operator (trailing space, a cut-off operand) are
// not part of any entry.
std::vector<ContentOp> SplitContentOps(std::string_view content);

// Splits a base appearance at its Tx section. `head` ends with the section
// begin; `tail` starts where the old section's content ended. False (and
// both empty) when the base has no Tx section. `is_form` tells whether a
// Do operand names a form XObject of the base's resources.
bool SplitAtTxSection(std::string_view base, const std::function<bool(const std::string&)>& is_form,
                      std::string& head, std::string& tail);

}  // namespace Forms
}  // namespace PDF
}  // namespace zel
