// A font request: what a caller looks for when it asks for a font face. A
// family name with a weight class, style bits, script, region tag, the code
// points the face must cover and flags for how far the search may stray.
// Requests are plain values; they key the face caches and feed the matchers
// and providers.
#pragma once

#include <span>
#include <utility>

#include "Common/StackBackedString.h"
#include "Common/StringRef.h"
#include "Common/UString.h"
#include "FontSupport/CodepointRangeSet.h"

namespace zel {

class iBufferStream;

namespace FontSupport {

// The fields of a Windows logical font that requests are built from.
struct LogFont {
  Int32 lfHeight = 0;
  Int32 lfWidth = 0;
  Int32 lfEscapement = 0;
  Int32 lfOrientation = 0;
  Int32 lfWeight = 0;
  UInt8 lfItalic = 0;
  UInt8 lfUnderline = 0;
  UInt8 lfStrikeOut = 0;
  UInt8 lfCharSet = 0;
  UInt8 lfOutPrecision = 0;
  UInt8 lfClipPrecision = 0;
  UInt8 lfQuality = 0;
  UInt8 lfPitchAndFamily = 0;
  Unicode lfFaceName[32] = {};
};

class FontRequest {
 public:
  // Style word bits.
  static constexpr UInt16 kWeightMask = 0x000F;
  static constexpr UInt16 kItalic = 0x0010;
  static constexpr UInt16 kSerif = 0x0040;
  static constexpr UInt16 kMonospace = 0x0080;
  // Variant bits.
  static constexpr UInt32 kVariantOblique = 0x1;
  // Flag bits.
  static constexpr UInt32 kAllowFallback = 0x01;
  static constexpr UInt32 kAllowNearestWeight = 0x02;
  static constexpr UInt32 kFromLogicalFont = 0x20;
  static constexpr UInt32 kExcludeCatchAll = 0x40;
  static constexpr UInt32 kNoSyntheticBold = 0x80;
  // Weight classes; 0 is the regular class (weight 500).
  static constexpr UInt16 kWeightRegular = 0;
  static constexpr UInt16 kWeightThin = 1;
  static constexpr UInt16 kWeightExtraLight = 2;
  static constexpr UInt16 kWeightLight = 3;
  static constexpr UInt16 kWeightMedium = 4;
  static constexpr UInt16 kWeightSemiBold = 5;
  static constexpr UInt16 kWeightBold = 6;
  static constexpr UInt16 kWeightHeavy = 7;
  static constexpr UInt16 kWeightBlack = 8;
  static constexpr UInt16 kWeightUltraBlack = 9;
  // The fixed part of the serialized form, before the family length.
  static constexpr UInt32 kFixedBytes = 24;

  FontRequest() = default;
  // A default request with the fields that `ParseName` reads from a name.
  explicit FontRequest(StringRef name);
  FontRequest(const FontRequest&) = default;
  FontRequest(FontRequest&&) noexcept = default;
  FontRequest& operator=(const FontRequest&) = default;
  FontRequest& operator=(FontRequest&&) noexcept = default;

  // Style word.
  UInt16 GetStyle() const noexcept { return m_fixed.style; }
  // ORs bits in; a value with weight bits (or 0) replaces the weight class.
  void SetWeight(UInt16 value) noexcept;
  // Replaces the weight class and keeps the other style bits.
  void SetWeightClass(UInt16 index) noexcept;
  void ClearStyleBits(UInt16 bits) noexcept { m_fixed.style &= static_cast<UInt16>(~bits); }
  void ClearStyle() noexcept { m_fixed.style = 0; }
  bool HasStyle(UInt16 bits) const noexcept { return (m_fixed.style & bits) == bits; }
  UInt16 GetWeightClass() const noexcept { return m_fixed.style & kWeightMask; }
  UInt32 GetWeight() const noexcept { return WeightOfClass(GetWeightClass()); }
  static UInt32 WeightOfClass(UInt32 index) noexcept;
  // The class of a numeric weight (400 is Light, 500 regular).
  static UInt16 WeightClassOf(double weight) noexcept;
  bool IsBold() const noexcept;
  bool IsItalic() const noexcept { return (m_fixed.style & kItalic) != 0; }

  UInt32 GetVariant() const noexcept { return m_fixed.variant; }
  void SetVariant(UInt32 bits) noexcept { m_fixed.variant = bits; }
  bool IsOblique() const noexcept { return (m_fixed.variant & kVariantOblique) != 0; }

  bool IsCacheable() const noexcept { return m_fixed.cacheable != 0; }
  void SetCacheable(bool on) noexcept { m_fixed.cacheable = on ? 1 : 0; }
  bool ReusesCachedFamily() const noexcept { return m_fixed.reuse_cached != 0; }
  void SetReuseCachedFamily(bool on) noexcept { m_fixed.reuse_cached = on ? 1 : 0; }

  // The script code; 0 means none.
  UInt32 GetType() const noexcept { return m_fixed.script; }
  void SetType(UInt32 script) noexcept { m_fixed.script = script; }
  StringRef GetLanguageTag() const noexcept { return LanguageTagOf(m_fixed.script); }
  static StringRef LanguageTagOf(UInt32 script) noexcept;

  StringRef GetRegionTag() const noexcept;
  // Keeps at most three bytes.
  void SetRegionTag(StringRef tag) noexcept;
  UInt32 GetReserved() const noexcept { return m_fixed.reserved; }

  UInt32 GetFlags() const noexcept { return m_fixed.flags; }
  void SetFlags(UInt32 flags) noexcept { m_fixed.flags = flags; }
  void SetAllowFallback() noexcept { m_fixed.flags |= kAllowFallback; }
  void ClearAllowFallback() noexcept { m_fixed.flags &= ~kAllowFallback; }
  bool AllowsFallback() const noexcept { return (m_fixed.flags & kAllowFallback) != 0; }
  void SetAllowNearestWeight() noexcept { m_fixed.flags |= kAllowNearestWeight; }
  bool AllowsNearestWeight() const noexcept { return (m_fixed.flags & kAllowNearestWeight) != 0; }
  void SetFromLogicalFont(bool on) noexcept { SetFlag(kFromLogicalFont, on); }
  bool IsFromLogicalFont() const noexcept { return (m_fixed.flags & kFromLogicalFont) != 0; }
  void SetExcludeCatchAll(bool on) noexcept { SetFlag(kExcludeCatchAll, on); }
  bool ExcludesCatchAll() const noexcept { return (m_fixed.flags & kExcludeCatchAll) != 0; }
  void SetNoSyntheticBold(bool on) noexcept { SetFlag(kNoSyntheticBold, on); }
  bool NoSyntheticBold() const noexcept { return (m_fixed.flags & kNoSyntheticBold) != 0; }

  StringRef GetFamilyName() const noexcept { return m_family.View(); }
  // Replaces the family name when it differs.
  void SetFamilyName(StringRef name);
  StackBackedString<16>& MutableFamilyName() noexcept { return m_family; }

  CodepointRangeSet& GetCoverage() noexcept { return m_coverage; }
  const CodepointRangeSet& GetCoverage() const noexcept { return m_coverage; }
  void ClearCoverage() noexcept { m_coverage.Clear(); }
  // A copy when the coverage counts no code points, else the union.
  void SetCoverage(const CodepointRangeSet& set);
  void AddCoverage(std::span<const UInt32> codes);
  // Turns symbol-font private-use codes of the coverage into their characters.
  void MapSymbolCoverage();
  // The script code that the coverage's Unicode blocks suggest, or 0.
  UInt32 GuessScript() const;

  // Name analysis: family intake, then PostScript-style or word analysis.
  void ParseName(StringRef name);
  void SetFromPostScriptName(StringRef name);
  // One space at each CamelCase boundary ("TimesNewRoman" -> "Times New Roman").
  static StackBackedString<128> SplitCamelCase(StringRef text);

  // "Arial Bold Italic".
  StackBackedString<128> GetFullName() const;
  // The text that identifies the request in caches.
  StackBackedString<128> GetKey() const;
  // "ArialBoldMT" style: family words joined, then "-Bold", "-Italic" or "-BoldItalic".
  UString GetPostScriptName() const;

  // The serialized record (machine byte order) appended to a stream.
  void WriteTo(iBufferStream& out) const;
  UInt32 SerializedSize() const noexcept;
  // The serialized record as lowercase hexadecimal.
  StackBackedString<128> Serialize() const;
  bool FromHex(StringRef hex);
  // False, leaving the request unchanged, when the record is cut short.
  bool Deserialize(StringRef bytes);

  // A default request from a Windows logical font.
  void FromLogFont(const LogFont& font);

  // The bounds of the cached requests that differ from this one only in coverage:
  // [first, second).
  std::pair<FontRequest, FontRequest> GetCacheBounds() const;

  // Strict weak order over every field except the cacheable and reuse flags
  // and the reserved word.
  int Compare(const FontRequest& other) const noexcept;
  bool operator<(const FontRequest& other) const noexcept { return Compare(other) < 0; }
  bool operator==(const FontRequest& other) const noexcept;
  bool operator!=(const FontRequest& other) const noexcept { return !(*this == other); }

 private:
  void SetFlag(UInt32 bit, bool on) noexcept {
    m_fixed.flags = on ? (m_fixed.flags | bit) : (m_fixed.flags & ~bit);
  }
  void AnalysePostScriptName(StringRef name);

  // Laid out as the first 24 bytes of the serialized record.
  struct Fixed {
    UInt32 variant = 0;
    UInt16 style = 0;
    UInt8 cacheable = 1;
    UInt8 reuse_cached = 0;
    UInt32 script = 0;
    char region[4] = {};
    UInt32 reserved = 0;
    UInt32 flags = kAllowFallback;
  };
  static_assert(sizeof(Fixed) == kFixedBytes, "the fixed part is the serialized record's head");

  Fixed m_fixed;
  StackBackedString<16> m_family;
  CodepointRangeSet m_coverage;
};

}  // namespace FontSupport
}  // namespace zel
