// The FreeType side of FontImpl: loading the embedded program into a face,
// glyph outlines in the font path format, and glyph metrics.
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_GLYPH_H
#include FT_OUTLINE_H
#include FT_TRUETYPE_TABLES_H
#include FT_FONT_FORMATS_H

#include <algorithm>
#include <cmath>
#include <cstring>

#include "Common/Exception.h"
#include "Common/Ligatures.h"
#include "Common/UnicodeTables.h"
#include "Filters/FilterReader.h"
#include "FontSupport/FreeTypeException.h"
#include "FontSupport/FreeTypeLibrary.h"
#include "PDF/Font/Base14Fonts.h"
#include "PDF/Font/FontImpl.h"
#include "PDF/Font/FontUtil.h"
#include "PDF/Font/GlyphNameMaps.h"
#include "PDF/Font/iPlatformFontSubst.h"
#include "SDF/DecodeBudget.h"
#include "SDF/Name.h"
#include "SDF/Obj.h"

namespace zel {
namespace PDF {

namespace {

// The most of an embedded font program that is read: twice the largest
// real fonts (full CJK faces with bitmaps, some tens of MB). FreeType
// decides whether what was read is a usable font.
constexpr UInt64 kMaxFontProgramBytes = UInt64{64} << 20;
// Opens an embedded font program with FreeType and answers requests for outlines, advances and
// charmaps from the resulting face. LoadFont is the gate: it opens the face on first use, and a
// failure clears m_embedded, after which outline requests by code go to a substitute or standard
// font. LoadGlyphForOutline turns a code into a loaded glyph, which GetGlyphPath decomposes, may
// keep untransformed, then scales to font units and puts through the caller's matrix. Where both
// locks are held, the font mutex comes before the FreeType lock, and OpenFontFace takes the latter
// itself.
constexpr const char* kSource = "PDF/Font/FontImpl";
// Hinting stays on in this load, so a glyph's instructions can fail or distort the outline;
// LoadGlyphForOutline then falls back to kUnscaledLoad.
constexpr FT_Int32 kSizedLoad = FT_LOAD_NO_BITMAP;
// Yields coordinates in font design units with no size applied, so FaceScale must not be applied
// to the result.
constexpr FT_Int32 kUnscaledLoad = FT_LOAD_NO_SCALE | FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP;
constexpr FT_Int32 kMetricLoad = kUnscaledLoad | FT_LOAD_IGNORE_GLOBAL_ADVANCE_WIDTH;
// The most bytes of glyph outlines one font keeps for reuse.
constexpr std::size_t kKeptOutlineBytes = std::size_t{2} << 20;
// The read chunk of an embedded program: the size hint plus some slack,
// bounded so that a lying Length entry cannot ask for a huge block.
constexpr std::size_t kMaxReadChunk = 16u << 20;

// Works in place on a flat array of x, y pairs; a stray last value without a partner is left as it
// is.
void Transform(std::vector<double>& pts, const Common::Matrix2D& m) {
  for (std::size_t i = 0; i + 1 < pts.size(); i += 2) {
    double x = pts[i], y = pts[i + 1];
    m.Mult(x, y);
    pts[i] = x;
    pts[i + 1] = y;
  }
}

}  // namespace

// Factor from the coordinates of a sized load to font units. OpenFontFace sets 81920 units per em,
// so with 1000 units per em a coordinate of 40960 becomes 40960 * 1000 / 81920 = 500. It is 1 when
// outlines are loaded unscaled or no face is open.
double FontImpl::FaceScale() const {
  if (!m_scale_outlines || !m_font_face) return 1;
  if (m_font_face->units_per_EM) return m_font_face->units_per_EM / 81920.0;
  // A face without units_per_EM takes its ascender to descender span as the em, or 1000 if that is
  // zero too, so the factor does not collapse to zero.
  const double span = m_font_face->ascender - m_font_face->descender;
  if (span != 0) return span / 81920.0;
  return 1000 / 81920.0;
}

// Returns false for empty input but throws when FreeType rejects the data, so callers need to
// handle both. FreeType reads from `bytes` without copying them: the buffer must stay alive and
// unmoved until the face is closed.
bool FontImpl::OpenFontFace(const Byte* bytes, std::size_t length, long face_index, FT_FaceRec_** face, bool sized) {
  if (!bytes || length == 0) return false;
  if (!m_ft_library) m_ft_library = Fnt::ProcessFreeTypeLibrary();
  FT::FreeTypeLock lock;
  FT_Open_Args args{};
  args.flags = FT_OPEN_MEMORY;
  args.memory_base = bytes;
  args.memory_size = static_cast<FT_Long>(length);
  FT_Error err = FT_Open_Face(m_ft_library->get(), &args, face_index, face);
  if (err) throw FT::FreeTypeException("FT_Open_Face( FT::gl_ft_lib->get(), &args, face_index, aface)", kSource, __LINE__, err);
  if (sized) {
    // A size of 72 in 26.6 fixed point at 81920 dpi comes to 72 * 81920 / 72 = 81920 units per em,
    // or 1280 pixels. FaceScale divides by the same 81920, so the two must change together.
    FT_Size_RequestRec req{};
    req.type = FT_SIZE_REQUEST_TYPE_NOMINAL;
    req.width = 72;
    req.height = 72;
    req.horiResolution = 81920;
    req.vertResolution = 81920;
    err = FT_Request_Size(*face, &req);
    if (err) {
      // The face is already open at this point; closing it and clearing the caller's pointer keeps
      // LoadFont's catch block from receiving a freed face.
      FT_Done_Face(*face);
      *face = nullptr;
      throw FT::FreeTypeException("FT_Request_Size(*aface, &req)", kSource, __LINE__, err);
    }
  }
  return true;
}

// Fills m_font_program, which then backs the open face. mp_face_program takes precedence over the
// font's own embedded stream; a missing stream or an empty result returns false.
bool FontImpl::ReadFontProgram() {
  SDF::Obj* stm = mp_face_program ? mp_face_program : GetEmbeddedFont();
  if (!stm || !stm->IsStream()) return false;
  UInt64 hint = GetEmbeddedFontBufSize();
  // Without a stored size, twice the Length entry serves as the guess, and a negative Length
  // counts as 0. Length 30000 gives 60000 and, with the slack, a chunk of 62000 bytes. The guess
  // sets the chunk alone; the cap on decoded data is kMaxFontProgramBytes.
  if (hint < 1) hint = static_cast<UInt64>(std::max<Int32>(Fnt::IntEntry(stm, "Length", 0), 0)) * 2;
  const std::size_t chunk = static_cast<std::size_t>(std::clamp<UInt64>(hint + 2000, 128, kMaxReadChunk));
  Filters::Filter::Ptr f = SDF::LimitDecoded(stm, kMaxFontProgramBytes);
  Filters::FilterReader reader(*f);
  m_font_program.clear();
  reader.ReadAll(m_font_program, chunk);
  return !m_font_program.empty();
}

// Can be called before each use of the face: an open face returns true at once, and a failed
// attempt clears m_embedded so that later calls return false without reading the stream again.
bool FontImpl::LoadFont() {
  std::lock_guard<std::recursive_mutex> lock(m_font_mutex);
  if (m_font_face) return true;
  if (!m_embedded) return false;
  try {
    const bool read = ReadFontProgram();
    // Set before the face is opened, because the sized open below produces coordinates that need
    // FaceScale.
    m_scale_outlines = true;
    if (!read) {
      m_embedded = false;
      return false;
    }
    if (!OpenFontFace(m_font_program.data(), m_font_program.size(), 0, &m_font_face, true)) {
      m_font_face = nullptr;
      m_embedded = false;
      return false;
    }
    // An SFNT wrapper around a bare CFF table without cmap: use the CFF data.
    bool bare_cff = false;
    std::vector<Byte> cff;
    {
      // This block ends the FreeType lock before CloseFace and OpenFontFace run further down, as
      // OpenFontFace acquires it on its own.
      FT::FreeTypeLock ft;
      FT_ULong tables = 0;
      // With a null tag FT_Sfnt_Table_Info reports the number of tables, which bounds the loop
      // over them.
      if ((m_font_face->face_flags & FT_FACE_FLAG_SFNT) &&
          FT_Sfnt_Table_Info(m_font_face, 0, nullptr, &tables) == 0 && tables > 0) {
        FT_ULong cff_len = 0;
        bool has_cmap = false;
        for (FT_UInt i = 0; i < tables; ++i) {
          FT_ULong tag = 0, len = 0;
          if (FT_Sfnt_Table_Info(m_font_face, i, &tag, &len) != 0) continue;
          if (tag == FT_MAKE_TAG('C', 'F', 'F', ' ')) cff_len = len;
          if (tag == FT_MAKE_TAG('c', 'm', 'a', 'p')) has_cmap = true;
        }
        // The table length comes from the font file; requiring it to fit in the program keeps a
        // false length from driving the allocation.
        if (cff_len > 0 && !has_cmap && cff_len <= m_font_program.size()) {
          cff.resize(cff_len);
          FT_ULong len = cff_len;
          bare_cff = FT_Load_Sfnt_Table(m_font_face, FT_MAKE_TAG('C', 'F', 'F', ' '), 0, cff.data(), &len) == 0;
        }
      }
    }
    if (bare_cff) {
      // The old face still reads from m_font_program, so it has to be closed before the buffer is
      // replaced by the CFF data. The new face is then opened on the buffer's final location.
      CloseFace(m_font_face);
      m_font_program = std::move(cff);
      if (!OpenFontFace(m_font_program.data(), m_font_program.size(), 0, &m_font_face, true)) {
        m_font_face = nullptr;
        m_embedded = false;
        return false;
      }
    }
    return true;
  } catch (const Common::Exception&) {
    // Any library exception from reading or opening ends here, leaving the font in the same state
    // as one without an embedded program.
    CloseFace(m_font_face);
    m_embedded = false;
    return false;
  }
}

// The embedded face answers first, then the substitute, then the shared standard font. Substitutes
// that have no usable value report 1000; the exception is reached only when none of these sources
// applies.
UInt16 FontImpl::GetUnitsPerEm() {
  std::lock_guard<std::recursive_mutex> lock(m_font_mutex);
  if (LoadFont()) return m_font_face->units_per_EM;
  if (m_subst_kind != SubstKind::e_standard) {
    if (!ChooseSubstitute(nullptr, 0)) return 1000;
    if (m_subst_kind == SubstKind::e_file_face)
      return m_subst_face && m_subst_face->units_per_EM ? m_subst_face->units_per_EM : 1000;
    if (m_subst_kind == SubstKind::e_chain) {
      const UInt32 u = m_subst_fnt ? m_subst_fnt->GetUnitsPerEm() : 0;
      // The chain reports 32 bits, so the value is capped at 65535 to keep the cast from wrapping.
      return u ? static_cast<UInt16>(std::min<UInt32>(u, 0xFFFF)) : 1000;
    }
    return 1000;
  }
  if (GetStandardType1FontType() != Font::e_null) {
    // The standard font is a FontImpl as well; the comparison with `this` stops a standard font
    // from calling itself without end.
    FontImpl* standard = Fnt::GetStandardFont(GetStandardType1FontType());
    return standard && standard != this ? standard->GetUnitsPerEm() : 1000;
  }
  if (m_font_face) return m_font_face->units_per_EM;
  throw Common::Exception("m_font_face", __LINE__, kSource, "GetUnitsPerEm", "getting units per em on an invalid face");
}

// Detects outlines thrown out of shape by a sized, hinted load: points are brought back to font
// units and compared with the face's bounding box. An empty outline or a missing slot passes. The
// caller must already hold the FreeType lock, since the slot is read here.
bool FontImpl::OutlineLooksValid() const {
  if (!m_font_face || !m_font_face->glyph) return true;
  const FT_Outline& o = m_font_face->glyph->outline;
  if (o.n_points <= 0) return true;
  const double s = FaceScale();
  const FT_BBox& b = m_font_face->bbox;
  Int32 outside = 0;
  for (Int32 i = 0; i < o.n_points; ++i) {
    const Int64 x = static_cast<Int64>(o.points[i].x * s);
    const Int64 y = static_cast<Int64>(o.points[i].y * s);
    if (x < b.xMin || x > b.xMax || y < b.yMin || y > b.yMax) ++outside;
  }
  // Integer division sets the tolerance: with fewer than 10 points none may lie outside, with 25
  // points two may.
  return outside <= o.n_points / 10;
}

// Leaves the glyph in the face's shared slot, which the next load overwrites, so callers must read
// it before loading another. `unscaled_out` tells whether the slot holds font units, in which case
// FaceScale must be skipped. The glyph index is reported as soon as it is known to be in range,
// even if the load then fails.
bool FontImpl::LoadGlyphForOutline(UInt32 value, bool is_glyph_index, UInt32* glyph_index_out, bool* unscaled_out) {
  if (glyph_index_out) *glyph_index_out = 0;
  if (unscaled_out) *unscaled_out = !m_scale_outlines;
  UInt32 g = value;
  if (!is_glyph_index && !GetGlyphIndex(value, g)) return false;
  if (!m_font_face || g >= static_cast<UInt32>(m_font_face->num_glyphs)) return false;
  if (glyph_index_out) *glyph_index_out = g;
  FT::FreeTypeLock lock;
  const FT_Error err = FT_Load_Glyph(m_font_face, g, m_scale_outlines ? kSizedLoad : kUnscaledLoad);
  if (!m_scale_outlines) return err == 0;
  const bool looks_valid = OutlineLooksValid();
  if (looks_valid && err == 0) return true;
  // An error outside the listed hinting codes is final; the listed ones, like an outline that
  // fails the box test, lead to a second load without hinting.
  if (looks_valid && err != FT_Err_Too_Many_Hints && !(err >= 0x80 && err <= 0x8D)) return false;
  // A wrong-looking or badly hinted outline: load it again in font units.
  if (unscaled_out) *unscaled_out = true;
  return FT_Load_Glyph(m_font_face, g, kUnscaledLoad) == 0;
}

// Returns the path of a code, or of a glyph index, in font units or in the matrix's space. Without
// an embedded program the path comes from a substitute and the reported glyph index stays 0. A
// false result leaves no glyph to draw, while true with empty arrays means a blank glyph.
bool FontImpl::GetGlyphPath(UInt32 code, std::vector<Byte>& ops, std::vector<double>& points, bool convert_quadratic,
                            const Common::Matrix2D* matrix, bool code_is_glyph_index, UInt32* glyph_index_out) {
  std::lock_guard<std::recursive_mutex> lock(m_font_mutex);
  ops.clear();
  points.clear();
  if (glyph_index_out) *glyph_index_out = 0;
  if (!LoadFont()) {
    if (!ChooseSubstitute(&code, 1)) return false;
    if (m_subst_kind == SubstKind::e_file_face || m_subst_kind == SubstKind::e_chain)
      return GetSubstGlyphPath(code, ops, points, convert_quadratic, matrix);
    if (m_subst_kind == SubstKind::e_standard) {
      const char* const* enc = GetEncoding();
      // A code outside the 256-entry encoding has no name, and GetStandardGlyphPath treats a null
      // name as a blank glyph.
      const char* name = enc && code < 256 ? enc[code] : nullptr;
      return GetStandardGlyphPath(GetStandardType1FontType(), name, ops, points, convert_quadratic, matrix,
                                  GetWidth(code));
    }
    return false;
  }
  bool unscaled = false;
  // A negative value means not yet decided; the format is asked once and the answer kept as 0 or
  // 1.
  if (m_keeps_outlines < 0) {
    // TrueType programs may carry state from one glyph's instructions to
    // the next, so only outlines of the other formats are kept.
    FT::FreeTypeLock ft;
    const char* format = FT_Get_Font_Format(m_font_face);
    m_keeps_outlines = format && std::strcmp(format, "TrueType") != 0 ? 1 : 0;
  }
  // The code fills the low 32 bits, with the two flags above it, so the variants of one number
  // cannot collide. Glyph index 5 with conversion gives 5 + 2^32 + 2^33 = 12884901893.
  const UInt64 key = UInt64{code} | (code_is_glyph_index ? UInt64{1} << 32 : 0) |
                     (convert_quadratic ? UInt64{1} << 33 : 0);
  const auto kept = m_keeps_outlines ? m_kept_outlines.find(key) : m_kept_outlines.end();
  if (kept != m_kept_outlines.end()) {
    const KeptOutline& k = kept->second;
    if (glyph_index_out) *glyph_index_out = k.glyph;
    // The path is copied because the transform below works in place; the kept outline has to stay
    // free of scale and matrix to serve later calls.
    ops = k.ops;
    points = k.points;
    unscaled = k.unscaled;
  } else {
    UInt32 glyph = 0;
    if (!LoadGlyphForOutline(code, code_is_glyph_index, &glyph, &unscaled)) {
      if (glyph_index_out) *glyph_index_out = glyph;
      return false;
    }
    if (glyph_index_out) *glyph_index_out = glyph;
    {
      FT::FreeTypeLock ft;
      if (m_font_face->glyph->format != FT_GLYPH_FORMAT_OUTLINE)
        throw Common::Exception("glyf->format == FT_GLYPH_FORMAT_OUTLINE", __LINE__, kSource, "GetGlyphPath",
                                "We don't have an outline at all");
      if (!Fnt::DecomposeSlotOutline(m_font_face, ops, points, convert_quadratic)) {
        ops.clear();
        points.clear();
        return false;
      }
    }
    // The 64 bytes stand for the entry's own overhead. Once the budget is used up, new outlines
    // are simply not kept; existing entries stay.
    const std::size_t bytes = ops.size() + points.size() * sizeof(double) + 64;
    if (m_keeps_outlines && m_kept_outline_bytes + bytes <= kKeptOutlineBytes) {
      m_kept_outlines.emplace(key, KeptOutline{unscaled, glyph, ops, points});
      m_kept_outline_bytes += bytes;
    }
  }
  // An outline reloaded in font units needs no scale, and without a matrix it can be returned as
  // it is.
  const double m = unscaled ? 1.0 : FaceScale();
  if (m == 1.0 && !matrix) return true;
  // Scale and matrix are folded into one, so each point is transformed once.
  Common::Matrix2D mm(m, 0, 0, m, 0, 0);
  if (matrix) mm = *matrix * mm;
  Transform(points, mm);
  return true;
}

// Coordinates and `advance` are in font units, with no FaceScale needed. `advance` is written only
// on success, so callers should initialise it.
bool FontImpl::ReadNamedGlyph(const char* name, std::vector<Byte>& ops, std::vector<double>& points,
                              bool convert_quadratic, double* advance) {
  std::lock_guard<std::recursive_mutex> lock(m_font_mutex);
  ops.clear();
  points.clear();
  if (!name || !LoadFont()) return false;
  FT::FreeTypeLock ft;
  // Zero covers both a face without glyph names and a name it lacks.
  const FT_UInt g = FT_HAS_GLYPH_NAMES(m_font_face) ? FT_Get_Name_Index(m_font_face, name) : 0;
  if (g >= static_cast<FT_UInt>(m_font_face->num_glyphs)) return false;
  if (FT_Load_Glyph(m_font_face, g, kUnscaledLoad) != 0)
    throw Common::Exception("false", __LINE__, kSource, "GetGlyphPath", "Failed to load the glyph");
  if (!Fnt::DecomposeSlotOutline(m_font_face, ops, points, convert_quadratic)) return false;
  // Glyph 0 counts as not found, although its outline is already in `ops` and `points`;
  // FindNamedGlyph clears them in that case.
  if (g == 0) return false;
  // The unscaled load leaves the advance in face units, as a load for the
  // metrics alone would: the glyph is not read a second time for it.
  if (advance) *advance = static_cast<double>(m_font_face->glyph->metrics.horiAdvance);
  return true;
}

// The matrix is applied even when the name was not found, because the arrays may then hold the
// outline of glyph 0.
bool FontImpl::GetGlyphPath(const char* name, std::vector<Byte>& ops, std::vector<double>& points,
                            bool convert_quadratic, const Common::Matrix2D* matrix) {
  const bool found = ReadNamedGlyph(name, ops, points, convert_quadratic, nullptr);
  if (matrix) Transform(points, *matrix);
  return found;
}

// Two values are tracked: `u` selects the glyph and `w` is the code whose PDF width the glyph
// should fit. With m_gid_map set, `u` is a glyph index, otherwise a Unicode value, which is why
// the upper-casing and the blank test are skipped for the former. Expects arrays already cleared
// by GetGlyphPath.
bool FontImpl::GetSubstGlyphPath(UInt32 code, std::vector<Byte>& ops, std::vector<double>& points,
                                 bool convert_quadratic, const Common::Matrix2D* matrix) {
  UInt32 u = code, w = code;
  if (IsSimple()) {
    Unicode buf[5];
    Int32 n = 0;
    const bool ok = MapToUnicode(code, nullptr, buf, 5, n, false);
    if (ok && n == 1) u = buf[0];
    else if (ok && n > 1) {
      // Several units draw as the one ligature or form they compose to.
      const UInt16 composed = ComposeLigature(reinterpret_cast<const UInt16*>(buf), static_cast<UInt32>(n));
      u = composed ? composed : buf[0];
    }
    // Low codes with no Unicode value are rejected for non-symbolic fonts instead of being looked
    // up as characters.
    if ((!ok || n == 0) && code <= 29 && !IsSymbolic()) return false;
  } else {
    // A composite font uses the code as it stands to select the glyph, but finds its width under
    // m_gid_map_value.
    w = m_gid_map_value;
  }
  if (!m_gid_map && IsAllCap()) u = Uni::SimpleUpperCase(u);
  if (m_subst_kind == SubstKind::e_file_face) {
    if (!Fnt::LoadSubstGlyphOutline(m_subst_face, u, m_gid_map, ops, points, GetWidth(w), convert_quadratic, false))
      return false;
  } else {
    // Spaces and invisible format characters succeed with an empty path, so the substitute is not
    // asked to draw something for them.
    if (!m_gid_map && (u <= 0x20 || u == 0xA0 || (u >= 0x2000 && u <= 0x200F) || (u >= 0x2028 && u <= 0x202F) ||
                       (u >= 0x206A && u <= 0x206F)))
      return true;
    if (m_subst_fnt) {
      const UInt32 hint = u;
      const double advance = m_gid_map ? GetWidth(w) : GetWidth(w, &hint);
      if (!m_subst_fnt->GetGlyphOutline(m_gid_map ? 0 : u, m_gid_map ? u : 0, ops, points, convert_quadratic, advance))
        return false;
    } else {
      // No chain: the built-in program of the substitute standard kind.
      const auto& names = Fnt::GetGlyphListCodeToNameMap();
      // The name table is keyed by 16-bit values; the range check keeps a larger code point from
      // being cut down to an unrelated character.
      auto it = u <= 0xFFFF ? names.find(static_cast<UInt16>(u)) : names.end();
      if (it == names.end()) return false;
      // Narrowed to the PDF width in the standard font's own space, then placed.
      if (!GetStandardGlyphPath(m_subst_base14_type, it->second, ops, points, true, nullptr, GetWidth(w)))
        return false;
    }
  }
  if (matrix) Transform(points, *matrix);
  return true;
}

namespace {
// Narrows a path whose advance `glyph_advance` (font units of `upem`) is
// wider than the expected advance, keeping its left edge.
void FitHorizontally(std::vector<double>& points, double expected, double glyph_advance, double upem) {
  // Without a usable width on either side there is no ratio to compute, and the path stays as
  // drawn.
  if (points.size() < 2 || expected <= 0 || glyph_advance <= 0 || upem <= 0) return;
  // Both widths are compared in thousandths of an em. With expected 450, advance 600 and upem
  // 1000, r is 0.75; if the left edge is at 40, a point at x = 540 moves to 500 * 0.75 + 40 = 415.
  const double r = expected / (glyph_advance * 1000 / upem);
  // Written as a negation so that a NaN ratio returns here too; narrower glyphs are not stretched.
  if (!(r < 1)) return;
  double x0 = points[0];
  for (std::size_t i = 0; i < points.size(); i += 2) x0 = std::min(x0, points[i]);
  for (std::size_t i = 0; i < points.size(); i += 2) points[i] = (points[i] - x0) * r + x0;
}
}  // namespace

// Gives the caller a pointer into this font's own storage, so the caller must hold m_font_mutex
// and copy what it needs before letting go. `name` must not be null.
const FontImpl::NamedGlyph* FontImpl::FindNamedGlyph(const char* name, bool convert_quadratic) {
  // Beyond this many names (a file's encoding can name anything) glyphs are
  // read afresh each time.
  constexpr std::size_t kMaxNamedGlyphs = 4096;
  std::lock_guard<std::recursive_mutex> lock(m_font_mutex);
  auto& table = m_named_glyphs[convert_quadratic ? 1 : 0];
  auto it = table.find(std::string_view(name));
  if (it != table.end()) return &it->second;
  NamedGlyph g;
  double advance = 0;
  // Misses are stored as well, so a name the font lacks is not searched for again. A glyph without
  // points counts as a miss.
  g.found = ReadNamedGlyph(name, g.ops, g.points, convert_quadratic, &advance) && !g.points.empty();
  if (g.found) {
    g.advance = advance;
    g.units_per_em = GetUnitsPerEm();
  } else {
    g.ops.clear();
    g.points.clear();
  }
  if (table.size() >= kMaxNamedGlyphs) {
    // The single overflow slot is overwritten by the next name that does not fit, which ends the
    // use of the earlier pointer.
    m_uncached_glyph = std::move(g);
    return &m_uncached_glyph;
  }
  return &table.emplace(name, std::move(g)).first->second;
}

// Draws from the shared FontImpl of a standard kind. A null name or "space" succeeds with an empty
// path, whereas an unknown name fails. `advance` is the PDF width in thousandths of an em; zero or
// less turns the narrowing off.
bool FontImpl::GetStandardGlyphPath(Int32 kind, const char* name, std::vector<Byte>& ops,
                                    std::vector<double>& points, bool convert_quadratic,
                                    const Common::Matrix2D* matrix, double advance) {
  ops.clear();
  points.clear();
  FontImpl* f = Fnt::GetStandardFont(kind);
  if (!f) return false;
  if (!name || std::strcmp(name, "space") == 0) return true;
  {
    // Held until the path is copied, because FindNamedGlyph returns a pointer that another thread
    // could invalidate.
    std::lock_guard<std::recursive_mutex> lock(f->m_font_mutex);
    const NamedGlyph* g = f->FindNamedGlyph(name, convert_quadratic);
    if (!g->found) return false;
    ops = g->ops;
    points = g->points;
    if (matrix) Transform(points, *matrix);
    FitHorizontally(points, advance, g->advance, g->units_per_em);
  }
  return true;
}

// Loads the glyph the same way as GetGlyphPath, including the second load, then looks at the flags
// FreeType left on the outline. True requires a successful load and both tested bits clear.
bool FontImpl::ValidateGlyphOutlines(UInt32 code) {
  std::lock_guard<std::recursive_mutex> lock(m_font_mutex);
  if (!LoadFont() || !LoadGlyphForOutline(code, false, nullptr, nullptr)) return false;
  FT::FreeTypeLock ft;
  const int flags = m_font_face->glyph->outline.flags;
  return !(flags & 0x10) && !(flags & 0x40);
}

// Expressed in thousandths of an em: ascender 1536 at 2048 units per em gives 750. Without an
// embedded face the stored m_ascent is returned.
double FontImpl::GetAscent() {
  if (LoadFont()) {
    const double u = m_font_face->units_per_EM ? m_font_face->units_per_EM : 1000;
    return m_font_face->ascender * 1000 / u;
  }
  return m_ascent;
}

// Scaled like the ascent with its sign kept, so a descender below the baseline comes out negative.
double FontImpl::GetDescent() {
  if (LoadFont()) {
    const double u = m_font_face->units_per_EM ? m_font_face->units_per_EM : 1000;
    return m_font_face->descender * 1000 / u;
  }
  return m_descent;
}

// Does not open the font itself: until LoadFont has succeeded the answer is -1. The width is in
// face units and still has to be divided by the units per em.
double FontImpl::GetBuiltInWidth(UInt32 code) {
  if (!m_embedded || !m_font_face) return -1;
  UInt32 g = 0;
  if (!GetGlyphIndex(code, g)) return -1;
  FT::FreeTypeLock ft;
  if (FT_Load_Glyph(m_font_face, g, kMetricLoad) != 0) return -1;
  return static_cast<double>(m_font_face->glyph->metrics.horiAdvance);
}

// Failure gives 0 here, not -1. A name the face lacks resolves to glyph 0 and returns that glyph's
// advance, in face units.
double FontImpl::GetBuiltInGlyphNameWidth(const char* name) {
  if (!name || !LoadFont()) return 0;
  FT::FreeTypeLock ft;
  const FT_UInt g = FT_HAS_GLYPH_NAMES(m_font_face) ? FT_Get_Name_Index(m_font_face, name) : 0;
  if (g >= static_cast<FT_UInt>(m_font_face->num_glyphs)) return 0;
  if (FT_Load_Glyph(m_font_face, g, kMetricLoad) != 0) return 0;
  return static_cast<double>(m_font_face->glyph->metrics.horiAdvance);
}

// Returns thousandths of an em, so 1024 at 2048 units per em gives 500. No embedded face gives -1,
// while a glyph index that cannot be loaded throws.
double FontImpl::GetGIDHorzAdvance(UInt32 g) {
  if (!LoadFont()) return -1;
  double adv;
  {
    FT::FreeTypeLock ft;
    if (FT_Load_Glyph(m_font_face, g, kMetricLoad) != 0)
      throw Common::Exception("!error", __LINE__, kSource, "GetGIDHorzAdvance", "Font does not contain the given glyph index.");
    adv = static_cast<double>(m_font_face->glyph->metrics.horiAdvance);
  }
  // Runs after the FreeType lock is released, because GetUnitsPerEm takes the font mutex, which
  // comes first in the lock order.
  return adv / GetUnitsPerEm() * 1000;
}

// Falls back from the glyph's own vertical advance to a height shared by the whole face. The glyph
// is loaded in either case, so a bad index throws even where the result does not depend on it.
double FontImpl::GetGIDVertAdvance(UInt32 g) {
  if (!LoadFont()) return -1;
  double adv;
  {
    FT::FreeTypeLock ft;
    if (FT_Load_Glyph(m_font_face, g, kMetricLoad) != 0)
      throw Common::Exception("!error", __LINE__, kSource, "GetGIDVertAdvance", "Font does not contain the given glyph index.");
    FT_Short bearing = 0;
    FT_UShort advance = 0;
    TT_VertHeader* vh = static_cast<TT_VertHeader*>(FT_Get_Sfnt_Table(m_font_face, FT_SFNT_VHEA));
    TT_OS2* os2 = static_cast<TT_OS2*>(FT_Get_Sfnt_Table(m_font_face, FT_SFNT_OS2));
    if (FT_HAS_VERTICAL(m_font_face) && vh) {
      advance = static_cast<FT_UShort>(m_font_face->glyph->metrics.vertAdvance);
    } else if (os2 && os2->version != 0xFFFF) {
      advance = static_cast<FT_UShort>(os2->sTypoAscender - os2->sTypoDescender);
    } else {
      advance = static_cast<FT_UShort>(m_font_face->ascender - m_font_face->descender);
    }
    (void)bearing;
    adv = advance;
  }
  return adv / GetUnitsPerEm() * 1000;
}

// The value belongs to the face; `g` only has to be loadable. The sign is dropped, so -120 at 1000
// units per em returns 120.
double FontImpl::GetGIDDescender(UInt32 g) {
  if (!LoadFont()) return -1;
  double d;
  {
    FT::FreeTypeLock ft;
    if (FT_Load_Glyph(m_font_face, g, kMetricLoad) != 0)
      throw Common::Exception("!error", __LINE__, kSource, "GetGIDDescender", "Font does not contain the given glyph index.");
    TT_OS2* os2 = static_cast<TT_OS2*>(FT_Get_Sfnt_Table(m_font_face, FT_SFNT_OS2));
    d = os2 && os2->version != 0xFFFF ? os2->sTypoDescender : m_font_face->descender;
  }
  return std::fabs(d) / GetUnitsPerEm() * 1000;
}

// Starts at the first mapped character of the charmap currently selected in the face. The iterator
// holds a plain pointer to the face and must not outlive it.
FontCharCodeIterator FontImpl::CharCodeBegin() {
  if (!LoadFont()) return {};
  FT::FreeTypeLock ft;
  FT_UInt g = 0;
  const FT_ULong c = FT_Get_First_Char(m_font_face, &g);
  FontCharCodeIterator it;
  it.face = m_font_face;
  // FreeType signals an empty charmap through glyph 0. Testing the glyph, not the code, keeps a
  // first character code of 0 usable.
  it.code = g == 0 ? -1 : static_cast<Int64>(c);
  it.glyph = g;
  return it;
}

// Reports on an already open face without loading it; otherwise both outputs are zero. Charmaps
// (3,1) and (1,0) together give count 2 and flags 1 | 4 = 5.
void FontImpl::GetCharMapInfo(Int32& count, UInt32& flags) {
  count = 0;
  flags = 0;
  if (!m_embedded || !m_font_face) return;
  FT::FreeTypeLock ft;
  count = m_font_face->num_charmaps;
  for (Int32 i = 0; i < m_font_face->num_charmaps; ++i) {
    const FT_CharMap cm = m_font_face->charmaps[i];
    if (cm->platform_id == 3 && cm->encoding_id == 1) flags |= 1;
    if (cm->platform_id == 3 && cm->encoding_id == 0) flags |= 2;
    if (cm->platform_id == 1 && cm->encoding_id == 0) flags |= 4;
  }
}

// One charmap other than (3,0) is enough for true; a face with no charmaps gives false.
bool FontImpl::GetNonSymbolicCharMap() {
  if (!m_embedded || !m_font_face) return false;
  FT::FreeTypeLock ft;
  for (Int32 i = 0; i < m_font_face->num_charmaps; ++i) {
    const FT_CharMap cm = m_font_face->charmaps[i];
    if (!(cm->platform_id == 3 && cm->encoding_id == 0)) return true;
  }
  return false;
}

}  // namespace PDF
}  // namespace zel
