// The faces a pagination lays text out and draws it with: one face per
// distinct font request of a text style, found through the pagination's
// font chain. Lines are measured with the face's shaped advances, and a
// placed piece of text becomes a glyph run of the same face, so what line
// breaking saw is what the page draws.
//
// Characters a style's face lacks are set in a replacement face: the
// providers of the chain (the caching, packed and box libraries left out)
// are asked in order for a face that covers the character, and the text is
// cut by coverage into pieces, each measured and drawn with its own face.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "FontSupport/CodepointRangeSet.h"
#include "FontSupport/FontRequest.h"
#include "Layout/FlowDocument/ContentStreamTypes.h"
#include "Layout/FlowDocument/impl/LineBuilder.h"
#include "Layout/FlowDocument/impl/UsedFaces.h"

namespace zel {
namespace FT {
class FreeTypeFace;
}  // namespace FT
namespace FontSupport {
class ShapingContext;
struct ShapedGlyph;
}
namespace Layout {

class FontContext;
class FontReport;
class PageContentBuffer;
class ShapingLineMeasurer;
struct BuiltLine;

// What a glyph run is drawn with: the face (kept alive as long as the run),
// the request it answers, line metrics and the text state of its style.
struct GlyphRunFont {
  std::shared_ptr<FT::FreeTypeFace> face;
  FontDescription description;
  Int32 metrics[3] = {0, 0, 0};  // ascent, minus descent, 0 (1/40 pt)
  TextStateRecord state;
};

class PageTextFonts final : public iLineTextMeasurer {
 public:
  // Faces are asked at this size and scaled to each style's size.
  static constexpr double kFacePoints = 12.0;

  // Finds faces through `fonts`, which must outlive this. Every face made
  // current for a style (its own face or a replacement) is kept in `used`
  // when given (it must outlive this).
  explicit PageTextFonts(FontContext& fonts, UsedFaces* used = nullptr);
  ~PageTextFonts() override;
  PageTextFonts(const PageTextFonts&) = delete;
  PageTextFonts& operator=(const PageTextFonts&) = delete;

  // iLineTextMeasurer: the style's face, or estimates from the font size
  // for a style no face serves.
  void MeasureCharacters(StringRef text, const iTextStyle* style, std::vector<Int32>& advances) override;
  std::pair<Int32, Int32> LineBox(const iTextStyle* style) override;

  // The document mode the script-text rules of the faces follow.
  void SetDocumentMode(Int32 mode);
  // The layout whose document tells which characters each style draws; a
  // family nobody has is replaced by a family whose face sets them all
  // when one does. None: the first family that has a face.
  void SetContext(iPaginationContext* context) noexcept { m_context = context; }
  // Every style's face is looked up again when next asked; shapings made
  // in faces found again are kept.
  void ForgetFaces();
  // Makes the style current: its request is compared with the current
  // one, and on a change the face serving it is found (once per request:
  // the style's family in its weight and slant, the family its name spells
  // out, the family without slant or weight, the stand-in families, then
  // the nearest and the default faces and the box font library). Forced,
  // a face chosen for the characters the document draws in the style is
  // chosen again. Answers whether a different face became current, or
  // whether a face was found. Measuring and drawing make their style
  // current through this.
  bool SetCurrentStyle(const iTextStyle* style, bool force = false);
  // The matcher of the font requests of styles: the index of the face that
  // serves the request under the style's font key (its family, "_B", "_I",
  // "_SYM" or "_MATH"), found on first need through the cascade of
  // SetCurrentStyle; -1 when nothing serves it. `drawn`, when given, holds
  // characters the document draws under the key: a face chosen from the
  // stand-in families must show them as well. Indexes stay valid until
  // ForgetFaces, which starts a new generation.
  Int32 MatchFontRequest(const FontSupport::FontRequest& request, const iTextStyle* style, const std::string& font_key,
                         const FontSupport::CodepointRangeSet* drawn);
  UInt32 Generation() const noexcept { return m_generation; }
  // The face of a matcher index; null for -1 and for an index of an
  // earlier generation's faces that is out of range.
  std::shared_ptr<FT::FreeTypeFace> FaceAt(Int32 index) const;
  // The current style's face; "Cannot load font, and cannot find any
  // fallback fonts." when nothing serves it.
  std::shared_ptr<FT::FreeTypeFace> CurrentFontFace();
  // How far the style's text sits below the line's baseline (1/40 pt,
  // negative is up): the shift of superscript and subscript text.
  Int32 BaselineOffset(const iTextStyle* style);
  // The run font of a style (null style: the default request), or null
  // when no face serves it.
  std::shared_ptr<const GlyphRunFont> FontFor(const iTextStyle* style);
  // The glyphs of `text` in the style's face at its size, positioned from
  // the run's start (y 0 on the baseline); false when no face serves it.
  bool ShapeText(StringRef text, const iTextStyle* style, std::vector<GlyphEntry>& out);

  // The glyph runs of `text` in the style: one per stretch of characters
  // set in one face (the style's own or a replacement), each with its pen
  // offset from the run's start. Empty when no face serves the style.
  struct ShapedPiece {
    std::shared_ptr<const GlyphRunFont> font;
    Int32 x = 0;
    std::vector<GlyphEntry> glyphs;
  };
  void ShapeRuns(StringRef text, const iTextStyle* style, std::vector<ShapedPiece>& out);

  // The glyph runs of a built line's text pieces (and its hyphen), its
  // start at (x, top); `pieces` answers a piece's text and style.
  struct PieceSource {
    virtual ~PieceSource() = default;
    virtual StringRef Text(const LinePiece& piece) const = 0;
    virtual const iTextStyle* Style(const LinePiece& piece) const = 0;
    // The link target of a text piece (empty outside links) and the serial
    // number that names the link's structure.
    virtual StringRef Link(const LinePiece&) const { return StringRef(); }
    virtual UInt32 LinkSerial(const LinePiece&) const { return 0; }
  };
  // The glyph runs of a line's text pieces; consecutive pieces of one link
  // are drawn inside the link's structure and markers. With formatting
  // marks shown, spaces draw the face's middle dot (U+00B7) where it has
  // one, keeping their advances.
  void AddLineGlyphs(const BuiltLine& line, const PieceSource& pieces, Int32 x, Int32 top, PageContentBuffer& out);
  void SetSpacesAsDots(bool on) noexcept { m_spaces_as_dots = on; }

  // One glyph run of `text` in the style's face, its line's top at (x, top);
  // nothing when no face serves the style.
  void AddTextGlyphs(StringRef text, const iTextStyle* style, Int32 x, Int32 top, PageContentBuffer& out);

  UInt32 FaceCount() const noexcept { return static_cast<UInt32>(m_faces.size()); }
  // Texts shaped so far (each face, text pair once while it is kept).
  UInt64 ShapingCount() const noexcept { return m_shaping_count; }

  // At most this many shaped glyphs are kept for reuse; past it the kept
  // shapings are dropped and gathered afresh.
  static constexpr UInt64 kKeptGlyphLimit = UInt64{1} << 17;

  // What the replacement did, per style font (family and style name of the
  // request) and per replacement face: the characters drawn with it; and
  // per style font the characters no face could show (drawn with the
  // style's own face). Counted as glyph runs are made.
  struct ReplacementUse {
    std::string family;
    std::string style;
    UInt32 drawn = 0;
  };
  struct ReplacedFont {
    std::string family;
    std::string style;
    std::vector<ReplacementUse> replacements;  // in the order first used
    UInt32 unresolved = 0;
    FontSupport::CodepointRangeSet unresolved_codes;
  };
  const std::vector<ReplacedFont>& ReplacedFonts() const noexcept { return m_replaced; }
  // One group of substitute records per style font that needed replacing,
  // a record per replacement face (what it left missing: nothing) and, when
  // some characters found no face, a last record of the style font itself
  // with those.
  void AddSubstituteGroupsTo(FontReport& report) const;

 private:
  struct StyleFace;
  struct Stretch {
    UInt32 begin, end;  // bytes of the text
    StyleFace* face;
  };
  // The style made current, its face (null when nothing serves it).
  StyleFace* FaceOf(const iTextStyle* style);
  // The lookups of the style's own family and its stand-ins, leaving out
  // the providers named; false when none gives a face.
  bool LoadFaceCascade(StyleFace& entry, const iTextStyle* style, const std::vector<std::string>& left_out,
                       const FontSupport::CodepointRangeSet* drawn = nullptr);
  // What serves a style no family does: the nearest face of its family,
  // the default family, the box font library.
  void LoadFallbackFace(StyleFace& entry);
  // The style's text class (its math variant for 3 to 8).
  Int32 TextClassOf(const iTextStyle* style);
  // The face that sets `code` among `f`'s replacements, found on first
  // need; null when none does.
  StyleFace* ReplacementFor(StyleFace& f, UInt32 code);
  // Cuts `text` into stretches of one face each; answers false (and leaves
  // `out` empty) when `f` sets the whole text itself.
  bool CutByCoverage(StyleFace& f, StringRef text, std::vector<Stretch>& out);
  std::shared_ptr<const GlyphRunFont> RunFontOf(StyleFace& f, const iTextStyle* style);
  bool ShapeWith(StyleFace& f, StringRef text, const iTextStyle* style, std::vector<GlyphEntry>& out);
  // The glyphs of `text` shaped in `f`'s face at kFacePoints (with the
  // style's features, the direction of its first strong character). A text
  // is shaped once per face and features and kept, so the widths line
  // breaking measured and the glyphs drawn come from one shaping, and a word met again is not shaped again. The
  // answer stays valid until the next call.
  const std::vector<FontSupport::ShapedGlyph>& ShapedGlyphs(StyleFace& f, StringRef text, const iTextStyle* style);
  ReplacedFont& ReplacedOf(StyleFace& f);

  FontContext& m_fonts;
  UsedFaces* m_used;
  iPaginationContext* m_context = nullptr;
  // A request with the font key it was made under.
  using FaceKey = std::pair<FontSupport::FontRequest, std::string>;
  std::map<FaceKey, Int32> m_forgotten_records;  // requests' ReplacedFonts() entries
  Int32 m_mode = 0;
  // The faces by index, and the index of each request under its key.
  std::vector<std::unique_ptr<StyleFace>> m_face_list;
  std::map<FaceKey, Int32> m_faces;
  UInt32 m_generation = 0;
  // The current request, the parts of the style's font key it does not
  // carry, and the face found for them.
  FontSupport::FontRequest m_current_request;
  UInt32 m_current_key_bits = 0;
  StyleFace* m_current = nullptr;
  bool m_has_current = false;
  std::unique_ptr<FontSupport::ShapingContext> m_shaping;
  // Kept shapings by face and text: the key is the face's address followed
  // by the text's bytes.
  std::unordered_map<std::string, std::vector<FontSupport::ShapedGlyph>> m_shaped;
  std::string m_shaped_key;
  UInt64 m_kept_glyphs = 0;
  UInt64 m_shaping_count = 0;
  bool m_spaces_as_dots = false;
  const iTextStyle* m_class_style = nullptr;  // the style of the last text class asked for
  Int32 m_class = 0;
  ApproximateTextMeasurer m_fallback;
  std::vector<ReplacedFont> m_replaced;
};

}  // namespace Layout
}  // namespace zel
