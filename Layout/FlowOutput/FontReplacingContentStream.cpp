/*
 * Swaps fonts that cannot draw their text on the way to the target handler. SetFont passes a face
 * that covers the requested characters straight on; otherwise it picks a replacement from the
 * providers, caches it per request and records which characters it covers. ShowGlyphs then
 * renumbers glyphs for that replacement, queues them, and FlushPending sends them on in stretches
 * of one face each, with moves that keep their laid-out positions. SetFont must come before the
 * runs it applies to, since they read the state it leaves. Use counts gathered along the way end
 * up in the font report through AddSubstitutesTo.
 */
#include "Layout/FlowOutput/FontReplacingContentStream.h"

#include <algorithm>

#include "FontSupport/FreeTypeFace.h"
#include "FontSupport/iFontProvider.h"
#include "Layout/FlowDocument/FontReport.h"

namespace zel {
namespace Layout {
namespace {

FT::FreeTypeFace* Face(const void* object) noexcept {
  // Faces travel as opaque pointers on the handler interface; their
  // coverage is computed on first use, hence the mutable view.
  return const_cast<FT::FreeTypeFace*>(static_cast<const FT::FreeTypeFace*>(object));
}

bool StartsWith(StringRef text, StringRef prefix) noexcept {
  // The size test has to come first: std::equal with three iterators would read past the end of a
  // shorter text.
  return prefix.size() <= text.size() && std::equal(prefix.begin(), prefix.end(), text.begin());
}

// The request takes the face's family name when neither name begins with
// the other.
void AdoptFamilyName(FontSupport::FontRequest& request, const FT::FreeTypeFace& face) {
  const std::string family = face.GetFamilyName();
  const StringRef f(family.data(), static_cast<UInt32>(family.size()));
  const StringRef n = request.GetFamilyName();
  // "Serif" and "Serif Display" count as the same family, so the request keeps its name. An empty
  // name is a prefix of everything and also leaves the request as it is.
  if (!StartsWith(n, f) && !StartsWith(f, n)) request.SetFamilyName(f);
}

}  // namespace

FontReplacingContentStream::FontReplacingContentStream(iContentHandler* target) : PassThroughContentHandler(target) {}

FontReplacingContentStream::~FontReplacingContentStream() = default;

bool FontReplacingContentStream::OffersReplacements(const FontSupport::iFontProvider& provider) {
  const StringRef name = provider.GetName();
  return name != StringRef("CachedFontProvider") && name != StringRef("BoxFontLibrary") &&
         name != StringRef("PackedFontLibrary");
}

void FontReplacingContentStream::AddFontProvider(FontSupport::iFontProvider* provider) {
  if (provider != nullptr) m_providers.push_back(provider);
}

std::shared_ptr<FT::FreeTypeFace> FontReplacingContentStream::AskProviders(const FontSupport::FontRequest& query,
                                                                          UInt32 size, UInt32 resolution,
                                                                          bool take_first) {
  // Providers are asked in the order they were added. Without take_first the search goes on past
  // box fonts and stops at the first real face, so the result is a box font only when no provider
  // had anything better, and null when none answered.
  std::shared_ptr<FT::FreeTypeFace> taken;
  for (FontSupport::iFontProvider* provider : m_providers) {
    std::shared_ptr<FT::FreeTypeFace> face = provider->GetFace(query, size, resolution);
    if (!face) continue;
    taken = std::move(face);
    if (take_first || !taken->IsBoxFont()) break;  // else the last box font stays taken
  }
  return taken;
}

void FontReplacingContentStream::SetFont(const FontDescription& font, const Int32 (&metrics)[3],
                                         const void* font_object) {
  m_incomplete = false;
  m_replacing = false;
  mp_current_face = mp_received_face = font_object;
  FT::FreeTypeFace* given = Face(font_object);
  FontDescription request = font;

  if (given != nullptr && !given->IsBoxFont() && given->CoversAll(request.request.GetCoverage())) {
    AdoptFamilyName(request.request, *given);
    Counted().SetFont(request, metrics, font_object);
    return;
  }

  // From here on the lookups are keyed by the untouched font.request, while the local copy may get
  // another family name. m_received keeps the description as it came, for stretches that go back
  // to the received face.
  m_replacing = true;
  m_received = font;
  std::copy(std::begin(metrics), std::end(metrics), std::begin(m_metrics));

  std::shared_ptr<FT::FreeTypeFace> taken;
  FT::FreeTypeFace* used = nullptr;
  const auto cached = m_face_cache.find(font.request);
  if (cached != m_face_cache.end()) {
    taken = cached->second;
    // Only non-null faces enter the cache, so the dereference holds. A cached face may still be a
    // box font or lack some of the characters.
    m_incomplete = m_unresolved.count(font.request) != 0 || !taken->CoversAll(font.request.GetCoverage());
    used = taken.get();
  } else {
    FontSupport::FontRequest query = font.request;
    query.SetAllowFallback();
    UInt32 size = 12, resolution = 96;
    if (given != nullptr) {
      const auto char_size = given->GetCharSize();
      // Providers are asked for the larger of the given face's two character sizes, or for 12 at
      // 96 when there is no face.
      size = std::max(char_size.first, char_size.second);
      resolution = given->GetResolution();
    }
    // A request that ended without a usable face before skips this search and goes directly to the
    // weaker choices below.
    if (m_unresolved.count(font.request) == 0) taken = AskProviders(query, size, resolution, false);
    if (taken) {
      m_face_cache.emplace(font.request, taken);
      used = taken.get();
    } else if (given != nullptr && !given->IsBoxFont()) {
      used = given;  // no replacement: the given face's own coverage decides
      m_incomplete = true;
    } else {
      // Last resort: the coverage demand is dropped and the first face offered is taken, even a
      // box font.
      query.ClearCoverage();
      taken = AskProviders(query, size, resolution, true);
      if (taken) m_face_cache.emplace(font.request, taken);
      used = taken.get();
      m_incomplete = true;
    }
  }
  // Stays null when the given face itself is used. ShowGlyphs then finds no replacement glyphs,
  // and the entries keep their own glyph numbers.
  m_replacement_face = taken;

  if (used != nullptr && !used->IsBoxFont()) {
    m_replacement_coverage = used->GetCoverage();
    AdoptFamilyName(request.request, *used);
  } else {
    m_replacement_coverage.Clear();
    m_unresolved.insert(font.request);
  }
  m_replacement = request;
  mp_current_face = used;
  // Makes the next run look up its use record again, as the face may have changed.
  m_use = -1;
  Counted().SetFont(m_replacement, m_metrics, used);
}

// Finds or creates the counters for the current family and style, so different requests that end
// at the same font share one record. The index is kept rather than a pointer because m_uses may
// reallocate as it grows.
FontReplacingContentStream::SubstituteUse& FontReplacingContentStream::UseOfReplacement() {
  if (m_use < 0) {
    const FT::FreeTypeFace* face = m_replacement_face.get();
    const std::string family = face != nullptr ? face->GetFamilyName() : std::string();
    const std::string style = face != nullptr ? face->GetStyleName() : std::string();
    auto found = std::find_if(m_uses.begin(), m_uses.end(),
                              [&](const SubstituteUse& u) { return u.family == family && u.style == style; });
    if (found == m_uses.end()) {
      m_uses.push_back(SubstituteUse{family, style, 0, 0, {}});
      found = m_uses.end() - 1;
    }
    m_use = static_cast<Int32>(found - m_uses.begin());
  }
  return m_uses[static_cast<size_t>(m_use)];
}

void FontReplacingContentStream::ShowGlyphs(const GlyphRunView& run) {
  if (!m_incomplete && !m_replacing) {
    Counted().ShowGlyphs(run);
    return;
  }
  const auto* entries = static_cast<const GlyphEntry*>(run.glyphs);
  const UInt32 count = entries != nullptr ? run.count : 0;
  FT::FreeTypeFace* face = m_replacement_face.get();
  m_pending.clear();
  Int32 offset = 0;
  SubstituteUse& use = UseOfReplacement();
  std::vector<UInt32> missed;
  for (UInt32 i = 0; i < count; ++i) {
    const GlyphEntry& e = entries[i];
    // Entries with code 0 never count as covered. They are dropped unless uncovered entries are
    // kept, and are not reported as missed.
    const bool covered = e.code != 0 && m_replacement_coverage.Contains(e.code);
    if (covered || m_keep_uncovered) {
      UInt32 glyph = 0;
      if (face != nullptr && e.code != 0) glyph = face->GetCharIndex(face->MapSymbolCode(e.code, StringRef()));
      m_pending.push_back(Pending{e, glyph != 0});
      if (glyph != 0) {
        m_pending.back().entry.glyph = static_cast<Int32>(glyph);
        ++use.drawn;
      } else if (!covered && e.code != 0) {
        missed.push_back(e.code);  // drawn with the received face, which lacks it
      }
    } else {
      // A dropped entry leaves a gap, so what was gathered before it goes out first. With entries
      // at 0, 500 and 900 and the middle one dropped, the second flush moves by 900 and the last
      // entry lands where it was laid out.
      if (!m_pending.empty()) offset = FlushPending(offset);
      if (e.code != 0) missed.push_back(e.code);
    }
  }
  offset = FlushPending(offset);
  // Undoes the moves of the flushes, so the next call starts from the same point as if the run had
  // been passed on whole.
  if (offset != 0) MoveRelative(-offset, 0);
  if (!missed.empty()) {
    use.missed += static_cast<UInt32>(missed.size());
    use.missed_codes.AddCodes(missed);
  }
}

// Sends a font only when the face differs from the one last sent, so neighbouring stretches with
// the same face cause no repeated SetFont.
void FontReplacingContentStream::ForwardFont(bool replacement) {
  const void* face = replacement ? static_cast<const void*>(m_replacement_face.get()) : mp_received_face;
  if (face == mp_current_face) return;
  mp_current_face = face;
  Counted().SetFont(replacement ? m_replacement : m_received, m_metrics, face);
}

// Takes the x offset the target already stands at and returns the new one. For entries at 200 and
// 260 with origin 0 it moves by 200, shows them at 0 and 60, and returns 200.
Int32 FontReplacingContentStream::FlushPending(Int32 origin_x) {
  if (m_pending.empty()) return origin_x;
  const Int32 x0 = m_pending.front().entry.x;
  for (Pending& p : m_pending) {
    // Subtracting as unsigned wraps on extreme coordinates, where signed overflow would be
    // undefined.
    p.entry.x = static_cast<Int32>(static_cast<UInt32>(p.entry.x) - static_cast<UInt32>(x0));
  }
  if (x0 != origin_x) MoveRelative(static_cast<Int32>(static_cast<UInt32>(x0) - static_cast<UInt32>(origin_x)), 0);
  // Alternating stretches, starting with the glyphs the replacement lacks
  // (those keep the glyph of the face they arrived with).
  size_t i = 0;
  bool replaced = false;
  while (i < m_pending.size()) {
    m_stretch.clear();
    while (i < m_pending.size() && m_pending[i].replaced == replaced) m_stretch.push_back(m_pending[i++].entry);
    // Empty only on the first pass, when the queue begins with a replaced glyph.
    if (!m_stretch.empty()) {
      ForwardFont(replaced);
      Counted().ShowGlyphs(GlyphRunView{m_stretch.data(), static_cast<UInt32>(m_stretch.size())});
    }
    replaced = !replaced;
  }
  m_pending.clear();
  return x0;
}

void FontReplacingContentStream::AddSubstitutesTo(FontReport& report) const {
  const size_t first = report.SubstituteFonts().size();
  for (const SubstituteUse& u : m_uses) {
    // Runs shown without a replacement face are gathered under an empty family with nothing drawn,
    // and stay out of the report.
    if (u.family.empty() && u.drawn == 0) continue;
    SubstituteFontEntry entry;
    entry.font_name = u.family;
    entry.style_name = u.style == "Regular" ? std::string() : u.style;
    entry.missed = u.missed_codes;
    entry.total_miss_count = u.missed;
    const UInt32 all = u.drawn + u.missed;
    // Three glyphs drawn and one missed give 0.25; the zero test avoids a division by zero.
    entry.fraction_missing = all != 0 ? double(u.missed) / all : 0.0;
    report.SubstituteFonts().push_back(std::move(entry));
  }
  // The stream's replacements, together, as one group.
  if (report.SubstituteFonts().size() > first)
    report.SubstituteFontGroups().emplace_back(report.SubstituteFonts().begin() + static_cast<std::ptrdiff_t>(first),
                                               report.SubstituteFonts().end());
}

}  // namespace Layout
}  // namespace zel
