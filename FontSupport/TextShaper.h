// Shaping of UTF-8 runs in one FreeType face through HarfBuzz, with a chosen
// set of OpenType features, a direction, a scale and an origin. Every output
// record also carries the character it stands for.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "Common/StringRef.h"
#include "FontSupport/ShapedGlyph.h"

struct hb_font_t;
struct hb_buffer_t;

namespace zel {

namespace FT {
class FreeTypeFace;
}  // namespace FT

// A HarfBuzz feature list (entries of 16 bytes), built from a FeatureSet.
class FeatureArray;

namespace FontSupport {

// Switches features of a fixed table (1 liga ... 22 abvm) on or off.
struct FeatureSet {
  static constexpr UInt32 kFeatureCount = 22;
  UInt32 on = 0;
  UInt32 off = 0;

  FeatureSet& Enable(UInt32 n) noexcept;
  FeatureSet& Disable(UInt32 n) noexcept;
  FeatureSet& Set(UInt32 n, bool enable) noexcept { return enable ? Enable(n) : Disable(n); }
  UInt64 Value() const noexcept { return UInt64{on} | (UInt64{off} << 32); }
  bool operator<(const FeatureSet& o) const noexcept {
    return off != o.off ? off < o.off : on < o.on;
  }
  // "-liga" and so on.
  static const char* TagText(UInt32 n) noexcept;
};

struct ShapedRun {
  const char* text = nullptr;
  UInt32 text_length = 0;
  const ShapedGlyph* glyphs = nullptr;
  UInt32 glyph_count = 0;
  UInt32 script = 0;
  // 'N' without a script; 'L' for right-to-left runs and bypassed or empty
  // runs, 'R' for left-to-right runs.
  char mark = 'L';
  char reserved = 0;
};

// Caller-owned storage reused from one shaping call to the next.
class ShapingContext {
 public:
  ShapingContext();
  ~ShapingContext();
  ShapingContext(const ShapingContext&) = delete;
  ShapingContext& operator=(const ShapingContext&) = delete;

  std::vector<ShapedGlyph>& GetGlyphs() noexcept { return m_glyphs; }
  std::shared_ptr<FeatureArray> GetFeatureArray(const FeatureSet& set);
  // Runs are shaped as items of this text when it is set.
  void SetContext(StringRef text) noexcept { m_context = text; }
  StringRef GetContext() const noexcept { return m_context; }
  void SetCountGroups(bool on) noexcept { m_count_groups = on; }
  bool CountsGroups() const noexcept { return m_count_groups; }

 private:
  friend class TextShaper;
  std::vector<ShapedGlyph> m_glyphs;
  std::string m_scratch_text;
  std::vector<UInt32> m_scratch_codes;
  StringRef m_context;
  bool m_count_groups = false;
  std::map<FeatureSet, std::shared_ptr<FeatureArray>> m_features;
};

// The number of entries of a feature array and the text of entry i ("-liga").
UInt32 GetFeatureCount(const FeatureArray& features) noexcept;
std::string DescribeFeature(const FeatureArray& features, UInt32 i);

struct IntPoint {
  Int32 x = 0;
  Int32 y = 0;
};

class TextShaper {
 public:
  static std::unique_ptr<TextShaper> CreateImpl(FT::FreeTypeFace* face);
  ~TextShaper();
  TextShaper(const TextShaper&) = delete;
  TextShaper& operator=(const TextShaper&) = delete;

  FT::FreeTypeFace* GetFace() const noexcept { return m_face; }

  ShapedRun Shape(ShapingContext& context, StringRef text, IntPoint origin, IntPoint spacing,
                  double x_scale, double y_scale, const std::shared_ptr<FeatureArray>& features,
                  bool right_to_left);
  ShapedRun Shape(ShapingContext& context, StringRef text, IntPoint origin, IntPoint spacing,
                  double scale, const std::shared_ptr<FeatureArray>& features, bool right_to_left) {
    return Shape(context, text, origin, spacing, scale, scale, features, right_to_left);
  }

 private:
  explicit TextShaper(FT::FreeTypeFace* face) noexcept : m_face(face) {}
  ShapedRun ShapeBytes(ShapingContext& context, StringRef text, IntPoint origin, IntPoint spacing,
                       double x_scale);
  // The text of a font recognised by name, mapped into its code range, in
  // the context's scratch text.
  StringRef RemapForFace(ShapingContext& context, StringRef text);
  // Puts the run into the buffer, inside `whole` when it lies there;
  // `shaped` becomes the run's bytes, `offset` and `length` its place in
  // the buffer's text. False when the run lies outside a non-empty context.
  bool FillBuffer(StringRef text, StringRef whole, StringRef& shaped, UInt32& offset, UInt32& length);

  hb_font_t* m_font = nullptr;
  hb_buffer_t* m_buffer = nullptr;
  FT::FreeTypeFace* m_face = nullptr;
};

}  // namespace FontSupport
}  // namespace zel
