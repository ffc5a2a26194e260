/*
 * Finds a face for a font request by asking a chain of providers in turn, then a separate box font
 * library. GetFontFace reads the recorded outcomes first, walks the chain next and tries
 * BoxFontFallback last, recording how a lookup ended that the chain could not answer. New
 * providers are placed by InsertionIndex and announced to ProvidersJoined, which fills the system
 * provider and face cache slots. Whatever lets a provider answer more than before has to clear the
 * outcomes, or a recorded failure hides the new answer.
 */
#include "Layout/FlowDocument/impl/FontContext.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <iterator>

#include "Common/StringStream.h"
#include "FontSupport/FreeTypeFace.h"
#include "Layout/FlowDocument/FlowContract.h"
#include "Layout/FlowDocument/FontCoverage.h"
#include "Layout/FlowDocument/impl/FontLibraries.h"

namespace zel {
namespace Layout {

namespace {
constexpr const char* kFontSource = "Layout/FlowDocument/impl/PaginationContext";

bool NameIs(const FontSupport::iFontProvider& p, const char* name) { return p.GetName() == StringRef(name); }

bool IsSystemProvider(const FontSupport::iFontProvider& p) {
  return NameIs(p, "FontConfigFontProvider") || NameIs(p, "WinFontProvider");
}

}  // namespace

// Italic is cut before bold, so "Sans Bold Italic" becomes "Sans" with both set, while "Sans
// Italic Bold" loses only its last word and stays "Sans Italic".
bool NormaliseFamilyStyleWords(FontSupport::FontRequest& request) {
  std::string family = request.GetFamilyName().ToStdString();
  const auto cut = [&family](const char* word) {
    const size_t n = std::strlen(word);
    if (family.size() < n) return false;
    for (size_t i = 0; i < n; ++i)
      if (std::tolower(static_cast<unsigned char>(family[family.size() - n + i])) != word[i]) return false;
    family.resize(family.size() - n);
    return true;
  };
  bool changed = false;
  if (cut(" italic")) {
    request.SetWeight(FontSupport::FontRequest::kItalic);
    changed = true;
  }
  if (cut(" bold")) {
    request.SetWeightClass(FontSupport::FontRequest::kWeightBold);
    changed = true;
  }
  if (changed) request.SetFamilyName(StringRef(family));
  return changed;
}


// Behind the last embedded or system provider, else behind the head of the
// chain; at the head of an empty chain.
size_t FontContext::InsertionIndex() const {
  if (m_chain.providers.empty()) return 0;
  // Starting at 1 keeps a newcomer off the head, where BuildFontProviderList puts the face cache.
  // With cache, embedded, system and packed providers in that order the loop ends at 3.
  size_t index = 1;
  for (size_t i = 0; i < m_chain.providers.size(); ++i)
    if (NameIs(*m_chain.providers[i], "EmbeddedFontProvider") || IsSystemProvider(*m_chain.providers[i])) index = i + 1;
  return index;
}

// Runs after the insertion and dereferences each new provider, so the callers filter out nulls
// first. The latest system provider takes its slot, while the face cache slot keeps the first
// cache that joined.
void FontContext::ProvidersJoined(const std::vector<std::shared_ptr<FontSupport::iFontProvider>>& joined) {
  for (const auto& p : joined) {
    if (IsSystemProvider(*p)) m_chain.system_provider = p;
    if (!m_face_cache) m_face_cache = std::dynamic_pointer_cast<ChainFaceCache>(p);
  }
  if (m_chain.box_first) PreferBoxFonts(m_chain);
  // What nobody served before may be served now.
  m_outcomes.Clear();
}

void FontContext::AddFontProvider(std::shared_ptr<FontSupport::iFontProvider> provider) {
  if (!provider) return;
  const size_t index = InsertionIndex();
  m_chain.providers.insert(m_chain.providers.begin() + static_cast<std::ptrdiff_t>(index), provider);
  ProvidersJoined({provider});
}

void FontContext::AddFontProviders(std::vector<std::shared_ptr<FontSupport::iFontProvider>> run) {
  run.erase(std::remove(run.begin(), run.end(), nullptr), run.end());
  if (run.empty()) return;
  const size_t index = InsertionIndex();
  m_chain.providers.insert(m_chain.providers.begin() + static_cast<std::ptrdiff_t>(index), run.begin(), run.end());
  ProvidersJoined(run);
}

FontContext::Face FontContext::GetFontFace(const FontSupport::FontRequest& request, UInt32 size, UInt32 setting,
                                           const std::vector<std::string>& excluded) {
  const bool box_excluded = std::find(excluded.begin(), excluded.end(), "BoxFontLibrary") != excluded.end();
  bool box_only = false;
  // A record counts for every size and setting, since the request alone is the key.
  if (const FontFaceOutcomes::Entry* cached = m_outcomes.Find(request)) {
    if (cached->second == kNothing) return nullptr;
    // kByBoxFonts was recorded after the chain had come up empty, so with the box fonts shut out
    // too there is nothing left to ask.
    if (box_excluded && (cached->second == kNothingWithoutBoxFonts || cached->second == kByBoxFonts)) return nullptr;
    box_only = cached->second == kByBoxFonts;
  }
  Face face;
  std::string served_by;
  if (!box_only) {
    ++m_walks;
    for (size_t i = 0; i < m_chain.providers.size() && !face; ++i) {
      FontSupport::iFontProvider* p = m_chain.providers[i].get();
      if (p == nullptr)
        throw LayoutAssertException("(m_font_providers[i])", __LINE__, kFontSource, "GetFontFace",
                                    "m_font_providers[i]");
      const std::string name = p->GetName().ToStdString();
      if (std::find(excluded.begin(), excluded.end(), name) != excluded.end()) continue;
      served_by = name;
      face = p->GetFace(request, size, setting);
      // Storing the face lets a cache at the head answer the same request, size and setting on the
      // next walk. A face that came from the cache itself needs no storing.
      if (face && m_face_cache && p != m_face_cache.get()) m_face_cache->Remember(request, size, setting, face);
    }
  }
  if (!face && m_box_fonts && !box_excluded && !request.HasStyle(FontSupport::FontRequest::kMonospace)) {
    face = BoxFontFallback(request, size, setting);
    if (face) m_outcomes.FindOrAdd(request).second = kByBoxFonts;
    if (served_by.empty()) served_by = m_box_fonts->GetName().ToStdString();
  }
  if (!face) {
    // With box fonts excluded the weaker outcome is recorded: a later lookup that admits them
    // passes both checks at the top and walks the chain again.
    m_outcomes.FindOrAdd(request).second = box_excluded ? kNothingWithoutBoxFonts : kNothing;
    return nullptr;
  }
  if (served_by != "CachedFontFinder" && served_by != "CachedFontProvider") {
    char points[32];
    // Sizes are in 1/64 pt and %g drops trailing zeros: 768 prints as 12, 672 as 10.5.
    std::snprintf(points, sizeof points, "%g", size / 64.0);
    AppendFontMessage("fonts", "found " + request.GetFullName().View().ToStdString() + " " + points + "pt using the " +
                                   served_by);
  }
  return face;
}

FontContext::Face FontContext::FontFaceForStyle(const iTextStyle& style) {
  FontSupport::FontRequest request;
  FillFontRequestFromStyle(style, request, nullptr, 1);
  request.ClearStyleBits(FontSupport::FontRequest::kMonospace);
  request.SetFlags(request.GetFlags() | FontSupport::FontRequest::kAllowNearestWeight |
                   FontSupport::FontRequest::kExcludeCatchAll);
  // 1/64 pt, ties to even; sizes that are not numbers or out of range are
  // held to what a face can take.
  const double size = std::nearbyint(style.GetFontSize() * 64.0);
  // The range is tested before the cast, which is undefined for values a UInt32 cannot hold. NaN
  // and negative sizes give 0, infinity gives 1000000000, and 10.5 pt gives 672.
  const UInt32 size_64 = size > 0 && size < 1e9 ? static_cast<UInt32>(size) : (size >= 1e9 ? 1000000000u : 0u);
  static const std::vector<std::string> kNoBoxFonts = {"BoxFontLibrary"};
  Face face = GetFontFace(request, size_64, kStyleLookupSetting, kNoBoxFonts);
  if (!face || face->IsBoxFont()) return nullptr;
  return face;
}

FontContext::Face FontContext::BoxFontFallback(const FontSupport::FontRequest& request, UInt32 size,
                                               UInt32 setting) {
  if (!m_box_fonts) return nullptr;
  // A box provider without a family index (not a packed library) is asked
  // for everything.
  if (const auto* library = dynamic_cast<const PackedFontLibrary*>(m_box_fonts.get())) {
    const StringRef family = request.GetFamilyName();
    if (!library->KnowsFamily(family)) return nullptr;
    FontSupport::FontRequest normalised = request;
    // For "Sans Bold" the shortened request is "Sans" with bold set. The face fetched here only
    // proves that the shorter name works and is then dropped; the null result makes GetFontFace
    // record a failure for the long name.
    if (NormaliseFamilyStyleWords(normalised) && library->KnowsFamily(normalised.GetFamilyName()) &&
        m_box_fonts->GetFace(normalised, size, setting))
      return nullptr;
  }
  return m_box_fonts->GetFace(request, size, setting);
}

FontContext::Face FontContext::BoxFontsForAnyFamily(const FontSupport::FontRequest& request, UInt32 size,
                                                    UInt32 setting) {
  if (!m_box_fonts) return nullptr;
  if (!request.GetFamilyName().empty() && IsSymbolFontFamily(request.GetFamilyName())) return nullptr;
  FontSupport::FontRequest plain = request;
  plain.SetFamilyName(StringRef());
  plain.SetWeightClass(FontSupport::FontRequest::kWeightRegular);
  plain.ClearStyleBits(FontSupport::FontRequest::kItalic);
  return m_box_fonts->GetFace(plain, size, setting);
}

const std::vector<std::string>* FontContext::Messages(const std::string& category) const {
  auto it = m_log.find(category);
  return it != m_log.end() ? &it->second : nullptr;
}

EmbeddedFontKeyName EmbeddedFontName(const StringRef& name, bool bold) {
  EmbeddedFontKeyName out;
  out.name = name.ToStdString();
  FlexStringStream<128> lowered;
  out.key = name.ToLower(lowered).ToStdString();  // throws on bad UTF-8
  static constexpr char kBold[] = " bold";
  constexpr size_t n = sizeof(kBold) - 1;
  // A bold request for "Sans Bold" registers as "Sans" with key "sans" and bold set; "Sans
  // Boldface" keeps its name but loses the flag; "Sans ExtraBold" keeps both. Both lengths are
  // tested because lower-casing can change the byte count of UTF-8 text.
  if (bold && out.key.size() >= n && out.key.compare(out.key.size() - n, n, kBold) == 0 && out.name.size() >= n) {
    out.key.resize(out.key.size() - n);
    out.name.resize(out.name.size() - n);
  }
  // The face itself is bold: no bold variant of it is asked for.
  out.bold = bold && !(out.key.find("bold") != std::string::npos && out.key.find("extrabold") == std::string::npos);
  return out;
}

// std::vector does not fix the order in which it destroys its elements, so they are popped from
// the back by hand.
FontContext::~FontContext() {
  // The slots share providers of the chain; once they let go, the chain's
  // own references are the last.
  m_box_fonts.reset();
  m_chain.system_provider.reset();
  m_face_cache.reset();
  while (!m_chain.providers.empty()) m_chain.providers.pop_back();
}

// Both have to go: the outcomes hide new successes, and a cached face at the head would be handed
// out before an embedded font added since is asked for.
void FontContext::ForgetLookups() {
  m_outcomes.Clear();
  if (m_face_cache) m_face_cache->Clear();
}

void FontContext::PreferBoxFontLibrary() {
  m_chain.box_first = true;
  PreferBoxFonts(m_chain);
}

}  // namespace Layout
}  // namespace zel
