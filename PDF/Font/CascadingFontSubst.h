// The substitution chain of a font without a usable program: an ordered
// list of back-ends (standard 14 programs, installed fonts, web fonts), one
// of them current. The chain moves on to a later back-end when the current
// face cannot serve a code point that the text needs, keeps a companion
// face for printable ASCII, turns glyphs of vertical fonts, and searches
// again when a web font has finished downloading.
#pragma once

#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "Common/EventSource.h"
#include "FontSupport/FontRequest.h"
#include "PDF/Font/iPlatformFontSubst.h"

namespace zel {
namespace PDF {
class FontImpl;

class CascadingFontSubst : public iPlatformFontSubst, public iEventHandler {
 public:
  CascadingFontSubst(const FontSupport::FontRequest& request, FontImpl* font);
  ~CascadingFontSubst() override;

  // Appends a back-end (owned) at the end of the chain.
  void AddBackend(std::unique_ptr<iPlatformFontSubst> backend);

  UInt32 GetSubstIDNumber() override { return m_id_number; }
  bool InitFontDescriptor(SDF::Obj* descriptor) override;
  SDF::Obj* GetFontDescriptor() override;
  bool GetGlyphWidth(UInt32 code, bool is_glyph_id, Int32& width) override;
  bool GetGlyphOutline(UInt32 unicode, UInt32 glyph_id, std::vector<Byte>& ops, std::vector<double>& points,
                       bool convert_quadratic, double advance) override;
  UInt32 GetUnitsPerEm() override;
  Filters::Filter::Ptr GetSubstFontData() override;
  bool FindSubstitute(CodepointList code_points, bool exact) override;
  bool AddCodepoints(CodepointList code_points) override;
  void Reset() override;
  std::string GetSubstFontName() override;
  const char* GetClassName() const override { return "CascadingFontSubst"; }
  std::shared_ptr<FT::FreeTypeFace> GetFace() override;

  bool OnEvent(StringRef event) override;

  // Inspection.
  UInt32 GetBackendCount() const noexcept { return static_cast<UInt32>(m_backends.size()); }
  iPlatformFontSubst* GetBackend(UInt32 i) const { return m_backends[i].get(); }
  iPlatformFontSubst* GetCurrent() const noexcept { return mp_current; }
  iPlatformFontSubst* GetLatinCompanion() const noexcept { return m_companion.get(); }
  const std::vector<UInt32>& GetRequestedList() const noexcept { return m_requested; }
  bool RetryPending() const noexcept { return m_retry.load() != 0; }
  Int32 GetRotation() const noexcept { return m_rotation; }

  // Remembers a code point asked for; codes below 32 and a repeat of the
  // last one are not recorded.
  void RecordRequestedCharacter(UInt32 code);

 private:
  bool WidthOf(UInt32 code, bool is_glyph_id, Int32& width);
  bool OutlineOf(UInt32 unicode, UInt32 glyph_id, std::vector<Byte>& ops, std::vector<double>& points,
                 bool convert_quadratic, double advance);
  bool RetryWithHistory(CodepointList list, bool exact);
  void SetUpLatinCompanion();
  void RotateOutline(UInt32 unicode, std::vector<double>& points) const;

  FontSupport::FontRequest m_request;
  std::vector<std::unique_ptr<iPlatformFontSubst>> m_backends;
  iPlatformFontSubst* mp_current = nullptr;
  UInt32 m_current_index = 0;
  std::unique_ptr<iPlatformFontSubst> m_companion;
  std::vector<UInt32> m_requested;
  UInt32 m_id_number = 0;
  FontImpl* mp_font;
  std::atomic<Byte> m_retry{0};
  Int32 m_rotation = 0;
};

// Builds the chain for a font (its lock held), installs it as the font's
// substitute and lets the font re-read its descriptor. True once the chain
// is installed, whether or not a back-end found a face.
bool BuildSubstitutionChain(FontImpl& font, CodepointList code_points);

}  // namespace PDF
}  // namespace zel
