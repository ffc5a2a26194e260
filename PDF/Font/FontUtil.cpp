/*
 * Serves metric records of the standard fonts, turns dictionary numbers into bounded integers, and
 * reads glyph data from FreeType faces. Width queries take a record from g_base14 and pass its
 * table to LookupGlyphWidth, which hashes the name and walks one chain. Outline queries load a
 * glyph into the face's single slot, and DecomposeSlotOutline feeds that slot through four
 * callbacks that append to the caller's vectors. Because the slot and the face size are shared
 * state, loading and reading a glyph must happen under one hold of the FreeType lock.
 */
#include "PDF/Font/FontUtil.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_GLYPH_H
#include FT_OUTLINE_H

#include <cmath>
#include <cstring>

#include "Common/Exception.h"
#include "Common/ResourceSearchPaths.h"
#include "Common/SDKEnvironment.h"
#include "Common/TaskRunner.h"
#include "FontSupport/FreeTypeException.h"
#include "FontSupport/FreeTypeLibrary.h"
#include "PDF/Font/FontTables.h"
#include "SDF/Array.h"
#include "SDF/Name.h"
#include "SDF/NumberConvert.h"
#include "SDF/Number.h"
#include "SDF/Obj.h"

namespace zel {
namespace PDF {
namespace Fnt {

namespace {

constexpr const char* kSource = "PDF/Font/FontUtil";

// Indexed by font kind, so the row order is the kind numbering and must agree with the index into
// kStandardWidthTables. Not const, because SetBase14FontWidths swaps the last member at run time.
// Boxes are left, bottom, right, top in thousandths of an em.
StandardFontMetrics g_base14[kStandardFontCount] = {
    {"Times-Roman", kStandardEncoding, 683, -217, {-168, -218, 1000, 898}, &kStandardWidthTables[0]},
    {"Times-Bold", kStandardEncoding, 683, -217, {-168, -218, 1000, 935}, &kStandardWidthTables[1]},
    {"Times-Italic", kStandardEncoding, 683, -217, {-169, -217, 1010, 883}, &kStandardWidthTables[2]},
    {"Times-BoldItalic", kStandardEncoding, 683, -217, {-200, -218, 996, 921}, &kStandardWidthTables[3]},
    {"Helvetica", kStandardEncoding, 718, -207, {-166, -225, 1000, 931}, &kStandardWidthTables[4]},
    {"Helvetica-Bold", kStandardEncoding, 718, -207, {-170, -228, 1003, 962}, &kStandardWidthTables[5]},
    {"Helvetica-Oblique", kStandardEncoding, 718, -207, {-170, -225, 1116, 931}, &kStandardWidthTables[6]},
    {"Helvetica-BoldOblique", kStandardEncoding, 718, -207, {-174, -228, 1114, 962}, &kStandardWidthTables[7]},
    {"Courier", kStandardEncoding, 629, -157, {-23, -250, 715, 805}, &kStandardWidthTables[8]},
    {"Courier-Bold", kStandardEncoding, 629, -157, {-113, -250, 749, 801}, &kStandardWidthTables[9]},
    {"Courier-Oblique", kStandardEncoding, 629, -157, {-27, -250, 849, 805}, &kStandardWidthTables[10]},
    {"Courier-BoldOblique", kStandardEncoding, 629, -157, {-57, -250, 869, 801}, &kStandardWidthTables[11]},
    {"Symbol", kSymbolEncoding, 1010, -293, {-180, -293, 1090, 1010}, &kStandardWidthTables[12]},
    {"ZapfDingbats", kZapfDingbatsEncoding, 820, -143, {-1, -143, 981, 820}, &kStandardWidthTables[13]},
};

// Outline decomposition context: the path containers and the current point.
struct PathSink {
  // Both vectors belong to the caller and are appended to, not cleared.
  std::vector<Byte>* ops;
  std::vector<double>* points;
  bool convert_quadratic;
  // End of the last segment, already in the y-down space of the output. OnConicTo needs it as the
  // start of its curve, so each callback has to leave it updated.
  double x = 0, y = 0;
  void Point(double px, double py) {
    points->push_back(px);
    points->push_back(py);
  }
};

// FreeType reports no end of contour, so a new move closes the contour before it. Two contours
// come out as 1 ... 6 1 ... and DecomposeSlotOutline adds the last 6. Returning 0 lets the
// decomposition go on; any other value would abort it.
int OnMoveTo(const FT_Vector* to, void* user) {
  PathSink& s = *static_cast<PathSink*>(user);
  if (!s.ops->empty()) s.ops->push_back(6);
  s.ops->push_back(1);
  s.x = to->x;
  s.y = -static_cast<double>(to->y);
  s.Point(s.x, s.y);
  return 0;
}

int OnLineTo(const FT_Vector* to, void* user) {
  PathSink& s = *static_cast<PathSink*>(user);
  s.ops->push_back(2);
  s.x = to->x;
  s.y = -static_cast<double>(to->y);
  s.Point(s.x, s.y);
  return 0;
}

int OnConicTo(const FT_Vector* control, const FT_Vector* to, void* user) {
  PathSink& s = *static_cast<PathSink*>(user);
  const double cx = control->x, cy = -static_cast<double>(control->y);
  const double ex = to->x, ey = -static_cast<double>(to->y);
  if (s.convert_quadratic) {
    // Raises the quadratic to an equal cubic: each control point lies two thirds of the way from
    // an end point to the quadratic's control. Start (0,0), control (30,-60), end (60,0) gives
    // (20,-40) and (40,-40). This reads s.x and s.y before they are moved to the new end point
    // below.
    constexpr double kThird = 0.3333333333333333;
    s.ops->push_back(3);
    s.Point((s.x + 2 * cx) * kThird, (s.y + 2 * cy) * kThird);
    s.Point((2 * cx + ex) * kThird, (2 * cy + ey) * kThird);
    s.Point(ex, ey);
  } else {
    // Operator 4 carries two points where operator 3 carries three, so a reader of the path must
    // step through points by operator.
    s.ops->push_back(4);
    s.Point(cx, cy);
    s.Point(ex, ey);
  }
  s.x = ex;
  s.y = ey;
  return 0;
}

int OnCubicTo(const FT_Vector* c1, const FT_Vector* c2, const FT_Vector* to, void* user) {
  PathSink& s = *static_cast<PathSink*>(user);
  s.ops->push_back(3);
  s.Point(c1->x, -static_cast<double>(c1->y));
  s.Point(c2->x, -static_cast<double>(c2->y));
  s.x = to->x;
  s.y = -static_cast<double>(to->y);
  s.Point(s.x, s.y);
  return 0;
}

// Rounds by the current floating-point mode, by default halves to even: 2.5 gives 2 and 3.5 gives
// 4.
double Rnd(double v) { return std::nearbyint(v); }

}  // namespace

// The reference points into g_base14 itself, so a later SetBase14FontWidths shows through
// references already handed out.
const StandardFontMetrics& GetBase14Font(Int32 kind) {
  if (kind < 0 || kind >= kStandardFontCount)
    throw Common::Exception("false", __LINE__, kSource, "GetBase14Font", "The font is not Standard Font");
  return g_base14[kind];
}

void SetBase14FontWidths(Int32 kind, const StandardWidthTable* widths) {
  if (kind < 0 || kind >= kStandardFontCount)
    throw Common::Exception("false", __LINE__, kSource, "SetBase14FontWidths", "The font is not Standard Font");
  // Stores the pointer without copying the table, which therefore has to outlive its use here.
  // After a null, LookupGlyphWidth answers false for this font's table.
  g_base14[kind].widths = widths;
}

// Must stay in step with the way the generated buckets were filled, or lookups search the wrong
// chain. Overflow wraps modulo 2^32. "AB" gives 65 * 17 + 66 = 1171, which is bucket 71 of 100.
// Bytes are read unsigned so that the result does not depend on the signedness of char.
UInt32 StandardWidthHash(const char* name, UInt32 size) {
  UInt32 h = 0;
  for (const unsigned char* p = reinterpret_cast<const unsigned char*>(name); *p; ++p) h = h * 17 + *p;
  return size ? h % size : 0;
}

// A miss leaves `width` untouched, so a caller may preset a default. Names that share a bucket are
// told apart by the full string comparison.
bool LookupGlyphWidth(const StandardWidthTable* table, const char* name, double& width) {
  if (!table || !name || table->size == 0 || !table->buckets) return false;
  for (const StandardWidthEntry* e = table->First(StandardWidthHash(name, table->size)); e; e = table->Next(*e)) {
    if (std::strcmp(table->NameOf(*e), name) == 0) {
      width = e->width;
      return true;
    }
  }
  return false;
}

Int32 NumberToInt(double value) noexcept { return SDF::SaturateToInt32(value); }

UInt32 NumberToUInt(double value) noexcept {
  if (!(value > 0)) return 0;  // negative, zero or NaN
  // Converting a double outside the target range is undefined in C++, so the upper limit is tested
  // before the cast.
  if (value >= 4294967295.0) return 0xFFFFFFFFu;
  return static_cast<UInt32>(value);
}

Int32 IntEntry(SDF::Obj* dict, const char* key, Int32 fallback) {
  SDF::Obj* o = dict ? dict->FindObj(key) : nullptr;
  return o && o->IsNumber() ? NumberToInt(o->GetNumber()) : fallback;
}

bool ReadFontBBox(SDF::Obj* descriptor, Common::Rect& box) {
  SDF::Obj* o = descriptor ? descriptor->FindObj("FontBBox") : nullptr;
  if (!o || !o->IsArray() || o->Size() != 4) return false;
  double v[4];
  for (UInt32 i = 0; i < 4; ++i) {
    SDF::Obj* e = o->GetAt(i);
    v[i] = e && e->IsNumber() ? e->GetNumber() : 0;
  }
  // Assigned after the shape checks, so a rejected entry leaves the caller's box as it was.
  // Normalizing puts swapped corners in order: 1000 900 -100 -200 becomes -100 -200 1000 900.
  box = Common::Rect(v[0], v[1], v[2], v[3]);
  box.Normalize();
  return true;
}

// A library made by this fallback gets an empty cache folder and no task runner, unlike one made
// by StartProcessFreeTypeLibrary. The second GetInstance can still give null, so callers must test
// the result.
std::shared_ptr<FT::FreeTypeLibrary> ProcessFreeTypeLibrary() {
  auto lib = FT::FreeTypeLibrary::GetInstance();
  if (!lib) {
    FT::FreeTypeLibrary::CreateInstance(UString(), nullptr);
    lib = FT::FreeTypeLibrary::GetInstance();
  }
  return lib;
}

void StartProcessFreeTypeLibrary() {
  SDKEnvironment* env = SDKEnvironment::Instance();
  // Without an environment the folder is empty and start-up still goes on.
  const UString folder = env != nullptr ? env->GetCacheFolder().Get() : UString();
  FT::FreeTypeLibrary::CreateInstance(folder, GetTaskRunner(kTaskRunnerGet));
  const std::shared_ptr<FT::FreeTypeLibrary> lib = FT::FreeTypeLibrary::GetInstance();
  if (!lib) return;
  // The library keeps its own face lock rather than the process-wide
  // FreeType mutex: font code holds that mutex while it asks the library for
  // faces (cache lock inside), so the library taking it under its cache
  // lock would order the two locks both ways.
  const Common::ResourceFolderList folders = Common::ResourceSearchPaths::Copy();
  lib->UseLocalFontIndex(std::span<const UString>(folders.Data(), folders.Size()));
  (void)lib->GetWebFontProvider();
}

void ReleaseProcessFreeTypeLibrary() { FT::FreeTypeLibrary::ReleaseInstance(); }

UInt32 CharIndexWithFallbacks(FT_FaceRec_* face, UInt32 value) {
  if (!face) return 0;
  // A map entry past the face's glyphs names no glyph.
  const auto lookup = [face](UInt32 code) -> UInt32 {
    const UInt32 g = FT_Get_Char_Index(face, code);
    // Glyph 0 is FreeType's "missing glyph", so an out-of-range index is folded into the same
    // answer and the next offset gets its turn.
    return static_cast<FT_Long>(g) < face->num_glyphs ? g : 0;
  };
  // The plain code goes first, so a regular character map wins over the symbol areas. For 0x41 the
  // order is 0x0041, 0xF041, 0xF141, 0xF241, and the first nonzero glyph ends the search.
  for (UInt32 offset : {0u, 0xF000u, 0xF100u, 0xF200u})
    if (UInt32 g = lookup(value + offset)) return g;
  if (value == 0x22EF) return lookup(0x2026);
  return 0;
}

// Works on whatever glyph was loaded last into the face's slot. On false the vectors may already
// hold part of the outline, so use them only after true. A glyph without contours, such as a
// space, adds a lone close and no points.
bool DecomposeSlotOutline(FT_FaceRec_* face, std::vector<Byte>& ops, std::vector<double>& points,
                          bool convert_quadratic) {
  if (!face || !face->glyph || face->glyph->format != FT_GLYPH_FORMAT_OUTLINE) return false;
  // Zero-initialising also clears the shift and delta members, so FreeType passes the coordinates
  // on unchanged.
  FT_Outline_Funcs funcs{};
  funcs.move_to = OnMoveTo;
  funcs.line_to = OnLineTo;
  funcs.conic_to = OnConicTo;
  funcs.cubic_to = OnCubicTo;
  PathSink sink{&ops, &points, convert_quadratic};
  if (FT_Outline_Decompose(&face->glyph->outline, &funcs, &sink) != 0) return false;
  ops.push_back(6);
  return true;
}

// Writes entries in two stages. The first comes from the face header and remains in `desc` even
// when a face that is not scalable makes the function return false; the second measures loaded
// glyphs and needs the face resized.
bool FreeTypeInitFontDescriptor(FT_FaceRec_* face, SDF::Obj* desc) {
  if (!face || !desc) return false;
  FT::FreeTypeLock lock;
  desc->PutNew<SDF::Name>("Type", "FontDescriptor");
  std::string family = face->family_name ? face->family_name : "";
  std::string compact;
  // Spaces are dropped from the family name: "Some Font" becomes "SomeFont". If nothing is left,
  // FontName is not written.
  for (char c : family)
    if (c != ' ') compact.push_back(c);
  if (!compact.empty()) desc->PutNew<SDF::Name>("FontName", compact.c_str());
  // Font units are scaled to thousandths of an em, as PDF expects: an ascender of 1900 at 2048
  // units gives 927.73, stored as 928. A face reporting 0 units counts as 1000, which avoids a
  // division by zero.
  const double u = face->units_per_EM ? face->units_per_EM : 1000;
  const double ascent = Rnd(face->ascender * 1000 / u);
  desc->PutNew<SDF::Number>("Ascent", ascent);
  desc->PutNew<SDF::Number>("Descent", Rnd(face->descender * 1000 / u));
  auto box = SDF::MakeObj<SDF::Array>();
  box->PushBackNew<SDF::Number>(Rnd(face->bbox.xMin * 1000 / u));
  box->PushBackNew<SDF::Number>(Rnd(face->bbox.yMin * 1000 / u));
  box->PushBackNew<SDF::Number>(Rnd(face->bbox.xMax * 1000 / u));
  box->PushBackNew<SDF::Number>(Rnd(face->bbox.yMax * 1000 / u));
  desc->Put("FontBBox", std::move(box));
  desc->PutNew<SDF::Number>("ItalicAngle", 0);
  // PDF descriptor flags: 4 symbolic, 1 fixed pitch, 64 italic. The bits are distinct, so adding
  // acts as or; an italic fixed-pitch face gets 69.
  UInt32 flags = 4;
  if (face->face_flags & FT_FACE_FLAG_FIXED_WIDTH) flags += 1;
  if (face->style_flags & FT_STYLE_FLAG_ITALIC) flags += 64;
  desc->PutNew<SDF::Number>("Flags", flags);
  if (!(face->face_flags & FT_FACE_FLAG_SCALABLE)) return false;
  // 64000 is 1000 points in 26.6 fixed point, and at 72 dpi a point is a pixel. Metrics divided by
  // 64 below are thus thousandths of an em. The face keeps this size afterwards, which affects
  // later GetFaceGlyphAdvance calls.
  if (FT_Set_Char_Size(face, 0, 64000, 72, 72) != 0)
    throw Common::Exception("!error", __LINE__, kSource, "FreeTypeInitFontDescriptor",
                            "There was an error reading the font");
  // The height of 'X' stands for the cap height, with the ascent as fallback when the glyph does
  // not load.
  double cap = ascent;
  if (FT_Load_Char(face, 'X', 0) == 0) cap = std::trunc(face->glyph->metrics.height / 64.0);
  desc->PutNew<SDF::Number>("CapHeight", cap);
  double stem = 0;
  // The width of a loaded 'l' approximates the vertical stem; 0 remains when it cannot be loaded.
  if (FT_Load_Char(face, 'l', 0) == 0) stem = std::trunc(face->glyph->metrics.width / 64.0);
  desc->PutNew<SDF::Number>("StemV", stem);
  const double m = Rnd(face->max_advance_width * 1000 / u);
  // The advance of 'x' stands for the average width; the maximum advance remains when it cannot be
  // loaded.
  double avg = m;
  const FT_UInt gx = FT_Get_Char_Index(face, 'x');
  if (gx < static_cast<FT_UInt>(face->num_glyphs) && FT_Load_Glyph(face, gx, 0) == 0)
    avg = std::trunc(face->glyph->advance.x / 64.0);
  desc->PutNew<SDF::Number>("AvgWidth", avg);
  desc->PutNew<SDF::Number>("MaxWidth", m);
  return true;
}

bool GetFaceGlyphAdvance(FT_FaceRec_* face, UInt32 code, UInt32 glyph_index, double& advance, bool strict) {
  if (!face) return false;
  FT::FreeTypeLock lock;
  // A nonzero code takes precedence and `glyph_index` is then ignored. With `strict`, glyph 0 is
  // refused; otherwise the advance of the missing-glyph shape is reported. On false `advance`
  // keeps its old value.
  const FT_UInt g = code ? FT_Get_Char_Index(face, code) : glyph_index;
  if ((g != 0 || !strict) && FT_Load_Glyph(face, g, FT_LOAD_DEFAULT) == 0) {
    advance = std::trunc(face->glyph->advance.x / 64.0);
    return true;
  }
  return false;
}

bool LoadSubstGlyphOutline(FT_FaceRec_* face, UInt32 value, bool is_glyph_index, std::vector<Byte>& ops,
                           std::vector<double>& points, double expected_advance, bool convert_quadratic,
                           bool strict) {
  if (!face) return false;
  FT::FreeTypeLock lock;
  const FT_UInt g = is_glyph_index ? value : FT_Get_Char_Index(face, value);
  if (g == 0 && strict) return false;
  if (g >= static_cast<FT_UInt>(face->num_glyphs)) return false;
  // Without scaling, both the outline and horiAdvance are in font units, which the ratio below
  // relies on. An error here returns false, while a loaded glyph that is no outline throws.
  if (FT_Load_Glyph(face, g, FT_LOAD_NO_SCALE | FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP | FT_LOAD_LINEAR_DESIGN) != 0)
    return false;
  if (face->glyph->format != FT_GLYPH_FORMAT_OUTLINE)
    throw FT::FreeTypeException("Failed to load glyph", kSource, __LINE__, FT_Err_Invalid_Glyph_Format);
  if (!DecomposeSlotOutline(face, ops, points, convert_quadratic)) return false;
  const double u = face->units_per_EM;
  if (u == 0) return false;
  const double h = face->glyph->metrics.horiAdvance;
  if (h > 0) {
    // Wanted advance over real advance, both in ems. With 500 expected, h = 1280 and u = 2048, r
    // is 0.5 / 0.625 = 0.8, so x = 1000 becomes 800. Glyphs that are already narrow enough are not
    // stretched, and heights stay unchanged: the step of 2 visits x values alone.
    const double r = expected_advance / 1000 / (h / u);
    if (r < 1)
      for (std::size_t i = 0; i < points.size(); i += 2) points[i] *= r;
  }
  return true;
}

}  // namespace Fnt
}  // namespace PDF
}  // namespace zel
