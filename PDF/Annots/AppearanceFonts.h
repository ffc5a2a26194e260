// The standard fonts that generated appearances set their text in.
//
// A document that collects appearances only to draw them (the scratch
// document of a converter or renderer) is marked as sharing: there every
// appearance uses one font dictionary per standard font, so the font's
// set-up (substitute choice, width table, loaded glyphs, the renderer's
// outline cache) is made once per document instead of once per appearance.
// Every other document gets a new dictionary for each request, as before,
// so saved documents keep one font object per appearance.
#pragma once

#include "PDF/Font.h"

namespace zel {
namespace SDF {
class SDFDoc;
}
namespace PDF {
namespace Annots {

// Marks `doc` as sharing standard fonts between its generated appearances.
void ShareAppearanceFonts(SDF::SDFDoc& doc);
bool SharesAppearanceFonts(const SDF::SDFDoc& doc);

// A non-embedded standard font of `doc`: the shared one in a sharing
// document (made on first use), else a new dictionary.
Font StandardAppearanceFont(SDF::SDFDoc& doc, Font::StandardType1Font kind);

}  // namespace Annots
}  // namespace PDF
}  // namespace zel
