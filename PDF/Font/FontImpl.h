// The shared implementation behind Font handles: one object per font
// dictionary, of one of the kinds below. This base holds what every kind
// shares (descriptor values, the FreeType face of the embedded program,
// the substitute, the ToUnicode CMap) and gives the default behaviours;
// the kinds replace the operations they answer differently.
//
//   FontImpl
//     Fnt::SimpleFont -> Fnt::Type1Font -> Fnt::MMType1Font
//                     -> Fnt::TrueTypeFont
//                     -> Fnt::Type3Font
//     Fnt::CIDFont    -> Fnt::CIDType0Font, Fnt::CIDType2Font
//     Fnt::Type0Font
#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "Common/BasicTypes.h"
#include "Common/Matrix2D.h"
#include "Common/Rect.h"
#include "Common/UString.h"
#include "Filters/Filter.h"
#include "PDF/Font.h"
#include "PDF/Font/iPlatformFontSubst.h"
#include "SDF/Conformance.h"
#include "SDF/SharedResource.h"

struct FT_FaceRec_;

namespace zel {
namespace FT {
class FreeTypeFace;
class FreeTypeLibrary;
}  // namespace FT
namespace FontSupport {
class FontRequest;
}
namespace PDF {
namespace Fnt {
class CMap;
}  // namespace Fnt
class iPlatformFontSubst;

// Iterates the character codes of a face's active character map.
struct FontCharCodeIterator {
  FT_FaceRec_* face = nullptr;
  Int64 code = -1;
  UInt32 glyph = 0;
  bool operator==(const FontCharCodeIterator& o) const noexcept { return face == o.face && code == o.code; }
  bool operator!=(const FontCharCodeIterator& o) const noexcept { return !(*this == o); }
  // Steps to the next code; the end is {null, -1}.
  FontCharCodeIterator& operator++();
};

class FontImpl : public SDF::SharedResource {
 public:
  explicit FontImpl(SDF::Obj* font_dict);
  ~FontImpl() override;

  // The font type number of a dictionary, from its Subtype.
  static Font::Type GetFontType(SDF::Obj* font_dict);
  // Builds the implementation of the dictionary's kind (owned by the caller).
  static std::unique_ptr<FontImpl> Create(SDF::Obj* font_dict);
  // A new standard font in `doc`: a bare dictionary (WinAnsiEncoding except
  // for Symbol and ZapfDingbats) or, with `embed`, a copy of the built-in
  // dictionary with its widths, descriptor and program. Any other kind
  // throws "Not a base14 font".
  static std::unique_ptr<FontImpl> Create(SDF::SDFDoc& doc, Font::StandardType1Font kind, bool embed);

  SDF::Obj* GetSDFObj() const override { return mp_font_dict; }
  SDF::SDFDoc* GetDoc() const override { return mp_doc; }

  virtual Font::Type GetType() const = 0;
  virtual bool IsSimple() const { return false; }
  virtual SDF::Obj* GetDescriptor() const { return mp_font_descriptor; }
  virtual std::string GetName();
  virtual std::string GetFamilyName();
  virtual UInt16 GetUnitsPerEm();
  virtual bool IsFixedWidth() const { return (m_flags & 0x1) != 0; }
  virtual bool IsSerif() const { return (m_flags & 0x2) != 0; }
  virtual bool IsSymbolic() const { return (m_flags & 0x20) == 0 && (m_flags & 0x4) != 0; }
  virtual bool IsItalic() const { return (m_flags & 0x40) != 0; }
  virtual bool IsAllCap() const { return (m_flags & 0x10000) != 0; }
  virtual bool IsForceBold() const { return (m_flags & 0x40000) != 0; }
  virtual bool IsHorizontalMode() const = 0;
  virtual void SetHMode(bool) {}
  virtual bool IsSubsetted();
  virtual double GetWidth(UInt32 code, const UInt32* unicode_hint = nullptr) = 0;
  // The table of 256 advance widths that GetWidth answers from for the
  // one-byte codes, when the font keeps one (simple fonts); else null.
  virtual const double* WidthTable() const { return nullptr; }
  virtual double GetMaxWidth() = 0;
  virtual double GetMissingWidth() { return m_missing_width; }
  virtual double GetVerticalAdvance(UInt32 code, double& pos_x, double& pos_y);
  virtual FontCharCodeIterator CharCodeBegin();
  virtual FontCharCodeIterator CharCodeEnd() { return {}; }
  virtual bool GetGlyphPath(UInt32 code, std::vector<Byte>& ops, std::vector<double>& points, bool convert_quadratic,
                            const Common::Matrix2D* matrix, bool code_is_glyph_index, UInt32* glyph_index_out);
  virtual bool ValidateGlyphOutlines(UInt32 code);
  // Writes up to `capacity` UTF-16 units and their number (never above
  // `capacity`); false when the result is a placeholder.
  virtual bool MapToUnicode(UInt32 code, Unicode* representative, Unicode* units, Int32 capacity, Int32& count,
                            bool use_to_unicode) = 0;
  virtual bool MapToCharcode(UInt32 unicode, UInt32& code);
  virtual bool CanMapToByteEncoding(const UString& text, bool newline_as_space);
  virtual bool IsCIDToGIDMapIdentity() { return false; }
  virtual std::string GetCIDOrdering() { return std::string(); }
  virtual const char* const* GetEncoding() = 0;
  virtual bool IsEmbedded() { return m_embedded; }
  virtual std::string GetDescriptorFontName();
  virtual SDF::Obj* GetEmbeddedFont();
  virtual UInt64 GetEmbeddedFontBufSize();
  virtual double GetAscent();
  virtual double GetDescent();
  virtual Common::Rect GetBBox();
  virtual Common::Rect GetBBoxForSelection();
  virtual Font::StandardType1Font GetStandardType1FontType() { return Font::e_null; }
  virtual bool IsCFF() { return false; }
  virtual const Common::Rect* GetFontBBoxRect() { return &m_font_bbox; }
  virtual Common::Matrix2D GetType3FontMatrix() { return Common::Matrix2D(); }
  virtual SDF::Obj* GetType3GlyphStream(UInt32) { return nullptr; }
  virtual bool GetType3GlyphMetrics(UInt32, std::vector<double>&) { return false; }
  virtual Font GetDescendant();
  virtual UInt32 MapToCID(UInt32 code);
  virtual Int32 MapToCID(const Byte* data, UInt32 length, UInt32& code, UInt32& cid);
  virtual bool GetGlyphPath(const char* glyph_name, std::vector<Byte>& ops, std::vector<double>& points,
                            bool convert_quadratic, const Common::Matrix2D* matrix);
  virtual bool GetGlyphIndex(UInt32 code, UInt32& glyph_index);
  virtual double GetBuiltInWidth(UInt32 code);
  virtual double GetBuiltInGlyphNameWidth(const char* glyph_name);
  // The program's glyph of that name in face units, read once, with its
  // advance (what GetBuiltInGlyphNameWidth gives) when asked for; false for
  // a name the program lacks (the outline is then glyph 0's, no advance).
  bool ReadNamedGlyph(const char* glyph_name, std::vector<Byte>& ops, std::vector<double>& points,
                      bool convert_quadratic, double* advance);
  virtual bool IsVisible(UInt32 code);
  virtual void GetCharMapInfo(Int32& count, UInt32& flags);
  virtual bool GetNonSymbolicCharMap();
  virtual Filters::Filter::Ptr GetSubstFontData();
  virtual std::shared_ptr<FT::FreeTypeFace> GetActiveFace();
  virtual Int32 GetFontWeight();
  virtual double GetGIDHorzAdvance(UInt32 glyph_index);
  virtual double GetGIDVertAdvance(UInt32 glyph_index);
  virtual double GetGIDDescender(UInt32 glyph_index);
  virtual void SetToUnicode(SDF::Obj*) {}
  virtual void ReadFontDescriptor();
  virtual bool HasOnlyBlankGlyphs() { return false; }
  virtual void SetSubstRequest(const FontSupport::FontRequest& request);
  virtual void ClearGlyphWidthKeys();
  // The descriptor that describes the substitute (created for a registered
  // file or a standard font's built-in metrics, else the chain's).
  virtual SDF::Obj* InitSubstFontDescriptor();
  // The name of the substitute face; throws for an embedded font or before
  // a substitute was chosen.
  virtual std::string GetSubstFontName();
  virtual Int32 GetSubstGlyphWidth(UInt32 code);
  virtual void PrepareToRenderText(const UInt32* begin, const UInt32* end, FontImpl* interpreting_font);
  virtual void PrepareToRenderText(const UString& text);
  virtual UInt32 GetSubstIDNumber();
  // Loads the embedded program into a face; true when a face is ready.
  virtual bool LoadFont();

  // Installs a substitution chain as the substitute and re-reads the
  // descriptor (the substitute's descriptor when the font has none).
  void InstallSubstitute(std::unique_ptr<iPlatformFontSubst> subst);
  // The document's dictionary that describes the substitute of a font
  // without descriptor: made on first use, not linked into the font.
  SDF::Obj* GetSubstDescriptorObject();
  // How a font without a usable program of its own is drawn; decided once.
  enum class SubstKind : Int32 {
    e_undecided = 0,
    e_file_face = 1,  // a face opened from a registered substitute file
    e_chain = 2,      // a substitution chain of the platform back-end
    e_standard = 3,   // a built-in standard 14 font
  };
  SubstKind GetSubstKind() const noexcept { return m_subst_kind; }
  iPlatformFontSubst* GetSubstitute() const noexcept {
    return m_subst_kind == SubstKind::e_chain ? m_subst_fnt.get() : nullptr;
  }
  Font::StandardType1Font GetSubstBase14Type() const noexcept { return m_subst_base14_type; }
  // Makes a font without program choose its substitute (once); the code
  // points are accepted for the callers' convenience.
  bool ChooseSubstitute(const UInt32* codes, UInt32 count);

  std::recursive_mutex& GetFontMutex() noexcept { return m_font_mutex; }
  void SetGIDMap(bool treat_as_glyph_id, UInt32 value) noexcept {
    m_gid_map = treat_as_glyph_id;
    m_gid_map_value = value;
  }
  FT_FaceRec_* GetFace() const noexcept { return m_font_face; }
  const std::vector<Byte>& GetFontProgram() const noexcept { return m_font_program; }

 protected:
  // A glyph of this font's own program by name, in font units, with the
  // numbers that narrowing it needs; loaded once and kept with the font.
  // The standard fonts' glyphs are drawn for every font that stands in for
  // one, so each is read from the program only once per process.
  struct NamedGlyph {
    bool found = false;
    std::vector<Byte> ops;
    std::vector<double> points;
    double advance = 0;  // the program's own advance, face units
    double units_per_em = 1000;
  };
  const NamedGlyph* FindNamedGlyph(const char* name, bool convert_quadratic);
  // The outline of a standard font's glyph, narrowed to `advance`.
  bool GetStandardGlyphPath(Int32 kind, const char* name, std::vector<Byte>& ops, std::vector<double>& points,
                            bool convert_quadratic, const Common::Matrix2D* matrix, double advance);
  // The face scale factor: face values to font units.
  double FaceScale() const;
  bool OpenFontFace(const Byte* bytes, std::size_t length, long face_index, FT_FaceRec_** face, bool sized);
  bool LoadGlyphForOutline(UInt32 value, bool is_glyph_index, UInt32* glyph_index_out, bool* unscaled_out);
  bool OutlineLooksValid() const;
  bool GetSubstGlyphPath(UInt32 code, std::vector<Byte>& ops, std::vector<double>& points, bool convert_quadratic,
                         const Common::Matrix2D* matrix);
  void CloseFace(FT_FaceRec_*& face);
  bool InConformanceCheck() const;
  void RecordFinding(SDF::Finding finding) const;
  // Reads the embedded program's bytes (those of the face program when one
  // is set); false when it gives none.
  bool ReadFontProgram();

  std::recursive_mutex m_font_mutex;
  std::vector<Byte> m_font_program;
  // A stream holding another form of the embedded program with the same
  // glyphs, which FreeType opens faster; the embedded stream stays what
  // the font embeds. Null: the embedded stream serves.
  SDF::Obj* mp_face_program = nullptr;
  FT_FaceRec_* m_font_face = nullptr;
  std::shared_ptr<FT::FreeTypeLibrary> m_ft_library;
  std::string m_name_cache;
  bool m_scale_outlines = false;
  SubstKind m_subst_kind = SubstKind::e_undecided;
  std::unique_ptr<iPlatformFontSubst> m_subst_fnt;
  FT_FaceRec_* m_subst_face = nullptr;  // kind e_file_face
  std::vector<Byte> m_subst_file_bytes;  // the registered file of e_file_face
  SDF::Obj* mp_subst_descriptor = nullptr;
  Font::StandardType1Font m_subst_base14_type = Font::e_null;
  SDF::Obj* mp_font_dict = nullptr;
  SDF::SDFDoc* mp_doc = nullptr;
  SDF::Obj* mp_font_descriptor = nullptr;
  UInt32 m_flags = 0;
  bool m_embedded = false;
  std::unique_ptr<Fnt::CMap> m_to_unicode;
  bool m_to_unicode_loaded = false;
  double m_missing_width = 0;
  double m_ascent = 950;
  double m_descent = -350;
  bool m_ascent_descent_given = false;
  Common::Rect m_font_bbox;
  bool m_gid_map = false;
  UInt32 m_gid_map_value = 0;
  // Glyphs read by name, with and without quadratic conversion (guarded by
  // m_font_mutex; entries are never changed or removed once made).
  std::map<std::string, NamedGlyph, std::less<>> m_named_glyphs[2];
  NamedGlyph m_uncached_glyph;  // the last glyph read past the tables' bound
  // Outlines of the embedded face read by code, before any matrix is
  // applied: the renderer, the glyph boxes and the font writer each ask for
  // the same glyphs, and loading one (its hints run at every load) is the
  // costly part. Keyed by code, code kind and quadratic conversion; only
  // glyphs that were read are kept, within a byte budget (guarded by
  // m_font_mutex).
  struct KeptOutline {
    bool unscaled = false;
    UInt32 glyph = 0;
    std::vector<Byte> ops;
    std::vector<double> points;
  };
  std::map<UInt64, KeptOutline> m_kept_outlines;
  std::size_t m_kept_outline_bytes = 0;
  // Whether outlines of the embedded face may be kept: -1 not yet known.
  Int32 m_keeps_outlines = -1;
};

}  // namespace PDF
}  // namespace zel
