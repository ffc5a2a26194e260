// A pass-through content handler that mends fonts which cannot show their
// text: when the face line building chose for a request lacks some of the
// requested characters, a replacement face is asked of the font providers
// and each following glyph run is split, the characters the replacement
// covers drawn with it and the others left out (or, when asked, drawn with
// the face as received). Everything else passes unchanged.
#pragma once

#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "FontSupport/CodepointRangeSet.h"
#include "FontSupport/FontRequest.h"
#include "Layout/FlowDocument/ContentStreamTypes.h"
#include "Layout/FlowDocument/impl/ContentStream/PassThroughContentHandler.h"

namespace zel {
namespace FT {
class FreeTypeFace;
}
namespace FontSupport {
class iFontProvider;
}
namespace Layout {

class FontReport;

class FontReplacingContentStream : public PassThroughContentHandler {
 public:
  explicit FontReplacingContentStream(iContentHandler* target = nullptr);
  ~FontReplacingContentStream() override;

  // Asked in order; not owned.
  void AddFontProvider(FontSupport::iFontProvider* provider);
  void ClearFontProviders() noexcept { m_providers.clear(); }
  const std::vector<FontSupport::iFontProvider*>& FontProviders() const noexcept { return m_providers; }
  // Whether a provider of a font chain may offer replacement faces: the
  // caching front answers by request alone and would hand back the face
  // that lacks the characters, and the packed and box libraries stand for
  // the document's own fonts.
  static bool OffersReplacements(const FontSupport::iFontProvider& provider);
  bool KeepsUncovered() const noexcept { return m_keep_uncovered; }
  // Characters without a replacement glyph are drawn with the received
  // face instead of being left out.
  void SetKeepUncovered(bool keep) noexcept { m_keep_uncovered = keep; }

  void SetFont(const FontDescription& font, const Int32 (&metrics)[3], const void* font_object) override;
  void ShowGlyphs(const GlyphRunView& run) override;

  // What a font check reports of the replacements: per replacement face
  // (family and style) the characters drawn with it and those left out.
  struct SubstituteUse {
    std::string family;
    std::string style;
    UInt32 drawn = 0;
    UInt32 missed = 0;
    FontSupport::CodepointRangeSet missed_codes;
  };
  const std::vector<SubstituteUse>& SubstituteUses() const noexcept { return m_uses; }
  // Appends one substitute record per replacement face used, and the same
  // records as one group.
  void AddSubstitutesTo(FontReport& report) const;

  // State, for tests.
  bool Replacing() const noexcept { return m_replacing; }
  bool Incomplete() const noexcept { return m_incomplete; }
  const FT::FreeTypeFace* ReplacementFace() const noexcept { return m_replacement_face.get(); }
  UInt32 CachedFaces() const noexcept { return static_cast<UInt32>(m_face_cache.size()); }
  bool IsUnresolved(const FontSupport::FontRequest& request) const { return m_unresolved.count(request) != 0; }

 private:
  std::shared_ptr<FT::FreeTypeFace> AskProviders(const FontSupport::FontRequest& query, UInt32 size,
                                                 UInt32 resolution, bool take_first);
  // Forwards the pending glyphs from offset `origin_x`; answers the new one.
  Int32 FlushPending(Int32 origin_x);
  void ForwardFont(bool replacement);
  SubstituteUse& UseOfReplacement();

  struct Pending {
    GlyphEntry entry;
    bool replaced;  // drawn with the replacement face
  };

  std::vector<FontSupport::iFontProvider*> m_providers;
  FontSupport::CodepointRangeSet m_replacement_coverage;
  std::shared_ptr<FT::FreeTypeFace> m_replacement_face;
  std::map<FontSupport::FontRequest, std::shared_ptr<FT::FreeTypeFace>> m_face_cache;
  std::set<FontSupport::FontRequest> m_unresolved;
  std::vector<Pending> m_pending;
  std::vector<GlyphEntry> m_stretch;
  FontDescription m_received;
  FontDescription m_replacement;
  Int32 m_metrics[3] = {0, 0, 0};
  const void* mp_current_face = nullptr;
  const void* mp_received_face = nullptr;
  bool m_incomplete = false;
  bool m_replacing = false;
  bool m_keep_uncovered = false;
  std::vector<SubstituteUse> m_uses;
  Int32 m_use = -1;  // the entry of the replacement face in force
};

}  // namespace Layout
}  // namespace zel
