/*
 * Builds a Type 0 font dictionary over a CIDFontType0 descendant from a font request and returns a
 * Font whose glyphs come from substitution. CreateFontByName and CreateFontLike only turn their
 * input into a FontRequest; both end in CreateFontForRequest, which does the work on the document.
 * That function looks in the document's font cache under the key from ByNameRegistryKey, and on a
 * miss it creates the objects, stores them in the cache and completes the descriptor. The
 * character set derived from the coverage text ties these steps together: it is part of the key,
 * it is stored as _CharSet, and it decides whether the text itself is kept.
 */
#include "PDF/Font/FontByName.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "Common/UString.h"
#include "Common/UnicodeBlockSet.h"
#include "PDF/Font/FontCreate.h"
#include "PDF/Font/FontGenerator.h"
#include "PDF/Font/FontImpl.h"
#include "PDF/Font/FontNames.h"
#include "SDF/Array.h"
#include "SDF/Dict.h"
#include "SDF/DocFontCache.h"
#include "SDF/Indirect.h"
#include "SDF/Name.h"
#include "SDF/Number.h"
#include "SDF/SDFDoc.h"
#include "SDF/Str.h"

namespace zel {
namespace PDF {
namespace Fnt {

namespace {

// Coverage texts beyond this many code points are cut: the text only
// steers the choice of a face and a descriptor entry.
constexpr UInt64 kMaxCoverageText = 1u << 20;

UString CoverageText(const FontSupport::FontRequest& request) {
  std::vector<UInt32> codes;
  for (const FontSupport::CodepointRange& r : request.GetCoverage()) {
    // The counter is 64 bits wide so that a range ending at the very top of the 32-bit space still
    // ends the loop instead of wrapping round to 0.
    for (UInt64 c = r.start; c < r.End() && codes.size() < kMaxCoverageText; ++c)
      codes.push_back(static_cast<UInt32>(c));
  }
  return codes.empty() ? UString() : UString(codes.data(), static_cast<int>(codes.size()));
}

// Windows character set numbers: 128 is Japanese, 129 Korean, 134 simplified Chinese and 136
// traditional Chinese.
bool IsCJKCharSet(Int32 charset) { return charset == 128 || charset == 129 || charset == 134 || charset == 136; }

SDF::Obj* PutName(SDF::Obj* dict, const char* key, const std::string& value) {
  return dict->Put(key, SDF::Name::FromString(value.data(), static_cast<UInt32>(value.size())))->second;
}

void PutText(SDF::Obj* dict, const char* key, const UString& text) {
  dict->PutNew<SDF::Str>(key, text);
}

}  // namespace

Int32 RequestCharSet(const FontSupport::FontRequest& request) {
  if (request.GetCoverage().Empty()) return UnicodeBlockSet::kDefault;
  const UString text = CoverageText(request);
  return UnicodeBlockSet::FromText(text.GetBuffer(), text.GetLength()).charset;
}

// For the name "Foo", character set 128, a fuzzy request and encoding 0 the key is
// "Foo_128_fuzzy_0"; with encoding -1 it is "Foo_128_fuzzy".
std::string ByNameRegistryKey(const std::string& font_name, Int32 charset, bool fuzzy, Int32 encoding) {
  std::string key = font_name + "_" + std::to_string(charset);
  if (fuzzy) key += "_fuzzy";
  if (encoding >= 0) key += "_" + std::to_string(encoding);
  return key;
}

Font CreateFontForRequest(SDF::SDFDoc& doc, const FontSupport::FontRequest& request, const UString& name,
                          Int32 encoding) {
  const UString ps_name = request.GetPostScriptName();
  const std::string given = name.ConvertToUtf8();
  // The test compares the UTF-8 byte count of the given name with GetLength of the PostScript
  // name, so non-ASCII letters count for more than one. An empty `name` leaves the PostScript name
  // in use.
  const std::string font_name =
      !given.empty() && given.size() >= static_cast<size_t>(ps_name.GetLength()) ? given : ps_name.ConvertToUtf8();
  const Int32 charset = RequestCharSet(request);
  const UString coverage = CoverageText(request);
  const bool cjk = IsCJKCharSet(charset);
  const std::string key = ByNameRegistryKey(font_name, charset, request.AllowsFallback(), encoding);

  InstallFontSaveHook();  // fonts made here are finished when the document is saved
  // A cached entry is reused only when its first descendant is a dictionary whose _CharSet equals
  // this request's. An entry of any other shape falls through, and a new font is built and stored
  // under the same key.
  if (SDF::Obj* found = SDF::GetCachedFont(doc, key.c_str())) {
    SDF::Obj* d = found->Resolve();
    SDF::Obj* descendants = d && d->IsDict() ? d->FindObj("DescendantFonts") : nullptr;
    SDF::Obj* first = descendants && descendants->IsArray() && descendants->Size() > 0
                          ? descendants->GetAt(0)->Resolve()
                          : nullptr;
    SDF::Obj* cs = first && first->IsDict() ? first->FindObj("_CharSet") : nullptr;
    if (cs && cs->IsNumber() && cs->GetNumber() == charset) {
      Font font(found);
      // Contents is written on a hit too, so for these character sets it follows the latest
      // request and not the one that created the font.
      if (cjk) {
        if (SDF::Obj* fd = first->FindObj("FontDescriptor"); fd && fd->IsDict()) PutText(fd, "Contents", coverage);
      }
      return font;
    }
  }

  SDF::Indirect* type0 = doc.CreateIndirectDict();
  SDF::Obj* t = type0->Resolve();
  t->PutNew<SDF::Name>("Type", "Font");
  t->PutNew<SDF::Name>("Subtype", "Type0");
  t->PutNew<SDF::Name>("Encoding", "Identity-H");
  PutName(t, "BaseFont", font_name);
  t->PutNew<SDF::Array>("_Subst");
  SDF::Indirect* cid = doc.CreateIndirectDict();
  auto descendants = SDF::MakeObj<SDF::Array>();
  descendants->PushBack(cid);
  t->Put("DescendantFonts", std::move(descendants));
  SDF::Obj* c = cid->Resolve();
  c->PutNew<SDF::Name>("Type", "Font");
  c->PutNew<SDF::Name>("Subtype", "CIDFontType0");
  PutName(c, "BaseFont", font_name);
  c->PutNew<SDF::Number>("_CharSet", charset);
  SDF::Indirect* info = doc.CreateIndirectDict();
  SDF::Obj* i = info->Resolve();
  i->PutNew<SDF::Str>("Registry", reinterpret_cast<const Byte*>("Adobe"), 5);
  i->PutNew<SDF::Str>("Ordering", reinterpret_cast<const Byte*>("Identity"), 8);
  i->PutNew<SDF::Number>("Supplement", 0);
  c->Put("CIDSystemInfo", info);
  if (encoding == 0) t->PutNew<SDF::Name>("ToUnicode", "Identity-H");
  if (encoding == 1) c->PutNew<SDF::Name>("CIDToGIDMap", "Identity");
  SDF::PutCachedFont(doc, key.c_str(), type0);

  SDF::Obj* fd = c->PutNew<SDF::Dict>("FontDescriptor");
  fd->PutNew<SDF::Name>("Type", "FontDescriptor");
  PutName(fd, "FontName", font_name);
  const std::string family(request.GetFamilyName().Data(), request.GetFamilyName().size());
  fd->PutNew<SDF::Str>("FontFamily", reinterpret_cast<const Byte*>(family.data()), static_cast<UInt32>(family.size()));
  fd->PutNew<SDF::Number>("FontWeight", request.GetWeight());
  // In the PDF descriptor flags 4 is the Symbolic bit and 64 the Italic bit, so 68 is both.
  fd->PutNew<SDF::Number>("Flags", request.IsItalic() ? 68 : 4);

  Font font(type0);
  // The request must be attached before the first metrics call below, since that call loads the
  // substitute this request selects.
  if (FontImpl* impl = font.GetImpl()) impl->SetSubstRequest(request);
  if (cjk) PutText(fd, "Contents", coverage);

  // Loads the substitute; with coverage, makes it able to show the text.
  font.GetUnitsPerEm();
  if (!coverage.Empty()) {
    font.PrepareToRenderText(coverage);
    font.GetUnitsPerEm();
  }
  if (FontImpl* impl = font.GetImpl()) {
    if (SDF::Obj* sd = impl->InitSubstFontDescriptor(); sd && sd->IsDict()) {
      // The substitute's descriptor gets the requested name and family, so that it agrees with the
      // BaseFont entries written above.
      PutName(sd, "FontName", font_name);
      sd->PutNew<SDF::Str>("FontFamily", reinterpret_cast<const Byte*>(family.data()),
                           static_cast<UInt32>(family.size()));
    }
  }
  return font;
}

Font CreateFontByName(SDF::SDFDoc& doc, const char* name, const UString* text, Int32 encoding) {
  const char* n = name ? name : "";
  FontSupport::FontRequest request;
  request.ParseName(StringRef(n));
  if (text && !text->Empty()) request.GetCoverage().AddText(*text);
  // "Foo-Bold" passes and is offered as the font name; "Foo Bold" and "Foo-Semi-Bold" do not, and
  // the PostScript name of the parsed request is used. A null `name` counts as an empty one.
  const bool usable = !std::strchr(n, ' ') && std::count(n, n + std::strlen(n), '-') <= 1;
  return CreateFontForRequest(doc, request, usable ? UString::FromUtf8StdString(n) : UString(), encoding);
}

Font CreateFontLike(SDF::SDFDoc& doc, const Font& font, const UString* text) {
  FontSupport::FontRequest request = BuildFontRequest(font);
  if (text && !text->Empty()) request.GetCoverage().AddText(*text);
  return CreateFontForRequest(doc, request, UString::FromUtf8StdString(font.GetName()), 0);
}

}  // namespace Fnt
}  // namespace PDF
}  // namespace zel
