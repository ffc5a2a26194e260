// The back-ends of the substitution chain. Each finds a FreeType face for a
// font's request and answers widths, outlines, descriptor and font data
// from it in a 1000-unit em: one fixed face (the adaptor), a face from a
// font provider (installed fonts, web fonts, the testing hook), or one of
// the built-in standard 14 programs.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "FontSupport/CodepointRangeSet.h"
#include "FontSupport/FontRequest.h"
#include "PDF/Font/iPlatformFontSubst.h"

namespace zel {
namespace FontSupport {
class CachedFontProvider;
class iFontProvider;
class iWebFontProvider;
}  // namespace FontSupport
namespace PDF {
class FontImpl;

// The faces of the back-ends are opened at 1000 pixels per em.
constexpr UInt32 kSubstCharSize = 64000;
constexpr UInt32 kSubstResolution = 72;

class FontSubstFreetypeAdaptor : public iPlatformFontSubst {
 public:
  FontSubstFreetypeAdaptor(const FontSupport::FontRequest& request, FontImpl* font);
  FontSubstFreetypeAdaptor(std::shared_ptr<FT::FreeTypeFace> face, const FontSupport::FontRequest& request,
                           FontImpl* font);
  ~FontSubstFreetypeAdaptor() override;

  UInt32 GetSubstIDNumber() override { return m_face_changes; }
  bool InitFontDescriptor(SDF::Obj* descriptor) override;
  SDF::Obj* GetFontDescriptor() override;
  bool GetGlyphWidth(UInt32 code, bool is_glyph_id, Int32& width) override;
  bool GetGlyphOutline(UInt32 unicode, UInt32 glyph_id, std::vector<Byte>& ops, std::vector<double>& points,
                       bool convert_quadratic, double advance) override;
  UInt32 GetUnitsPerEm() override { return 1000; }
  Filters::Filter::Ptr GetSubstFontData() override;
  bool FindSubstitute(CodepointList code_points, bool exact) override;
  bool AddCodepoints(CodepointList code_points) override;
  bool IsAvailable() override { return m_face != nullptr; }
  void Reset() override;
  std::string GetSubstFontName() override;
  const char* GetClassName() const override { return "FontSubstFreetypeAdaptor"; }
  std::shared_ptr<FT::FreeTypeFace> GetFace() override { return m_face; }

  const FontSupport::FontRequest& GetRequest() const noexcept { return m_request; }

 protected:
  // Whether the held face is the requested family (or its metric twin).
  bool FaceIsRequestedFamily() const;

  FontSupport::FontRequest m_request;
  std::shared_ptr<FT::FreeTypeFace> m_face;
  std::vector<UInt32> m_recorded;
  UInt32 m_face_changes = 0;
  UInt32 m_units_per_em = 1000;
  FontImpl* mp_font;
};

class FontSubstProviderAdaptor : public FontSubstFreetypeAdaptor {
 public:
  using FontSubstFreetypeAdaptor::FontSubstFreetypeAdaptor;
  bool FindSubstitute(CodepointList code_points, bool exact) override;
  virtual std::shared_ptr<FontSupport::iFontProvider> GetProvider() = 0;
};

// Installed fonts through the fontconfig provider.
class FontSubstFontConfig : public FontSubstProviderAdaptor {
 public:
  FontSubstFontConfig(const FontSupport::FontRequest& request, FontImpl* font);
  bool IsAvailable() override;
  const char* GetClassName() const override { return "FontConfigSubst"; }
  std::shared_ptr<FontSupport::iFontProvider> GetProvider() override { return m_provider; }

 private:
  std::shared_ptr<FontSupport::iFontProvider> m_provider;
};

// Downloaded web fonts; available only when a web-font source is configured.
class FontSubstWeb : public FontSubstProviderAdaptor {
 public:
  using FontSubstProviderAdaptor::FontSubstProviderAdaptor;
  bool IsAvailable() override;
  const char* GetClassName() const override { return "FontSubstWeb"; }
  std::shared_ptr<FontSupport::iFontProvider> GetProvider() override;
  // The library's web provider, or null.
  std::shared_ptr<FontSupport::iWebFontProvider> GetWebProvider();
};

// The provider installed by tests in place of fontconfig and web fonts.
class TestingFontSubst : public FontSubstProviderAdaptor {
 public:
  using FontSubstProviderAdaptor::FontSubstProviderAdaptor;
  bool IsAvailable() override;
  const char* GetClassName() const override { return "TestingFontSubst"; }
  std::shared_ptr<FontSupport::iFontProvider> GetProvider() override;
};

// The built-in standard 14 programs.
class FontSubstBase14 : public FontSubstFreetypeAdaptor {
 public:
  FontSubstBase14(const FontSupport::FontRequest& request, FontImpl* font);

  UInt32 GetSubstIDNumber() override { return m_load_count; }
  bool InitFontDescriptor(SDF::Obj* descriptor) override;
  SDF::Obj* GetFontDescriptor() override;
  bool GetGlyphWidth(UInt32 code, bool is_glyph_id, Int32& width) override;
  bool GetGlyphOutline(UInt32 unicode, UInt32 glyph_id, std::vector<Byte>& ops, std::vector<double>& points,
                       bool convert_quadratic, double advance) override;
  UInt32 GetUnitsPerEm() override;
  Filters::Filter::Ptr GetSubstFontData() override;
  bool FindSubstitute(CodepointList code_points, bool exact) override;
  bool AddCodepoints(CodepointList code_points) override;
  bool IsAvailable() override { return true; }
  void Reset() override;
  std::string GetSubstFontName() override;
  const char* GetClassName() const override { return "FontSubstBase14"; }

  Int32 GetChosenKind() const noexcept { return m_chosen_kind; }
  Int32 GetLoadedKind() const noexcept { return m_loaded_kind; }

 private:
  // Makes the chosen kind (Helvetica for none) the loaded one.
  void Load();
  void LoadKind(Int32 kind);

  Int32 m_chosen_kind;
  Int32 m_loaded_kind;
  UInt32 m_load_count = 0;
  FontSupport::CodepointRangeSet m_coverage;
};

// The installed-font provider of the fontconfig back-end is made by the
// fontconfig layer, which registers these hooks at start-up. Without them
// (or when `setup_failed` answers true) the back-end is left out.
struct InstalledFontHooks {
  std::shared_ptr<FontSupport::iFontProvider> (*create)(FontSupport::CachedFontProvider& cached) = nullptr;
  bool (*setup_failed)() = nullptr;
};
void SetInstalledFontHooks(const InstalledFontHooks& hooks) noexcept;
InstalledFontHooks GetInstalledFontHooks() noexcept;
// Whether installed fonts can be asked: hooks registered, set-up not failed.
bool InstalledFontsUsable();

// The testing hook: with a provider installed the chain asks it in place of
// installed and web fonts. Null removes it.
void SetTestingFontProvider(std::shared_ptr<FontSupport::iFontProvider> provider);
std::shared_ptr<FontSupport::iFontProvider> GetTestingFontProvider();

}  // namespace PDF
}  // namespace zel
