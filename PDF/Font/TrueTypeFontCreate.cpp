// Creation of simple TrueType and CIDFontType2 fonts from font files.
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_TRUETYPE_TABLES_H
#include FT_ADVANCES_H

#include <zlib.h>

#include <cmath>
#include <cstring>

#include "Common/AlignedBuffer.h"
#include "Common/Exception.h"
#include "Filters/ExtBufInputFilter.h"
#include "Filters/FlateEncode.h"
#include "FontSupport/FreeTypeLibrary.h"
#include "FontSupport/TrueTypeCollection.h"
#include "PDF/Font/CMapWriters.h"
#include "PDF/Font/FontCreate.h"
#include "PDF/Font/FontGenerator.h"
#include "PDF/Font/FontUtil.h"
#include "SDF/Array.h"
#include "SDF/DocFontCache.h"
#include "SDF/Dict.h"
#include "SDF/ObjPut.h"
#include "SDF/Indirect.h"
#include "SDF/Name.h"
#include "SDF/Number.h"
#include "SDF/SDFDoc.h"
#include "SDF/Str.h"

namespace zel {
namespace PDF {
namespace Fnt {

namespace {
constexpr const char* kSource = "PDF/Font/TrueTypeFont";

// In the default rounding mode halves go to the even neighbour: 2.5 gives 2 and 3.5 gives 4.
double RoundEven(double v) { return std::nearbyint(v); }

FT_Library ProcessFTLibrary() {
  auto lib = Fnt::ProcessFreeTypeLibrary();
  ZEL_VERIFY(lib != nullptr, "The font file could not be opened or read");
  return lib->get();
}

// FreeType reads from the given memory without copying it, so data must stay valid until the face
// is released. The size limit keeps the cast to FT_Long from overflowing where that type has 32
// bits.
FT_Face OpenMemoryFace(const Byte* data, UInt64 size) {
  FT::FreeTypeLock lock;
  FT_Face face = nullptr;
  if (size > 0x7FFFFFFF ||
      FT_New_Memory_Face(ProcessFTLibrary(), data, static_cast<FT_Long>(size), 0, &face) != 0 || !face)
    throw Common::Exception("!error", __LINE__, kSource, "StreamCreate", "The font file could not be opened or read");
  return face;
}

// Clears the caller's variable, so a second call does nothing. That lets a builder release the
// face early and still keep a FaceGuard.
void DoneFace(FT_Face& face) {
  if (!face) return;
  FT::FreeTypeLock lock;
  FT_Done_Face(face);
  face = nullptr;
}

// Releases the face on every way out of a builder.
struct FaceGuard {
  // A reference to the builder's own variable, so the guard sees the null left by an earlier
  // DoneFace.
  FT_Face& face;
  ~FaceGuard() { DoneFace(face); }
};

SDF::Obj* NewDict(SDF::SDFDoc& doc) { return doc.CreateIndirectDict(); }

void PutName(SDF::Obj* d, const char* key, const char* value) { d->PutNew<SDF::Name>(key, value); }
void PutNum(SDF::Obj* d, const char* key, double value) { d->PutNew<SDF::Number>(key, value); }

// Looks the key up; when found, releases the face and answers the font.
bool FindOrCreateFontDict(SDF::SDFDoc& doc, FT_Face& face, const std::string& key, SDF::Obj*& font_dict) {
  InstallFontSaveHook();
  if (SDF::Obj* found = SDF::GetCachedFont(doc, key.c_str()); found && found->Resolve() && found->Resolve()->IsDict()) {
    DoneFace(face);
    font_dict = found;
    return true;
  }
  // On a miss the face stays open and the new dictionary is already in the cache, so the caller
  // has to fill this same object.
  font_dict = NewDict(doc);
  SDF::PutCachedFont(doc, key.c_str(), font_dict);
  return false;
}

// Metrics shared by both kinds (descriptor entries up to ItalicAngle).
void WriteBaseMetrics(SDF::Obj* desc, FT_Face face) {
  FT::FreeTypeLock lock;
  // Font units become thousandths of the em: an ascender of 1854 at 2048 units per em gives 905. A
  // face that reports 0 units is treated as 1000, which avoids a division by zero.
  const double em = face->units_per_EM ? face->units_per_EM : 1000;
  PutNum(desc, "Ascent", RoundEven(face->ascender * 1000.0 / em));
  PutNum(desc, "Descent", RoundEven(face->descender * 1000.0 / em));
  auto bbox = SDF::MakeObj<SDF::Array>();
  bbox->PushBackNew<SDF::Number>(RoundEven(face->bbox.xMin * 1000.0 / em));
  bbox->PushBackNew<SDF::Number>(RoundEven(face->bbox.yMin * 1000.0 / em));
  bbox->PushBackNew<SDF::Number>(RoundEven(face->bbox.xMax * 1000.0 / em));
  bbox->PushBackNew<SDF::Number>(RoundEven(face->bbox.yMax * 1000.0 / em));
  desc->Put("FontBBox", std::move(bbox));
  const auto* post = static_cast<const TT_Postscript*>(FT_Get_Sfnt_Table(face, FT_SFNT_POST));
  // The angle is a 16.16 fixed-point number, so -786432 gives -12 degrees.
  PutNum(desc, "ItalicAngle", post ? static_cast<double>(post->italicAngle) / 65536.0 : 0.0);
}

Int32 FaceFlags(FT_Face face) {
  // Starts from the symbolic bit and adds 1 for fixed pitch and 64 for italic, so a fixed-pitch
  // italic face gives 69.
  Int32 flags = 4;
  if (face->face_flags & FT_FACE_FLAG_FIXED_WIDTH) flags |= 1;
  if (face->style_flags & FT_STYLE_FLAG_ITALIC) flags |= 64;
  return flags;
}

// Sets 1000 pixels per em, then CapHeight and StemV.
void WriteSizedMetrics(SDF::Obj* desc, FT_Face face) {
  FT::FreeTypeLock lock;
  // 64000 is 1000 points in 1/64 units, and at 72 dpi a point is a pixel, so pixel sizes read from
  // here on are thousandths of the em. The size stays set on the face, and the width loop of
  // CreateTrueTypeHelper depends on it.
  if (FT_Set_Char_Size(face, 0, 64000, 72, 72) != 0)
    throw Common::Exception("!error", __LINE__, kSource, "CreateFont", "There was an error reading the font");
  // The height of "X" serves as cap height. If it cannot be loaded, the Ascent written by
  // WriteBaseMetrics stays, so that function has to run first.
  double cap = desc->FindObj("Ascent") ? desc->FindObj("Ascent")->GetNumber() : 0;
  if (FT_Load_Char(face, 'X', FT_LOAD_DEFAULT) == 0) cap = std::trunc(face->glyph->metrics.height / 64.0);
  PutNum(desc, "CapHeight", cap);
  double stem = 0;
  // The width of the "l" outline stands for the stem width; 0 is written when it cannot be loaded.
  if (FT_Load_Char(face, 'l', FT_LOAD_DEFAULT) == 0) stem = std::trunc(face->glyph->metrics.width / 64.0);
  PutNum(desc, "StemV", stem);
}

// Stores the font program as FontFile2. For subsetting, top gets an empty "_Subst" array, which
// RecordUsedCode later fills, and the bytes are stored without an encoder; otherwise they are
// deflated. Length1 is the size before compression in both cases.
void EmbedProgram(SDF::SDFDoc& doc, SDF::Obj* top, SDF::Obj* desc, const Byte* data, UInt64 size, bool subset) {
  SDF::Indirect* stm = nullptr;
  if (subset) {
    top->PutNew<SDF::Array>("_Subst");
    stm = doc.CreateIndirectStream(data, size, nullptr);
  } else {
    stm = doc.CreateIndirectStream(data, size, std::make_unique<Filters::FlateEncode>(nullptr, -1, 4096));
  }
  desc->Put("FontFile2", stm);
  PutNum(stm->Resolve(), "Length1", static_cast<double>(size));
}

// Links the descriptor to its owner and writes the base metrics, among them the Ascent that
// WriteSizedMetrics falls back on.
SDF::Obj* NewDescriptor(SDF::SDFDoc& doc, SDF::Obj* owner, const std::string& name, FT_Face face) {
  SDF::Obj* desc = NewDict(doc);
  owner->Put("FontDescriptor", desc);
  PutName(desc, "Type", "FontDescriptor");
  PutName(desc, "FontName", name.c_str());
  WriteBaseMetrics(desc, face);
  return desc;
}

}  // namespace

SDF::Obj* GetFontRegistry(SDF::SDFDoc& doc, bool create) {
  // A plain lookup does not install the save hook; it is installed when the registry may be
  // created.
  if (!create) return SDF::GetFontCacheDict(doc, false);
  InstallFontSaveHook();
  return SDF::GetFontCacheDict(doc, true);
}

// Tries the PostScript name, then the family name without its spaces ("My Font" gives "MyFont"),
// then a fixed name, so the answer is not empty.
std::string FaceFontName(FT_FaceRec_* face) {
  FT::FreeTypeLock lock;
  if (const char* ps = FT_Get_Postscript_Name(face); ps && *ps) return ps;
  if (face->family_name && *face->family_name) {
    std::string s;
    for (const char* p = face->family_name; *p; ++p)
      if (*p != ' ') s.push_back(*p);
    if (!s.empty()) return s;
  }
  return "TimesNewRoman";
}

// Builds the cache key from name, style, size and a checksum of the first 1024 bytes at most, for
// example "Demo_Bold_52000_12345_1" and a newline. The simple-font builder passes -1 and gets no
// encoding part, which keeps its keys apart from those of the CID builder for the same file.
std::string CreationKey(FT_FaceRec_* face, const std::string& font_name, const Byte* data, UInt64 size,
                        Int32 encoding) {
  std::string key = font_name;
  if (face->style_name && *face->style_name) {
    key += "_";
    key += face->style_name;
  }
  const uLong crc = crc32(0L, data, static_cast<uInt>(std::min<UInt64>(size, 1024)));
  key += "_" + std::to_string(size) + "_" + std::to_string(static_cast<UInt32>(crc));
  if (encoding >= 0) key += "_" + std::to_string(encoding);
  key += "\n";
  return key;
}

// The advance of glyph 0 in thousandths of the em, or 1000 when it cannot be read or the face
// reports 0 units per em.
Int32 GetDefaultWidth(FT_FaceRec_* face) {
  FT::FreeTypeLock lock;
  FT_Fixed adv = 0;
  if (FT_Get_Advance(face, 0, FT_LOAD_NO_SCALE, &adv) != 0 || face->units_per_EM == 0) return 1000;
  return static_cast<Int32>(RoundEven(adv * 1000.0 / face->units_per_EM));
}

void WidthArrayBuilder::Append(UInt32 cid, double width) {
  // A gap in the cids starts a new run. Cids 3, 4 and 7 give 3 [w w] 7 [w], so callers should
  // append in ascending order to get long runs.
  if (!mp_run || cid != m_last + 1) {
    mp_w->PushBackNew<SDF::Number>(cid);
    mp_run = mp_w->PushBackNew<SDF::Array>();
  }
  mp_run->PushBackNew<SDF::Number>(width);
  m_last = cid;
}

// Notes a code as used, for fonts whose dictionary has a "_Subst" array; for others it does
// nothing. The array stays sorted and free of duplicates, which the binary search relies on.
void RecordUsedCode(SDF::Obj* font_dict, UInt32 code, UInt32 length) {
  SDF::Obj* d = font_dict ? font_dict->Resolve() : nullptr;
  SDF::Obj* subst = d ? d->FindObj("_Subst") : nullptr;
  if (!subst || !subst->IsArray() || length < 1 || length > 4) return;
  const double v = UsedCodeValue(code, length);
  UInt32 lo = 0, hi = subst->Size();
  // Adding 66 to 32, 65, 97: the middle value 65 moves lo to 2, then 97 moves hi to 2, and 66 is
  // inserted at index 2.
  while (lo < hi) {
    const UInt32 mid = lo + (hi - lo) / 2;
    const double m = subst->GetAt(mid)->GetNumber();
    if (m == v) return;
    if (m < v) {
      lo = mid + 1;
    } else {
      hi = mid;
    }
  }
  SDF::InsertNumber(subst, lo, v);
}

// Takes over face_in and releases it on every path, so the caller must not use it afterwards. A
// cached font with the same key is returned as it is. Otherwise the dictionary is filled in steps:
// descriptor, character map, sized metrics, widths and last the font program.
Font CreateTrueTypeHelper(SDF::SDFDoc& doc, FT_FaceRec_* face_in, const Byte* data, UInt64 size, bool embed,
                          bool subset) {
  FT_Face face = face_in;
  FaceGuard guard{face};
  const std::string name = FaceFontName(face);
  SDF::Obj* font_dict = nullptr;
  if (FindOrCreateFontDict(doc, face, CreationKey(face, name, data, size, -1), font_dict)) return Font(font_dict);
  SDF::Obj* fd = font_dict->Resolve();
  PutName(fd, "Type", "Font");
  PutName(fd, "Subtype", "TrueType");
  PutName(fd, "BaseFont", name.c_str());
  SDF::Obj* desc = NewDescriptor(doc, fd, name, face);

  {
    FT::FreeTypeLock lock;
    // Indices of the Windows Unicode, Mac Roman and Windows symbol maps, -1 while not found. The
    // last map of a kind wins. A symbol map gets no Encoding entry, and with none of the three the
    // first map is used.
    Int32 win = -1, mac = -1, sym = -1;
    for (Int32 i = 0; i < face->num_charmaps; ++i) {
      const FT_CharMap cm = face->charmaps[i];
      if (cm->platform_id == 3 && cm->encoding_id == 1) win = i;
      if (cm->platform_id == 1 && cm->encoding_id == 0) mac = i;
      if (cm->platform_id == 3 && cm->encoding_id == 0) sym = i;
    }
    Int32 chosen = 0;
    if (win >= 0) {
      PutName(fd, "Encoding", "WinAnsiEncoding");
      chosen = win;
    } else if (mac >= 0) {
      PutName(fd, "Encoding", "MacRomanEncoding");
      chosen = mac;
    } else if (sym >= 0) {
      chosen = sym;
    }
    // A face without maps counts as an error before charmaps[0] is touched.
    const FT_Error error = face->num_charmaps > 0 ? FT_Set_Charmap(face, face->charmaps[chosen]) : 1;
    if (error || face->num_charmaps <= 0)
      throw Common::Exception("!error && face->num_charmaps>0", __LINE__, kSource, "CreateTrueTypeHelper",
                              "Failed to select the charmap.");
  }
  PutNum(desc, "Flags", FaceFlags(face));
  // Must come before the width loop, which needs the size of 1000 pixels per em set here and the
  // character map selected above.
  WriteSizedMetrics(desc, face);
  PutNum(fd, "FirstChar", 0);
  PutNum(fd, "LastChar", 255);
  auto widths = SDF::MakeObj<SDF::Array>(256);
  auto box_widths = SDF::MakeObj<SDF::Array>(256);
  double sum = 0, largest = 0, box = 1000;
  UInt32 counted = 0;
  {
    FT::FreeTypeLock lock;
    for (UInt32 c = 0; c < 256; ++c) {
      const FT_ULong ch = c;
      double advance = 0;
      // A character that the map lacks loads glyph 0, so its width is that of the missing-glyph
      // shape. A failed load gives width 0 and is left out of the average.
      if (FT_Load_Char(face, ch, 0) == 0) {
        advance = face->glyph->advance.x / 64.0;
        box = face->glyph->metrics.width / 64.0;
        sum += advance;
        ++counted;
      }
      widths->PushBackNew<SDF::Number>(advance);
      box_widths->PushBackNew<SDF::Number>(box);
      largest = std::max(largest, advance);
    }
  }
  fd->Put("Widths", std::move(widths));
  fd->Put("__zelGlyphWidths", std::move(box_widths));
  // The test avoids dividing by zero when no glyph could be loaded.
  PutNum(desc, "AvgWidth", counted ? sum / counted : 0);
  PutNum(desc, "MaxWidth", largest);
  // The embedding below needs just the caller's bytes, not the face.
  DoneFace(face);
  if (embed) EmbedProgram(doc, fd, desc, data, size, subset);
  return Font(font_dict);
}

Font StreamCreate(SDF::SDFDoc& doc, const Byte* data, Int64 size, bool embed, bool subset) {
  if (size <= 0 || !data)
    throw Common::Exception("font_sz>0", __LINE__, kSource, "StreamCreate", "The font file could not be opened or read");
  // Declared outside the branch because the face reads from this buffer until the helper has
  // released it.
  AlignedBuffer extracted;
  const Byte* bytes = data;
  UInt64 length = static_cast<UInt64>(size);
  // "ttcf" starts a font collection. One font is extracted from it, and the bytes and length from
  // there on are those of the extracted font, also for the cache key and for embedding.
  if (length >= 4 && std::memcmp(data, "ttcf", 4) == 0) {
    FontSupport::ExtractTtfFromTtc(std::span<const Byte>(data, length), extracted, std::wstring_view(), 0);
    if (extracted.Size() == 0)
      throw Common::Exception("out_font.size() > 0", __LINE__, kSource, "StreamCreate", "Failed to extract ttf from ttc");
    bytes = extracted.Data();
    length = extracted.Size();
  }
  FT_Face face = OpenMemoryFace(bytes, length);
  return CreateTrueTypeHelper(doc, face, bytes, length, embed, subset);
}

// Builds a Type0 font with one CIDFontType2 descendant, and owns face_in from the start. With
// e_GlyphIndex a code is a glyph index; otherwise it is a character code, and a map leads from it
// to the glyph. Character map, metrics and widths need the open face, so they come before
// DoneFace.
Font CreateCIDTrueTypeFontHelper(SDF::SDFDoc& doc, FT_FaceRec_* face_in, const Byte* data, UInt64 size, bool embed,
                                 bool subset, CIDEncoding encoding) {
  FT_Face face = face_in;
  FaceGuard guard{face};
  bool symbol = false;
  {
    FT::FreeTypeLock lock;
    const auto [index, kind] = FontSupport::ChooseTrueTypeCharmap(face);
    symbol = kind == FontSupport::CharmapKind::kSymbol;
    // The character lookups further down use whichever map is current, so it is selected here
    // first.
    if (face->num_charmaps > 0) FT_Set_Charmap(face, face->charmaps[index]);
  }
  const std::string name = FaceFontName(face);
  SDF::Obj* font_dict = nullptr;
  if (FindOrCreateFontDict(doc, face, CreationKey(face, name, data, size, encoding), font_dict))
    return Font(font_dict);
  SDF::Obj* t0 = font_dict->Resolve();
  PutName(t0, "Type", "Font");
  PutName(t0, "Subtype", "Type0");
  PutName(t0, "Encoding", "Identity-H");
  PutName(t0, "BaseFont", name.c_str());
  SDF::Obj* cid = NewDict(doc);
  auto descendants = SDF::MakeObj<SDF::Array>();
  descendants->PushBack(cid);
  t0->Put("DescendantFonts", std::move(descendants));
  SDF::Obj* cd = cid->Resolve();
  PutName(cd, "Type", "Font");
  PutName(cd, "Subtype", "CIDFontType2");
  PutName(cd, "BaseFont", name.c_str());
  SDF::Obj* info = NewDict(doc);
  info->Resolve()->PutNew<SDF::Str>("Registry", reinterpret_cast<const Byte*>("Adobe"), 5);
  info->Resolve()->PutNew<SDF::Str>("Ordering", reinterpret_cast<const Byte*>("Identity"), 8);
  PutNum(info->Resolve(), "Supplement", 0);
  cd->Put("CIDSystemInfo", info);
  SDF::Obj* desc = NewDescriptor(doc, cd, name, face);
  PutNum(desc, "Flags", FaceFlags(face));
  WriteSizedMetrics(desc, face);
  PutNum(cd, "DW", GetDefaultWidth(face));
  // The array is already inside the dictionary; the builder fills it in place through this
  // pointer.
  SDF::Obj* w = cd->PutNew<SDF::Array>("W");
  WidthArrayBuilder builder(w);
  double largest = 0;
  const double em = face->units_per_EM ? face->units_per_EM : 1000;
  if (encoding == e_GlyphIndex) {
    PutName(cd, "CIDToGIDMap", "Identity");
    {
      FT::FreeTypeLock lock;
      const UInt32 count = face->num_glyphs > 0 ? static_cast<UInt32>(face->num_glyphs) : 0;
      // At least 16 entries, so the vector is not empty even for a face without glyphs.
      std::vector<FT_Fixed> advances(std::max<UInt32>(count, 16), 0);
      if (count > 0) FT_Get_Advances(face, 0, count, FT_LOAD_NO_SCALE, advances.data());
      // Glyph 0 is left out because DW already holds its width, read by GetDefaultWidth.
      for (UInt32 g = 1; g < count; ++g) {
        const double width = RoundEven(advances[g] * 1000.0 / em);
        builder.Append(g, width);
        largest = std::max(largest, width);
      }
    }
    // Reads the face, so it has to come before DoneFace.
    t0->Put("ToUnicode", WriteGlyphToUnicodeCMap(doc, face, name));
  } else {
    // Two bytes for each of the 65536 codes, high byte first. If code 0x41 has glyph 0x0123,
    // map[130] is 0x01 and map[131] is 0x23. Codes without a glyph keep 0.
    std::vector<Byte> map(131072, 0);
    {
      FT::FreeTypeLock lock;
      for (UInt32 c = 0; c < 65536; ++c) {
        FT_UInt gid = FT_Get_Char_Index(face, c);
        // Symbol faces may hold their characters in the private area, so a miss at 0x41 is tried
        // again at 0xF041, 0xF141 and 0xF241. The width is still filed under the code itself.
        if (gid == 0 && symbol) {
          for (UInt32 base : {0xF000u, 0xF100u, 0xF200u}) {
            gid = FT_Get_Char_Index(face, c + base);
            if (gid) break;
          }
        }
        map[2 * c] = static_cast<Byte>(gid >> 8);
        map[2 * c + 1] = static_cast<Byte>(gid);
        // Codes without a glyph get no W entry and so fall back to DW.
        if (gid != 0) {
          FT_Fixed adv = 0;
          FT_Get_Advance(face, gid, FT_LOAD_NO_SCALE, &adv);
          const double width = RoundEven(adv * 1000.0 / em);
          builder.Append(c, width);
          largest = std::max(largest, width);
        }
      }
    }
    cd->Put("CIDToGIDMap", doc.CreateIndirectStream(map.data(), map.size(),
                                                    std::make_unique<Filters::FlateEncode>(nullptr, -1, 4096)));
  }
  DoneFace(face);
  PutNum(desc, "MaxWidth", largest);
  // The "_Subst" array goes on the Type0 dictionary, not on the descendant, so RecordUsedCode has
  // to be given the Type0 font.
  if (embed) EmbedProgram(doc, t0, desc, data, size, subset);
  if (encoding == e_Unicode) t0->Put("ToUnicode", WriteIdentityToUnicode(doc));
  return Font(font_dict);
}

Font CreateCIDTrueTypeFont(SDF::SDFDoc& doc, const Byte* data, Int64 size, bool embed, bool subset,
                           CIDEncoding encoding) {
  if (size <= 0 || !data)
    throw Common::Exception("font_sz>0", __LINE__, kSource, "CreateCIDTrueTypeFont",
                            "The font file could not be opened or read");
  // The helper takes over the face, and data has to stay valid until it returns.
  FT_Face face = OpenMemoryFace(data, static_cast<UInt64>(size));
  return CreateCIDTrueTypeFontHelper(doc, face, data, static_cast<UInt64>(size), embed, subset, encoding);
}

}  // namespace Fnt
}  // namespace PDF
}  // namespace zel
