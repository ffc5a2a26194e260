// The FreeTypeFace operations that describe a face: names, vendor, format,
// weight, synthetic styles and the request that finds the face again.
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_FONT_FORMATS_H
#include FT_SFNT_NAMES_H
#include FT_TRUETYPE_TABLES_H

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <unordered_map>

#include "Common/UString.h"
#include "FontSupport/FontFoundry.h"
#include "FontSupport/FontNameWords.h"
#include "FontSupport/FontRequest.h"
#include "FontSupport/FreeTypeFace.h"
#include "FontSupport/FreeTypeLibrary.h"
#include "FontSupport/iFontProvider.h"

namespace zel {
namespace FT {

namespace {

// Answers questions about an open face from its name table, OS/2 table and FreeType flags, with
// fallbacks where a font lacks a table or name. Name lookups by ID all pass through GetSfntNames,
// which decodes the records, while the PostScript name has its own search. The weight from the
// tables and the one parsed from the style name together decide on synthetic bold. CreateRequest
// turns names, coverage and pitch into a request, and CreateSharedCopy hands that to the library
// with the font bytes.
constexpr const char* kSource = "FontSupport/FreeTypeFace";

std::string Utf16BeToUtf8(const FT_Byte* bytes, FT_UInt length) {
  // The length counts bytes, so masking the low bit drops an odd last byte: 5 becomes 4. Less than
  // one UTF-16 unit gives an empty string.
  if (length < 2) return {};
  return UString(reinterpret_cast<const char*>(bytes), static_cast<int>(length & ~1u),
                 kEncodingUTF16BE)
      .ConvertToUtf8();
}

// The returned string pointer refers to memory held by the face and has no terminating zero, so
// callers must copy it by string_len. `line` only goes into the exception.
FT_SfntName ReadName(FT_Face face, FT_UInt i, Int32 line) {
  FT_SfntName fn{};
  const FT_Error error = FT_Get_Sfnt_Name(face, i, &fn);
  if (error != 0) throw FreeTypeException("FT_Get_Sfnt_Name(mFace, i, &fn)", kSource, line, error);
  return fn;
}

}  // namespace

std::string FreeTypeFace::GetFamilyName(std::string* buffer) const {
  const std::string family = mFace->family_name ? mFace->family_name : "";
  if (buffer == nullptr) return family;
  // Only the last W is looked at. "NameW05 Pro" has it at 4, so characters 4 to 6 are cut and
  // "Name Pro" is appended.
  const size_t w = family.rfind('W');
  if (w != std::string::npos && w + 3 <= family.size() &&
      std::isdigit(static_cast<unsigned char>(family[w + 1])) &&
      std::isdigit(static_cast<unsigned char>(family[w + 2])) &&
      GetFontFoundry(*this) == kFoundryMonotype) {
    buffer->append(family, 0, w);
    buffer->append(family, w + 3, std::string::npos);
    // This returns the whole buffer, including whatever it held before the call. When nothing is
    // cut, the buffer stays untouched and the plain family name is returned.
    return *buffer;
  }
  return family;
}

std::string FreeTypeFace::GetStyleName() const {
  return mFace->style_name ? mFace->style_name : "";
}

std::string FreeTypeFace::GetFullName(std::string* buffer) const {
  return GetFamilyName(buffer) + " " + GetStyleName();
}

std::string FreeTypeFace::GetPostScriptName() const {
  const FT_UInt count = FT_Get_Sfnt_Name_Count(mFace);
  std::string result;
  FT_UShort last_platform = 0;
  bool found = false;
  // Macintosh records (platform 1) are searched before Windows ones (3), so a Windows name is used
  // only when no Macintosh record has ID 6, the PostScript name.
  for (FT_UShort platform : {FT_UShort(1), FT_UShort(3)}) {
    for (FT_UInt i = 0; i < count && !found; ++i) {
      const FT_SfntName fn = ReadName(mFace, i, 231);
      last_platform = fn.platform_id;
      if (fn.platform_id == platform && fn.name_id == 6) {
        result.assign(reinterpret_cast<const char*>(fn.string), fn.string_len);
        found = true;
      }
    }
    if (found) break;
  }
  // The search stops at the match, so last_platform belongs to the record found. Windows text is
  // UTF-16BE and needs decoding; Macintosh bytes are kept as they are.
  if (found && last_platform == 3)
    result = Utf16BeToUtf8(reinterpret_cast<const FT_Byte*>(result.data()),
                           static_cast<FT_UInt>(result.size()));
  // With no usable record the name is built as family, hyphen, style; the hyphen is left out when
  // the style is missing or empty.
  if (result.empty() && mFace->family_name != nullptr) {
    result = mFace->family_name;
    if (mFace->style_name != nullptr && mFace->style_name[0] != '\0') {
      result += '-';
      result += mFace->style_name;
    }
  }
  return result;
}

UInt32 FreeTypeFace::GetSfntNames(std::vector<SfntName>& out) const {
  out.clear();
  const FT_UInt count = FT_Get_Sfnt_Name_Count(mFace);
  out.reserve(count);
  for (FT_UInt i = 0; i < count; ++i) {
    const FT_SfntName fn = ReadName(mFace, i, 157);
    // Skipped records still count in the return value, which can therefore exceed out.size(). It
    // also means GetSfntNamesById finds nothing for IDs above 7.
    if (fn.name_id > 7) continue;
    SfntName entry;
    entry.name_id = fn.name_id;
    if (fn.platform_id == 0 || fn.platform_id == 3) {
      entry.text = Utf16BeToUtf8(fn.string, fn.string_len);
    } else {
      entry.text.assign(reinterpret_cast<const char*>(fn.string), fn.string_len);
    }
    out.push_back(std::move(entry));
  }
  return count;
}

std::vector<std::string> FreeTypeFace::GetSfntNamesById(Int32 name_id) const {
  std::vector<SfntName> names;
  GetSfntNames(names);
  std::vector<std::string> texts;
  for (SfntName& n : names)
    if (n.name_id == name_id) texts.push_back(std::move(n.text));
  return texts;
}

// A font may hold several records for one ID, for example one per language; the first in table
// order wins, and none gives an empty string.
std::string FreeTypeFace::GetSfntName(Int32 name_id) const {
  std::vector<std::string> texts = GetSfntNamesById(name_id);
  return texts.empty() ? std::string() : std::move(texts.front());
}

std::string FreeTypeFace::GetNoticeText() const { return GetSfntName(0); }

std::string FreeTypeFace::GetVendorId() const {
  const TT_OS2* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(mFace, FT_SFNT_OS2));
  if (os2 == nullptr) return {};
  // The vendor field is four bytes without a terminator, so the length is given explicitly and any
  // padding is kept.
  return std::string(reinterpret_cast<const char*>(os2->achVendID), 4);
}

Int32 FreeTypeFace::GetFormat() const {
  static const std::unordered_map<std::string, Int32> kFormats = {
      {"TrueType", 1}, {"Type 1", 2},     {"BDF", 3}, {"PCF", 4},         {"Type 42", 5},
      {"CID Type 1", 6}, {"CFF", 7},      {"PFR", 8}, {"Windows FNT", 9},
  };
  const char* name = FT_Get_Font_Format(mFace);
  // The lookup builds a std::string from the name, which must not be null.
  if (name == nullptr) return 0;
  const auto it = kFormats.find(name);
  return it == kFormats.end() ? 0 : it->second;
}

UInt16 FreeTypeFace::GetWeightClass() const {
  const TT_OS2* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(mFace, FT_SFNT_OS2));
  if (os2 != nullptr) return os2->usWeightClass;
  return (mFace->style_flags & FT_STYLE_FLAG_BOLD) ? 700 : 400;
}

UInt16 FreeTypeFace::GetStyleNameWeight() {
  // 0xFFFF marks a weight not yet parsed; the result is kept, so the style name is parsed once per
  // face.
  if (mStyleWeight == 0xFFFF) {
    FontSupport::FontRequest request;
    FontSupport::ParseStyleWords(request, GetStyleName());
    mStyleWeight = static_cast<UInt16>(request.GetWeight());
  }
  return mStyleWeight;
}

bool FreeTypeFace::NeedsSyntheticItalic(const FontSupport::FontRequest& request) const {
  return request.IsItalic() && (mFace->style_flags & FT_STYLE_FLAG_ITALIC) == 0;
}

bool FreeTypeFace::NeedsSyntheticBold(const FontSupport::FontRequest& request) {
  Int32 w = GetWeightClass();
  const Int32 s = GetStyleNameWeight();
  // The weight further from 400 wins and a tie keeps the table's: table 400 with a style name of
  // 700 gives 700.
  if (std::abs(s - 400) > std::abs(w - 400)) w = s;
  if (request.NoSyntheticBold()) return false;
  const UInt16 index = request.GetWeightClass();
  // The request's class is a small index, unlike the face's weight in hundreds. Index 7 emboldens
  // a 400 face but not a 600 one; index 9 still emboldens a 700 face.
  if (index >= 5 && index <= 7) return w < 600;
  if (index == 8 || index == 9) return w < 900;
  return false;
}

FontSupport::FontRequest FreeTypeFace::CreateRequest(std::string* buffer) {
  FontSupport::FontRequest request;
  request.ParseName(GetFullName(buffer));
  request.SetCoverage(CopyCoverage());
  const bool fixed = (mFace->face_flags & FT_FACE_FLAG_FIXED_WIDTH) != 0;
  // GetFamilyName is called without the buffer here, since passing it again could append the name
  // a second time.
  if (fixed || GetFamilyName().find("Mono") != std::string::npos)
    request.SetWeight(FontSupport::FontRequest::kMonospace);
  return request;
}

std::shared_ptr<FreeTypeFace> FreeTypeFace::CreateSharedCopy(FreeTypeLibrary& library,
                                                             UInt32 resolution) {
  const FontSupport::FontRequest request = CreateRequest();
  std::shared_ptr<AlignedBuffer> bytes = mDataOwner;
  // Without a shared buffer the bytes belong to someone else, so they are copied into one that the
  // library can share.
  if (!bytes) {
    bytes = std::make_shared<AlignedBuffer>();
    bytes->Allocate(mDataSize);
    if (mDataSize != 0) std::memcpy(bytes->Data(), mData, mDataSize);
  }
  const UInt64 size_key =
      FontSupport::MakeSizeKey(mCharWidth, resolution != 0 ? resolution : mResolution);
  return library.GetFace(mFontData, request, size_key, std::move(bytes),
                         HasRemap() ? &mRemap : nullptr, &mVariation);
}

}  // namespace FT
}  // namespace zel
