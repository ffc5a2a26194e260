// The flow layout of free-text and redaction appearance text. The flow
// engine sits in a layer above the annotations and registers its reader
// here; without one, text is drawn by the plain-text layout in the default
// style. Plain text (a redaction's overlay) is read with an empty rich text.
#pragma once

#include <memory>
#include <string>

#include "PDF/Annots/PlainText.h"

namespace zel {
namespace PDF {
namespace Annots {

// Rich text read into a laid-out-ready form, drawn once.
class iRichTextLayout {
 public:
  virtual ~iRichTextLayout() = default;
  // Writes the text into `box` (layout coordinates) through the writer,
  // placed by `placement`, as LayoutPlainText does.
  virtual PlainTextResult Write(ElementWriter& writer, ElementBuilder& builder, SDF::SDFDoc& doc,
                                const Common::Rect& box, const PlainTextPlacement& placement) = 0;
};

// Reads `rich_text` (UTF-8, the RC entry) with the style's defaults. Throws
// Common::Exception for rich text that cannot be read at all.
using RichTextReaderFn = std::unique_ptr<iRichTextLayout> (*)(const std::string& rich_text,
                                                              const FreeTextStyle& style);

// A later call replaces the earlier reader; null removes it.
void SetRichTextReader(RichTextReaderFn reader) noexcept;
RichTextReaderFn GetRichTextReader() noexcept;

}  // namespace Annots
}  // namespace PDF
}  // namespace zel
