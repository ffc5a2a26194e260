/*
 * Turns font names into substitution decisions: the standard font a name stands for, the
 * registered file to use, or a FontRequest built from a PDF font. Names are first reduced to a
 * comparable form, without subset tag, punctuation or style words, and then looked up in a sorted
 * alias table or in the registry. The registry is shared by the whole process behind one mutex,
 * while recent alias answers are kept per thread. Standard kinds are plain numbers used alike by
 * the alias table and the variant functions.
 */
#include "PDF/Font/FontNames.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <cwctype>
#include <map>
#include <mutex>
#include <vector>

#include "Common/Utf8.h"
#include "PDF/Font.h"
#include "PDF/Font/FontImpl.h"
#include "SDF/Name.h"
#include "SDF/Obj.h"

namespace zel {
namespace PDF {
namespace Fnt {

namespace {

using FontSupport::FontRequest;

// Case-sensitive, so callers searching for lower-case words must pass text that is already lower
// case.
bool Contains(StringRef text, const char* needle) { return text.Find(StringRef(needle)) != StringRef::npos; }

// Text that cannot be compared counts as different, which keeps an odd font name from ending the
// lookup with an exception.
bool EqualsNoCase(StringRef a, const char* b) {
  try {
    return a.EqualsIgnoreCase(StringRef(b));
  } catch (...) {
    return false;
  }
}

// Decodes one UTF-8 code point at `i`; false on a malformed or cut sequence.
bool DecodeUtf8(const std::string& s, std::size_t i, UInt32& cp, std::size_t& len) {
  len = Common::DecodeUtf8(s.data() + i, s.size() - i, cp);
  return len != 0;
}

// Rewrites a family into a compact word: punctuation dropped, the letter
// after it capitalised, at most 31 bytes.
std::string CompactFamily(const std::string& in) {
  // Applied to "Times New Roman" this gives "TimesNewRoman", and "courier new" becomes
  // "courierNew", as the first letter keeps its case.
  constexpr std::size_t kMax = 31;
  std::string out;
  bool mark = false;
  for (std::size_t i = 0; i < in.size();) {
    UInt32 cp = 0;
    std::size_t len = 0;
    // Malformed text is not compacted at all: the original bytes come back, cut to the limit.
    if (!DecodeUtf8(in, i, cp, len)) return in.substr(0, std::min(in.size(), kMax));
    // Letters beyond Latin-1 punctuation count as word characters whatever
    // the process locale says.
    const bool word = cp == '_' || (cp < 0x80 ? std::isalnum(static_cast<int>(cp)) != 0
                                              : cp >= 0xC0 || std::iswalnum(static_cast<wint_t>(cp)));
    if (!word) {
      mark = true;
      i += len;
      continue;
    }
    // Tested before appending, so the limit falls between whole code points and not inside one.
    if (out.size() + len > kMax) break;
    if (mark && cp >= 'a' && cp <= 'z') out.push_back(static_cast<char>(cp - 'a' + 'A'));
    else out.append(in, i, len);
    mark = false;
    i += len;
  }
  return out;
}

// Kinds run in fours of regular, bold, italic and bold italic: 0 to 3 for Times, 4 to 7 for
// Helvetica, 8 to 11 for Courier. Symbol is 12 in every style and ZapfDingbats 13.
struct Alias {
  const char* name;
  Int32 kind;
};

// The aliases of the standard fonts, sorted once by CompareFontNames.
const std::vector<Alias>& AliasTable() {
  static const std::vector<Alias> table = [] {
    std::vector<Alias> t = {
        {"TimesNewRoman", 0}, {"TimesNewRomanPS", 0}, {"TimesNewRomanPSMT", 0}, {"TimesRoman", 0},
        {"TimesBold", 1}, {"TimesNewRomanBold", 1}, {"TimesNewRomanPSBold", 1}, {"TimesNewRomanPSMTBold", 1},
        {"TimesItalic", 2}, {"TimesNewRomanItalic", 2}, {"TimesNewRomanPSItalic", 2},
        {"TimesNewRomanPSMTItalic", 2}, {"TimesBoldItalic", 3}, {"TimesNewRomanBoldItalic", 3},
        {"TimesNewRomanPSBoldItalic", 3}, {"TimesNewRomanPSMTBoldItalic", 3}, {"Arial", 4}, {"ArialMT", 4},
        {"Helvetica", 4}, {"ArialBold", 5}, {"ArialMTBold", 5}, {"HelveticaBold", 5}, {"ArialItalic", 6},
        {"ArialMTItalic", 6}, {"HelveticaItalic", 6}, {"HelveticaOblique", 6}, {"ArialBoldItalic", 7},
        {"ArialMTBoldItalic", 7}, {"HelveticaBoldItalic", 7}, {"HelveticaBoldOblique", 7}, {"Courier", 8},
        {"CourierNew", 8}, {"CourierNewPSMT", 8}, {"CourierBold", 9}, {"CourierNewBold", 9},
        {"CourierNewPSMTBold", 9}, {"CourierItalic", 10}, {"CourierNewItalic", 10}, {"CourierNewPSMTItalic", 10},
        {"CourierOblique", 10}, {"CourierBoldItalic", 11}, {"CourierBoldOblique", 11},
        {"CourierNewBoldItalic", 11}, {"CourierNewPSMTBoldItalic", 11}, {"Symbol", 12}, {"SymbolBold", 12},
        {"SymbolBoldItalic", 12}, {"SymbolItalic", 12}, {"SymbolMT", 12}, {"ZapfDingbats", 13}};
    // The binary search in StandardFontKindOf uses the same comparison; sorting by any other order
    // would make it miss entries.
    std::sort(t.begin(), t.end(), [](const Alias& a, const Alias& b) { return CompareFontNames(a.name, b.name) < 0; });
    return t;
  }();
  return table;
}

// The mutex covers both members. Families map to styles, and each style to a file path and face
// index.
struct Registry {
  std::mutex mutex;
  std::map<std::string, FontStyleTable> families;
  UString collections[kCollectionCount];
};

Registry& GetRegistry() {
  static Registry r;
  return r;
}

// Erases the first occurrence only and tells whether there was one, which lets StandardFontKindOf
// detect and strip a style word in one step.
bool RemoveFirst(std::string& text, const char* word) {
  const std::size_t at = text.find(word);
  if (at == std::string::npos) return false;
  text.erase(at, std::strlen(word));
  return true;
}

// Accepts a PDF string or name and returns UTF-8; a null or other object gives empty text, so
// callers need not check the type.
std::string ObjText(SDF::Obj* o) {
  if (!o) return std::string();
  if (o->IsString()) return o->GetAsPDFText();
  if (o->IsName()) {
    const char* n = o->GetName();
    return UString(n, -1, kEncodingPDFName).ConvertToUtf8();
  }
  return std::string();
}

int Utf16Length(const std::string& utf8) { return UString(StringRef(utf8)).GetLength(); }

}  // namespace

// Text that the Unicode conversion rejects is lowered byte by byte instead, so the caller gets a
// result either way.
std::string LowerCaseText(StringRef text) {
  try {
    UString u(text);
    u.ToLower();
    return u.ConvertToUtf8();
  } catch (...) {
    std::string s(text.Data() ? text.Data() : "", text.size());
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
  }
}

// Returns a byte offset or -1. Empty text gives -1 even for an empty needle, which otherwise
// matches at 0. Bytes are folded one at a time, so multi-byte characters are not case-folded as
// characters.
Int32 FindIgnoringCase(StringRef text, StringRef needle) {
  if (text.size() == 0) return -1;
  if (needle.size() == 0) return 0;
  if (needle.size() > text.size()) return -1;
  const auto up = [](char c) { return std::towupper(static_cast<unsigned char>(c)); };
  for (UInt32 i = 0; i + needle.size() <= text.size(); ++i) {
    UInt32 k = 0;
    while (k < needle.size() && up(text.Data()[i + k]) == up(needle.Data()[k])) ++k;
    if (k == needle.size()) return static_cast<Int32>(i);
  }
  return -1;
}

// Rewrites `family` in place and reports the style. "ABCDEF+Arial-BoldMT" loses its tag, splits at
// the dash and leaves family "Arial", style "BoldMT" and bold set.
void SplitFontName(std::string& family, std::string& style, bool& bold, bool& italic) {
  bold = italic = false;
  style.clear();
  if (family.size() > 7 && family.find('+') == 6) family.erase(0, 7);
  // A comma takes precedence over a dash, and the search starts at 1 so that a leading separator
  // cannot produce an empty family.
  std::size_t sep = family.find(',', 1);
  if (sep == std::string::npos && !family.empty()) sep = family.find('-', 1);
  if (family.empty()) sep = std::string::npos;
  if (sep != std::string::npos) style = family.substr(sep + 1);
  if (!style.empty()) {
    bold = FindIgnoringCase(style, "Bold") >= 0 || FindIgnoringCase(style, "Black") >= 0 ||
           FindIgnoringCase(style, "Demi") >= 0;
    italic = FindIgnoringCase(style, "Italic") >= 0 || FindIgnoringCase(style, "Oblique") >= 0;
    // The suffix is cut off only if it names a recognised style. "Foo-Light" reports style "Light"
    // but keeps it in the family, which compacts to "FooLight".
    if (bold || italic) family.resize(sep);
  }
  family = CompactFamily(family);
  // "TimesNewRomanPSMT" ends as "TimesNewRoman", while "ArialMT" matches neither ending and stays.
  if (StringRef(family).EndsWith("MS")) family.resize(family.size() - 2);
  if (StringRef(family).EndsWith("PSMT")) family.resize(family.size() - 4);
  // Puts back the "MS" just removed, so every Trebuchet spelling leads to one key.
  if (FindIgnoringCase(family, "Trebuchet") >= 0) family = "TrebuchetMS";
}

// The last registration of a family and style wins. Keys are stored as given, so they must match
// what LookupSubstFontFile searches for.
void RegisterSubstFontFile(const std::string& family, const std::string& style, const UString& path,
                           Int32 face_index) {
  Registry& r = GetRegistry();
  std::lock_guard<std::mutex> lock(r.mutex);
  r.families[family][style] = {path, face_index};
}

void RegisterSubstFontFace(const std::string& family, const std::string& style, const UString& path,
                           Int32 face_index) {
  Registry& r = GetRegistry();
  std::lock_guard<std::mutex> lock(r.mutex);
  FontStyleTable& styles = r.families[family];
  // The first face of a family also becomes its "Regular" entry, whatever its style. Registering
  // "Bold" first yields both "Regular" and "Bold" for that file, until a real "Regular" replaces
  // the former.
  if (styles.empty()) styles = MakeRegularStyleTable(path, face_index);
  styles[style] = {path, face_index};
}

FontStyleTable MakeRegularStyleTable(const UString& path, Int32 face_index) {
  return FontStyleTable{{"Regular", {path, face_index}}};
}

// Empties the collection files along with the families, under the same lock.
void ClearSubstFontFileRegistry() {
  Registry& r = GetRegistry();
  std::lock_guard<std::mutex> lock(r.mutex);
  r.families.clear();
  for (UString& c : r.collections) c = UString();
}

// Returns false with `path` untouched and `face_index` 0 if no family matches. The parts come from
// SplitFontName before the lock is taken.
bool LookupSubstFontFile(const std::string& name, UString& path, Int32& face_index) {
  face_index = 0;
  std::string family = name, style;
  bool bold = false, italic = false;
  SplitFontName(family, style, bold, italic);
  if (style.empty()) style = "Regular";
  Registry& r = GetRegistry();
  std::lock_guard<std::mutex> lock(r.mutex);
  const std::pair<UString, Int32>* hit = nullptr;
  // The name exactly as given is tried before the reduced family, so a full name that was
  // registered as a key takes priority.
  if (auto it = r.families.find(name); it != r.families.end() && !it->second.empty()) {
    auto s = it->second.find(style);
    hit = s != it->second.end() ? &s->second : &it->second.begin()->second;
  } else if (auto f = r.families.find(family); f != r.families.end() && !f->second.empty()) {
    const auto& styles = f->second;
    auto s = styles.find(style);
    // Each step runs only while no style was found: bold italic tries "BoldItalic", then "Italic",
    // then "Bold". Style "BoldMT" thus reaches "Bold", and a family without a match still supplies
    // its first entry.
    if (s == styles.end() && bold && italic) s = styles.find("BoldItalic");
    if (s == styles.end() && italic) s = styles.find("Italic");
    if (s == styles.end() && bold) s = styles.find("Bold");
    hit = s != styles.end() ? &s->second : &styles.begin()->second;
  }
  if (!hit) return false;
  path = hit->first;
  face_index = hit->second;
  return true;
}

// An index out of range is ignored without an error, and an empty path clears the slot.
void SetCollectionSubstFile(Int32 index, const UString& path) {
  if (index < 0 || index >= kCollectionCount) return;
  Registry& r = GetRegistry();
  std::lock_guard<std::mutex> lock(r.mutex);
  r.collections[index] = path;
}

// Returns by value, so the caller's string does not depend on the registry once the lock is
// released.
UString GetCollectionSubstFile(Int32 index) {
  if (index < 0 || index >= kCollectionCount) return UString();
  Registry& r = GetRegistry();
  std::lock_guard<std::mutex> lock(r.mutex);
  return r.collections[index];
}

// Expects the lower-case spelling, as the comparison is exact. The result is an index below
// kCollectionCount, or -1 for an unknown name.
Int32 CollectionIndexOfName(StringRef name) {
  static const char* const kNames[kCollectionCount] = {"identity", "japan1", "japan2", "gb1", "cns1", "korea1"};
  for (Int32 i = 0; i < kCollectionCount; ++i)
    if (name == StringRef(kNames[i])) return i;
  return -1;
}

// Ignores case and any punctuation after the first character, so "Times-New Roman" equals
// "timesnewroman" and "Arial-" equals "Arial". Punctuation at the very start still counts. Orders
// names for the alias table; neither argument may be null.
int CompareFontNames(const char* a, const char* b) {
  std::size_t i = 0, j = 0;
  for (;;) {
    const bool a_end = a[i] == 0, b_end = b[j] == 0;
    if (a_end && b_end) return 0;
    if (b_end) return 1;
    if (a_end) return -1;
    const int ca = std::tolower(static_cast<unsigned char>(a[i]));
    const int cb = std::tolower(static_cast<unsigned char>(b[j]));
    if (ca != cb) return ca < cb ? -1 : 1;
    ++i;
    while (a[i] && !std::isalnum(static_cast<unsigned char>(a[i]))) ++i;
    ++j;
    while (b[j] && !std::isalnum(static_cast<unsigned char>(b[j]))) ++j;
  }
}

// Words are removed in the order listed, so a longer word must precede one it contains.
void RemoveWords(std::string& text, std::initializer_list<const char*> words) {
  for (const char* w : words) RemoveFirst(text, w);
}

namespace {

Int32 StandardFontKindOf(const char* name, std::initializer_list<const char*> words);

// The answers for the names asked last on this thread without extra words:
// every simple font asks once for its name when made, and a document's
// fonts, generated appearances' fonts above all, share a few names. The
// answer depends on the name alone.
Int32 RememberedStandardFontKind(const char* name) {
  struct Answer {
    std::string name;
    Int32 kind = kNoStandardKind;
  };
  constexpr std::size_t kKept = 4;
  thread_local Answer kept[kKept];
  thread_local std::size_t next = 0;
  // An empty name marks an unused slot, which is why an empty request is neither matched here nor
  // stored below.
  for (const Answer& a : kept)
    if (!a.name.empty() && a.name == name) return a.kind;
  const Int32 kind = StandardFontKindOf(name, {});
  // Long names are rare and not kept, so that the cache stays small.
  if (*name && std::strlen(name) <= 64) {
    kept[next] = Answer{name, kind};
    // Slots are reused in turn: the fifth distinct name replaces the first. Being per thread, the
    // cache needs no lock.
    next = (next + 1) % kKept;
  }
  return kind;
}

}  // namespace

Int32 GetStandardFontKind(const char* name, std::initializer_list<const char*> words) {
  if (!name) return kNoStandardKind;
  // The remembered answers are stored by name alone, so a call with extra words must bypass them.
  if (words.size() == 0) return RememberedStandardFontKind(name);
  return StandardFontKindOf(name, words);
}

namespace {

// Moves the style words to the end in one fixed order, then searches the alias table.
// "Arial-BoldMT" becomes "arial-mt" and then "arial-mtBold", which equals "ArialMTBold" and gives
// kind 5.
Int32 StandardFontKindOf(const char* name, std::initializer_list<const char*> words) {
  std::string n(name);
  for (char& c : n) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  const bool bold = RemoveFirst(n, "bold");
  bool italic = RemoveFirst(n, "italic");
  if (RemoveFirst(n, "oblique")) italic = true;
  RemoveWords(n, words);
  if (bold && italic) n += "BoldItalic";
  else if (bold) n += "Bold";
  else if (italic) n += "Italic";
  const std::vector<Alias>& t = AliasTable();
  auto it = std::lower_bound(t.begin(), t.end(), n,
                             [](const Alias& a, const std::string& key) { return CompareFontNames(a.name, key.c_str()) < 0; });
  // lower_bound returns the first entry not below the key, so equality has to be confirmed before
  // its kind is used.
  if (it != t.end() && CompareFontNames(it->name, n.c_str()) == 0) return it->kind;
  return kNoStandardKind;
}

}  // namespace

// Looser than GetStandardFontKind: width and weight words are dropped too.
// "ABCDEF+Helvetica-Condensed-Bold" reduces to "helvetica" plus "Bold" and gives 5.
Int32 GetStandardFontKindOfBaseFont(const char* name) {
  if (!name) return kNoStandardKind;
  std::string n(name);
  if (const std::size_t plus = n.find('+'); plus != std::string::npos) n.erase(0, plus + 1);
  n.erase(std::remove_if(n.begin(), n.end(), [](char c) { return c == ' ' || c == '-' || c == '+' || c == ','; }),
          n.end());
  // "condensed" stands before "cond", since removing the short form first would leave "ensed"
  // behind.
  return GetStandardFontKind(n.c_str(), {"neue", "obl", "condensed", "cond", "medium", "regular"});
}

namespace {
bool ReqBold(const FontRequest& r) { return r.HasStyle(6); }
bool ReqItalic(const FontRequest& r) { return r.HasStyle(FontRequest::kItalic); }
}  // namespace

// Yields 0 to 3, the Times block of the alias table's kinds.
Int32 TimesVariant(const FontRequest& r) {
  const bool b = ReqBold(r), i = ReqItalic(r);
  return b && i ? 3 : b ? 1 : i ? 2 : 0;
}

// The same selection shifted to the Helvetica block, 4 to 7.
Int32 HelveticaVariant(const FontRequest& r) {
  const bool b = ReqBold(r), i = ReqItalic(r);
  return b && i ? 7 : b ? 5 : i ? 6 : 4;
}

// The same selection shifted to the Courier block, 8 to 11.
Int32 CourierVariant(const FontRequest& r) {
  const bool b = ReqBold(r), i = ReqItalic(r);
  return b && i ? 11 : b ? 9 : i ? 10 : 8;
}

// Matches whole family names only. "Times New Roman" is not accepted here, though FamilyBase14Kind
// finds it through the word "times".
Int32 ExactBase14Kind(const FontRequest& r) {
  const StringRef f = r.GetFamilyName();
  if (EqualsNoCase(f, "Times") || EqualsNoCase(f, "Times Roman")) return TimesVariant(r);
  if (EqualsNoCase(f, "helvetica")) return HelveticaVariant(r);
  if (EqualsNoCase(f, "courier") || EqualsNoCase(f, "courier new")) return CourierVariant(r);
  return kNoStandardKind;
}

// Needs lower-case input for its substring tests. "sans serif" is excluded explicitly because it
// contains "serif".
bool IsSerifFamily(StringRef n) {
  return Contains(n, "times") || EqualsNoCase(n, "georgia") || EqualsNoCase(n, "garamond") ||
         EqualsNoCase(n, "cambria") || Contains(n, "alatino") || (Contains(n, "serif") && !Contains(n, "sans serif"));
}

// Also needs lower-case input; the leading space in " sans" requires a separate last word, as in
// "open sans".
bool IsSansFamily(StringRef n) {
  return Contains(n, "helvetica") || Contains(n, "arial") || EqualsNoCase(n, "calibri") ||
         (Contains(n, "akzidenz") && Contains(n, "grotes")) || Contains(n, "sans serif") || n.EndsWith(" sans");
}

// Lowers the name once for the family tests. Serif is tested first, so a name with words of both
// groups gets a Times variant.
Int32 FamilyBase14Kind(const FontRequest& r) {
  const std::string lower = LowerCaseText(r.GetFamilyName());
  if (IsSerifFamily(lower)) return TimesVariant(r);
  if (IsSansFamily(lower)) return HelveticaVariant(r);
  if (EqualsNoCase(lower, "courier") || EqualsNoCase(lower, "courier new")) return CourierVariant(r);
  return kNoStandardKind;
}

bool FaceMatchesFamily(StringRef face_family, StringRef face_style, StringRef requested) {
  const auto skip = [](char c) { return c == ' ' || c == '_' || c == '-' || c == '.'; };
  UInt32 i = 0, j = 0;
  for (;;) {
    while (i < face_family.size() && skip(face_family.Data()[i])) ++i;
    while (j < requested.size() && skip(requested.Data()[j])) ++j;
    if (i == face_family.size() || j == requested.size()) break;
    if (face_family.Data()[i] != requested.Data()[j]) break;
    ++i;
    ++j;
  }
  // Both names must be used up, since a name that is merely the start of the other is no match.
  if (i == face_family.size() && j == requested.size()) return true;
  if (EqualsNoCase(requested, "Times New Roman")) return face_family == StringRef("Liberation Serif");
  if (requested == StringRef("Arial"))
    return face_family == StringRef("Open Sans") || face_family == StringRef("Arimo");
  if (requested == StringRef("Arial Narrow"))
    return face_family == StringRef("Arial") && face_style == StringRef("Narrow");
  if (requested == StringRef("Arial Unicode")) return face_family == StringRef("Arial Unicode MS");
  return false;
}

// Takes the longer of FontFamily and FontName, with FontFamily winning a tie. FontName may still
// carry a subset tag, which BuildFontRequest strips afterwards.
UString GetDescriptorFamilyName(FontImpl& font) {
  SDF::Obj* fd = font.GetDescriptor();
  if (!fd) return UString(StringRef(font.GetName()));
  const std::string family = ObjText(fd->FindObj("FontFamily"));
  const std::string fontname = ObjText(fd->FindObj("FontName"));
  return UString(StringRef(Utf16Length(fontname) > Utf16Length(family) ? fontname : family));
}

// A font without an implementation yields a default request.
FontRequest BuildFontRequest(const Font& font) {
  FontImpl* impl = font.GetImpl();
  return impl ? BuildFontRequest(*impl) : FontRequest();
}

// Combines the descriptor, the font's flags and words in its name into one request. Composite
// fonts also get a type chosen from their CID ordering; simple fonts do not.
FontRequest BuildFontRequest(FontImpl& font) {
  FontRequest request;
  if (SDF::Obj* dict = font.GetSDFObj()) {
    SDF::Obj* s = dict->FindObj("__zelSubst");
    if (s && s->IsName()) {
      FontRequest stored;
      // A request stored in the font dictionary overrides everything below, but only if its hex
      // text parses; otherwise the request is built from the font.
      if (stored.FromHex(StringRef(s->GetName()))) return stored;
    }
  }
  std::string family;
  Int32 weight = 500;
  if (SDF::Obj* fd = font.GetDescriptor()) {
    family = GetDescriptorFamilyName(font).ConvertToUtf8();
    SDF::Obj* w = fd->FindObj("FontWeight");
    if (w && w->IsNumber()) {
      const double v = w->GetNumber();
      // The limits are applied before the cast, because converting NaN or a huge double to an
      // integer is undefined. A weight of 1200 becomes 900, and 700.5 becomes 700.
      weight = v != v ? 500 : v >= 901 ? 900 : v <= 99 ? 100 : static_cast<Int32>(v);
    }
  }
  if (family.empty()) family = font.GetName();
  // A plus sign at index 6 or earlier ends a subset tag; one further along is kept as part of the
  // name.
  if (const std::size_t plus = family.find('+'); plus != std::string::npos && plus <= 6) family.erase(0, plus + 1);
  request.SetFamilyName(StringRef(family));
  const std::string lower = LowerCaseText(family);
  const StringRef l(lower);
  // Any one sign of boldness is enough. The default weight of 500 stays below the limit, so a
  // missing FontWeight does not make a font bold.
  if (font.IsForceBold() || weight > 600 || l.EndsWith("bold")) request.SetWeight(FontRequest::kWeightBold);
  if (font.IsItalic()) request.SetWeight(FontRequest::kItalic);
  if (font.IsFixedWidth() || Contains(l, "consolas") || Contains(l, "mono") || Contains(l, "courier") ||
      Contains(l, "typewriter") || (Contains(l, "source") && Contains(l, "code")))
    request.SetWeight(FontRequest::kMonospace);
  if (font.IsSerif() || Contains(l, "times") || Contains(l, "roman") || Contains(l, "palatino") ||
      Contains(l, "georgia") || Contains(l, "cambria") || (Contains(l, "serif") && !Contains(l, "sans")))
    request.SetWeight(FontRequest::kSerif);
  // The orderings are matched by prefix, so "Japan1" and "Japan2" are treated alike; an unknown
  // ordering leaves the type unset.
  if (!font.IsSimple()) {
    const std::string ordering = font.GetCIDOrdering();
    const StringRef o(ordering);
    if (o.StartsWith("Japan")) request.SetType(24);
    else if (o.StartsWith("Korea")) request.SetType(26);
    else if (o.StartsWith("CNS1")) request.SetType(14);
    else if (o.StartsWith("GB1")) request.SetType(13);
  }
  return request;
}

}  // namespace Fnt
}  // namespace PDF
}  // namespace zel
