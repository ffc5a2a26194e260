/*
 * Wraps one FreeType face over font data in memory: it opens the face, selects a charmap, sets
 * size and variation, loads glyphs and maps character codes, with special handling for symbol
 * fonts. The constructors store the data and then run Construct, whose steps build on each other.
 * Symbol handling rests on two pieces of state, the code page prefix and the remap table, which
 * steer both glyph lookup and coverage. The text shaper and the coverage are built on first use
 * and dropped when a change makes them stale. Failures in opening, charmap selection, variation
 * and glyph loading are thrown as FreeTypeException.
 */
#include "FontSupport/FreeTypeFace.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_SFNT_NAMES_H
#include FT_TRUETYPE_TABLES_H
#include FT_TRUETYPE_IDS_H
#include FT_MULTIPLE_MASTERS_H

#include "Common/UString.h"
#include "Common/UnicodeUtils.h"
#include "FontSupport/FreeTypeLibrary.h"
#include "FontSupport/SymbolFontCodes.h"
#include "FontSupport/TextShaper.h"

namespace zel::FT {

namespace {

constexpr const char* kSource = "FontSupport/FreeTypeFace";

// The generic.data slot holds the load flags as an integer, not a pointer to anything. Construct
// fills it, and the glyph loaders read it back here.
UInt32 LoadFlagsOf(FT_Face face) noexcept {
  return static_cast<UInt32>(reinterpret_cast<std::uintptr_t>(face->generic.data));
}

bool IsMicrosoftSymbol(FT_CharMap cm) noexcept {
  return cm != nullptr && cm->encoding == FT_ENCODING_MS_SYMBOL;
}

}  // namespace

// Only the pointer is stored here and in the next constructor, so the caller must keep the bytes
// alive as long as the face.
FreeTypeFace::FreeTypeFace(FreeTypeLibrary* library, const Byte* data, UInt32 size,
                           const FontSupport::FontData& font_data, SizeAndResolution size_res)
    : mLibrary(library), mData(data), mDataSize(size), mFontData(font_data) {
  Construct(size_res);
}

FreeTypeFace::FreeTypeFace(FreeTypeLibrary* library, const Byte* data, UInt32 size,
                           SizeAndResolution size_res)
    : mLibrary(library), mData(data), mDataSize(size) {
  Construct(size_res);
}

FreeTypeFace::FreeTypeFace(FreeTypeLibrary* library, std::shared_ptr<AlignedBuffer> data,
                           const FontSupport::FontData& font_data, SizeAndResolution size_res)
    : mLibrary(library), mDataOwner(std::move(data)), mFontData(font_data) {
  if (mDataOwner) {
    mData = mDataOwner->Data();
    mDataSize = mDataOwner->Size();
  }
  Construct(size_res);
}

// The keeper is held only for its lifetime: it keeps alive whatever owns the bytes behind the
// pointer.
FreeTypeFace::FreeTypeFace(FreeTypeLibrary* library, std::shared_ptr<const void> keeper,
                           const Byte* data, UInt32 size, const FontSupport::FontData& font_data,
                           SizeAndResolution size_res)
    : mLibrary(library), mDataKeeper(std::move(keeper)), mData(data), mDataSize(size), mFontData(font_data) {
  Construct(size_res);
}

FreeTypeFace::FreeTypeFace(FreeTypeLibrary* library, std::shared_ptr<AlignedBuffer> data,
                           SizeAndResolution size_res)
    : FreeTypeFace(library, std::move(data), FontSupport::FontData(), size_res) {}

void FreeTypeFace::Construct(SizeAndResolution size_res) {
  mScratch.Allocate(256);
  // Has to be set before SetCharSize, which passes it to FreeType.
  mResolution = size_res.second;
  try {
    Open();
    mFace->generic.data = reinterpret_cast<void*>(static_cast<std::uintptr_t>(FT_LOAD_NO_HINTING));
    // The slot owns nothing, so FreeType has nothing to finalize when the face goes.
    mFace->generic.finalizer = nullptr;
    SelectCharmap();
    // Runs after the charmap is selected, because it looks at the selected one.
    ComputeCodePagePrefix(StringRef(mFace->family_name ? mFace->family_name : ""));
    SetCharSize(size_res.first, size_res.first);
  } catch (...) {
    // The destructor does not run for an object whose constructor throws, so the face is released
    // here.
    ReleaseFace();
    throw;
  }
}

FreeTypeFace::~FreeTypeFace() {
  // The shaper was created over this face, so it goes first. The members that own the font data
  // are destroyed after this body, once the face is released.
  mShaper.reset();
  ReleaseFace();
}

void FreeTypeFace::ReleaseFace() noexcept {
  if (mFace != nullptr && mLibrary != nullptr) mLibrary->DoneFace(mFace);
}

// Tries the default instance (i = 0) and then each named instance until one fits. The instance
// number goes above the low 16 bits, so face 2 with instance 3 has the id 0x30002. With four
// instances and no match, i runs from 0 to 4 and the last face opened stays in use.
void FreeTypeFace::Open() {
  const UInt32 face_index = mFontData.GetFaceIndex();
  const StringRef instance = mFontData.GetInstanceName();
  const StringRef spec = mFontData.GetSpec();
  // The face index takes the low 16 bits of the id.
  const long id_base = static_cast<long>(face_index & 0xFFFF);
  for (long i = 0;; ++i) {
    const long id = (i << 16) + id_base;
    const int error = mLibrary->OpenFace(mData, mDataSize, id, &mFace);
    if (error != 0) {
      // An earlier pass may have released the face this pointer held; null keeps ReleaseFace from
      // releasing it again.
      mFace = nullptr;
      throw FreeTypeException("FT_Open_Face(mLibrary->get(), &args, id, &mFace)", kSource, 319, error);
    }
    const long instances = (mFace->style_flags >> 16) & 0x7FFF;
    const StringRef family(mFace->family_name ? mFace->family_name : "");
    const StringRef style(mFace->style_name ? mFace->style_name : "");
    // A given spec is matched against the family name, an instance name against the style name.
    // Without an instance name the first face is taken at once.
    const bool take = (!spec.empty() && family == spec) || instance.empty() || style == instance;
    if (take || i >= instances) break;
    mLibrary->DoneFace(mFace);
  }

  // The box font carries a marker description; the last Windows record decides.
  mIsBoxFont = false;
  const FT_UInt count = FT_Get_Sfnt_Name_Count(mFace);
  for (FT_UInt n = count; n-- > 0;) {
    FT_SfntName name;
    if (FT_Get_Sfnt_Name(mFace, n, &name) != 0) continue;
    if (name.platform_id != TT_PLATFORM_MICROSOFT || name.name_id != TT_NAME_ID_DESCRIPTION) continue;
    try {
      // Name strings have no terminator and their length counts bytes, so it is passed along.
      // Windows records hold big-endian UTF-16.
      const UString text(reinterpret_cast<const char*>(name.string),
                         static_cast<int>(name.string_len), kEncodingUTF16BE);
      mIsBoxFont = text.ConvertToUtf8() == kBoxFontMarker;
    } catch (const Uni::UnicodeException&) {
      mIsBoxFont = false;  // a garbled description is no marker
    }
    break;
  }
}

bool FreeTypeFace::IsVariable() const noexcept {
  return mFace != nullptr && FT_HAS_MULTIPLE_MASTERS(mFace);
}

// The named instance comes first and the axes are laid over it. A face without variations, or an
// empty variation, only has the value stored.
void FreeTypeFace::ApplyVariation(const FaceVariation& variation) {
  if (IsVariable() && !variation.Empty()) {
    if (variation.named_instance != 0) {
      const UInt32 instances = static_cast<UInt32>((mFace->style_flags >> 16) & 0x7FFF);
      // Instance numbers start at 1, so the count itself is still valid.
      if (variation.named_instance > instances)
        throw FreeTypeException("variation.named_instance <= instances", kSource, 0, FT_Err_Invalid_Argument);
      const FT_Error error = FT_Set_Named_Instance(mFace, variation.named_instance);
      if (error != 0) throw FreeTypeException("FT_Set_Named_Instance(mFace, instance)", kSource, 0, error);
    }
    if (!variation.axes.empty()) {
      FT_MM_Var* mm = nullptr;
      FT_Error error = FT_Get_MM_Var(mFace, &mm);
      if (error != 0) throw FreeTypeException("FT_Get_MM_Var(mFace, &mm)", kSource, 0, error);
      std::vector<FT_Fixed> coords(mm->num_axis);
      // Starting from the current coordinates lets axes that are not listed keep their value from
      // the instance. Listed tags that the font lacks are ignored.
      error = FT_Get_Var_Design_Coordinates(mFace, mm->num_axis, coords.data());
      if (error == 0) {
        for (const auto& [tag, value] : variation.axes) {
          for (FT_UInt a = 0; a < mm->num_axis; ++a) {
            if (mm->axis[a].tag != tag) continue;
            const double lo = mm->axis[a].minimum / 65536.0;
            const double hi = mm->axis[a].maximum / 65536.0;
            // FreeType takes 16.16 fixed-point values. On an axis from 100 to 900, a request for
            // 1000 is clamped to 900 and stored as 58982400.
            coords[a] = static_cast<FT_Fixed>(std::lround(std::clamp(value, lo, hi) * 65536.0));
          }
        }
        error = FT_Set_Var_Design_Coordinates(mFace, mm->num_axis, coords.data());
      }
      // Freed before the error check, so the throw does not leak it.
      FT_Done_MM_Var(mLibrary->get(), mm);
      if (error != 0) throw FreeTypeException("FT_Set_Var_Design_Coordinates(mFace, n, coords)", kSource, 0, error);
    }
    // Glyph shapes and metrics changed: shaping and per-size data start over.
    mShaper.reset();
    mSizeCache.reset();
  }
  mVariation = variation;
}

// Keeps a Unicode charmap that is already selected. Otherwise a 3/10 charmap wins wherever it
// stands, and 0/3 or 3/1 counts only while nothing else was found: in the list 3/1, 0/3, 3/10 the
// choice goes from the first to the third. A 3/0 symbol charmap is the last resort.
void FreeTypeFace::SelectCharmap() {
  if (mFace->charmap != nullptr && mFace->charmap->encoding == FT_ENCODING_UNICODE) return;
  int best = -1;
  for (int i = 0; i < mFace->num_charmaps; ++i) {
    const FT_CharMap cm = mFace->charmaps[i];
    if (cm->platform_id == 3 && cm->encoding_id == 10) {
      best = i;
    } else if (best < 0 && ((cm->platform_id == 0 && cm->encoding_id == 3) ||
                            (cm->platform_id == 3 && cm->encoding_id == 1))) {
      best = i;
    }
  }
  if (best >= 0) {
    const int error = FT_Set_Charmap(mFace, mFace->charmaps[best]);
    if (error != 0) {
      throw FreeTypeException("FT_Set_Charmap(mFace, mFace->charmaps[best_index])", kSource, 687, error);
    }
    return;
  }
  for (int i = 0; i < mFace->num_charmaps; ++i) {
    const FT_CharMap cm = mFace->charmaps[i];
    if (cm->platform_id == 3 && cm->encoding_id == 0) {
      const int error = FT_Set_Charmap(mFace, cm);
      if (error != 0) {
        throw FreeTypeException("FT_Set_Charmap(mFace, mFace->charmaps[i])", kSource, 709, error);
      }
      return;
    }
  }
  throw FreeTypeException("Unable to select UC2 or symbol Charmap", kSource, 695, 0);
}

// A base known for the font name takes precedence. Otherwise a symbol charmap anywhere in the face
// is enough for the generic base, even when a Unicode one is selected. A prefix of 0 means no
// symbol handling by prefix.
void FreeTypeFace::ComputeCodePagePrefix(StringRef name) {
  mCodePagePrefix = FontSupport::GetSymbolFontBase(name);
  if (mCodePagePrefix != 0) return;
  bool symbol = IsMicrosoftSymbol(mFace->charmap);
  for (int i = 0; !symbol && i < mFace->num_charmaps; ++i) {
    symbol = mFace->charmaps[i]->platform_id == 3 && mFace->charmaps[i]->encoding_id == 0;
  }
  if (symbol) mCodePagePrefix = FontSupport::kSymbolBaseGeneric;
}

// Sizes are in 1/64 point, so 12 points is 768. Dropping the shaper ends references that
// GetTextShaper handed out earlier.
void FreeTypeFace::SetCharSize(UInt32 width, UInt32 height) {
  if (width == mCharWidth && height == mCharHeight) return;
  mCharWidth = width;
  mCharHeight = height;
  FT_Set_Char_Size(mFace, static_cast<FT_F26Dot6>(width), static_cast<FT_F26Dot6>(height),
                   mResolution, mResolution);
  mShaper.reset();
  mSizeCache.reset();
}

void FreeTypeFace::SetResolution(UInt32 dpi) {
  if (dpi == mResolution) return;
  mResolution = dpi;
  // FreeType takes size and resolution together, so the stored size is passed again with the new
  // resolution.
  FT_Set_Char_Size(mFace, static_cast<FT_F26Dot6>(mCharWidth), static_cast<FT_F26Dot6>(mCharHeight),
                   mResolution, mResolution);
  mShaper.reset();
}

// The key holds the resolution in its upper 32 bits and one size in the lower 32: size 768 at 72
// dpi is 0x4800000300. A face with unequal width and height matches no key.
bool FreeTypeFace::MatchesSizeKey(UInt64 size_key) const noexcept {
  const UInt32 size = static_cast<UInt32>(size_key);
  return mResolution == static_cast<UInt32>(size_key >> 32) && mCharWidth == size &&
         mCharHeight == size;
}

Int64 FreeTypeFace::GetAscender() const noexcept { return mFace->size->metrics.ascender; }
Int64 FreeTypeFace::GetDescender() const noexcept { return mFace->size->metrics.descender; }
Int32 FreeTypeFace::GetLineGap() const noexcept {
  const FT_Size_Metrics& m = mFace->size->metrics;
  // The descender is negative below the baseline, so adding it subtracts its depth. Height 1024,
  // ascender 800 and descender -160 leave 64, one pixel in 26.6 units.
  return static_cast<Int32>(m.height - m.ascender + m.descender);
}

// Null when the font has no such table, as with GetHheaTable. The table belongs to the face and
// must not be freed.
TT_OS2_* FreeTypeFace::GetOS2Table() const noexcept {
  return static_cast<TT_OS2_*>(FT_Get_Sfnt_Table(mFace, FT_SFNT_OS2));
}
TT_HoriHeader_* FreeTypeFace::GetHheaTable() const noexcept {
  return static_cast<TT_HoriHeader_*>(FT_Get_Sfnt_Table(mFace, FT_SFNT_HHEA));
}

// The reference holds until the size, the resolution or the variation changes, since each of these
// drops the shaper.
FontSupport::TextShaper& FreeTypeFace::GetTextShaper() {
  if (!mShaper) mShaper = FontSupport::TextShaper::CreateImpl(this);
  return *mShaper;
}

// The result lands in the face's single glyph slot, so the next load overwrites it.
void FreeTypeFace::LoadGlyph(UInt32 glyph_index) {
  const FT_Int32 flags = static_cast<FT_Int32>(LoadFlagsOf(mFace));
  const FT_Int32 flags_in = 0;
  const FT_UInt long_index = glyph_index;
  const int error = FT_Load_Glyph(mFace, long_index, flags | flags_in);
  if (error != 0) throw FreeTypeException("FT_Load_Glyph(mFace, long_index, flags|flags_in)", kSource, 927, error);
}

void FreeTypeFace::LoadGlyphOutline(UInt32 glyph_index) {
  const FT_Int32 flags = static_cast<FT_Int32>(LoadFlagsOf(mFace));
  // Skips embedded bitmaps, which could otherwise fill the slot at some sizes and leave no
  // outline.
  const FT_Int32 flags_in = FT_LOAD_NO_BITMAP;
  const FT_UInt long_index = glyph_index;
  const int error = FT_Load_Glyph(mFace, long_index, flags | flags_in);
  if (error != 0) throw FreeTypeException("FT_Load_Glyph(mFace, long_index, flags|flags_in)", kSource, 927, error);
}

// Folds codes in the font's own symbol range onto the generic range, keeping the low byte: prefix
// + 0x41 becomes kSymbolBaseGeneric + 0x41. Other codes pass unchanged.
UInt32 FreeTypeFace::ApplyCodePagePrefix(UInt32 code) const noexcept {
  if (mCodePagePrefix != 0 && (code & ~0xFFu) == mCodePagePrefix) {
    return FontSupport::kSymbolBaseGeneric + (code & 0xFF);
  }
  return code;
}

UInt32 FreeTypeFace::GetCharIndex(UInt32 code) const noexcept {
  return FT_Get_Char_Index(mFace, ApplyCodePagePrefix(code));
}

UInt32 FreeTypeFace::GetRemappedCharIndex(UInt32 code) const noexcept {
  // Folding first hands RemapCode the generic form of codes from the font's own symbol range.
  return FT_Get_Char_Index(mFace, RemapCode(ApplyCodePagePrefix(code)));
}

UInt32 FreeTypeFace::RemapCode(UInt32 code) const noexcept {
  if (FontSupport::IsSymbolPrivateUse(code)) code &= 0xFF;
  if (code >= 256) return code;
  const auto& entries = mRemap.entries;
  // Finds the first entry that ends after the code. This relies on the order by first code that
  // SetRemap sets up.
  const auto it = std::upper_bound(entries.begin(), entries.end(), code,
                                   [](UInt32 c, const RemapEntry& e) {
                                     return c < UInt32{e.first} + e.count;
                                   });
  // The search proves only that the code lies before the entry's end; it may still fall in a gap
  // before its start. With first 65, count 26 and target 913, code 67 gives 915.
  if (it != entries.end() && code >= it->first && code < UInt32{it->first} + it->count) {
    return static_cast<UInt32>(it->target + static_cast<Int32>(code - it->first));
  }
  return FontSupport::kSymbolBaseGeneric + code;
}

// Decides whether a code is meant as a symbol code at all. A symbol charmap always remaps.
// Otherwise a remap table is needed, and the code must either carry the font's prefix or be a
// plain byte code used with the font name stored with the table.
UInt32 FreeTypeFace::MapSymbolCode(UInt32 code, StringRef name) const noexcept {
  const bool ms_symbol = HasSymbolCharmap();
  if (!HasRemap()) return ms_symbol ? RemapCode(code) : code;
  if (ms_symbol) return RemapCode(code);
  if ((code & 0xFF00) != 0) {
    return (code & 0xFF00) == mCodePagePrefix ? RemapCode(code) : code;
  }
  // The bound still matters here: 0x10041 has no bits in 0xFF00 either, yet is no byte code.
  if (code < 256 && name.EqualsIgnoreCase(StringRef(mRemap.name)) && mCodePagePrefix == 0) {
    return RemapCode(code);
  }
  return code;
}

bool FreeTypeFace::HasSymbolCharmap() const noexcept { return IsMicrosoftSymbol(mFace->charmap); }

bool FreeTypeFace::IsSymbolic() const noexcept {
  if (HasRemap() || mCodePagePrefix != 0) return true;
  return HasSymbolCharmap();
}

void FreeTypeFace::SetRemap(std::span<const RemapEntry> entries, StringRef name) {
  // The stored table is sorted, so the same entries in another order count as a change and are set
  // again.
  const bool same = entries.size() == mRemap.entries.size() &&
                    std::equal(entries.begin(), entries.end(), mRemap.entries.begin());
  if (same) return;
  std::vector<RemapEntry> sorted(entries.begin(), entries.end());
  std::sort(sorted.begin(), sorted.end(),
            [](const RemapEntry& a, const RemapEntry& b) { return a.first < b.first; });
  mRemap.entries = std::move(sorted);
  // BuildCoverage lists the codes of the remap table, so the old coverage no longer holds.
  mCoverage.reset();
  if (StringRef(mRemap.name) != name) mRemap.name = name.ToStdString();
  if (mCodePagePrefix == 0 && !name.empty()) ComputeCodePagePrefix(name);
}

// With a remap table only its codes are listed and the charmap is not walked; otherwise the
// charmap's codes are. The fixed codes are added in both cases, whether or not the font has glyphs
// for them.
void FreeTypeFace::BuildCoverage(FontSupport::CodepointRangeSet& out) const {
  std::vector<UInt32> codes;
  for (UInt32 c = 1; c <= 32; ++c) codes.push_back(c);
  codes.push_back(0xA0);
  codes.push_back(0xFEFF);
  const size_t fixed = codes.size();  // ascending
  const UInt32 prefix = mCodePagePrefix;
  // Lookup folds the font's own prefix onto the generic one, so a low code is listed under both.
  // The code itself is left out because the caller has already added it.
  auto add_prefixed = [&](UInt32 code) {
    const UInt32 low = code & 0xFF;
    if ((prefix | low) != code) codes.push_back(prefix | low);
    if (prefix != FontSupport::kSymbolBaseGeneric && (FontSupport::kSymbolBaseGeneric | low) != code) {
      codes.push_back(FontSupport::kSymbolBaseGeneric | low);
    }
  };
  if (HasRemap()) {
    for (const RemapEntry& e : mRemap.entries) {
      for (UInt32 c = e.first; c < UInt32{e.first} + e.count; ++c) {
        codes.push_back(c);
        if (prefix != 0 && c <= 255) add_prefixed(c);
      }
    }
  } else {
    FT_UInt glyph = 0;
    FT_ULong code = FT_Get_First_Char(mFace, &glyph);
    // A charmap lists each code once, ascending; the bound stops a broken one.
    UInt32 steps = 0;
    while (glyph != 0 && steps++ < 0x110000) {
      const UInt32 c = static_cast<UInt32>(code);
      codes.push_back(c);
      if (prefix != 0 && (c < 256 || FontSupport::IsSymbolPrivateUse(c))) add_prefixed(c);
      const FT_ULong next = FT_Get_Next_Char(mFace, code, &glyph);
      if (glyph != 0 && next <= code) break;
      code = next;
    }
  }
  // A charmap's codes come ascending (prefixed copies, remaps and broken
  // charmaps aside): a run already in order is merged with the fixed codes
  // instead of sorted again, which cost more than the charmap walk for a
  // face of tens of thousands of characters.
  const auto tail = codes.begin() + static_cast<std::ptrdiff_t>(fixed);
  if (!std::is_sorted(tail, codes.end())) std::sort(tail, codes.end());
  // Duplicates survive the merge: a space in the charmap, for instance, appears in both runs.
  std::inplace_merge(codes.begin(), tail, codes.end());
  out.AssignCodes(codes);
}

// The reference ends when SetRemap or SetCoverage replaces the set.
const FontSupport::CodepointRangeSet& FreeTypeFace::GetCoverage() {
  if (!mCoverage) {
    auto built = std::make_unique<FontSupport::CodepointRangeSet>();
    BuildCoverage(*built);
    mCoverage = std::move(built);
  }
  return *mCoverage;
}

// Being const, it leaves the cache empty: until GetCoverage or SetCoverage has filled it, each
// call builds the set anew.
FontSupport::CodepointRangeSet FreeTypeFace::CopyCoverage() const {
  if (mCoverage) return *mCoverage;
  FontSupport::CodepointRangeSet built;
  BuildCoverage(built);
  return built;
}

// Overrides what the font itself would report, until SetRemap changes the table. The old set is
// replaced only after copying, so passing this face's own coverage works.
void FreeTypeFace::SetCoverage(const FontSupport::CodepointRangeSet& set) {
  auto copy = std::make_unique<FontSupport::CodepointRangeSet>();
  copy->Reserve(std::max<UInt32>(16, set.Size()));
  copy->AppendRanges(set.Ranges());
  mCoverage = std::move(copy);
}

bool FreeTypeFace::Covers(UInt32 code) {
  // Answered without the set, since coverage given through SetCoverage may lack this code.
  if (code == 0xFEFF) return true;
  return GetCoverage().Contains(code);
}

bool FreeTypeFace::CoversAll(const FontSupport::CodepointRangeSet& set) {
  return GetCoverage().Covers(set);
}

}  // namespace zel::FT
