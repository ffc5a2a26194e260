// The flow engine's side of rich free-text appearances: the annotation's
// style becomes the rich-text reader's descriptor, the RC body a flow
// document, and that document, laid out as one page the size of the text
// box, the appearance's text. InstallRichTextAppearances hands the reader
// to the annotation code (which sits below this layer).
#pragma once

#include <memory>
#include <string>

#include "Layout/FlowDocument/RC/RC2Flow.h"
#include "PDF/Annots/RichTextLayout.h"

namespace zel {
namespace Layout {

class iContentElement;
class iContentHandler;
class SimpleFlowDocument;

// The descriptor of a free-text style: DS, the DA font, size, spacing,
// leading and scale, which of them were given, the DR font's descriptor,
// the text colour (bytes truncated), contents, quadding and opacity.
TextAppearanceDescriptor DescriptorFromFreeTextStyle(const PDF::Annots::FreeTextStyle& style);

// Reads the rich text (throws "XML Parsing error" for text that is not
// well-formed XML) into a layout that the annotation code draws.
std::unique_ptr<PDF::Annots::iRichTextLayout> ReadRichTextAppearance(const std::string& rich_text,
                                                                     const PDF::Annots::FreeTextStyle& style);

// Registers ReadRichTextAppearance with the annotation code; answers true.
bool InstallRichTextAppearances() noexcept;

// The largest font size of the text runs below `node` (0 when none).
double MaxRunFontSize(const iContentElement* node);

}  // namespace Layout
}  // namespace zel
