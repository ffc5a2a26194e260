// The font side of a pagination: an ordered chain of font providers asked
// in turn, the outcomes of failed lookups cached, a last-resort box font
// library, and a log of which provider served what.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "FontSupport/FontRequest.h"
#include "FontSupport/iFontProvider.h"
#include "Layout/FlowDocument/FontChoice.h"
#include "Layout/FlowDocument/LazySortedMap.h"

namespace zel {
namespace Layout {

class ChainFaceCache;

class FontContext {
 public:
  using Face = std::shared_ptr<FT::FreeTypeFace>;
  // Cached outcomes: served by the box fonts; nothing with the box fonts
  // excluded; nothing at all.
  enum Outcome : Int32 { kByBoxFonts = 1, kNothingWithoutBoxFonts = 2, kNothing = 3 };

  FontContext() = default;
  FontContext(const FontContext&) = delete;
  FontContext& operator=(const FontContext&) = delete;
  // Releases the providers from the last of the chain to the first: a
  // provider may lean on one before it (a web-font provider over the cache
  // at the head).
  ~FontContext();

  // Joins the chain behind the caching, embedded and system providers.
  // Lookups that failed before are tried again once a provider joins.
  void AddFontProvider(std::shared_ptr<FontSupport::iFontProvider> provider);
  // Joins a run of providers that must be asked in the given order: the run
  // goes where AddFontProvider would put its first member, so a system
  // provider inside it does not push the members before it behind itself.
  void AddFontProviders(std::vector<std::shared_ptr<FontSupport::iFontProvider>> run);
  // When the chain's last web-font provider stands before its last box
  // font library, the two change places: the packed faces answer first.
  // From then on every provider that joins the chain keeps that order.
  void PreferBoxFontLibrary();
  bool PrefersBoxFontLibrary() const noexcept { return m_chain.box_first; }
  // The last-resort library, asked when the chain answers nothing.
  void SetBoxFontLibrary(std::shared_ptr<FontSupport::iFontProvider> library) {
    m_box_fonts = std::move(library);
    m_outcomes.Clear();
  }
  // A face for the request (size in 1/64 pt) from the first provider that
  // answers, skipping the excluded names; none when nothing serves it.
  Face GetFontFace(const FontSupport::FontRequest& request, UInt32 size, UInt32 setting,
                   const std::vector<std::string>& excluded = {});
  // The face of a text style as the element model asks for it: the style's
  // request without monospace, nearest weight allowed and catch-all fonts
  // left out, at the style's size, with the lookup setting and the box font
  // library left out. None when nothing serves it or the face is a box font.
  Face FontFaceForStyle(const iTextStyle& style);
  static constexpr UInt32 kStyleLookupSetting = 720;
  // The last-resort lookup of GetFontFace: the box font library, asked only
  // for a family it holds by name. A family that names its style ("Sans
  // Bold") is left to the lookup of its shortened name when the library
  // holds that too and has a face for it. None without a box library.
  Face BoxFontFallback(const FontSupport::FontRequest& request, UInt32 size, UInt32 setting);
  // The box font library itself, for what no family serves: the request
  // without family, bold and italic. None without a box library, and for a
  // symbol family, whose letters stand for pictures no text face shows.
  Face BoxFontsForAnyFamily(const FontSupport::FontRequest& request, UInt32 size, UInt32 setting);

  // Every request is asked of the chain again: failures are forgotten and
  // the chain's own cache emptied (the document may have embedded a font
  // since).
  void ForgetLookups();

  void AppendFontMessage(const std::string& category, const std::string& text) { m_log[category].push_back(text); }
  const std::vector<std::string>* Messages(const std::string& category) const;
  // Connects a web-font server: the chain's web-font provider takes the
  // URL, or one is made over the chain's cached provider.
  void SetWebFontUrl(const StringRef& url) {
    Layout::SetWebFontUrl(m_chain, url);
    m_outcomes.Clear();
  }
  const std::vector<std::shared_ptr<FontSupport::iFontProvider>>& Providers() const noexcept { return m_chain.providers; }
  FontSupport::iFontProvider* SystemProvider() const noexcept { return m_chain.system_provider.get(); }
  UInt32 ChainWalks() const noexcept { return m_walks; }

 private:
  size_t InsertionIndex() const;

  void ProvidersJoined(const std::vector<std::shared_ptr<FontSupport::iFontProvider>>& joined);

  FontProviderChain m_chain;
  // The chain's own cache of what it served, when it has one.
  std::shared_ptr<ChainFaceCache> m_face_cache;
  std::shared_ptr<FontSupport::iFontProvider> m_box_fonts;
  FontFaceOutcomes m_outcomes;
  std::map<std::string, std::vector<std::string>> m_log;
  UInt32 m_walks = 0;
};

// Cuts a trailing " italic", then a trailing " bold" (either in any case)
// off the request's family, setting italic and bold; whether it cut.
bool NormaliseFamilyStyleWords(FontSupport::FontRequest& request);

// The name, key and bold flag under which an embedded font is registered.
// The key is the name lower-cased with the UTF-8 case mapping; a trailing
// " bold" of a bold request leaves both, and a name that is bold itself
// (but not extra bold) drops the flag. A name that is not valid UTF-8
// throws.
struct EmbeddedFontKeyName {
  std::string name;
  std::string key;
  bool bold = false;
};
EmbeddedFontKeyName EmbeddedFontName(const StringRef& name, bool bold);

}  // namespace Layout
}  // namespace zel
