// One FreeType face opened from font bytes in memory: character-to-glyph
// mapping (with the symbol-font code pages), coverage, sizes and metrics,
// glyph drawing and run measurement. Handed out through shared pointers; not
// safe for concurrent use.
#pragma once

#include <memory>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "Common/AlignedBuffer.h"
#include "FontSupport/CodepointRangeSet.h"
#include "FontSupport/FaceVariation.h"
#include "FontSupport/FontData.h"
#include "FontSupport/FreeTypeException.h"
#include "FontSupport/FreeTypeRemap.h"
#include "FontSupport/ShapedGlyph.h"

struct FT_FaceRec_;
struct TT_OS2_;
struct TT_HoriHeader_;

namespace zel {

namespace FontSupport {
class FontRequest;
class TextShaper;
}  // namespace FontSupport

namespace FT {

class FreeTypeLibrary;

// The description (name ID 10) that marks the built-in box font.
inline constexpr char kBoxFontMarker[] = "ZelBoxFontMarker";

// A 32-bit pixel bitmap, row 0 at the top.
struct BitmapTarget {
  Byte* pixels = nullptr;
  Int32 width = 0;
  Int32 height = 0;
  UInt32 stride = 0;
};

struct GlyphBounds {
  Int32 x = 0;
  Int32 y = 0;
  Int32 width = 0;
  Int32 height = 0;
  bool operator==(const GlyphBounds& o) const noexcept {
    return x == o.x && y == o.y && width == o.width && height == o.height;
  }
};

class FreeTypeFace {
 public:
  // Character size in 26.6 points, then resolution in dots per inch.
  using SizeAndResolution = std::pair<UInt32, UInt32>;
  using GlyphRun = std::span<const FontSupport::ShapedGlyph>;

  // The bytes must outlive the face.
  FreeTypeFace(FreeTypeLibrary* library, const Byte* data, UInt32 size,
               const FontSupport::FontData& font_data, SizeAndResolution size_res);
  FreeTypeFace(FreeTypeLibrary* library, const Byte* data, UInt32 size, SizeAndResolution size_res);
  // The face keeps a share of the buffer.
  FreeTypeFace(FreeTypeLibrary* library, std::shared_ptr<AlignedBuffer> data,
               const FontSupport::FontData& font_data, SizeAndResolution size_res);
  FreeTypeFace(FreeTypeLibrary* library, std::shared_ptr<AlignedBuffer> data,
               SizeAndResolution size_res);
  // The face keeps a share of `keeper`, which keeps the bytes alive.
  FreeTypeFace(FreeTypeLibrary* library, std::shared_ptr<const void> keeper, const Byte* data,
               UInt32 size, const FontSupport::FontData& font_data, SizeAndResolution size_res);
  ~FreeTypeFace();
  FreeTypeFace(const FreeTypeFace&) = delete;
  FreeTypeFace& operator=(const FreeTypeFace&) = delete;

  std::pair<const Byte*, UInt32> GetData() const noexcept { return {mData, mDataSize}; }
  std::shared_ptr<AlignedBuffer> GetDataOwner() const { return mDataOwner; }
  const FontSupport::FontData& GetFontData() const noexcept { return mFontData; }
  FT_FaceRec_* GetFTFace() const noexcept { return mFace; }
  FreeTypeLibrary* GetLibrary() const noexcept { return mLibrary; }

  SizeAndResolution GetCharSize() const noexcept { return {mCharWidth, mCharHeight}; }
  UInt32 GetResolution() const noexcept { return mResolution; }
  void SetCharSize(UInt32 width, UInt32 height);
  void SetCharSize(SizeAndResolution size) { SetCharSize(size.first, size.second); }
  void SetResolution(UInt32 dpi);
  bool MatchesSizeKey(UInt64 size_key) const noexcept;

  // 26.6 pixels at the current size.
  Int64 GetAscender() const noexcept;
  Int64 GetDescender() const noexcept;
  Int32 GetLineGap() const noexcept;
  TT_OS2_* GetOS2Table() const noexcept;
  TT_HoriHeader_* GetHheaTable() const noexcept;

  FontSupport::TextShaper& GetTextShaper();

  void LoadGlyph(UInt32 glyph_index);
  void LoadGlyphOutline(UInt32 glyph_index);
  UInt32 GetCharIndex(UInt32 code) const noexcept;
  UInt32 GetRemappedCharIndex(UInt32 code) const noexcept;
  UInt32 RemapCode(UInt32 code) const noexcept;
  UInt32 MapSymbolCode(UInt32 code, StringRef name) const noexcept;
  bool IsSymbolic() const noexcept;
  bool HasSymbolCharmap() const noexcept;
  bool HasRemap() const noexcept { return !mRemap.entries.empty(); }
  const RemapRecord* GetRemap() const noexcept { return HasRemap() ? &mRemap : nullptr; }
  void SetRemap(std::span<const RemapEntry> entries, StringRef name);
  UInt32 GetCodePagePrefix() const noexcept { return mCodePagePrefix; }
  // Sets a variable font to the named instance and axis values of the
  // variation and remembers it; a static font only remembers it. An
  // instance number the font does not have, or a FreeType error, throws
  // FreeTypeException and keeps the variation remembered before.
  void ApplyVariation(const FaceVariation& variation);
  const FaceVariation& GetVariation() const noexcept { return mVariation; }
  bool IsVariable() const noexcept;
  bool IsBoxFont() const noexcept { return mIsBoxFont; }

  const FontSupport::CodepointRangeSet& GetCoverage();
  FontSupport::CodepointRangeSet CopyCoverage() const;
  void SetCoverage(const FontSupport::CodepointRangeSet& set);
  bool Covers(UInt32 code);
  bool CoversAll(const FontSupport::CodepointRangeSet& set);

  // Glyph drawing and measurement.
  void DrawGlyphs(GlyphRun run, const BitmapTarget& target, Int32 x_offset, Int32 y_offset,
                  UInt32 colour);
  GlyphBounds GetInkBounds(GlyphRun run, Int32 origin_x, Int32 origin_y);
  GlyphBounds GetOutlineBounds(GlyphRun run, UInt64 origin);
  GlyphBounds GetBoxFontBounds(GlyphRun run, Int32 origin_x, Int32 origin_y) const noexcept;
  std::vector<FontSupport::ShapedGlyph> LayoutBytes(StringRef bytes);

  // Names, format and weight (FreeTypeFaceNames.cpp).
  struct SfntName {
    Int32 name_id = 0;
    std::string text;  // UTF-8 for Unicode and Windows records, else raw bytes
  };
  // With a buffer, a trailing "W" and two digits of a Monotype family name
  // are cut and the result appended to the buffer.
  std::string GetFamilyName(std::string* buffer = nullptr) const;
  std::string GetStyleName() const;
  std::string GetFullName(std::string* buffer = nullptr) const;
  std::string GetPostScriptName() const;
  // Name records with IDs up to 7; returns the table's record count.
  UInt32 GetSfntNames(std::vector<SfntName>& out) const;
  std::vector<std::string> GetSfntNamesById(Int32 name_id) const;
  std::string GetSfntName(Int32 name_id) const;
  std::string GetNoticeText() const;
  std::string GetVendorId() const;
  // 1 TrueType, 2 Type 1, 3 BDF, 4 PCF, 5 Type 42, 6 CID Type 1, 7 CFF,
  // 8 PFR, 9 Windows FNT, 0 anything else.
  Int32 GetFormat() const;
  UInt16 GetWeightClass() const;
  UInt16 GetStyleNameWeight();
  bool NeedsSyntheticItalic(const FontSupport::FontRequest& request) const;
  bool NeedsSyntheticBold(const FontSupport::FontRequest& request);
  FontSupport::FontRequest CreateRequest(std::string* buffer = nullptr);
  // A face of the same font through the library's caches (0: this face's
  // resolution); empty when the library yields none.
  std::shared_ptr<FreeTypeFace> CreateSharedCopy(FreeTypeLibrary& library, UInt32 resolution);

  // Whether the face covers the text it was chosen for; kept by callers.
  bool mCoversText = true;

 private:
  void Construct(SizeAndResolution size_res);
  void Open();
  void SelectCharmap();
  void ComputeCodePagePrefix(StringRef name);
  void BuildCoverage(FontSupport::CodepointRangeSet& out) const;
  UInt32 ApplyCodePagePrefix(UInt32 code) const noexcept;
  void ReleaseFace() noexcept;

  FT_FaceRec_* mFace = nullptr;
  FreeTypeLibrary* mLibrary = nullptr;
  std::unique_ptr<FontSupport::TextShaper> mShaper;
  std::shared_ptr<AlignedBuffer> mDataOwner;
  std::shared_ptr<const void> mDataKeeper;
  AlignedBuffer mScratch;
  const Byte* mData = nullptr;
  UInt32 mDataSize = 0;
  FontSupport::FontData mFontData;
  UInt32 mCharWidth = 0;
  UInt32 mCharHeight = 0;
  UInt32 mResolution = 0;
  UInt16 mStyleWeight = 0xFFFF;
  std::unique_ptr<FontSupport::CodepointRangeSet> mCoverage;
  RemapRecord mRemap;
  FaceVariation mVariation;
  // Per-size data of the face's users, dropped whenever the size changes.
  std::unique_ptr<std::vector<Byte>> mSizeCache;
  UInt32 mCodePagePrefix = 0;
  bool mIsBoxFont = false;
};

}  // namespace FT
}  // namespace zel
