/*
 * Sets up a font whose glyphs are content streams in its own dictionary. The constructor reads
 * matrix, box, encoding and widths once, with defaults for missing or mistyped entries. A glyph is
 * later found in two steps, from code to name in the encoding and from name to stream in
 * CharProcs. The font keeps plain pointers to dictionary objects and does not own them.
 */
#include "PDF/Font/InterimFonts.h"

#include <algorithm>
#include <cstring>

#include "Common/Exception.h"
#include "PDF/Font/FontTables.h"
#include "PDF/Font/FontUtil.h"
#include "SDF/Name.h"
#include "SDF/NumberConvert.h"
#include "SDF/Obj.h"

namespace zel {
namespace PDF {
namespace Fnt {

namespace {
double NumberOr(SDF::Obj* o, double fallback) { return o && o->IsNumber() ? o->GetNumber() : fallback; }
}  // namespace

InterimType3Font::InterimType3Font(SDF::Obj* dict) : SimpleFont(dict) {
  if (SDF::Obj* fm = dict->FindObj("FontMatrix"); fm && fm->IsArray() && fm->Size() >= 6)
    m_font_matrix = Common::Matrix2D(NumberOr(fm->GetAt(0), 0.001), NumberOr(fm->GetAt(1), 0), NumberOr(fm->GetAt(2), 0),
                                     NumberOr(fm->GetAt(3), 0.001), NumberOr(fm->GetAt(4), 0), NumberOr(fm->GetAt(5), 0));
  if (SDF::Obj* bb = dict->FindObj("FontBBox"); bb && bb->IsArray() && bb->Size() >= 4)
    m_type3_bbox = Common::Rect(NumberOr(bb->GetAt(0), 0), NumberOr(bb->GetAt(1), 0), NumberOr(bb->GetAt(2), 0),
                                NumberOr(bb->GetAt(3), 0));
  mp_char_procs = dict->FindObj("CharProcs");
  if (mp_char_procs && !mp_char_procs->IsDict()) mp_char_procs = nullptr;
  mp_resources = dict->FindObj("Resources");
  if (mp_resources && !mp_resources->IsDict()) mp_resources = nullptr;
  CopyEncoding(nullptr);
  // Must be set before InitWidths, which first fills all 256 widths with this value.
  m_missing_width = 0;
  // Type 3 encodings are Differences over nothing: unnamed codes stay empty.
  if (SDF::Obj* enc = dict->FindObj("Encoding"); enc && enc->IsDict())
    if (SDF::Obj* diffs = enc->FindObj("Differences"); diffs && diffs->IsArray()) {
      // A number sets the next code and each name takes one: [65 /A /B 200 /C] names 65, 66 and
      // 200. Names beyond code 255 are counted but not stored.
      Int64 c = 0;
      for (UInt32 i = 0; i < diffs->Size(); ++i) {
        SDF::Obj* d = diffs->GetAt(i);
        if (d && d->IsNumber()) c = std::abs(static_cast<Int64>(NumberToInt(d->GetNumber())));
        else if (d && d->IsName()) {
          // The encoding table holds bare pointers, so OwnName keeps a copy of the string in the
          // font.
          if (c <= 255) m_encoding[c] = OwnName(d->GetName());
          ++c;
        }
      }
    }
  try {
    // Throws when FirstChar or LastChar lies outside 0 to 255, by which time the widths have been
    // filled.
    InitWidths();
  } catch (const Common::Exception&) {
    // Type 3 widths that cannot be read stay at zero.
  }
}

std::string InterimType3Font::GetName() {
  SDF::Obj* n = mp_font_dict->FindObj("Name");
  if (n && n->IsName()) return n->GetName();
  return FontImpl::GetName();
}

// Only a code of 256 or more is an error; an unnamed code, or a name without a stream in
// CharProcs, gives null.
SDF::Obj* InterimType3Font::GetType3GlyphStream(UInt32 code) {
  if (code >= 256) throw Common::Exception("char_code<256", __LINE__, "PDF/Font/Type3Font", "GetType3GlyphStream", "Invalid charcode");
  if (!mp_char_procs || !m_encoding[code]) return nullptr;
  SDF::Obj* g = mp_char_procs->FindObj(SDF::Name(m_encoding[code]));
  return g && g->IsStream() ? g : nullptr;
}

}  // namespace Fnt
}  // namespace PDF
}  // namespace zel
