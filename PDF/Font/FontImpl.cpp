/*
 * Chooses a font kind from a dictionary's Subtype, reads the descriptor values the kinds share,
 * and answers the questions that need no kind-specific knowledge. The constructor fills the
 * descriptor fields before it runs the conformance checks, and later queries rely on those fields.
 * Names, boxes and weights come from a loaded FreeType face when there is one, then from the
 * descriptor, then from fixed defaults. Fonts without a usable program answer through their
 * substitute, and m_subst_kind decides which substitute members are meaningful. Irregular
 * dictionaries are mostly recorded as findings on the document and still used, while a missing
 * Subtype or font program throws.
 */
#include "PDF/Font/FontImpl.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <cstring>

#include "Common/Exception.h"
#include "Filters/ExtBufInputFilter.h"
#include "FontSupport/FontRequest.h"
#include "FontSupport/FreeTypeFace.h"
#include "FontSupport/FreeTypeLibrary.h"
#include "PDF/Font/Base14Fonts.h"
#include "PDF/Font/FontUtil.h"
#include "PDF/Font/CIDFont.h"
#include "PDF/Font/CMap.h"
#include "PDF/Font/Type3Font.h"
#include "PDF/Font/TrueTypeFont.h"
#include "PDF/Font/Type0Font.h"
#include "PDF/Font/Type1Font.h"
#include "PDF/Font/iPlatformFontSubst.h"
#include "SDF/Name.h"
#include "SDF/Obj.h"
#include "SDF/SDFDoc.h"

namespace zel {
namespace PDF {

namespace {
constexpr const char* kSource = "PDF/Font/FontImpl";

std::string TextOf(SDF::Obj* o) { return o->GetAsPDFText(); }

// Accepts null, so the result of FindObj can be passed in unchecked.
bool NameIs(SDF::Obj* o, const char* name) { return o && o->IsName() && std::strcmp(o->GetName(), name) == 0; }
}  // namespace

FontCharCodeIterator& FontCharCodeIterator::operator++() {
  // A null face or negative code is already the end position, so stepping past the end stays at
  // the end.
  if (!face || code < 0) {
    *this = FontCharCodeIterator();
    return *this;
  }
  // FreeType calls on the face are made under this lock, here as in CloseFace.
  FT::FreeTypeLock lock;
  FT_UInt g = 0;
  const FT_ULong next = FT_Get_Next_Char(face, static_cast<FT_ULong>(code), &g);
  // FT_Get_Next_Char reports the end of the character map through glyph index 0, not through the
  // returned code. Resetting to the default value makes the iterator compare equal to
  // CharCodeEnd().
  if (g == 0) *this = FontCharCodeIterator();
  else {
    code = static_cast<Int64>(next);
    glyph = g;
  }
  return *this;
}

// A null dictionary fails in the same way as a missing Subtype. An unrecognised name does not
// throw: it is recorded when there is a document, and the font is then handled as Type1.
Font::Type FontImpl::GetFontType(SDF::Obj* dict) {
  SDF::Obj* st = dict ? dict->FindObj("Subtype") : nullptr;
  if (!st)
    throw Common::Exception("false", __LINE__, kSource, "GetFontType",
                            "The dictionary does not contain required key: Subtype");
  if (!st->IsName())
    throw Common::Exception("false", __LINE__, kSource, "GetFontType", "GetName() can't be invoked on Obj of this type.");
  const char* n = st->GetName();
  SDF::SDFDoc* doc = dict->GetDoc();
  if (doc) {
    static const char* const kKnown[] = {"Type1", "MMType1", "TrueType", "Type3", "Type0", "CIDFontType0", "CIDFontType2"};
    bool known = false;
    for (const char* k : kKnown) known = known || std::strcmp(n, k) == 0;
    if (!known) doc->RecordFinding(SDF::Finding::e_unknown_font_subtype, SDF::kCheckedLevels);
  }
  if (!std::strcmp(n, "Type1")) return Font::e_Type1;
  // OpenType is accepted as TrueType here, but it is not in kKnown, so a dictionary with a
  // document also gets the unknown-subtype finding.
  if (!std::strcmp(n, "TrueType") || !std::strcmp(n, "OpenType")) return Font::e_TrueType;
  if (!std::strcmp(n, "Type0")) return Font::e_Type0;
  if (!std::strcmp(n, "Type3")) return Font::e_Type3;
  if (!std::strcmp(n, "MMType1")) return Font::e_MMType1;
  if (!std::strcmp(n, "CIDFontType0")) return Font::e_CIDType0;
  if (!std::strcmp(n, "CIDFontType2")) return Font::e_CIDType2;
  return Font::e_Type1;
}

// Exceptions from GetFontType pass through, so a dictionary without a usable Subtype yields no
// object.
std::unique_ptr<FontImpl> FontImpl::Create(SDF::Obj* dict) {
  switch (GetFontType(dict)) {
    case Font::e_TrueType: return std::make_unique<Fnt::TrueTypeFont>(dict);
    case Font::e_MMType1: return std::make_unique<Fnt::MMType1Font>(dict);
    // The Type 3 kind plugs in here.
    case Font::e_Type3: return std::make_unique<Fnt::Type3Font>(dict);
    case Font::e_Type0: return std::make_unique<Fnt::Type0Font>(dict);
    case Font::e_CIDType0: return std::make_unique<Fnt::CIDType0Font>(dict);
    case Font::e_CIDType2: return std::make_unique<Fnt::CIDType2Font>(dict);
    case Font::e_Type1:
    default: return std::make_unique<Fnt::Type1Font>(dict);
  }
}

FontImpl::FontImpl(SDF::Obj* font_dict) : mp_font_dict(font_dict), mp_doc(font_dict ? font_dict->GetDoc() : nullptr) {
  // A virtual call made in a constructor runs this class's version, so an override in a derived
  // kind is not reached from here.
  ReadFontDescriptor();
  // With a null dictionary mp_doc is null too and this test is false, which protects the
  // dereferences below. GetType() is still pure virtual at this point, hence the direct look at
  // Subtype.
  if (InConformanceCheck()) {
    if (!NameIs(mp_font_dict->FindObj("Type"), "Font")) RecordFinding(SDF::Finding::e_font_type_missing);
    SDF::Obj* st = mp_font_dict->FindObj("Subtype");
    const bool type3 = NameIs(st, "Type3");
    if (!type3 && !mp_font_dict->FindObj("BaseFont")) RecordFinding(SDF::Finding::e_base_font_missing);
  }
}

// The faces are closed in the body, before the members are destroyed, because FreeType needs the
// memory a face was opened from until FT_Done_Face. m_subst_face is closed here for the file kind
// alone.
FontImpl::~FontImpl() {
  CloseFace(m_font_face);
  if (m_subst_kind == SubstKind::e_file_face) CloseFace(m_subst_face);
  m_subst_fnt.reset();
}

// Sets the caller's pointer to null, so closing the same member twice does nothing the second
// time.
void FontImpl::CloseFace(FT_FaceRec_*& face) {
  if (!face) return;
  FT::FreeTypeLock lock;
  FT_Done_Face(face);
  face = nullptr;
}

bool FontImpl::InConformanceCheck() const {
  if (!mp_doc) return false;
  return SDF::kCheckedLevels.Contains(mp_doc->GetConformanceLevel());
}

void FontImpl::RecordFinding(SDF::Finding finding) const {
  if (mp_doc) mp_doc->RecordFinding(finding, SDF::kCheckedLevels);
}

// Starts by resetting the fields to their defaults, because the descriptor is read again when a
// substitute is installed and values from the earlier one must not linger.
void FontImpl::ReadFontDescriptor() {
  mp_font_descriptor = nullptr;
  m_embedded = false;
  m_missing_width = 0;
  m_ascent_descent_given = false;
  m_ascent = 950;
  m_flags = 0;
  m_descent = -350;
  m_font_bbox = Common::Rect(0, 0, 0, 0);
  if (!mp_font_dict) return;
  SDF::Obj* fd = mp_font_dict->FindObj("FontDescriptor");
  // The font's own descriptor wins; the substitute's serves when that is missing or not a
  // dictionary.
  if (!fd || !fd->IsDict()) fd = mp_subst_descriptor;
  if (!fd || !fd->IsDict()) return;
  mp_font_descriptor = fd;
  m_embedded = fd->FindObj("FontFile") || fd->FindObj("FontFile2") || fd->FindObj("FontFile3");
  if (SDF::Obj* o = fd->FindObj("Flags"); o && o->IsNumber()) m_flags = static_cast<UInt32>(Fnt::NumberToInt(o->GetNumber()));
  if (SDF::Obj* o = fd->FindObj("MissingWidth"); o && o->IsNumber()) m_missing_width = o->GetNumber();
  bool ascent_set = false;
  // Zero counts as not given: an Ascent of 0 leaves the default 950, and a Descent of 0 leaves
  // -350.
  if (SDF::Obj* o = fd->FindObj("Ascent"); o && o->IsNumber() && o->GetNumber() != 0) {
    m_ascent = o->GetNumber();
    ascent_set = true;
  }
  if (SDF::Obj* o = fd->FindObj("Descent"); o && o->IsNumber() && o->GetNumber() != 0) {
    m_descent = o->GetNumber();
    // True when both Ascent and Descent were usable; GetBBoxForSelection trusts m_descent as a
    // limit on this condition.
    m_ascent_descent_given = ascent_set;
    // Descent is kept as a value below the baseline, so a positive entry is flipped: 212 becomes
    // -212.
    if (m_descent > 0) m_descent = -m_descent;
  }
  Fnt::ReadFontBBox(fd, m_font_bbox);
}

std::string FontImpl::GetName() {
  SDF::Obj* bf = mp_font_dict ? mp_font_dict->FindObj("BaseFont") : nullptr;
  if (!bf) return std::string();
  if (bf->IsName()) return bf->GetName();
  if (bf->IsString()) {
    std::lock_guard<std::recursive_mutex> lock(m_font_mutex);
    m_name_cache = TextOf(bf);
    return m_name_cache;
  }
  return std::string();
}

// The fallback order is the face's family name, the cached name, then FontFamily. A font with a
// descriptor but no FontFamily gives an empty string; "unknown" is for fonts with no descriptor at
// all.
std::string FontImpl::GetFamilyName() {
  if (LoadFont()) {
    if (m_font_face && m_font_face->family_name) return m_font_face->family_name;
    return m_name_cache;
  }
  std::lock_guard<std::recursive_mutex> lock(m_font_mutex);
  if (!m_name_cache.empty()) return m_name_cache;
  if (mp_font_descriptor) {
    SDF::Obj* f = mp_font_descriptor->FindObj("FontFamily");
    if (f && f->IsString()) m_name_cache = TextOf(f);
    else if (f && f->IsName()) m_name_cache = f->GetName();
    return m_name_cache;
  }
  m_name_cache = "unknown";
  return m_name_cache;
}

bool FontImpl::IsSubsetted() {
  const std::string n = GetName();
  // Tests for a six-character prefix, a plus sign and at least one more character: "ABCDEF+Arial"
  // passes, "ABCDEF+" has just 7 characters and fails. The prefix characters themselves are not
  // checked, and an earlier plus sign makes the test fail.
  return n.size() > 7 && n.find('+') == 6;
}

// Default for kinds without vertical metrics: it throws, like GetDescendant and both MapToCID
// overloads below, whereas the MapToCharcode default quietly returns false and leaves its output
// untouched.
double FontImpl::GetVerticalAdvance(UInt32, double&, double&) {
  throw Common::Exception("false", __LINE__, kSource, "GetVerticalAdvance", "This method can be used only on Type0 font");
}

Font FontImpl::GetDescendant() {
  throw Common::Exception("false", __LINE__, kSource, "GetDescendant", "This method can be used only on Type0 font");
}

UInt32 FontImpl::MapToCID(UInt32) {
  throw Common::Exception("false", __LINE__, kSource, "MapToCID", "This method can be used only on Type0 font");
}

Int32 FontImpl::MapToCID(const Byte*, UInt32, UInt32&, UInt32&) {
  throw Common::Exception("false", __LINE__, kSource, "MapToCID", "This method can be used only on Type0 font");
}

bool FontImpl::MapToCharcode(UInt32, UInt32&) { return false; }
bool FontImpl::CanMapToByteEncoding(const UString&, bool) { return false; }

std::string FontImpl::GetDescriptorFontName() {
  SDF::Obj* n = mp_font_descriptor ? mp_font_descriptor->FindObj("FontName") : nullptr;
  if (n && n->IsName()) return n->GetName();
  if (n && n->IsString()) return TextOf(n);
  return std::string();
}

// Returns null for a font that is not embedded, but throws if m_embedded is set and the descriptor
// or its stream can no longer be found.
SDF::Obj* FontImpl::GetEmbeddedFont() {
  if (!m_embedded) return nullptr;
  if (!mp_font_descriptor)
    throw Common::Exception("mp_font_descriptor", __LINE__, kSource, "GetEmbeddedFont", "Missing FontDescriptor.");
  const Font::Type t = GetType();
  const bool checking = InConformanceCheck();
  const char* key = nullptr;
  SDF::Obj* stm = nullptr;
  // The first key present wins, in this order, if a descriptor holds several.
  for (const char* k : {"FontFile", "FontFile2", "FontFile3"}) {
    if ((stm = mp_font_descriptor->FindObj(k))) {
      key = k;
      break;
    }
  }
  if (!stm) {
    if (checking) RecordFinding(SDF::Finding::e_embedded_font);
    throw Common::Exception("stm", __LINE__, kSource, "GetEmbeddedFont", "Embedded font not found");
  }
  // A program that does not suit the font kind is still returned; the mismatch is merely recorded,
  // and that during a conformance check. For example, FontFile2 in a Type1 font leaves fits false.
  const bool type1 = t == Font::e_Type1 || t == Font::e_MMType1;
  const bool truetype = t == Font::e_TrueType || t == Font::e_CIDType2;
  bool fits = false;
  if (!std::strcmp(key, "FontFile")) fits = type1;
  else if (!std::strcmp(key, "FontFile2")) fits = truetype;
  else {
    // A FontFile3 without a Subtype name fits no kind.
    SDF::Obj* st = stm->IsStream() || stm->IsDict() ? stm->FindObj("Subtype") : nullptr;
    if (NameIs(st, "Type1") || NameIs(st, "Type1C")) fits = type1;
    else if (NameIs(st, "TrueType")) fits = truetype;
    else if (NameIs(st, "OpenType")) fits = t == Font::e_Type1 || truetype || t == Font::e_CIDType0;
    else if (NameIs(st, "CIDFontType0C")) fits = t == Font::e_CIDType0;
  }
  if (checking && !fits) RecordFinding(SDF::Finding::e_embedded_font);
  return stm;
}

UInt64 FontImpl::GetEmbeddedFontBufSize() {
  // A size hint only: the Length entries of the program, clamped.
  SDF::Obj* stm = GetEmbeddedFont();
  if (!stm || !stm->IsStream()) return 0;
  const Font::Type t = GetType();
  // Negative lengths count as 0, and the 64-bit sum cannot overflow from three 32-bit values:
  // 1000, -5 and 500 give 1500. Kinds other than Type1 and MMType1 count Length1 alone.
  Int64 total = std::max<Int32>(Fnt::IntEntry(stm, "Length1", 0), 0);
  if (t == Font::e_Type1 || t == Font::e_MMType1) {
    total += std::max<Int32>(Fnt::IntEntry(stm, "Length2", 0), 0);
    total += std::max<Int32>(Fnt::IntEntry(stm, "Length3", 0), 0);
  }
  return static_cast<UInt64>(std::min<Int64>(total, kMaxBufferBytes));
}

Common::Rect FontImpl::GetBBoxForSelection() {
  Common::Rect r = GetBBox();
  if (LoadFont() && m_font_face) {
    // FreeType leaves units_per_EM at 0 for faces that are not scalable; 1000 avoids a division by
    // zero.
    const double u = m_font_face->units_per_EM ? m_font_face->units_per_EM : 1000;
    const double h = static_cast<Int16>(m_font_face->height + m_font_face->descender);
    const double d = m_font_face->descender;
    const double s = u / 1000, k = 1 / s;
    // Decides between the font's box and the face's line metrics. With 1000 units per em, height
    // 1200 and descender -200, h is 1000; 3000 exceeds a y2 of 900, so the box stays. With height
    // 400, h is 200 and 600 does not exceed 900, so y2 becomes 200 and y1 becomes -200.
    if ((h * k > 1.1 * r.y1 || d != 0) && 3 * h * k > r.y2) {
      r.y1 *= s;
      r.y2 *= s;
    } else {
      r.y2 = h * k;
      r.y1 = d * k;
    }
    if (m_ascent_descent_given && u == 1000) r.y1 = std::max(r.y1, m_descent);
    r.x1 *= s;
    r.x2 *= s;
  }
  if (mp_font_descriptor) {
    SDF::Obj* xh = mp_font_descriptor->FindObj("XHeight");
    // Caps boxes that are far too tall for the letters. With XHeight 500, a box from -300 to 1300
    // is 1600 high, more than 1500, and becomes -200 to 1000.
    if (xh && xh->IsNumber() && xh->GetNumber() > 0 && r.y2 - r.y1 > 3 * xh->GetNumber()) {
      r.y2 = 2 * xh->GetNumber();
      r.y1 = -0.4 * xh->GetNumber();
    }
  }
  return r;
}

bool FontImpl::GetGlyphIndex(UInt32, UInt32& glyph_index) {
  glyph_index = 0;
  return false;
}

// Judges by the outline: a glyph with two path operators or fewer, such as an empty space, counts
// as invisible. Type 3 fonts are reported visible without looking.
bool FontImpl::IsVisible(UInt32 code) {
  if (GetType() == Font::e_Type3) return true;
  std::vector<Byte> ops;
  std::vector<double> pts;
  GetGlyphPath(code, ops, pts, false, nullptr, false, nullptr);
  return ops.size() > 2;
}

// Gives 0 for a substitute opened from a file, or when no chain is installed.
UInt32 FontImpl::GetSubstIDNumber() {
  if (m_subst_kind != SubstKind::e_file_face && m_subst_fnt) return m_subst_fnt->GetSubstIDNumber();
  return 0;
}

std::shared_ptr<FT::FreeTypeFace> FontImpl::GetActiveFace() {
  if (m_subst_kind == SubstKind::e_chain && m_subst_fnt) return m_subst_fnt->GetFace();
  return {};
}

// Prefers the weight of the face actually drawn with, then the descriptor's FontWeight, then 400,
// the usual value for regular.
Int32 FontImpl::GetFontWeight() {
  if (m_subst_kind == SubstKind::e_chain && m_subst_fnt)
    if (auto face = m_subst_fnt->GetFace()) return face->GetWeightClass();
  if (mp_font_descriptor) {
    SDF::Obj* w = mp_font_descriptor->FindObj("FontWeight");
    if (w && w->IsNumber()) return Fnt::NumberToInt(w->GetNumber());
  }
  return 400;
}

void FontImpl::PrepareToRenderText(const UString& text) {
  std::lock_guard<std::recursive_mutex> lock(m_font_mutex);
  // Code points matter just to a substitution chain, so fonts with their own program, a file face
  // or a standard substitute leave here.
  if (LoadFont() || (m_subst_kind != SubstKind::e_undecided && m_subst_kind != SubstKind::e_chain) || !m_subst_fnt)
    return;
  std::vector<UInt32> cps;
  for (auto it = text.CodePointBegin(); it != text.CodePointEnd(); ++it) cps.push_back(*it);
  m_subst_fnt->AddCodepoints(cps);
}

Filters::Filter::Ptr FontImpl::GetSubstFontData() {
  std::vector<Byte> ops;
  std::vector<double> pts;
  // The outline is thrown away. The call comes before m_subst_kind is read, so a substitute chosen
  // while drawing is seen by the switch.
  GetGlyphPath(0, ops, pts, true, nullptr, false, nullptr);
  switch (m_subst_kind) {
    // The registered file's bytes, which the substitute face reads.
    case SubstKind::e_file_face:
      return std::make_unique<Filters::ExtBufInputFilter>(m_subst_file_bytes.data(), m_subst_file_bytes.size());
    case SubstKind::e_chain: return m_subst_fnt ? m_subst_fnt->GetSubstFontData() : nullptr;
    // Delivers the built-in font's own program, decoded; null when there is no such font or it
    // embeds nothing.
    case SubstKind::e_standard: {
      FontImpl* standard = Fnt::GetStandardFont(GetStandardType1FontType());
      SDF::Obj* stm = standard ? standard->GetEmbeddedFont() : nullptr;
      return stm ? stm->GetDecodedStream() : nullptr;
    }
    default: return nullptr;
  }
}

void FontImpl::SetSubstRequest(const FontSupport::FontRequest& request) {
  // The request is stored in the dictionary rather than in a member, so another implementation
  // object built over the same dictionary can find it.
  if (mp_font_dict) mp_font_dict->PutNew<SDF::Name>("__zelSubst", request.Serialize().Data());
}

void FontImpl::ClearGlyphWidthKeys() {
  if (!mp_font_dict) return;
  mp_font_dict->Erase("__zelGlyphWidths");
  mp_font_dict->Erase("__zelScaling");
}

}  // namespace PDF
}  // namespace zel
