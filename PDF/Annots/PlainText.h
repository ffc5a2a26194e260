// The plain text layout of free text and redaction overlays, used where no
// flow layout is registered (see RichTextLayout.h): text in one font, size
// and colour, broken at CR and LF and at word breaks to the box width, set
// from the top of the box. The shift helpers serve both layouts.
#pragma once

#include <optional>
#include <string>

#include "Common/ColorPt.h"
#include "Common/Matrix2D.h"
#include "Common/Rect.h"
#include "Common/UString.h"

namespace zel {
namespace SDF {
class Obj;
class SDFDoc;
}  // namespace SDF
namespace PDF {

class ElementBuilder;
class ElementWriter;
class Font;

namespace Annots {

// The text style handed to the layout.
struct FreeTextStyle {
  std::string default_style;  // DS, CSS declarations
  std::string font_name;
  double font_size = 12;
  double char_spacing = -1;      // -1: not given
  double leading = -1;           // -1: not given
  double horizontal_scale = -1;  // percent; -1: not given
  bool color_given = false, font_given = false, size_given = false;
  Int32 alignment = -1;  // Q: 0 left, 1 centre, 2 right
  double opacity = 1;
  bool free_text_mode = false;
  ColorPt text_color = ColorPt(0, 0, 0);  // RGB
  UString contents;
  // A font dictionary to use instead of a standard font by name (DR's).
  SDF::Obj* font_dict = nullptr;
  // What the DR font's descriptor says of the face, when it has one.
  struct DescriptorFont {
    std::string family;  // FontFamily
    std::string name;    // FontName
    Int32 weight = -1;   // FontWeight; -1 when absent
    bool italic = false; // the italic bit of Flags
  };
  std::optional<DescriptorFont> descriptor_font;
};

// The face record of a font dictionary's descriptor; none without a
// descriptor dictionary. Entries of the wrong kind read as absent.
std::optional<FreeTextStyle::DescriptorFont> ReadDescriptorFont(SDF::Obj* font);

struct PlainTextResult {
  bool top_aligned = true;
  bool vertically_centred = false;
  double first_line_height = -1;
  Int32 lines = 0;
};

// Where the laid-out text goes: the matrix from the layout box to the form,
// and the move of the text to the top of the box (free text only).
struct PlainTextPlacement {
  Common::Matrix2D matrix;
  bool adjust_vertical = false;
  Int32 rotation = 0;  // 0, 90, 180 or 270
  bool centred = false;
  double border_width = 0;
  // Line breaks at the start of the text: the text starts that many sizes lower.
  Int32 leading_breaks = 0;
};

// The distance the text moves up (down when negative) so that the top of
// its first line, `first_line` in layout coordinates, sits at the top of
// `box` less 1.5 border widths; `size` is the font size of that line and
// `first_line_height` the leading (a turned box widens the margin by its
// excess over 1.2 sizes).
double NeededShiftDistance(const Common::Rect& first_line, double size, const Common::Rect& box,
                           const PlainTextPlacement& placement, double first_line_height);

// CR, LF and CR LF at the start of the text, each counted once.
Int32 CountLeadingLineBreaks(const UString& text);

// A font for the style: its font dictionary, else the standard font its
// name stands for (Helvetica when none).
Font StyleFont(SDF::SDFDoc& doc, const FreeTextStyle& style);

// Writes the text of `style.contents` into `box` (layout coordinates)
// through the writer, placed by `placement`.
PlainTextResult LayoutPlainText(ElementWriter& writer, ElementBuilder& builder, SDF::SDFDoc& doc,
                                const Common::Rect& box, const FreeTextStyle& style,
                                const PlainTextPlacement& placement = PlainTextPlacement());

}  // namespace Annots
}  // namespace PDF
}  // namespace zel
