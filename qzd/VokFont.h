// A library font with the engine's caches: the Unicode of each code and
// its advance, filled on first use. The engine document keeps one per
// font dictionary.
#pragma once

#include <array>
#include <string>
#include <unordered_map>
#include <vector>

#include "PDF/Font.h"

namespace zel {
struct QZCMap;
namespace PDF {

class VokFont : public Font {
 public:
  explicit VokFont(SDF::Obj* font_dict);

  // The Unicode units of a code (empty when the font maps it to nothing).
  const std::vector<UInt16>& UnicodeOf(UInt32 code);
  // Advance in glyph space (scaled by the font matrix's a to text space).
  double AdvanceOf(UInt32 code);
  // Whether the font writes downwards (a composite font in vertical
  // mode); asked once.
  bool IsVertical();
  // A vertical font's glyph-space metrics of a code: the advance down the
  // column (negative) and the position vector from the glyph's origin to
  // the pen.
  struct VerticalMetrics {
    double w1, vx, vy;
  };
  VerticalMetrics VerticalMetricsOf(UInt32 code);
  // The a entry of the font matrix (0.001 but for Type 3 fonts).
  double MatrixA() const noexcept { return m_matrix_a; }
  double MatrixD() const noexcept { return m_matrix_d; }

  // The edit-control font of its document shows no code.
  bool IsEditFont() const noexcept { return m_edit_font; }
  void SetEditFont(bool value) noexcept { m_edit_font = value; }
  // The name shown to users once computed; empty before.
  const std::string& DisplayName() const noexcept { return m_display_name; }
  void SetDisplayName(const char* text) { m_display_name = text ? text : ""; }
  // Availability answers: a byte per code below 256 (0 missing, 1 present,
  // 2 not yet known) and the missing codes from 256 up (at most 256).
  std::array<Byte, 256>& CharStates() noexcept { return m_char_state; }
  std::vector<UInt32>& MissingHighCodes() noexcept { return m_missing_high; }
  // The opaque number that font references name this font by within its
  // document; 0 until a reference is written.
  UInt64 RefToken() const noexcept { return m_ref_token; }
  void SetRefToken(UInt64 token) noexcept { m_ref_token = token; }

  // The single Unicode value of each code below 256 once found (0: none
  // yet) and the widths handed out per code.
  std::array<UInt16, 256>& UnicodeCache() noexcept { return m_unicode_cache; }
  std::unordered_map<UInt32, float>& WidthCache() noexcept { return m_width_cache; }

  // The Unicode-to-code table of composite fonts (0: no code).
  std::vector<UInt32>& UnicodeLut() noexcept { return m_unicode_lut; }
  // The box of a Type 3 font once computed (x1, y1, x2, y2); zero before.
  double* Type3Box() noexcept { return m_type3_box; }
  Int32 SpecialKind() const noexcept { return m_special_kind; }
  void SetSpecialKind(Int32 kind) noexcept { m_special_kind = kind; }
  // The weight (2 bold) and style (3 tested by the font search) codes of
  // the engine's own font records; library fonts keep 0.
  Int32 WeightCode() const noexcept { return m_weight_code; }
  Int32 StyleCode() const noexcept { return m_style_code; }
  // The edit-control font's own dictionary (none for library fonts).
  SDF::Obj* EditDict() const noexcept { return m_edit_dict; }
  void SetEditDict(SDF::Obj* dict) noexcept { m_edit_dict = dict; }
  // Where a composite font's ToUnicode map sends its codes, read once:
  // codes with a single-unit destination by unit, and code ranges with the
  // unit of their first code. `usable` is false when the map cannot answer
  // alone (no or unreadable map, a used map, supplement entries).
  struct ReverseUnicode {
    bool built = false;
    bool usable = false;
    std::unordered_map<UInt16, std::vector<UInt32>> singles;
    struct Range {
      UInt32 first, last, unit;
    };
    std::vector<Range> ranges;
  };
  ReverseUnicode& Reverse() noexcept { return m_reverse; }
  // The font's character map, borrowed (none unless one is installed).
  QZCMap* CharMap() const noexcept { return m_cmap; }
  void SetCharMap(QZCMap* map) noexcept { m_cmap = map; }

 private:
  bool m_edit_font = false;
  UInt64 m_ref_token = 0;
  std::vector<UInt32> m_unicode_lut;
  double m_type3_box[4] = {0, 0, 0, 0};
  Int32 m_special_kind = 0;
  Int32 m_weight_code = 0;
  Int32 m_style_code = 0;
  SDF::Obj* m_edit_dict = nullptr;
  QZCMap* m_cmap = nullptr;
  ReverseUnicode m_reverse;
  std::string m_display_name;
  std::array<Byte, 256> m_char_state = MakeUnknownStates();
  std::vector<UInt32> m_missing_high;
  std::array<UInt16, 256> m_unicode_cache{};
  std::unordered_map<UInt32, float> m_width_cache;
  static std::array<Byte, 256> MakeUnknownStates() {
    std::array<Byte, 256> a;
    a.fill(2);
    return a;
  }
  std::unordered_map<UInt32, std::vector<UInt16>> m_unicode;
  std::unordered_map<UInt32, double> m_advance;
  double m_matrix_a = 0.001;
  double m_matrix_d = 0.001;
  Byte m_vertical = 2;  // 0 no, 1 yes, 2 not asked yet
};

}  // namespace PDF
}  // namespace zel
