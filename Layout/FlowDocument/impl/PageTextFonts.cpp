#include "Layout/FlowDocument/impl/PageTextFonts.h"

#include "Layout/FlowDocument/impl/MutableElement.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <initializer_list>
#include <span>
#include <tuple>

#include "Common/Utf8.h"
#include "FontSupport/FreeTypeFace.h"
#include "FontSupport/TextShaper.h"
#include "Layout/FlowDocument/FallbackFamilies.h"
#include "Layout/FlowDocument/FlowContract.h"
#include "Layout/FlowDocument/FontChoice.h"
#include "Layout/FlowDocument/FontCoverage.h"
#include "Layout/FlowDocument/FontReport.h"
#include "Layout/FlowDocument/LayoutUnits.h"
#include "Layout/FlowDocument/RunGlyphRecord.h"
#include "Layout/FlowDocument/SimpleTextStyle.h"
#include "Layout/FlowDocument/StyleFontRequest.h"
#include "Layout/FlowDocument/impl/FontContext.h"
#include "Layout/FlowDocument/impl/FontLibraries.h"
#include "Layout/FlowDocument/impl/PaginationContext.h"
#include "Layout/FlowDocument/impl/ShapingLineMeasurer.h"
#include "Layout/FlowOutput/FontReplacingContentStream.h"
#include "icu/BidiWrapper.h"

namespace zel {
namespace Layout {

namespace {

// The family of text whose style names none (the root style's).
constexpr const char* kDefaultFamily = "Arial";

// The size a style's text is set in, points (12 without a style, and for
// sizes that are no size at all).
double StyleSize(const iTextStyle* style) noexcept {
  const double size = style != nullptr ? style->GetFontSize() : 0.0;
  return std::isfinite(size) && size > 0 ? std::min(size, 1e5) : PageTextFonts::kFacePoints;
}

// Characters that never ask for a face of their own: they stay in the face
// of the text around them (controls, spaces, joiners, direction marks,
// variation selectors, the byte-order mark).
bool FollowsNeighbours(UInt32 c) noexcept {
  return c <= 0x20 || (c >= 0x7F && c <= 0xA0) || c == 0xAD || (c >= 0x2000 && c <= 0x200F) ||
         (c >= 0x2028 && c <= 0x202F) || (c >= 0x2060 && c <= 0x206F) || (c >= 0xFE00 && c <= 0xFE0F) ||
         c == 0xFEFF;
}

bool IsCombiningMark(UInt32 c) noexcept {
  return (c >= 0x0300 && c <= 0x036F) || (c >= 0x1AB0 && c <= 0x1AFF) || (c >= 0x1DC0 && c <= 0x1DFF) ||
         (c >= 0x20D0 && c <= 0x20FF) || (c >= 0xFE20 && c <= 0xFE2F);
}

bool Sets(FT::FreeTypeFace& face, UInt32 c) { return !face.IsBoxFont() && face.GetCoverage().Contains(c); }

// Math-styled text (math variants 3 to 8) is measured and drawn in the
// characters of the math alphabets, except in the box font, whose own
// glyphs stand for the letters, and in a symbol face, which addresses its
// glyphs by the plain letters. `keep` holds the mapped text.
constexpr bool IsMathClass(Int32 c) noexcept { return c >= 3 && c <= 8; }

StringRef MathForm(StringRef text, const iTextStyle* style, Int32 variant, const FT::FreeTypeFace& face,
                   std::string& keep) {
  if (style == nullptr || text.empty() || face.IsBoxFont() || face.IsSymbolic()) return text;
  if (variant < 3 || variant > 8) return text;
  keep = MapToMathAlphabet(text, *style);
  return StringRef(keep.data(), static_cast<UInt32>(keep.size()));
}

// Spaces (U+0020) shown as formatting marks draw the face's middle dot,
// when it has one; their advances and codes stay.
void ShowSpacesAsDots(const FT::FreeTypeFace& face, std::vector<GlyphEntry>& glyphs) {
  UInt32 dot = 0;
  bool looked = false;
  for (GlyphEntry& g : glyphs) {
    if (g.code != 0x20) continue;
    if (!looked) {
      looked = true;
      dot = face.IsBoxFont() ? 0 : face.GetCharIndex(0xB7);
    }
    if (dot == 0) return;
    g.glyph = static_cast<Int32>(dot);
  }
}

std::string StyleNameOf(const FontSupport::FontRequest& request) {
  const bool bold = request.GetWeight() > 699;
  const bool italic = request.IsItalic();
  return std::string(bold ? "Bold" : "") + (italic ? "Italic" : "");
}

}  // namespace

struct PageTextFonts::StyleFace {
  std::shared_ptr<FT::FreeTypeFace> face;  // none: no provider serves the request
  std::unique_ptr<ShapingLineMeasurer> measurer;
  FontSupport::FontRequest request;
  // Run fonts by size (1/40 pt) and colour.
  std::map<std::pair<Int32, UInt32>, std::shared_ptr<const GlyphRunFont>> runs;
  // Faces for the characters this one lacks, in the order found, and the
  // choice made per character (an index there, -1 for none at all).
  std::vector<std::unique_ptr<StyleFace>> replacements;
  std::map<UInt32, Int32> chosen;
  Int32 replaced = -1;  // the entry of ReplacedFonts(), once there is one
  // Which of U+0000..U+007F the face sets (bit c % 64 of word c / 64), so
  // that plain ASCII text is seen to need no replacement at a glance.
  UInt64 ascii[2] = {0, 0};
  // The face was chosen for the characters the document draws in the
  // style (a stand-in family that sets them all).
  bool for_characters = false;

  void NoteAsciiCoverage() {
    ascii[0] = ascii[1] = 0;
    if (!face) return;
    for (UInt32 c = 0; c < 0x80; ++c)
      if (Sets(*face, c)) ascii[c >> 6] |= UInt64{1} << (c & 63);
  }
  // Whether every character of `text` is ASCII that stays in this face:
  // controls and spaces, or characters it sets.
  bool SetsAllAscii(StringRef text) const noexcept {
    const unsigned char* p = reinterpret_cast<const unsigned char*>(text.Data());
    for (UInt32 i = 0, n = text.size(); i < n; ++i) {
      const unsigned char c = p[i];
      if (c >= 0x80) return false;
      if (c <= 0x20 || c == 0x7F) continue;
      if (((ascii[c >> 6] >> (c & 63)) & 1) == 0) return false;
    }
    return true;
  }
};

PageTextFonts::PageTextFonts(FontContext& fonts, UsedFaces* used)
    : m_fonts(fonts), m_used(used), m_shaping(std::make_unique<FontSupport::ShapingContext>()) {}

PageTextFonts::~PageTextFonts() = default;

Int32 PageTextFonts::TextClassOf(const iTextStyle* style) {
  // Runs of one style come one after another: the last answer is kept.
  if (style == nullptr) return 0;
  if (style != m_class_style) {
    m_class_style = style;
    m_class = style->GetTextClass();
  }
  return m_class;
}

PageTextFonts::StyleFace* PageTextFonts::FaceOf(const iTextStyle* style) {
  SetCurrentStyle(style);
  if (m_current != nullptr && m_used != nullptr) m_used->Use(m_current->face);
  return m_current;
}

bool PageTextFonts::SetCurrentStyle(const iTextStyle* style, bool force) {
  FontSupport::FontRequest request;
  UInt32 key_bits = 0;
  if (style != nullptr) request = BuildFontRequest(*style, &key_bits);
  // A style asking for what the current face serves changes nothing, but
  // where forced and the face was chosen for the characters the document
  // draws in the style: that choice is made again.
  const bool redo = force && m_current != nullptr && m_current->for_characters;
  if (m_has_current && !redo && key_bits == m_current_key_bits && request == m_current_request) return false;
  if (redo) {
    for (auto it = m_faces.begin(); it != m_faces.end(); ++it) {
      if (it->second >= 0 && m_face_list[size_t(it->second)].get() == m_current) {
        m_faces.erase(it);
        break;
      }
    }
    // Indexes handed out for the old choice are no longer answers.
    ++m_generation;
  }
  m_current_request = request;
  m_current_key_bits = key_bits;
  m_has_current = true;
  // The face comes from the request of the style through the font cache
  // and matcher of the pagination; a measurer of its own (no pagination)
  // asks the matcher directly.
  Int32 index = -1;
  if (style != nullptr && m_context != nullptr)
    index = RequestFontForStyle(m_context, *style, 0, StyleFontKey(*style, false), nullptr);
  else
    index = MatchFontRequest(request, style, style != nullptr ? StyleFontKey(*style, false) : std::string(), nullptr);
  m_current = index >= 0 && size_t(index) < m_face_list.size() ? m_face_list[size_t(index)].get() : nullptr;
  return m_current != nullptr;
}

Int32 PageTextFonts::MatchFontRequest(const FontSupport::FontRequest& request, const iTextStyle* style,
                                      const std::string& font_key, const FontSupport::CodepointRangeSet* drawn) {
  FaceKey key(request, font_key);
  auto found = m_faces.find(key);
  if (found != m_faces.end()) {
    const Int32 index = found->second;
    return m_face_list[size_t(index)]->face ? index : -1;
  }
  auto entry = std::make_unique<StyleFace>();
  entry->request = request;
  if (auto record = m_forgotten_records.find(key); record != m_forgotten_records.end()) {
    entry->replaced = record->second;
    m_forgotten_records.erase(record);
  }
  if (!LoadFaceCascade(*entry, style, {}, drawn)) LoadFallbackFace(*entry);
  // A mathematical style asks for no weight or slant, but a symbol face
  // serving it is drawn in the style's own.
  if (entry->face && style != nullptr && IsMathClass(style->GetTextClass()) && entry->face->IsSymbolic()) {
    if (style->GetBold()) entry->request.SetWeight(FontSupport::FontRequest::kWeightBold);
    if (style->GetItalic()) entry->request.SetWeight(FontSupport::FontRequest::kItalic);
  }
  if (entry->face) {
    entry->measurer = std::make_unique<ShapingLineMeasurer>(*entry->face, kFacePoints);
    entry->measurer->SetDocumentMode(m_mode);
    entry->NoteAsciiCoverage();
  }
  const bool served = entry->face != nullptr;
  const Int32 index = static_cast<Int32>(m_face_list.size());
  m_face_list.push_back(std::move(entry));
  m_faces.emplace(std::move(key), index);
  return served ? index : -1;
}

std::shared_ptr<FT::FreeTypeFace> PageTextFonts::FaceAt(Int32 index) const {
  if (index < 0 || size_t(index) >= m_face_list.size()) return nullptr;
  return m_face_list[size_t(index)]->face;
}

std::shared_ptr<FT::FreeTypeFace> PageTextFonts::CurrentFontFace() {
  if (m_current == nullptr)
    throw LayoutException("(face)", __LINE__, "Layout/FlowDocument/impl/PaginationContext", "CurrentFontFace",
                          "Cannot load font, and cannot find any fallback fonts.");
  return m_current->face;
}

bool PageTextFonts::LoadFaceCascade(StyleFace& entry, const iTextStyle* style, const std::vector<std::string>& left_out,
                                    const FontSupport::CodepointRangeSet* drawn) {
  const UInt32 size = static_cast<UInt32>(kFacePoints * 64);
  FontSupport::FontRequest request = entry.request;
  if (request.GetFamilyName().empty()) return false;
  const auto with = [&left_out](std::initializer_list<const char*> more) {
    std::vector<std::string> names = left_out;
    for (const char* name : more) names.emplace_back(name);
    return names;
  };
  const auto found = [&](const FontSupport::FontRequest& asked, const std::vector<std::string>& excluded) {
    entry.face = m_fonts.GetFontFace(asked, size, 72, excluded);
    return entry.face != nullptr;
  };
  // A symbol family is never served by the box library's last-resort face:
  // its letters stand for pictures that a text face would not show.
  const bool symbol = IsSymbolFontFamily(request.GetFamilyName());
  // The family itself, from the chain.
  if (found(request, with({"BoxFontLibrary"}))) return true;
  // A family that names its style ("Arial bold italic", in any case) is
  // the family in that weight and slant from here on; else the box library
  // answers for the family by name.
  if (NormaliseFamilyStyleWords(request)) {
    if (found(request, symbol ? with({"WebFontProvider", "BoxFontLibrary"}) : with({"WebFontProvider"}))) return true;
  } else if (!symbol) {
    std::vector<std::string> box_only = left_out;
    for (const auto& provider : m_fonts.Providers())
      if (provider && provider->GetName() != StringRef("BoxFontLibrary"))
        box_only.push_back(provider->GetName().ToStdString());
    if (found(request, box_only)) return true;
  }
  // The family without its slant, without its weight, without both.
  const bool italic = request.IsItalic(), bold = request.GetWeightClass() != FontSupport::FontRequest::kWeightRegular;
  if (italic) {
    FontSupport::FontRequest upright = request;
    upright.ClearStyleBits(FontSupport::FontRequest::kItalic);
    if (found(upright, left_out)) return true;
  }
  if (bold) {
    FontSupport::FontRequest regular = request;
    regular.SetWeightClass(FontSupport::FontRequest::kWeightRegular);
    if (found(regular, left_out)) return true;
  }
  if (italic && bold) {
    FontSupport::FontRequest plain = request;
    plain.ClearStyleBits(FontSupport::FontRequest::kItalic);
    plain.SetWeightClass(FontSupport::FontRequest::kWeightRegular);
    if (found(plain, left_out)) return true;
  }
  // The families that stand in for one nobody has: the well-known ones,
  // those sharing words with it first, each asked for with the style's
  // weight and slant; first a family whose face sets every character the
  // document draws in this style, then the first that has a face at all.
  // A symbol family is not replaced by a text family.
  request = entry.request;
  if (!symbol) {
    std::vector<std::string> candidates;
    for (const StringRef& name : RankFallbackFamilies(request.GetFamilyName())) candidates.push_back(name.ToStdString());
    const auto attempt = [&](const iTextStyle& candidate, UInt8, const std::vector<std::string>& excluded,
                             const FontSupport::CodepointRangeSet* coverage) {
      FontSupport::FontRequest exact = request;
      exact.SetFamilyName(candidate.GetFontFace());
      if (coverage != nullptr) exact.SetCoverage(*coverage);
      return found(exact, excluded);
    };
    FontSupport::FontRequest usage;
    if (style != nullptr && m_context != nullptr) FillFontRequestFromStyle(*style, usage, m_context, 0);
    // With what the pagination collected under the style's key: list
    // labels and tab leaders drawn in the style.
    if (drawn != nullptr && !drawn->Empty()) usage.SetCoverage(*drawn);
    SimpleTextStyle scratch;
    if (!usage.GetCoverage().Empty() && TryCandidateFamilies(scratch, candidates, 0, left_out, &usage.GetCoverage(), attempt)) {
      entry.for_characters = true;
      return true;
    }
    if (TryCandidateFamilies(scratch, candidates, 0, left_out, nullptr, attempt)) return true;
  }
  return false;
}

void PageTextFonts::LoadFallbackFace(StyleFace& entry) {
  const UInt32 size = static_cast<UInt32>(kFacePoints * 64);
  const FontSupport::FontRequest& request = entry.request;
  const bool symbol = !request.GetFamilyName().empty() && IsSymbolFontFamily(request.GetFamilyName());
  static const std::vector<std::string> kNoBoxFonts = {"BoxFontLibrary"};
  const std::vector<std::string> no_exclusion;
  if (symbol) {
    // A symbol family on its own, in no weight or slant, from any library
    // but the packed one.
    StyleFace alone;
    alone.request = request;
    alone.request.SetWeightClass(FontSupport::FontRequest::kWeightRegular);
    alone.request.ClearStyleBits(FontSupport::FontRequest::kItalic);
    if (LoadFaceCascade(alone, nullptr, {"PackedFontLibrary"})) {
      entry.face = std::move(alone.face);
      return;
    }
  }
  // The style's family (or the default one) at its nearest face, then the
  // default family, with the same weight and slant.
  FontSupport::FontRequest tolerant = request;
  if (tolerant.GetFamilyName().empty()) tolerant.SetFamilyName(StringRef(kDefaultFamily));
  tolerant.SetAllowFallback();
  tolerant.SetAllowNearestWeight();
  entry.face = m_fonts.GetFontFace(tolerant, size, 72, symbol ? kNoBoxFonts : no_exclusion);
  if (!entry.face && tolerant.GetFamilyName() != StringRef(kDefaultFamily)) {
    tolerant.SetFamilyName(StringRef(kDefaultFamily));
    entry.face = m_fonts.GetFontFace(tolerant, size, 72);
  }
  if (!entry.face) {
    // Then the default family's plain face; the writer makes up the
    // weight and slant the request asked for.
    FontSupport::FontRequest plain;
    plain.SetFamilyName(StringRef(kDefaultFamily));
    plain.SetFlags(tolerant.GetFlags());
    entry.face = m_fonts.GetFontFace(plain, size, 72);
  }
  // Last, the box font library itself, for any family but a symbol one.
  if (!entry.face) entry.face = m_fonts.BoxFontsForAnyFamily(request, size, 72);
}

PageTextFonts::StyleFace* PageTextFonts::ReplacementFor(StyleFace& f, UInt32 code) {
  const auto known = f.chosen.find(code);
  if (known != f.chosen.end()) {
    if (known->second < 0) return nullptr;
    StyleFace* chosen = f.replacements[size_t(known->second)].get();
    if (m_used != nullptr) m_used->Use(chosen->face);
    return chosen;
  }
  Int32 index = -1;
  for (size_t i = 0; i < f.replacements.size() && index < 0; ++i)
    if (Sets(*f.replacements[i]->face, code)) index = static_cast<Int32>(i);
  if (index < 0) {
    // The style's request, any family allowed, for this one character.
    FontSupport::FontRequest query = f.request;
    query.ClearCoverage();
    query.AddCoverage(std::span<const UInt32>(&code, 1));
    query.SetAllowFallback();
    const UInt32 size = static_cast<UInt32>(kFacePoints * 64);
    FontSupport::FontRequest any_family = query;
    any_family.SetFamilyName(StringRef());
    for (const auto& provider : m_fonts.Providers()) {
      if (!provider || !FontReplacingContentStream::OffersReplacements(*provider)) continue;
      // A provider that answers by name first hands back the face that
      // lacks the character: only a face that sets it will do, and then
      // the provider is asked again for any family.
      std::shared_ptr<FT::FreeTypeFace> face = provider->GetFace(query, size, 72);
      if (!face || face == f.face || !Sets(*face, code)) face = provider->GetFace(any_family, size, 72);
      if (!face || face == f.face || !Sets(*face, code)) continue;
      for (size_t i = 0; i < f.replacements.size() && index < 0; ++i)
        if (f.replacements[i]->face == face) index = static_cast<Int32>(i);
      if (index < 0) {
        auto entry = std::make_unique<StyleFace>();
        entry->face = std::move(face);
        entry->request = f.request;
        const std::string family = entry->face->GetFamilyName();
        entry->request.SetFamilyName(StringRef(family.data(), static_cast<UInt32>(family.size())));
        entry->request.ClearAllowFallback();
        entry->measurer = std::make_unique<ShapingLineMeasurer>(*entry->face, kFacePoints);
        entry->measurer->SetDocumentMode(m_mode);
    entry->measurer->SetDocumentMode(m_mode);
        entry->NoteAsciiCoverage();
        f.replacements.push_back(std::move(entry));
        index = static_cast<Int32>(f.replacements.size() - 1);
      }
      break;
    }
  }
  f.chosen.emplace(code, index);
  if (index < 0) return nullptr;
  if (m_used != nullptr) m_used->Use(f.replacements[size_t(index)]->face);
  return f.replacements[size_t(index)].get();
}

bool PageTextFonts::CutByCoverage(StyleFace& f, StringRef text, std::vector<Stretch>& out) {
  out.clear();
  if (f.SetsAllAscii(text)) return false;
  FT::FreeTypeFace& own = *f.face;
  std::size_t at = 0;
  StyleFace* current = &f;
  UInt32 begin = 0;
  bool cut = false;
  while (at < text.size()) {
    UInt32 c = 0;
    std::size_t n = Common::DecodeUtf8(text.Data() + at, text.size() - at, c);
    if (n == 0) n = 1;
    StyleFace* face = current;
    // Spaces stay in the face of their stretch, and so do marks that face
    // sets; other characters go to the style's face when it sets them, else
    // to the stretch's face, else to a replacement.
    if (!FollowsNeighbours(c)) {
      const bool in_replacement = current != &f && Sets(*current->face, c);
      if (in_replacement && IsCombiningMark(c)) face = current;
      else if (Sets(own, c)) face = &f;
      else if (in_replacement) face = current;
      else if (StyleFace* r = ReplacementFor(f, c)) face = r;
      else face = &f;
    }
    if (face != current) {
      if (at > begin) out.push_back(Stretch{begin, static_cast<UInt32>(at), current});
      begin = static_cast<UInt32>(at);
      current = face;
      cut = true;
    }
    at += n;
  }
  if (!cut) return false;
  if (text.size() > begin) out.push_back(Stretch{begin, static_cast<UInt32>(text.size()), current});
  if (out.size() == 1 && out[0].face == &f) {
    out.clear();
    return false;
  }
  return true;
}

void PageTextFonts::MeasureCharacters(StringRef text, const iTextStyle* style, std::vector<Int32>& advances) {
  // A lone U+FEFF is an empty run: one character of no width, not shaped.
  if (IsLoneZeroWidthNoBreak(text)) {
    advances.assign(1, 0);
    return;
  }
  StyleFace* f = FaceOf(style);
  // Text needs a face: without one the current face is the font-load error.
  if (f == nullptr && !text.empty()) CurrentFontFace();
  if (f == nullptr) {
    m_fallback.MeasureCharacters(text, style, advances);
    return;
  }
  // The mapping keeps one character for each: the advances stay the
  // original text's.
  std::string math;
  if (IsMathClass(TextClassOf(style))) text = MathForm(text, style, TextClassOf(style), *f->face, math);
  std::vector<Stretch> stretches;
  if (!CutByCoverage(*f, text, stretches)) {
    if (text.empty()) {
      advances.clear();
      return;
    }
    const std::vector<FontSupport::ShapedGlyph>& glyphs = ShapedGlyphs(*f, text, style);
    f->measurer->AdvancesFromShaped(text, glyphs.data(), static_cast<UInt32>(glyphs.size()), style, advances);
    return;
  }
  // Each stretch measured in its own face; stretches begin on character
  // boundaries, so their advances join end to end.
  advances.clear();
  std::vector<Int32> part;
  for (const Stretch& s : stretches) {
    const StringRef piece(text.Data() + s.begin, s.end - s.begin);
    const std::vector<FontSupport::ShapedGlyph>& glyphs = ShapedGlyphs(*s.face, piece, style);
    s.face->measurer->AdvancesFromShaped(piece, glyphs.data(), static_cast<UInt32>(glyphs.size()), style, part);
    advances.insert(advances.end(), part.begin(), part.end());
  }
}

std::pair<Int32, Int32> PageTextFonts::LineBox(const iTextStyle* style) {
  if (StyleFace* f = FaceOf(style)) return f->measurer->LineBox(style);
  return m_fallback.LineBox(style);
}

Int32 PageTextFonts::BaselineOffset(const iTextStyle* style) {
  // Only script text moves: other text needs no face for it.
  if (style == nullptr || (!style->GetSuperscript() && !style->GetSubscript())) return 0;
  StyleFace* f = FaceOf(style);
  return f != nullptr ? f->measurer->BaselineOffset(style) : 0;
}

void PageTextFonts::ForgetFaces() {
  // Each style's record of replacements goes on with its next choice.
  for (const auto& [key, index] : m_faces)
    if (m_face_list[size_t(index)]->replaced >= 0) m_forgotten_records[key] = m_face_list[size_t(index)]->replaced;
  m_faces.clear();
  m_face_list.clear();
  ++m_generation;
  m_current = nullptr;
  m_has_current = false;
  m_class_style = nullptr;
}

void PageTextFonts::SetDocumentMode(Int32 mode) {
  m_mode = mode;
  for (auto& face : m_face_list) {
    if (face->measurer) face->measurer->SetDocumentMode(mode);
    for (auto& r : face->replacements)
      if (r->measurer) r->measurer->SetDocumentMode(mode);
  }
}

std::shared_ptr<const GlyphRunFont> PageTextFonts::FontFor(const iTextStyle* style) {
  StyleFace* f = FaceOf(style);
  if (f == nullptr) return nullptr;
  return RunFontOf(*f, style);
}

std::shared_ptr<const GlyphRunFont> PageTextFonts::RunFontOf(StyleFace& sf, const iTextStyle* style) {
  StyleFace* f = &sf;
  const Int32 size = PointsToUnits(StyleSize(style) * f->measurer->ScriptFactor(style));
  UInt32 colour = 0xFF000000u;
  if (style != nullptr) {
    const TextColor c = style->GetColor();
    if (!c.automatic) colour = c.argb;
  }
  auto& slot = f->runs[{size, colour}];
  if (!slot) {
    auto run = std::make_shared<GlyphRunFont>();
    run->face = f->face;
    run->description.request = f->request;
    const auto box = f->measurer->LineBox(style);
    run->metrics[0] = box.first;
    run->metrics[1] = -box.second;
    run->state.font_size = size;
    run->state.fill_color = colour;
    run->state.stroke_color = colour;
    slot = std::move(run);
  }
  return slot;
}

bool PageTextFonts::ShapeText(StringRef text, const iTextStyle* style, std::vector<GlyphEntry>& out) {
  out.clear();
  StyleFace* f = FaceOf(style);
  if (f == nullptr) return false;
  if (IsLoneZeroWidthNoBreak(text)) return true;
  std::string math;
  if (IsMathClass(TextClassOf(style))) text = MathForm(text, style, TextClassOf(style), *f->face, math);
  return ShapeWith(*f, text, style, out);
}

bool PageTextFonts::ShapeWith(StyleFace& sf, StringRef text, const iTextStyle* style, std::vector<GlyphEntry>& out) {
  out.clear();
  StyleFace* f = &sf;
  if (text.empty()) return true;
  const std::vector<FontSupport::ShapedGlyph>& glyphs = ShapedGlyphs(*f, text, style);
  // Shaper units are 1/64 pt at the face's size; layout units 1/40 pt.
  const double scale = StyleSize(style) * f->measurer->ScriptFactor(style) / kFacePoints * 40.0 / 64.0;
  out.reserve(glyphs.size());
  for (const FontSupport::ShapedGlyph& g : glyphs) {
    GlyphEntry e;
    e.x = RoundToInt32(g.x * scale);
    e.y = RoundToInt32(g.y * scale);
    e.glyph = g.glyph;
    e.advance = RoundToInt32(g.advance * scale);
    e.code = g.unicode > 0 ? static_cast<UInt32>(g.unicode) : 0;
    e.cluster = g.count;
    out.push_back(e);
  }
  return true;
}

const std::vector<FontSupport::ShapedGlyph>& PageTextFonts::ShapedGlyphs(StyleFace& f, StringRef text,
                                                                       const iTextStyle* style) {
  const FT::FreeTypeFace* face = f.face.get();
  const FontSupport::FeatureSet features = ShapingFeatures(style, m_mode);
  const UInt64 feature_value = features.Value();
  m_shaped_key.resize(sizeof face + sizeof feature_value);
  std::memcpy(m_shaped_key.data(), &face, sizeof face);
  std::memcpy(m_shaped_key.data() + sizeof face, &feature_value, sizeof feature_value);
  m_shaped_key.append(text.Data(), text.size());
  auto found = m_shaped.find(m_shaped_key);
  if (found != m_shaped.end()) return found->second;
  const FontSupport::ShapedRun run =
      f.face->GetTextShaper().Shape(*m_shaping, text, {0, 0}, {0, 0}, 1.0,
                                    m_shaping->GetFeatureArray(features), TextStartsRightToLeft(text));
  ++m_shaping_count;
  if (m_kept_glyphs + run.glyph_count > kKeptGlyphLimit) {
    m_shaped.clear();
    m_kept_glyphs = 0;
  }
  m_kept_glyphs += run.glyph_count;
  auto& kept = m_shaped[m_shaped_key];
  kept.assign(run.glyphs, run.glyphs + run.glyph_count);
  return kept;
}

PageTextFonts::ReplacedFont& PageTextFonts::ReplacedOf(StyleFace& f) {
  if (f.replaced < 0) {
    ReplacedFont entry;
    // The requested family, or the face's own for a request without one.
    const StringRef family = f.request.GetFamilyName();
    entry.family.assign(family.Data() != nullptr ? family.Data() : "", family.size());
    if (entry.family.empty()) entry.family = f.face->GetFamilyName();
    entry.style = StyleNameOf(f.request);
    m_replaced.push_back(std::move(entry));
    f.replaced = static_cast<Int32>(m_replaced.size() - 1);
  }
  return m_replaced[static_cast<size_t>(f.replaced)];
}

void PageTextFonts::ShapeRuns(StringRef text, const iTextStyle* style, std::vector<ShapedPiece>& out) {
  out.clear();
  StyleFace* f = FaceOf(style);
  // A lone U+FEFF is an empty run: nothing is shaped and nothing drawn.
  if (f == nullptr || text.empty() || IsLoneZeroWidthNoBreak(text)) return;
  std::string math;
  if (IsMathClass(TextClassOf(style))) text = MathForm(text, style, TextClassOf(style), *f->face, math);
  std::vector<Stretch> stretches;
  if (!CutByCoverage(*f, text, stretches)) {
    ShapedPiece piece;
    if (!ShapeWith(*f, text, style, piece.glyphs) || piece.glyphs.empty()) return;
    piece.font = RunFontOf(*f, style);
    if (m_spaces_as_dots) ShowSpacesAsDots(*f->face, piece.glyphs);
    out.push_back(std::move(piece));
    return;
  }
  ReplacedFont& record = ReplacedOf(*f);
  std::vector<UInt32> unresolved;
  // The run's glyph record keeps the pen: each stretch starts where the
  // glyphs before it ended.
  RunGlyphRecord run;
  ResetRunRecord(run, 2);
  for (const Stretch& s : stretches) {
    ShapedPiece piece;
    const StringRef part(text.Data() + s.begin, s.end - s.begin);
    if (!ShapeWith(*s.face, part, style, piece.glyphs) || piece.glyphs.empty()) continue;
    piece.font = RunFontOf(*s.face, style);
    piece.x = run.tx;
    AppendGlyphs(run, piece.glyphs.data(), piece.glyphs.size(), part, false);
    if (m_spaces_as_dots) ShowSpacesAsDots(*s.face->face, piece.glyphs);
    if (s.face != f) {
      const std::string family = s.face->face->GetFamilyName();
      const std::string style_name = s.face->face->GetStyleName();
      auto use = std::find_if(record.replacements.begin(), record.replacements.end(),
                              [&](const ReplacementUse& u) { return u.family == family && u.style == style_name; });
      if (use == record.replacements.end()) {
        record.replacements.push_back(ReplacementUse{family, style_name, 0});
        use = record.replacements.end() - 1;
      }
      use->drawn += static_cast<UInt32>(piece.glyphs.size());
    } else {
      for (const GlyphEntry& g : piece.glyphs)
        if (g.code != 0 && !FollowsNeighbours(g.code) && !Sets(*f->face, g.code)) unresolved.push_back(g.code);
    }
    out.push_back(std::move(piece));
  }
  if (!unresolved.empty()) {
    record.unresolved += static_cast<UInt32>(unresolved.size());
    record.unresolved_codes.AddCodes(unresolved);
  }
  // Right-to-left text runs from the right: the first stretch ends where
  // the whole run does.
  if (TextStartsRightToLeft(text)) {
    const Int64 pen = run.tx;
    for (ShapedPiece& piece : out) {
      Int64 width = 0;
      for (const GlyphEntry& g : piece.glyphs) width += g.advance;
      piece.x = static_cast<Int32>(std::clamp<Int64>(pen - piece.x - width, INT32_MIN, INT32_MAX));
    }
  }
}

void PageTextFonts::AddSubstituteGroupsTo(FontReport& report) const {
  for (const ReplacedFont& r : m_replaced) {
    std::vector<SubstituteFontEntry> group;
    for (const ReplacementUse& u : r.replacements) {
      SubstituteFontEntry entry;
      entry.font_name = u.family;
      entry.style_name = u.style == "Regular" || u.style == "Book" ? std::string() : u.style;
      group.push_back(std::move(entry));
    }
    if (r.unresolved != 0) {
      SubstituteFontEntry entry;
      entry.font_name = r.family;
      entry.style_name = r.style;
      entry.missed = r.unresolved_codes;
      entry.total_miss_count = r.unresolved;
      UInt64 all = r.unresolved;
      for (const ReplacementUse& u : r.replacements) all += u.drawn;
      entry.fraction_missing = static_cast<double>(r.unresolved) / static_cast<double>(all);
      group.push_back(std::move(entry));
    }
    if (!group.empty()) report.SubstituteFontGroups().push_back(std::move(group));
  }
}

void PageTextFonts::AddTextGlyphs(StringRef text, const iTextStyle* style, Int32 x, Int32 top,
                                  PageContentBuffer& out) {
  std::vector<ShapedPiece> pieces;
  ShapeRuns(text, style, pieces);
  if (pieces.empty()) return;
  // One baseline for the whole run: the style's own face's.
  std::shared_ptr<const GlyphRunFont> font = FontFor(style);
  if (!font) return;
  const Int64 baseline = static_cast<Int64>(top) + font->metrics[0] + BaselineOffset(style);
  for (ShapedPiece& piece : pieces) {
    const Int64 at = static_cast<Int64>(x) + piece.x;
    out.AddGlyphRun(static_cast<Int32>(std::clamp<Int64>(at, INT32_MIN, INT32_MAX)),
                    static_cast<Int32>(std::clamp<Int64>(baseline, INT32_MIN, INT32_MAX)), std::move(piece.font),
                    std::move(piece.glyphs));
  }
}

void PageTextFonts::AddLineGlyphs(const BuiltLine& line, const PieceSource& pieces, Int32 x, Int32 top,
                                  PageContentBuffer& out) {
  std::vector<ShapedPiece> shaped;
  const Int64 baseline = static_cast<Int64>(top) + line.ascent;
  const Int32 base_y = static_cast<Int32>(std::clamp<Int64>(baseline, INT32_MIN, INT32_MAX));
  // The link open over the pieces drawn last.
  std::string link;
  UInt32 link_serial = 0;
  Int32 link_end = 0;
  for (const LinePiece& p : line.pieces) {
    if (p.kind == LinePiece::kTab || p.kind == LinePiece::kSeparator) continue;
    const iTextStyle* style = pieces.Style(p);
    const StringRef text = p.kind == LinePiece::kHyphen ? StringRef("-") : pieces.Text(p);
    if (text.empty()) continue;
    const Int32 piece_x = static_cast<Int32>(std::clamp<Int64>(static_cast<Int64>(x) + p.x, INT32_MIN, INT32_MAX));
    const StringRef target = pieces.Link(p);
    const UInt32 serial = target.empty() ? 0 : pieces.LinkSerial(p);
    // Neighbouring pieces of one target share one link, named by the first.
    if (!link.empty() && !(target == StringRef(link.data(), static_cast<UInt32>(link.size())))) {
      EndPlacedLink(link_serial, link, link_end, base_y, out);
      link.clear();
    }
    if (link.empty() && !target.empty()) {
      link.assign(target.Data(), target.size());
      link_serial = serial;
      BeginPlacedLink(link_serial, link, piece_x, base_y, out);
    }
    link_end = static_cast<Int32>(std::clamp<Int64>(static_cast<Int64>(piece_x) + p.width, INT32_MIN, INT32_MAX));
    ShapeRuns(text, style, shaped);
    const Int64 piece_baseline = baseline + BaselineOffset(style);
    // The "#" fill of a line that is too wide is a fill text: the output
    // is told which glyphs are the fill.
    const bool fill = p.kind == LinePiece::kFill;
    if (fill) out.AddText(piece_x, base_y, kMarkExpectFillBegin);
    for (ShapedPiece& piece : shaped) {
      const Int64 at = static_cast<Int64>(x) + p.x + piece.x;
      out.AddGlyphRun(static_cast<Int32>(std::clamp<Int64>(at, INT32_MIN, INT32_MAX)),
                      static_cast<Int32>(std::clamp<Int64>(piece_baseline, INT32_MIN, INT32_MAX)),
                      std::move(piece.font), std::move(piece.glyphs));
    }
    if (fill) out.AddText(piece_x, base_y, kMarkExpectFillEnd);
  }
  if (!link.empty()) EndPlacedLink(link_serial, link, link_end, base_y, out);
}

}  // namespace Layout
}  // namespace zel
