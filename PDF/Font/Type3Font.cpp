/*
 * Serves fonts whose glyphs are content streams: a code leads through the encoding to a glyph name
 * and from there to a procedure in CharProcs. Metrics and the test for blank glyphs come from
 * running an element reader over such a procedure. Requests that need a font program, such as
 * outlines or the embedded data, throw instead.
 */
#include "PDF/Font/Type3Font.h"

#include "Common/Exception.h"
#include "PDF/ElementReaderImpl.h"
#include "PDF/GState.h"
#include "SDF/MatrixReader.h"
#include "SDF/Name.h"
#include "SDF/Obj.h"

namespace zel {
namespace PDF {
namespace Fnt {

namespace {

constexpr const char* kSource = "PDF/Font/Type3Font";

// Being noreturn, it lets methods with a return value consist of this call alone.
[[noreturn]] void Refuse(const char* function) {
  throw Common::Exception("false", __LINE__, kSource, function, "%s() can't be applied to Type3 font.", function);
}

// A missing or non-numeric element counts as 0, so a damaged array still gives a rectangle.
double NumberAt(SDF::Obj* array, UInt32 i) {
  SDF::Obj* v = array->GetAt(i);
  return v && v->IsNumber() ? v->GetNumber() : 0;
}

// The d0/d1 operands that reading the procedure leaves in the graphics state.
std::vector<double> ReadGlyphMetrics(SDF::Obj* proc, SDF::Obj* resources) {
  ElementReaderImpl reader;
  reader.Begin(proc, resources, nullptr, false);
  std::vector<double> metrics;
  // One step is enough, as d0 or d1 has to come before any painting in the procedure. If nothing
  // is painted there is no element, and the reader's current state is asked instead.
  Element* first = reader.Next();
  GState* gs = first ? first->GetGState() : reader.CurrentGState();
  if (gs) metrics = gs->GetType3GlyphMetrics();
  // The metrics are copied out before this, while the reader still has its state.
  reader.End();
  return metrics;
}

}  // namespace

Type3Font::Type3Font(SDF::Obj* font_dict) : SimpleFont(font_dict) {
  SDF::Obj* procs = font_dict ? font_dict->FindObj("CharProcs") : nullptr;
  // With a null dictionary, every code in range later gets a null procedure.
  m_char_procs = procs && procs->IsDict() ? procs : nullptr;
  // Without a base encoding the table stays empty: Type 3 fonts have no
  // built-in encoding to fall back on.
  ReadBaseEncoding();
  AddEncodingDifferences();
  InitWidths();
  if (SDF::Obj* bbox = font_dict ? font_dict->FindObj("FontBBox") : nullptr) {
    Common::Rect r;
    if (bbox->IsArray() && bbox->Size() >= 4)
      r = Common::Rect(NumberAt(bbox, 0), NumberAt(bbox, 1), NumberAt(bbox, 2), NumberAt(bbox, 3));
    // Tested on the raw numbers, and true only if all four are 0: a box of 5 5 5 5 has no area
    // either but does not count. HasOnlyBlankGlyphs depends on this flag.
    m_bbox_empty = r.x1 == 0 && r.y1 == 0 && r.x2 == 0 && r.y2 == 0;
    r.Normalize();
    m_type3_bbox = r;
    m_font_bbox = r;
  }
}

Type3Font::~Type3Font() = default;

// The name is taken from the Name entry, as a name or a string, and is empty if there is neither.
std::string Type3Font::GetName() {
  SDF::Obj* name = mp_font_dict ? mp_font_dict->FindObj("Name") : nullptr;
  if (name && name->IsName()) return name->GetName();
  if (name && name->IsString()) return name->GetAsPDFText();
  return std::string();
}

UInt16 Type3Font::GetUnitsPerEm() { Refuse("GetUnitsPerEm"); }

bool Type3Font::GetGlyphPath(UInt32, std::vector<Byte>&, std::vector<double>&, bool, const Common::Matrix2D*, bool,
                             UInt32*) {
  Refuse("GetGlyphPath");
}

bool Type3Font::ValidateGlyphOutlines(UInt32) { Refuse("ValidateGlyphOutlines"); }

SDF::Obj* Type3Font::GetEmbeddedFont() { Refuse("GetEmbeddedFont"); }

UInt64 Type3Font::GetEmbeddedFontBufSize() { Refuse("GetEmbeddedFontBufSize"); }

Common::Matrix2D Type3Font::GetType3FontMatrix() {
  return SDF::ReadMatrixEntry(mp_font_dict, "FontMatrix");
}

// The first call resolves all 256 codes under the mutex, and later calls only read the table. Null
// means that the code has no glyph name or that CharProcs has no procedure for it; a code above
// 255 throws.
SDF::Obj* Type3Font::GetType3GlyphStream(UInt32 code) {
  std::lock_guard<std::mutex> lock(m_proc_mutex);
  if (!m_glyph_procs_built) {
    for (UInt32 c = 0; c < 256; ++c) {
      m_glyph_procs[c] = nullptr;
      if (m_char_procs && m_encoding[c]) m_glyph_procs[c] = m_char_procs->FindObj(SDF::Name(m_encoding[c]));
    }
    m_glyph_procs_built = true;
  }
  if (code >= 256) throw Common::Exception("char_code<256", __LINE__, kSource, "GetType3GlyphStream", "Invalid charcode");
  return m_glyph_procs[code];
}

SDF::Obj* Type3Font::GetResources() const {
  SDF::Obj* r = mp_font_dict ? mp_font_dict->FindObj("Resources") : nullptr;
  return r && r->IsDict() ? r : nullptr;
}

bool Type3Font::GetType3GlyphMetrics(UInt32 code, std::vector<double>& metrics) {
  SDF::Obj* proc = GetType3GlyphStream(code);
  if (!proc) return false;
  std::vector<double> m = ReadGlyphMetrics(proc, GetResources());
  // d0 leaves two numbers (the advance) and d1 six (the advance and a box). Any other count means
  // that no metrics were set, and the caller's vector stays untouched.
  if (m.size() != 2 && m.size() != 6) return false;
  metrics = std::move(m);
  return true;
}

// Splits the list into its parts: 500 0 gives the advance with is_d0 true and a zero box, while
// 500 0 10 -20 480 700 gives the same advance and the box from 10,-20 to 480,700. On failure the
// outputs keep their values.
bool Type3Font::GetType3GlyphMetrics(UInt32 code, double advance[2], Common::Rect& box, bool& is_d0) {
  std::vector<double> m;
  if (!GetType3GlyphMetrics(code, m)) return false;
  advance[0] = m[0];
  advance[1] = m[1];
  is_d0 = m.size() == 2;
  box = is_d0 ? Common::Rect(0, 0, 0, 0) : Common::Rect(m[2], m[3], m[4], m[5]);
  return true;
}

bool Type3Font::HasOnlyBlankGlyphs() {
  if (!m_bbox_empty) return false;
  if (m_blank_checked) return m_only_blank;
  // The answer false is stored before the scan, so leaving early, through a painted glyph or an
  // exception, keeps it for later calls.
  m_blank_checked = true;
  m_only_blank = false;
  try {
    for (UInt32 code = 0; code < 256; ++code) {
      SDF::Obj* proc = GetType3GlyphStream(code);
      if (!proc) continue;
      ElementReaderImpl reader;
      reader.Begin(proc, GetResources(), nullptr, false);
      // A single element is enough to show that the glyph paints something.
      const bool drew = reader.Next() != nullptr;
      reader.End();
      if (drew) return false;
    }
  } catch (...) {
    return false;
  }
  m_only_blank = true;
  return true;
}

// Returns true only if the base class finds a mapping. Otherwise it may still write one substitute
// unit, and the result false tells the caller that the unit is no real mapping.
bool Type3Font::MapToUnicode(UInt32 code, Unicode* representative, Unicode* units, Int32 capacity, Int32& count,
                             bool use_to_unicode) {
  if (capacity <= 0 || !units) return false;
  if (SimpleFont::MapToUnicode(code, representative, units, capacity, count, use_to_unicode)) return true;
  Unicode v = 0;
  // The base class left U+FFFD, so the code moves to the private-use area: 0x41 becomes 0xE041.
  if (units[0] == 0xFFFD) {
    v = static_cast<Unicode>((code + 0xE000) & 0xFFFF);
  } else if (code < 32 || code > 0xFFFC) {
    // Control codes and codes above 0xFFFC are not used as characters; whatever the base class
    // wrote remains.
    return false;
  } else {
    v = static_cast<Unicode>(code);
  }
  count = 1;
  units[0] = v;
  if (representative) *representative = v;
  return false;
}

}  // namespace Fnt
}  // namespace PDF
}  // namespace zel
