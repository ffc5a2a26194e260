// Font kinds and names, and character availability with cached answers.
#include "qzd/QZFont.h"
#include "qzd/QZPage.h"

#include <algorithm>
#include <cstring>
#include <exception>
#include <string>
#include <vector>

#include "PDF/Font/CMap.h"
#include "PDF/Font/CMapStm.h"
#include "PDF/Font/Type0Font.h"
#include "SDF/Name.h"
#include "SDF/Obj.h"
#include "global/Istr.h"
#include "global/VokError.h"
#include "global/VokUtil.h"
#include "qzd/QZBridge.h"
#include "qzd/VokFont.h"

namespace zel {
namespace {

// Resolves both the dictionary and the value found in it, and turns a null or wrong-typed
// dictionary, an absent key or a library exception into null. Calls can therefore be nested, as in
// Entry(Entry(dict, "FontDescriptor"), "FontBBox").
SDF::Obj* Entry(SDF::Obj* dict, const char* key) {
  if (!dict) return nullptr;
  SDF::Obj* v = nullptr;
  try {
    SDF::Obj* d = dict->Resolve();
    if (!d || !(d->IsDict() || d->IsStream())) return nullptr;
    v = d->FindObj(SDF::Name(key));
    return v ? v->Resolve() : nullptr;
  } catch (const std::exception&) {
    return nullptr;
  }
}

const char* NameOf(SDF::Obj* dict, const char* key) {
  SDF::Obj* v = Entry(dict, key);
  return v && v->IsName() ? v->GetName() : nullptr;
}

bool Is(const char* a, const char* b) { return a && std::strcmp(a, b) == 0; }

// Removes the first occurrence of `word` found without regard to case.
void RemoveFirstNoCase(std::string& s, const char* word) {
  const std::size_t n = std::strlen(word);
  if (!n || s.size() < n) return;
  for (std::size_t i = 0; i + n <= s.size(); ++i)
    if (vokStricmpN(s.c_str() + i, word, n) == 0) {
      s.erase(i, n);
      return;
    }
}

bool EndsWith(const std::string& s, const char* tail) {
  const std::size_t n = std::strlen(tail);
  return s.size() >= n && s.compare(s.size() - n, n, tail) == 0;
}

// A trailing "*2", then a '+' with four characters after it at the end.
void DropSubsetTails(std::string& s) {
  // The order matters: "Arial+ABCD*2" first loses "*2", which puts the '+' fifth from the end, and
  // then becomes "Arial". The size tests leave at least one character after the first step and two
  // after the second.
  if (s.size() > 2 && EndsWith(s, "*2")) s.resize(s.size() - 2);
  if (s.size() > 6 && s[s.size() - 5] == '+') s.resize(s.size() - 5);
}

void KeepAlnum(std::string& s) {
  std::vector<char> buf(s.begin(), s.end());
  buf.push_back(0);
  vokUTF8KeepAlnum(buf.data());
  s = buf.data();
}

// Cut to the engine's 128-byte name room.
std::string Cut(const char* text) {
  if (!text) return {};
  return std::string(text, strnlen(text, kQZFontNameRoom - 1));
}

void CopyOut(char* out, const std::string& s) {
  if (!out) return;
  const std::size_t n = std::min(s.size(), kQZFontNameRoom - 1);
  std::memcpy(out, s.data(), n);
  out[n] = 0;
}

// The pair must be two characters long, since two are erased each time. The search restarts at the
// beginning, so a pair formed by a removal goes too: with "PS", "PPSS" becomes "PS" and then
// empty.
void EraseAll(std::string& s, const char* pair) {
  for (std::size_t p; (p = s.find(pair)) != std::string::npos;) s.erase(p, 2);
}

// Counts the glyph tests under way on this thread. While it is not zero, qzFontCharState answers 2
// for a code without a stored answer instead of starting another test.
thread_local Int32 t_glyph_test_depth = 0;

}  // namespace

// Works from the dictionary alone: it first settles which subtype counts, then maps that to a
// kind. Without a BaseFont the only kind possible is Type 3, recognised by its CharProcs
// dictionary.
Int32 qzFontClassify(SDF::Obj* font_dict) {
  SDF::Obj* d = font_dict ? font_dict->Resolve() : nullptr;
  if (!d || !d->IsDict()) return kQZFontUnknown;
  SDF::Obj* desc = Entry(d, "FontDescriptor");
  if (desc && !desc->IsDict()) desc = nullptr;
  SDF::Obj* subtype = nullptr;
  bool program = false;
  if (SDF::Obj* ff3 = Entry(desc, "FontFile3"); ff3 && ff3->IsStream()) {
    SDF::Obj* ff3_subtype = Entry(ff3, "Subtype");
    subtype = ff3_subtype ? ff3_subtype : Entry(d, "Subtype");
    // A TrueType dictionary's own subtype beats the one in FontFile3, so a stream marked
    // "OpenType" still ends as TrueType. With a Type1 dictionary and a stream marked "Type1C", the
    // stream's subtype stands and gives the compact kind.
    if (ff3_subtype && Is(NameOf(d, "Subtype"), "TrueType")) subtype = Entry(d, "Subtype");
  } else if (desc) {
    // This matters only late in the chain below: a subtype not matched by then counts as TrueType
    // when FontFile or FontFile2 is present.
    program = Entry(desc, "FontFile2") != nullptr || Entry(desc, "FontFile") != nullptr;
    subtype = Entry(d, "Subtype");
  } else {
    subtype = Entry(d, "Subtype");
  }
  if (!subtype) return kQZFontUnknown;
  const bool has_base = Entry(d, "BaseFont") != nullptr;
  if (has_base) {
    if (!subtype->IsName()) return kQZFontUnknown;
    const char* s = subtype->GetName();
    if (Is(s, "Type0")) {
      SDF::Obj* kids = Entry(d, "DescendantFonts");
      if (!kids || !kids->IsArray() || kids->Size() == 0) return kQZFontUnknown;
      SDF::Obj* first = kids->GetAt(0);
      first = first ? first->Resolve() : nullptr;
      if (!first || !first->IsDict()) return kQZFontUnknown;
      const char* ks = NameOf(first, "Subtype");
      if (Is(ks, "CIDFontType0")) return kQZFontCIDType0;
      if (Is(ks, "CIDFontType2")) return kQZFontCIDType2;
      return kQZFontUnknown;
    }
    if (Is(s, "CIDFontType2")) return kQZFontCIDType2;
    if (Is(s, "Type1") || Is(s, "MMType1")) return kQZFontType1;
    if (Is(s, "TrueType") || program) return kQZFontTrueType;
    if (Is(s, "Type1C")) return kQZFontCompact;
    return kQZFontUnknown;
  }
  SDF::Obj* procs = Entry(d, "CharProcs");
  return procs && procs->IsDict() ? kQZFontType3 : kQZFontUnknown;
}

Int32 qzFontClassify(PDF::VokFont* font) { return font ? qzFontClassify(font->GetSDFObj()) : kQZFontUnknown; }
Int32 qzFontGetKind(PDF::VokFont* font) { return font ? qzFontClassify(font) : kQZFontUnknown; }
Int32 qzFontGetKindOrType1(PDF::VokFont* font) { return font ? qzFontClassify(font) : kQZFontType1; }
Int32 qzFontIsEditFont(const PDF::VokFont* font) { return font && font->IsEditFont() ? 1 : 0; }

std::size_t qzFontGetBaseName(SDF::Obj* font_dict, char* out, std::size_t room) {
  if (out && room) out[0] = 0;
  if (!out || !room) return 0;
  const char* name = NameOf(font_dict, "BaseFont");
  if (!name) name = NameOf(font_dict, "Name");
  if (!name) return 0;
  // Through the 128-byte working text: longer names are cut.
  const std::string work = Cut(name);
  const std::size_t n = std::min(work.size(), room - 1);
  std::memcpy(out, work.data(), n);
  out[n] = 0;
  return n;
}

std::size_t qzFontGetBaseName(PDF::VokFont* font, char* out, std::size_t room) {
  if (!font) {
    if (out && room) out[0] = 0;
    return 0;
  }
  return qzFontGetBaseName(font->GetSDFObj(), out, room);
}

void qzFontDisplayName(PDF::VokFont* font, char* out, const char* source) {
  // The first non-empty result is kept on the font, so later calls return it whatever source they
  // pass.
  if (font && !font->DisplayName().empty()) {
    CopyOut(out, font->DisplayName());
    return;
  }
  std::string s = Cut(source);
  // Longer words come before the words they contain; were "Bold" tried first, "SemiBold" would
  // leave "Semi". "ArialBoldItalic" loses "Italic", then "Bold", and ends as "Arial".
  for (const char* word : {"SemiBold", "Regular", "Oblique", "Italic", "BoldIt", "Bold", "Book", "-It", "It"})
    RemoveFirstNoCase(s, word);
  DropSubsetTails(s);
  KeepAlnum(s);
  // "TimesNewRomanPSMT" loses four characters and gives "TimesNewRoman"; "ArialMT" loses two. The
  // length test makes a bare "PSMT" lose only its "MT".
  if (EndsWith(s, "MT")) s.resize(s.size() - (s.size() >= 5 && EndsWith(s, "PSMT") ? 4 : 2));
  CopyOut(out, s);
  if (font) font->SetDisplayName(s.c_str());
}

// Produces a cleaned name for matching and a family name. The family is the style argument when
// one is given, otherwise the display name, so a call without a style can also fix the display
// name stored on the font.
void qzFontMatchName(PDF::VokFont* font, char* out_name, const char* source, char* out_family, bool strip_family,
                     const char* style) {
  const std::string cut = Cut(source);
  const char* skipped = vokSkipSubsetPrefix(cut.c_str());
  std::string s = skipped ? skipped : "";
  DropSubsetTails(s);
  KeepAlnum(s);
  s.erase(std::remove(s.begin(), s.end(), ' '), s.end());
  RemoveFirstNoCase(s, "identityh");
  if (s.empty()) s = skipped ? skipped : "";

  std::string family;
  if (style && *style) {
    family = Cut(style);
  } else {
    char display[kQZFontNameRoom];
    qzFontDisplayName(font, display, skipped);
    family = display[0] ? display : (skipped ? skipped : "");
  }
  CopyOut(out_family, family);

  if (strip_family) {
    const std::size_t at = family.empty() ? std::string::npos : s.find(family);
    // "ArialBoldMT" has the family "Arial": the rest, "BoldMT", becomes "Bold" and the name
    // "ArialBold". The erasing works on the rest alone, so a name that starts with its family
    // keeps a "PS" or "MT" inside that family.
    if (at != std::string::npos) {
      std::string rest = s.substr(at + family.size());
      EraseAll(rest, "PS");
      EraseAll(rest, "MT");
      s = s.substr(0, std::min(family.size(), s.size())) + rest;
    } else if (!s.empty() && s.back() == 'T') {
      if (EndsWith(s, "PSMT")) s.resize(s.size() - 4);
      else if (EndsWith(s, "MT")) s.resize(s.size() - 2);
    }
  }
  CopyOut(out_name, s);
}

void qzFontMatchNameSimple(PDF::VokFont* font, char* out_name, const char* source, char* out_family,
                           bool strip_family) {
  qzFontMatchName(font, out_name, source, out_family, strip_family, nullptr);
}

Int32& qzFontGlyphTestDepth() { return t_glyph_test_depth; }

// Returns 0 when the library gives a path for the code, even an empty one; qzVokFontHasGlyph is
// stricter and wants path operators. On a simple font, whose codes are one byte, a code of 256 or
// more is unknown rather than missing.
UInt32 qzFontTestGlyph(PDF::VokFont* font, UInt32 code) {
  if (!font || !font->IsValid()) return kQZCharMissing;
  try {
    if (code >= 256 && font->IsSimple()) return kQZCharUnknown;
    std::vector<Byte> ops;
    std::vector<double> points;
    return font->GetGlyphPath(code, ops, points) ? 0 : kQZCharMissing;
  } catch (const std::exception&) {
    return kQZCharMissing;
  }
}

void qzFontRecordAvailability(PDF::VokFont* font, UInt32 code, Int32 available) {
  if (!font || vokIsRTLChar(code)) return;
  if (code >= 256) {
    // Of the high codes only missing ones are listed; available ones are tested anew each time.
    // The list stops at 256 entries, after which a further missing code is traced and tested again
    // when next asked for.
    if (available) return;
    auto& list = font->MissingHighCodes();
    if (std::find(list.begin(), list.end(), code) != list.end()) return;
    if (list.size() >= 256) {
      qzTrace("Too many big weird spaces for oveflow!\n");
      return;
    }
    list.push_back(code);
    return;
  }
  Byte& state = font->CharStates()[code];
  // In this table 0 is missing and 1 available; qzFontCharState and qzFontCheckChar take another
  // value as not yet tested.
  const Byte value = available ? 1 : 0;
  if (state != value) state = value;
}

namespace {

bool ListedMissing(PDF::VokFont* font, UInt32 code) {
  const auto& list = font->MissingHighCodes();
  return std::find(list.begin(), list.end(), code) != list.end();
}

}  // namespace

// Answers 1 for available, 0 for missing and 2 for unknown. The cheap answers come first: a null
// font, 0xE501 and the edit font, then the stored state. Only after those is the glyph tested and
// the result recorded.
Int32 qzFontCharState(PDF::VokFont* font, UInt32 code) {
  if (!font) return 1;
  if (code == 0xE501 || font->IsEditFont()) return 0;
  if (code < 256) {
    const Byte s = font->CharStates()[code];
    if (s == 0 || s == 1) return s;
  } else if (ListedMissing(font, code)) {
    return 0;
  }
  // A question asked from within a running test gets 2 at once and records nothing, so these tests
  // do not nest.
  if (t_glyph_test_depth != 0) return 2;
  ++t_glyph_test_depth;
  const UInt32 r = qzFontTestGlyph(font, code);
  --t_glyph_test_depth;
  qzFontRecordAvailability(font, code, r == 0 ? 1 : 0);
  if (r == 0) return 1;
  return r == kQZCharMissing ? 0 : 2;
}

// Asks in the same order as qzFontCharState but answers in error codes, with 0 for available, and
// tests whatever the depth counter says.
UInt32 qzFontCheckChar(PDF::VokFont* font, UInt32 code) {
  if (!font) return 0;
  if (code == 0xE501 || font->IsEditFont()) return kQZCharMissing;
  if (code < 256) {
    const Byte s = font->CharStates()[code];
    if (s == 0) return kQZCharMissing;
    if (s == 1) return 0;
  } else if (ListedMissing(font, code)) {
    return kQZCharMissing;
  }
  const UInt32 r = qzFontTestGlyph(font, code);
  qzFontRecordAvailability(font, code, r == 0 ? 1 : 0);
  return r;
}

}  // namespace zel

// ---- The engine font record ----

namespace zel {

// The edit font wraps no library font, so the functions below test IsEditFont before turning to
// the library. If the document gives no dictionary, the font is still returned, without one.
std::unique_ptr<PDF::VokFont> qzVokFontMakeEdit(QZDoc* doc) {
  auto font = std::make_unique<PDF::VokFont>(nullptr);
  font->SetEditFont(true);
  if (SDF::Obj* dict = qzDocAnonDict(doc)) {
    qzObjPutName(dict, "Subtype", "Type1");
    qzObjPutName(dict, "BaseFont", "EditControl");
    qzObjPutName(dict, "FontName", "Selvo-Unifont");
    font->SetEditDict(dict);
  }
  return font;
}

PDF::VokFont* qzDocGetEditFont(QZDoc* doc) {
  if (!doc) return nullptr;
  if (!doc->edit_font) doc->edit_font = qzVokFontMakeEdit(doc);
  return doc->edit_font.get();
}

Int32 qzVokFontKind(PDF::VokFont* font) {
  if (!font) return 0;
  if (font->IsEditFont()) return kQZVokKindEdit;
  // The type stays 0 for an invalid font or after an exception, so such a font reports 2, the same
  // as types 0 to 2.
  Int32 type = 0;
  try {
    type = font->IsValid() ? static_cast<Int32>(font->GetType()) : 0;
  } catch (const std::exception&) {
  }
  switch (type) {
    case 0: case 1: case 2:
      return 2;
    case 3:
      return 4;
    case 4:
      return 24;
    case 5:
      return 8;
    case 6:
      return 16;
    default:
      qzTrace("Unknown Zel Font type: %d\n", type);
      return 2;
  }
}

double qzVokFontDefaultWidth(PDF::VokFont* font) {
  if (!font) return 0;
  if (font->IsEditFont()) return 250.0;
  try {
    return font->IsValid() ? font->GetMissingWidth() : 0;
  } catch (const std::exception&) {
    return 0;
  }
}

bool qzVokFontCodeFor(PDF::VokFont* font, UInt32 value, UInt32* code) {
  if (!font || !code) return false;
  if (font->IsEditFont()) {
    *code = value & 0xFFFF;
    return true;
  }
  try {
    return font->IsValid() && font->MapToCharcode(value, *code);
  } catch (const std::exception&) {
    return false;
  }
}

void qzMappedUnicodeLutSet(PDF::VokFont* font, UInt32 value, UInt32 code) {
  if (!font) return;
  // Masking first bounds the table at 65,536 entries. It grows by doubling from 256: value 0x3A9
  // (937) in an empty table makes it 1024 long. New entries are 0, which reads as no code.
  value &= 0xFFFF;
  auto& lut = font->UnicodeLut();
  if (value >= lut.size()) {
    std::size_t size = lut.size();
    if (size < 256) size = 256;
    while (size <= value) size *= 2;
    lut.resize(size, 0);
  }
  UInt32& entry = lut[value];
  // When the value already has another code, a new code above 256 is ignored and one up to 256
  // replaces it: with 40 stored, 300 changes nothing and 65 takes over. Fed in ascending order,
  // the highest code up to 256 wins, else the lowest.
  if (entry != 0 && entry != code) {
    if (code > 256) {
      qzTrace("Ignoring potential bad cmap - %04x-> %04x (currently maps->%04x)\n", value, code, entry);
      return;
    }
    qzTrace("Potential bad cmap - %04x-> %04x (currently maps->%04x)\n", value, code, entry);
  }
  entry = code;
}

UInt32 qzVokFontLutSize(PDF::VokFont* font) { return font ? static_cast<UInt32>(font->UnicodeLut().size()) : 0; }

UInt32 qzVokFontLutGet(PDF::VokFont* font, UInt32 value) {
  return font && value < qzVokFontLutSize(font) ? font->UnicodeLut()[value] : 0;
}

float qzVokFontWidthChecked(PDF::VokFont* font, UInt32 code, Int32* flag) {
  if (flag) *flag = 0;
  if (!font || font->IsEditFont() || !font->IsValid()) return 0;
  if (code >= 256 && qzVokFontIsSimple(font)) {
    if (flag) *flag = 1;
    return 0;
  }
  return static_cast<float>(qzVokFontWidth(font, code));
}

// The pointer leads into the font's own storage, so the caller must not free it. For a Type 3 font
// whose box is still all zeros, the box is first filled from the dictionary; other kinds get it as
// stored.
const double* qzVokFontType3BBox(PDF::VokFont* font) {
  if (!font) return nullptr;
  double* box = font->Type3Box();
  if (font->IsEditFont() || qzVokFontKind(font) != 4) return box;
  if (box[0] != 0 || box[1] != 0 || box[2] != 0 || box[3] != 0) return box;
  SDF::Obj* dict = font->GetSDFObj();
  SDF::Obj* d = Entry(dict, "Descent");
  const Int32 descent = d && d->IsNumber() ? static_cast<Int32>(d->GetNumber()) : -216;
  SDF::Obj* bbox = Entry(dict, "FontBBox");
  if (!bbox || !bbox->IsArray()) bbox = Entry(Entry(dict, "FontDescriptor"), "FontBBox");
  // Without a usable FontBBox the box is 1000 units square and sits on the descent: with the
  // default -216 it is 0, -216, 1000, 784.
  if (!bbox || !bbox->IsArray() || bbox->Size() < 4) {
    box[0] = 0;
    box[1] = descent;
    box[2] = 1000;
    box[3] = descent + 1000;
    return box;
  }
  double v[4];
  bool all_zero = true;
  for (UInt32 i = 0; i < 4; ++i) {
    SDF::Obj* e = bbox->GetAt(i);
    e = e ? e->Resolve() : nullptr;
    v[i] = e && e->IsNumber() ? e->GetNumber() : 0;
    // Compared after cutting to an integer, so 0.4 counts as zero. An all-zero FontBBox leaves the
    // stored box untouched, and the next call reads the dictionary again.
    if (static_cast<Int64>(v[i]) != 0) all_zero = false;
  }
  if (all_zero) return box;
  if (v[1] > 50) v[1] = -250;
  for (int i = 0; i < 4; ++i) box[i] = v[i];
  return box;
}

}  // namespace zel

namespace zel {
namespace {

// In an embedded font, glyph index 0 is the missing-glyph shape, so it is accepted only for a code
// whose Unicode is a single space. Fonts that are not embedded and Type 3 fonts pass without a
// glyph check.
bool Usable(PDF::VokFont* font, UInt32 code) {
  if (!qzVokFontIsEmbedded(font) || qzVokFontKind(font) == 4) return true;
  UInt32 glyph = 0;
  if (qzVokFontGlyphIndex(font, code, &glyph) && glyph != 0) return true;
  const auto& u = font->UnicodeOf(code);
  return u.size() == 1 && u[0] == 0x20;
}

// The reverse map of a composite font, built once: every code with a single
// Unicode value outside the private area, an advance and a glyph. The
// cheap mapping test goes first and nothing is cached per code, so the
// walk over all two-byte codes costs little and keeps no per-code entries.
void BuildReverseMap(PDF::VokFont* font) {
  try {
    // An embedded program must hold a glyph for the code (the space may
    // lack one); the font's answers are asked once, not per code.
    const bool needs_glyph = qzVokFontIsEmbedded(font) && qzVokFontKind(font) != 4;
    Unicode units[16];
    // Code 0 is left out because 0 in the table means no entry. The ascending order decides which
    // code qzMappedUnicodeLutSet keeps when several share a value.
    for (UInt32 code = 1; code < 65535; ++code) {
      if (font->MapToUnicode(code, units, 16, true) != 1) continue;
      const UInt32 u = units[0];
      if (u >= 0xE000 && u <= 0xF8FF) continue;
      if (font->GetWidth(code) <= 0) continue;
      UInt32 glyph = 0;
      if (needs_glyph && u != 0x20 && !(font->GetGlyphIndex(code, glyph) && glyph != 0)) continue;
      qzMappedUnicodeLutSet(font, u, code);
    }
  } catch (const std::exception&) {
    // Whatever was found stands; the walk is not repeated.
  }
  if (font->UnicodeLut().empty()) font->UnicodeLut().resize(1, 0);  // filled once, even when nothing maps
}

// The table's mark for a value known to have no code.
constexpr UInt32 kNoCode = 0xFFFFFFFFu;

// Reads the ToUnicode map of a composite font into its reverse index.
void BuildReverseIndex(PDF::VokFont* font) {
  PDF::VokFont::ReverseUnicode& r = font->Reverse();
  // Set before the read starts, so a map that fails or cannot be used is not read again. The
  // usable flag is set only on success; without it qzVokFontCodeForUnicode turns to the full walk.
  r.built = true;
  try {
    SDF::Obj* dict = font->GetSDFObj();
    SDF::Obj* tu = dict ? dict->FindObj("ToUnicode") : nullptr;
    if (!dict || dict->FindObj("__toUnicodeSup")) return;
    if (!tu) {
      // Without a map, codes stand for themselves unless the collection's
      // own Unicode map answers (which only the walk reads).
      const auto* type0 = dynamic_cast<const PDF::Fnt::Type0Font*>(font->GetImpl());
      if (!type0) return;
      const std::string& c = type0->GetCollectionName();
      if (c == "Adobe-GB1" || c == "Adobe-CNS1" || c == "Adobe-Japan1" || c == "Adobe-Korea1") return;
      r.usable = true;
      return;
    }
    std::unique_ptr<PDF::Fnt::CMap> map = PDF::Fnt::CMap::Create(tu);
    const auto* stm = dynamic_cast<const PDF::Fnt::CMapStm*>(map.get());
    // A map that builds on another holds only part of the mapping itself, so it is left to the
    // walk, which asks the library code by code.
    if (!stm || stm->GetUsedCMap()) return;
    auto end_marker = [](const PDF::Fnt::CMapStm::Values& v) { return v.size() == 1 && v[0] == -1; };
    for (Int32 len = 1; len <= 4; ++len) {
      for (const auto& [code, values] : stm->SingleCodes(len))
        if (values.size() == 1 && values[0] > 0 && values[0] <= 0xFFFF && code < 65535)
          r.singles[static_cast<UInt16>(values[0])].push_back(code);
      const auto& keys = stm->RangeKeys(len);
      for (auto it = keys.begin(); it != keys.end(); ++it) {
        if (end_marker(it->second) || it->second.size() != 1 || it->second[0] < 0) continue;
        const auto next = std::next(it);
        // The end of a range sits in the next key, marked by a lone -1; a key without such a mark
        // after it covers itself alone. Keys 0x20 with value 0x41 and 0x2F with -1 give codes 0x20
        // to 0x2F, starting at 0x41.
        const UInt32 last = next != keys.end() && end_marker(next->second) ? next->first : it->first;
        r.ranges.push_back({it->first, last, static_cast<UInt32>(it->second[0])});
      }
    }
    r.usable = true;
  } catch (const std::exception&) {
    r.singles.clear();
    r.ranges.clear();
  }
}

// The code a composite font shows `value` with, from its reverse index:
// every code the map sends to the value, and the value itself for codes
// the map leaves to stand for themselves, each checked as the full walk
// checks it. Of several, the highest up to 256 wins, else the lowest.
Int32 CodeFromReverseIndex(PDF::VokFont* font, UInt32 value) {
  const PDF::VokFont::ReverseUnicode& r = font->Reverse();
  std::vector<UInt32> candidates;
  if (auto it = r.singles.find(static_cast<UInt16>(value)); it != r.singles.end()) candidates = it->second;
  for (const auto& range : r.ranges)
    if (value >= range.unit && value - range.unit <= range.last - range.first) {
      // With codes 0x20 to 0x2F starting at 0x41, value 0x43 gives 0x20 + 2 = 0x22. The 64-bit sum
      // cannot wrap round before the limit check.
      const UInt64 code = static_cast<UInt64>(range.first) + (value - range.unit);
      if (code < 65535) candidates.push_back(static_cast<UInt32>(code));
    }
  if (value > 0 && value < 65535) candidates.push_back(value);
  const bool needs_glyph = qzVokFontIsEmbedded(font) && qzVokFontKind(font) != 4;
  Int32 low = -1, high = -1;
  Unicode units[16];
  for (UInt32 code : candidates) {
    if (code == 0) continue;
    // A candidate is only a possibility: the value taken as its own code, for one, may be mapped
    // elsewhere. The library's forward mapping decides.
    if (font->MapToUnicode(code, units, 16, true) != 1 || units[0] != value) continue;
    if (font->GetWidth(code) <= 0) continue;
    UInt32 glyph = 0;
    if (needs_glyph && value != 0x20 && !(font->GetGlyphIndex(code, glyph) && glyph != 0)) continue;
    const Int32 c = static_cast<Int32>(code);
    // Of 40, 65 and 300 the result is 65; of 300 and 400 it is 300. This must agree with the rule
    // in qzMappedUnicodeLutSet, or the index and the walk would choose different codes for the
    // same value.
    if (code <= 256) low = std::max(low, c);
    else if (high < 0 || c < high) high = c;
  }
  return low >= 0 ? low : high;
}

}  // namespace

// Simple fonts ask the library directly, composite fonts with a usable index search it value by
// value, and other composite fonts get one full walk and then table lookups. The result is -1 when
// there is no code.
Int32 qzVokFontCodeForUnicode(PDF::VokFont* font, UInt32 value) {
  if (!font) return -1;
  try {
    if (qzVokFontIsSimple(font)) {
      UInt32 code = 0;
      return qzVokFontCodeFor(font, value, &code) ? static_cast<Int32>(code) : -1;
    }
    if (!font->IsValid()) return -1;
    if (!font->Reverse().built) BuildReverseIndex(font);
    if (font->Reverse().usable) {
      // Asked value by value: the answer found is kept in the table.
      const UInt32 known = qzVokFontLutGet(font, value);
      if (known != 0) return known == kNoCode ? -1 : static_cast<Int32>(known);
      if (value >= 0x10000 || (value >= 0xE000 && value <= 0xF8FF)) return -1;
      const Int32 code = CodeFromReverseIndex(font, value);
      if (code > 0) qzMappedUnicodeLutSet(font, value, static_cast<UInt32>(code));
      return code > 0 ? code : -1;
    }
    // An empty table is the sign that the walk has not run, which is why BuildReverseMap leaves at
    // least one entry.
    if (qzVokFontLutSize(font) == 0) BuildReverseMap(font);
    const UInt32 code = qzVokFontLutGet(font, value);
    return code ? static_cast<Int32>(code) : -1;
  } catch (const std::exception&) {
    return -1;
  }
}

// The code found, or -1, is written out even when the answer is false. To be shown, a value's code
// must map back to that single value, pass Usable and have an advance; in a Type 3 font it also
// needs glyph content, unless the value is a space.
bool qzVokFontCanShow(PDF::VokFont* font, UInt32 value, Int32* code) {
  const Int32 c = qzVokFontCodeForUnicode(font, value);
  if (code) *code = c;
  if (c <= 0 || !font) return false;
  if (font->IsEditFont()) return true;
  try {
    const auto& u = font->UnicodeOf(static_cast<UInt32>(c));
    if (u.size() != 1 || u[0] != value) return false;
    if (!Usable(font, static_cast<UInt32>(c)) || font->AdvanceOf(static_cast<UInt32>(c)) == 0) return false;
    if (qzVokFontKind(font) != 4) return true;
    if (value == 0x20) return true;
    return qzVokFontHasGlyph(font, static_cast<UInt32>(c));
  } catch (const std::exception&) {
    return false;
  }
}

Int32 qzVokFontIsEdit(const PDF::VokFont* font) { return font && font->IsEditFont() ? 1 : 0; }

SDF::Obj* qzVokFontDict(const PDF::VokFont* font) {
  if (!font) return nullptr;
  if (font->IsEditFont()) return font->EditDict();
  try {
    return font->IsValid() ? font->GetSDFObj() : nullptr;
  } catch (const std::exception&) {
    return nullptr;
  }
}

Common::Rect qzVokFontBBox(const PDF::VokFont* font) {
  if (!font) return Common::Rect(0, 0, 0, 0);
  if (font->IsEditFont()) return Common::Rect(kQZEditFontBox[0], kQZEditFontBox[1], kQZEditFontBox[2], kQZEditFontBox[3]);
  try {
    return font->IsValid() ? font->GetBBox() : Common::Rect(0, 0, 0, 0);
  } catch (const std::exception&) {
    return Common::Rect(0, 0, 0, 0);
  }
}

double qzVokFontWidth(const PDF::VokFont* font, UInt32 code) {
  if (!font || font->IsEditFont()) return 0;
  try {
    return font->IsValid() ? font->GetWidth(code) : 0;
  } catch (const std::exception&) {
    return 0;
  }
}

bool qzVokFontIsSimple(const PDF::VokFont* font) {
  if (!font) return false;
  // Counting as simple sends the edit font through qzVokFontCodeFor, where a 16-bit value is its
  // own code: 0x41 gives 0x41.
  if (font->IsEditFont()) return true;
  try {
    return font->IsValid() && font->IsSimple();
  } catch (const std::exception&) {
    return false;
  }
}

bool qzVokFontIsEmbedded(const PDF::VokFont* font) {
  if (!font) return false;
  if (font->IsEditFont()) return true;
  try {
    return font->IsValid() && font->IsEmbedded();
  } catch (const std::exception&) {
    return false;
  }
}

bool qzVokFontGlyphIndex(const PDF::VokFont* font, UInt32 code, UInt32* index) {
  if (!font || !index) return false;
  if (font->IsEditFont()) {
    *index = code;
    return true;
  }
  try {
    return font->IsValid() && font->GetGlyphIndex(code, *index);
  } catch (const std::exception&) {
    return false;
  }
}

bool qzVokFontHasGlyph(PDF::VokFont* font, UInt32 code) {
  if (!font || font->IsEditFont() || !font->IsValid()) return false;
  try {
    const Int32 type = static_cast<Int32>(font->GetType());
    if (type == 3) {
      if (code > 255) return false;
      SDF::Obj* glyph = font->GetType3GlyphStream(code);
      if (!glyph) return false;
      // A Type 3 glyph counts as present when its stream's Length is above 0; the content itself
      // is not read.
      SDF::Obj* length = glyph->IsStream() ? qzObjFind(glyph, "Length") : nullptr;
      return length && length->IsNumber() && length->GetNumber() > 0;
    }
    if (type > 6) qzTrace("Unknown Zel Font type: %d\n", type);
    std::vector<Byte> ops;
    std::vector<double> points;
    // An empty path, as a space may have, counts as no glyph here.
    return font->GetGlyphPath(code, ops, points) && !ops.empty();
  } catch (const std::exception&) {
    return false;
  }
}

void qzVokFontFreeLut(PDF::VokFont* font) {
  if (!font) return;
  // Swapping with a temporary vector gives the memory back, which clear() need not do. For a
  // composite font the table fills again on demand, by a new walk or value by value from the
  // index.
  std::vector<UInt32>().swap(font->UnicodeLut());
}

}  // namespace zel
