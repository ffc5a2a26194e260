// The standard 14 fonts: their glyph-width tables (built into the program
// from the fonts' AFM metrics), the font objects made from the built-in
// resource document, the record of which standard program holds which glyph
// names, and the font provider that hands their faces to text layout.
#pragma once

#include <memory>
#include <string>
#include <unordered_map>

#include "FontSupport/iFontProvider.h"
#include "PDF/Font/FontUtil.h"

struct FT_FaceRec_;

namespace zel {
namespace FT {
class FreeTypeLibrary;
}  // namespace FT
namespace SDF {
class Obj;
}  // namespace SDF

namespace PDF {
class FontImpl;

namespace Fnt {
class Type1Font;

// The generated width table of standard kind 0..13, null for other kinds.
const StandardWidthTable* BuiltInStandardWidthTable(Int32 kind) noexcept;
// Installs the width tables of the fourteen records (library start-up) and
// detaches them again (termination). The records start with the tables
// installed, so fonts read before start-up are measured the same way.
void BuildStandardFontWidthTables();
void FreeStandardFontWidthTables();

// The bit of standard kind k in the glyph table's masks.
constexpr UInt16 Base14Bit(Int32 kind) noexcept { return static_cast<UInt16>(1u << kind); }
// Glyph name -> mask of the standard programs that hold a glyph of that name.
using Base14GlyphTable = std::unordered_map<std::string, UInt16>;
// The process-wide table; use it under the process-wide mutex. It only grows.
Base14GlyphTable& GetBase14GlyphTable();
// The mask of a glyph name (0 when no created standard font holds it).
UInt16 GetBase14GlyphMask(const std::string& glyph_name);
// ORs `bit` into the entries of every named glyph of the face.
void RegisterBase14GlyphNames(FT_FaceRec_* face, Base14GlyphTable& table, UInt16 bit);

// The font object of standard kind 0..13, made from the resource document
// once per process and kept until termination (null for other kinds). The
// first creation of a kind records its glyph names in the glyph table.
// Null while the library starts up and after it was terminated.
FontImpl* GetStandardFont(Int32 kind);
// Deletes the kept standard fonts (library termination).
void DeleteStandardFonts();

// Faces of the standard programs for text layout: the Times, Helvetica and
// Courier families with their styles and plain Symbol, by exact family name.
class Base14FontProvider : public FontSupport::iFontProvider {
 public:
  static constexpr Int32 kSlots = 13;
  // The library is not owned and outlives the provider.
  explicit Base14FontProvider(FT::FreeTypeLibrary* library) noexcept : mp_library(library) {}
  // Every face is made at 1000 pixels per em; the size arguments are unused.
  std::shared_ptr<FT::FreeTypeFace> GetFace(const FontSupport::FontRequest& request, UInt32 char_size,
                                            UInt32 resolution) override;
  ~Base14FontProvider() override;
  StringRef GetName() const override;

  // The standard kind a request asks for, or -1 when the provider has none.
  static Int32 KindOfRequest(const FontSupport::FontRequest& request);

 private:
  FT::FreeTypeLibrary* mp_library;
  std::shared_ptr<FT::FreeTypeFace> m_faces[kSlots];
};

}  // namespace Fnt

// A new Type 1 font object over the resource document's dictionary of the
// standard font `name`; throws "Cannot find or load Morlex resources" when
// the program carries no resource document.
std::unique_ptr<Fnt::Type1Font> GetBase14Font(const char* name);
// The resource document's font dictionary of `name` with its program stream
// Flate-compressed (converted once per process); null for an unknown name.
SDF::Obj* GetBase14FontDict(const char* name);

}  // namespace PDF
}  // namespace zel
