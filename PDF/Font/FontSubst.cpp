// How a font without a usable program of its own is substituted, decided
// once per font: a font file registered for its name or CID collection
// (e_file_face), the built-in standard font when it is one and has all
// its glyphs (e_standard), else the substitution chain (e_chain). Also the
// substitute's descriptor, widths, bounding box and name.
#include <ft2build.h>
#include FT_FREETYPE_H

#include <cmath>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "Common/Exception.h"
#include "Common/GlobalMutex.h"
#include "FontSupport/FreeTypeLibrary.h"
#include "PDF/Font/Base14Fonts.h"
#include "PDF/Font/CascadingFontSubst.h"
#include "PDF/Font/FontImpl.h"
#include "PDF/Font/FontNames.h"
#include "PDF/Font/FontUtil.h"
#include "PDF/Font/GlyphNameMaps.h"
#include "SDF/Array.h"
#include "SDF/Indirect.h"
#include "SDF/Name.h"
#include "SDF/Number.h"
#include "SDF/Obj.h"
#include "SDF/Placeholders.h"
#include "SDF/SDFDoc.h"

namespace zel {
namespace PDF {

namespace {

constexpr const char* kSource = "PDF/Font/FontSubst";
// Registered substitute files above this size are not read.
constexpr std::streamoff kMaxSubstFileBytes = std::streamoff(512) << 20;

bool ReadWholeFile(const UString& path, std::vector<Byte>& out) {
  std::ifstream in(path.ConvertToUtf8(), std::ios::binary | std::ios::ate);
  if (!in) return false;
  const std::streamoff size = in.tellg();
  if (size <= 0 || size > kMaxSubstFileBytes) return false;
  out.resize(static_cast<std::size_t>(size));
  in.seekg(0);
  return static_cast<bool>(in.read(reinterpret_cast<char*>(out.data()), size));
}

Int32 CollectionIndexOfOrdering(const std::string& ordering) {
  const auto starts = [&](const char* p) {
    const std::size_t n = std::strlen(p);
    if (ordering.size() < n) return false;
    for (std::size_t i = 0; i < n; ++i)
      if (std::tolower(static_cast<unsigned char>(ordering[i])) != std::tolower(static_cast<unsigned char>(p[i])))
        return false;
    return true;
  };
  if (starts("Japan2")) return 2;
  if (starts("Japan")) return 1;
  if (starts("Korea")) return 5;
  if (starts("CNS1")) return 4;
  if (starts("GB1")) return 3;
  return 0;
}

std::string OrderingOf(SDF::Obj* dict) {
  SDF::Obj* info = dict ? dict->FindObj("CIDSystemInfo") : nullptr;
  if (!info || !info->IsDict()) {
    // A Type 0 font names its collection in its descendant.
    SDF::Obj* kids = dict ? dict->FindObj("DescendantFonts") : nullptr;
    SDF::Obj* kid = kids && kids->IsArray() && kids->Size() > 0 ? kids->GetAt(0) : nullptr;
    info = kid && kid->IsDict() ? kid->FindObj("CIDSystemInfo") : nullptr;
  }
  SDF::Obj* o = info && info->IsDict() ? info->FindObj("Ordering") : nullptr;
  if (!o) return std::string();
  if (o->IsString()) return o->GetAsPDFText();
  if (o->IsName()) return o->GetName();
  return std::string();
}

double Scaled(double v, double units) { return std::nearbyint(v * 1000 / units); }

double WidthOfUnicode(const Fnt::StandardWidthTable* table, UInt16 unicode) {
  const auto& names = Fnt::GetGlyphListCodeToNameMap();
  auto it = names.find(unicode);
  double w = 0;
  if (it == names.end() || !Fnt::LookupGlyphWidth(table, it->second, w)) return -1;
  return w;
}

// The names of an encoding as one text: a name is marked by a 1 byte
// before it and ends with a NUL; a code without a name is a NUL alone.
std::string EncodingText(const char* const* enc) {
  std::string names;
  names.reserve(2048);
  for (Int32 c = 0; c < 256; ++c) {
    if (enc[c]) {
      names.push_back('\x01');
      names.append(enc[c]);
    }
    names.push_back('\0');
  }
  return names;
}

// Whether `names` (as EncodingText writes it) is the text of `enc`, read
// in place.
bool IsEncodingText(const std::string& names, const char* const* enc) noexcept {
  const char* p = names.data();
  const char* const end = p + names.size();
  for (Int32 c = 0; c < 256; ++c) {
    if (const char* n = enc[c]) {
      if (p == end || *p != '\x01') return false;
      ++p;
      while (*n) {
        if (p == end || *p != *n) return false;
        ++p;
        ++n;
      }
    }
    if (p == end || *p != '\0') return false;
    ++p;
  }
  return p == end;
}

// Whether standard font `kind` has a glyph for every name of an encoding
// (".notdef" and empty codes aside). Called under the process-wide lock
// after the font was created, when its names are in the glyph table; they
// never change afterwards, so the answers for the encodings seen last are
// kept: most fonts of a document share one encoding.
bool StandardFontHasGlyphs(Int32 kind, const char* const* enc) {
  constexpr size_t kKeptPerKind = 8;
  struct Answer {
    std::string names;
    bool all_present;
  };
  static std::vector<Answer> kept[Fnt::kStandardFontCount];
  std::vector<Answer>& answers = kept[kind];
  for (const Answer& a : answers)
    if (IsEncodingText(a.names, enc)) return a.all_present;
  const Fnt::Base14GlyphTable& table = Fnt::GetBase14GlyphTable();
  bool all_present = true;
  for (Int32 c = 0; c < 256 && all_present; ++c) {
    if (!enc[c] || std::strcmp(enc[c], ".notdef") == 0) continue;
    auto it = table.find(enc[c]);
    all_present = it != table.end() && (it->second & Fnt::Base14Bit(kind)) != 0;
  }
  if (answers.size() >= kKeptPerKind) answers.erase(answers.begin());
  answers.push_back(Answer{EncodingText(enc), all_present});
  return all_present;
}

}  // namespace

bool FontImpl::ChooseSubstitute(const UInt32*, UInt32) {
  std::lock_guard<std::recursive_mutex> lock(m_font_mutex);
  if (m_subst_kind != SubstKind::e_undecided) return true;
  UString path;
  Int32 face_index = 0;
  bool have_file = Fnt::LookupSubstFontFile(GetName(), path, face_index);
  if (!have_file) {
    const Int32 collection = IsSimple() ? 0 : CollectionIndexOfOrdering(OrderingOf(mp_font_dict));
    path = Fnt::GetCollectionSubstFile(collection);
    face_index = 0;
    have_file = !path.Empty();
  }
  if (!have_file) {
    const Int32 k = GetStandardType1FontType();
    if (k != Font::e_null) {
      m_subst_kind = SubstKind::e_standard;
      // The font's own standard kind serves its descriptor and widths.
      m_subst_base14_type = static_cast<Font::StandardType1Font>(k);
      if (k == 12 || k == 13) return true;
      bool all_present = true;
      if (const char* const* enc = GetEncoding()) {
        Common::GlobalLock global;
        if (!Fnt::GetStandardFont(k)) all_present = false;
        if (all_present) all_present = StandardFontHasGlyphs(k, enc);
      }
      if (all_present) return true;
      m_subst_base14_type = Font::e_null;
    }
  }
  if (have_file && ReadWholeFile(path, m_subst_file_bytes)) {
    try {
      if (OpenFontFace(m_subst_file_bytes.data(), m_subst_file_bytes.size(), face_index, &m_subst_face, false)) {
        FT::FreeTypeLock ft;
        FT_Set_Char_Size(m_subst_face, 0, 64000, 72, 72);
        m_subst_kind = SubstKind::e_file_face;
        return true;
      }
    } catch (const Common::Exception&) {
      // An unreadable file: the chain substitutes instead.
    }
    m_subst_face = nullptr;
    m_subst_file_bytes.clear();
  }
  m_subst_kind = SubstKind::e_chain;
  const UInt32 none[1] = {0};
  BuildSubstitutionChain(*this, CodepointList(none, 0));
  return true;
}

void FontImpl::InstallSubstitute(std::unique_ptr<iPlatformFontSubst> subst) {
  std::lock_guard<std::recursive_mutex> lock(m_font_mutex);
  m_subst_fnt = std::move(subst);
  // Re-read only when there is a descriptor to read: a font without one
  // keeps the metrics its kind gave it unless the substitute described it.
  // A program that failed to load stays unused.
  const bool embedded = m_embedded;
  if (mp_font_descriptor || mp_subst_descriptor) ReadFontDescriptor();
  m_embedded = m_embedded && embedded;
}

SDF::Obj* FontImpl::GetSubstDescriptorObject() {
  std::lock_guard<std::recursive_mutex> lock(m_font_mutex);
  // The document's stand-in for the missing descriptor: describing a
  // substitute neither adds an object to the document nor marks it changed.
  if (!mp_subst_descriptor && mp_font_dict && mp_font_dict->GetDoc())
    mp_subst_descriptor = SDF::GetFontDescriptorPlaceholder(mp_font_dict->GetDoc()->GetImpl(), mp_font_dict);
  return mp_subst_descriptor;
}

SDF::Obj* FontImpl::InitSubstFontDescriptor() {
  std::lock_guard<std::recursive_mutex> lock(m_font_mutex);
  const auto own_descriptor = [&]() -> SDF::Obj* {
    // The font dictionary refers to a real object of the document, never
    // to the stand-in that described the substitute.
    if (!mp_font_descriptor || mp_font_descriptor == mp_subst_descriptor) {
      if (!mp_doc || !mp_font_dict) return nullptr;
      mp_font_descriptor = mp_doc->CreateIndirectDict();
    }
    mp_font_dict->Put("FontDescriptor", mp_font_descriptor);
    return mp_font_descriptor;
  };
  if (m_subst_kind == SubstKind::e_file_face) {
    SDF::Obj* d = own_descriptor();
    if (!d) return nullptr;
    Fnt::FreeTypeInitFontDescriptor(m_subst_face, d);
    SDF::Obj* mw = d->FindObj("MaxWidth");
    mp_font_dict->PutNew<SDF::Number>("DW", mw && mw->IsNumber() ? mw->GetNumber() : 0);
    return d;
  }
  if (m_subst_fnt) {
    if (mp_font_descriptor && mp_font_descriptor->FindObj("FontBBox")) return mp_font_descriptor;
    // A chain without a face describes nothing: the font keeps its own
    // descriptor rather than losing it.
    if (SDF::Obj* d = m_subst_fnt->GetFontDescriptor()) mp_font_descriptor = d;
    return mp_font_descriptor;
  }
  const Int32 kind = m_subst_base14_type;
  const Fnt::StandardFontMetrics& r = Fnt::GetBase14Font(kind);
  if (!r.widths)
    throw Common::Exception("std_font->widths != 0", 265, kSource, "InitSubstFontDescriptor", "Morlex is not initialized");
  SDF::Obj* d = own_descriptor();
  if (!d) return nullptr;
  double u = 1000;
  if (FontImpl* standard = Fnt::GetStandardFont(kind))
    if (UInt16 v = standard->GetUnitsPerEm()) u = v;
  d->PutNew<SDF::Name>("Type", "FontDescriptor");
  d->PutNew<SDF::Name>("FontName", r.name);
  d->PutNew<SDF::Number>("Ascent", Scaled(r.ascent, u));
  d->PutNew<SDF::Number>("Descent", Scaled(r.descent, u));
  auto box = SDF::MakeObj<SDF::Array>();
  for (Int16 v : r.bbox) box->PushBackNew<SDF::Number>(Scaled(v, u));
  d->Put("FontBBox", std::move(box));
  d->PutNew<SDF::Number>("ItalicAngle", 0);
  d->PutNew<SDF::Number>("Flags", kind == 8 ? 7 : kind == 10 ? 71 : kind == 6 ? 68 : 4);
  const double stem = WidthOfUnicode(r.widths, 0x6C);
  d->PutNew<SDF::Number>("StemV", stem < 0 ? 0 : Scaled(stem, u));
  d->PutNew<SDF::Number>("CapHeight", Scaled(r.ascent, u));
  const double x = WidthOfUnicode(r.widths, 0x58);
  d->PutNew<SDF::Number>("AvgWidth", x < 0 ? 0 : Scaled(x, u));
  d->PutNew<SDF::Number>("MaxWidth", x < 0 ? 0 : Scaled(x, u));
  return d;
}

Int32 FontImpl::GetSubstGlyphWidth(UInt32 value) {
  ChooseSubstitute(&value, 1);
  std::lock_guard<std::recursive_mutex> lock(m_font_mutex);
  if (m_subst_kind == SubstKind::e_file_face) {
    double w = 1000;
    Fnt::GetFaceGlyphAdvance(m_subst_face, value, 0, w, true);
    return Fnt::NumberToInt(w);
  }
  if (m_subst_fnt) {
    Int32 w = 1000;
    m_subst_fnt->GetGlyphWidth(value, m_gid_map, w);
    return w;
  }
  const Fnt::StandardFontMetrics& r = Fnt::GetBase14Font(m_subst_base14_type);
  if (!r.widths)
    throw Common::Exception("std_font->widths != 0", 365, kSource, "GetSubstGlyphWidth", "Morlex is not initialized");
  const double w = WidthOfUnicode(r.widths, static_cast<UInt16>(value & 0xFFFF));
  return w < 0 ? 1000 : Fnt::NumberToInt(w);
}

Common::Rect FontImpl::GetBBox() {
  if (!LoadFont()) ChooseSubstitute(nullptr, 0);
  std::lock_guard<std::recursive_mutex> lock(m_font_mutex);
  if (m_font_bbox.Width() * m_font_bbox.Height() == 0) Fnt::ReadFontBBox(mp_font_descriptor, m_font_bbox);
  return m_font_bbox;
}

void FontImpl::PrepareToRenderText(const UInt32* begin, const UInt32* end, FontImpl* mapping_font) {
  std::lock_guard<std::recursive_mutex> lock(m_font_mutex);
  if (LoadFont() || m_subst_kind == SubstKind::e_file_face || m_subst_kind == SubstKind::e_standard ||
      (m_subst_kind == SubstKind::e_chain && !m_subst_fnt))
    return;
  if (!begin || end <= begin) return;
  FontImpl* mapper = mapping_font ? mapping_font : this;
  std::vector<Unicode> units;
  for (const UInt32* p = begin; p < end; ++p) {
    Unicode buf[5];
    Int32 n = 0;
    if (!mapper->MapToUnicode(*p, nullptr, buf, 5, n, true) || n <= 0) return;
    units.insert(units.end(), buf, buf + std::min<Int32>(n, 5));
  }
  std::vector<UInt32> cps;
  for (std::size_t i = 0; i < units.size(); ++i) {
    const UInt32 u = units[i];
    if (u >= 0xD800 && u <= 0xDBFF && i + 1 < units.size() && units[i + 1] >= 0xDC00 && units[i + 1] <= 0xDFFF) {
      cps.push_back(0x10000 + ((u - 0xD800) << 10) + (units[i + 1] - 0xDC00));
      ++i;
    } else {
      cps.push_back(u);
    }
  }
  if (m_subst_kind == SubstKind::e_chain) m_subst_fnt->AddCodepoints(cps);
  else ChooseSubstitute(cps.data(), static_cast<UInt32>(cps.size()));
}

std::string FontImpl::GetSubstFontName() {
  std::lock_guard<std::recursive_mutex> lock(m_font_mutex);
  if (m_embedded)
    throw Common::Exception("!m_embedded", 523, kSource, "GetSubstFontName",
                            "GetSubstFontName() cannot be used for embedded fonts");
  // A registered file and a standard font have names of their own.
  if (m_subst_kind == SubstKind::e_file_face && m_subst_face) {
    FT::FreeTypeLock ft;
    const char* n = FT_Get_Postscript_Name(m_subst_face);
    return n ? n : std::string();
  }
  if (m_subst_kind == SubstKind::e_standard && m_subst_base14_type != Font::e_null)
    return Fnt::GetBase14Font(m_subst_base14_type).name;
  if (!m_subst_fnt)
    throw Common::Exception("m_subst_fnt", 524, kSource, "GetSubstFontName", "Substitution font is not loaded");
  return m_subst_fnt->GetSubstFontName();
}

}  // namespace PDF
}  // namespace zel
