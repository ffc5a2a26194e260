// Finding and making engine fonts: the font providers, name substitution,
// the face search with its style attributes, fonts made from faces and
// the document's font cache.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <iterator>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "FontSupport/FontRequest.h"
#include "FontSupport/FreeTypeFace.h"
#include "FontSupport/FreeTypeLibrary.h"
#include "FontSupport/iFontProvider.h"
#include "PDF/Font/FontConfigFontProvider.h"
#include "PDF/Font/FontCreate.h"
#include "PDF/Font/FontUtil.h"
#include "SDF/Placeholders.h"
#include "global/Istr.h"
#include "global/VokError.h"
#include "global/VokFile.h"
#include "global/VokProgress.h"
#include "global/VokUtil.h"
#include "qzd/QZBridge.h"
#include "qzd/QZFont.h"
#include "qzd/QZGlobal.h"
#include "qzd/QZPage.h"
#include "qzd/QZUnicodeTables.h"
#include "qzd/VokFont.h"

namespace zel {
namespace {

using Providers = std::vector<std::shared_ptr<FontSupport::iFontProvider>>;

// Null until the first provider is added. The order of the list is the order in which a search
// asks.
Providers* g_providers = nullptr;
// The font library the installed-font provider draws on, kept while the
// provider is listed even when the library lets its own instance go.
std::shared_ptr<FT::FreeTypeLibrary>* g_provider_library = nullptr;
// Means that no further attempt is due, not that a provider exists: it is also set when creation
// failed or gave none.
bool g_default_installed = false;

// Both passes of a search ask for this size and resolution. The fonts made here use only the
// face's data and name.
constexpr UInt32 kCharSize = 12;
constexpr UInt32 kResolution = 72;

// Style attributes of the name's words, in the order they are applied.
struct WordAttribute {
  UInt32 flag;  // qzFontNameStyleFlags bit
  UInt16 attribute;
};
// Several rows can apply to one name, each with its own call: flags 0x100200 set attribute 5 and
// then 6, so reordering the rows changes the order of the calls.
constexpr WordAttribute kWordAttributes[] = {
    {0x1, 128},    // mono
    {0x2, 64},     // serif
    {0x40, 16},    // italic, obliq
    {0x100000, 5}, // semi
    {0x200, 6},    // bold
    {0x400, 1},    // thin
    {0x800, 3},    // light
    {0x1000, 4},   // medium
    {0x4000, 8},   // black
    {0x200000, 9}, // ultrablack
    {0x400000, 7}, // heavy
};

// Makes the text's characters part of the request, so that a face is sought that covers them. A
// null or empty text adds no such condition.
void AddText(FontSupport::FontRequest& request, const char* text) {
  if (!text || !*text) return;
  UInt32* codes = utf8towcharAlloc(text);
  if (!codes) return;
  const std::size_t n = wcharlen(codes);
  if (n) request.AddCoverage(std::span<const UInt32>(codes, n));
  std::free(codes);
}

std::shared_ptr<FT::FreeTypeFace> Search(FontSupport::FontRequest& request, const char* text) {
  AddText(request, text);
  request.ClearAllowFallback();
  if (auto face = qzFontProvidersFindFace(request, kCharSize, kResolution)) return face;
  request.SetAllowFallback();
  return qzFontProvidersFindFace(request, kCharSize, kResolution);
}


// TrueType outlines (or a collection of them).
bool IsTrueTypeData(const std::shared_ptr<FT::FreeTypeFace>& face) {
  const auto data = face->GetData();
  if (!data.first || data.second < 4) return false;
  const Byte* b = data.first;
  return (b[0] == 0 && b[1] == 1 && b[2] == 0 && b[3] == 0) || std::memcmp(b, "true", 4) == 0 ||
         std::memcmp(b, "ttcf", 4) == 0;
}

// Compares pointers and does not look into the font, so it can be asked about a cached pointer
// whose font may belong to another document.
bool FontBelongsTo(const QZDoc* doc, const PDF::VokFont* font) {
  if (!doc || !font) return false;
  for (auto& entry : doc->fonts)
    if (entry.second.get() == font) return true;
  return false;
}

}  // namespace

// Folders go to a web-font provider of an editing host, which registers
// under "TextEditWebFontProvider"; the library's own providers take none.
void qzFontProvidersSetFolder(const char*) {}

// The result is 0 in each case, so it does not tell whether a provider was added;
// qzFontProvidersCount does.
UInt32 qzFontProvidersInstallDefault() {
  if (g_default_installed) return 0;
  try {
    auto library = PDF::Fnt::ProcessFreeTypeLibrary();
    if (!library) return 0;  // retried by the first search
    auto provider = PDF::CreateFontConfigFontProvider(*library);
    g_default_installed = true;
    if (provider) {
      if (!g_provider_library) g_provider_library = new std::shared_ptr<FT::FreeTypeLibrary>();
      *g_provider_library = library;
      qzFontProvidersAdd(provider);
    }
  } catch (const std::exception&) {
    // An exception ends the attempts: searches do not retry until qzFontProvidersFree clears the
    // flag.
    g_default_installed = true;
  }
  return 0;
}

void qzFontProvidersAdd(std::shared_ptr<FontSupport::iFontProvider> provider) {
  if (!provider) return;
  if (!g_providers) g_providers = new Providers();
  g_providers->push_back(std::move(provider));
}

UInt32 qzFontProvidersCount() { return g_providers ? static_cast<UInt32>(g_providers->size()) : 0; }

// The providers go before the library they draw on. Clearing the flag lets the next search install
// the default provider afresh.
void qzFontProvidersFree() {
  delete g_providers;
  g_providers = nullptr;
  delete g_provider_library;
  g_provider_library = nullptr;
  g_default_installed = false;
}

// The first provider with a face wins and later ones are not asked. An installation still due is
// tried first, on every search until it is settled.
std::shared_ptr<FT::FreeTypeFace> qzFontProvidersFindFace(const FontSupport::FontRequest& request, UInt32 size,
                                                         UInt32 resolution) {
  if (!g_default_installed) qzFontProvidersInstallDefault();
  if (!g_providers) return {};
  for (auto& p : *g_providers)
    if (p)
      if (auto face = p->GetFace(request, size, resolution)) return face;
  return {};
}

// Three sources in order: the substitution table, the forced name, the name itself. The output is
// cleared before the name is read, so the two must not be the same buffer.
void qzFontNameSubstitute(const char* name, char* out) {
  if (!out) return;
  out[0] = 0;
  if (!name) return;
  char match[kQZFontNameRoom];
  qzFontMatchNameSimple(nullptr, match, name, nullptr, false);
  QZGlobal* g = qzdGetGlobal();
  if (g && g->font_subst_table) {
    const Byte* data = vokBufferData(g->font_subst_table);
    // Each entry takes 200 bytes, 100 for the name sought and 100 for its replacement. A partial
    // entry at the end is ignored: 450 bytes give two entries.
    const UInt64 n = vokBufferLength(g->font_subst_table) / 200;
    for (UInt64 i = 0; i < n; ++i) {
      const char* from = reinterpret_cast<const char*>(data + 200 * i);
      // An entry whose first half has no closing zero is passed over, which keeps the comparison
      // from running on into the second half.
      if (strnlen(from, 100) < 100 && std::strcmp(from, match) == 0) {
        // Reads at most 99 bytes, so a replacement without a closing zero does not lead past its
        // entry.
        std::snprintf(out, kQZFontNameRoom, "%.99s", from + 100);
        return;
      }
    }
  }
  if (g && g->forced_font_name[0]) {
    std::snprintf(out, kQZFontNameRoom, "%.99s", g->forced_font_name);
    return;
  }
  std::snprintf(out, kQZFontNameRoom, "%.127s", name);
}

void qzFontBuildRequest(FontSupport::FontRequest& out, const char* name, const QZFontSpec* spec) {
  out = FontSupport::FontRequest(StringRef(name ? name : ""));
  if (spec) {
    // Despite its name SetWeight also takes style attributes: the codes are those of
    // kWordAttributes, where 16 is italic, 128 mono and 64 serif.
    if (spec->bold) out.SetWeight(6);
    if (spec->italic) out.SetWeight(16);
    if (spec->monospace) out.SetWeight(128);
    // Serif is the default: a description with all bytes 0 asks for attribute 64. With no
    // description at all nothing is asked here.
    if (!spec->sans_serif) out.SetWeight(64);
  }
  // The words of the name come after the description and add to it, so a name with a bold word
  // asks for bold even when the bold byte is 0.
  const UInt32 words = name ? qzFontNameStyleFlags(name) : 0;
  for (const WordAttribute& w : kWordAttributes)
    if (words & w.flag) out.SetWeight(w.attribute);
}

std::shared_ptr<FT::FreeTypeFace> qzGetZELFontFileFace(const char* name, const QZFontSpec* spec, const char* text,
                                                       const char* folder) {
  try {
    qzFontProvidersSetFolder(folder);
    FontSupport::FontRequest request;
    qzFontBuildRequest(request, name, spec);
    return Search(request, text);
  } catch (...) {
    qzMessage("Unexpected exception in qzGetZELFontFileFace\n");
    return {};
  }
}

// Finds a face, makes sure it has TrueType outlines, and then either returns the font embedded
// earlier for the same face or embeds it, marks it and enters it in the table of embedded fonts.
// Null means that no usable face was found or that a step failed.
PDF::VokFont* qzGetVokFontFromZelFont(QZDoc* doc, const QZFontSpec* spec, const char* text, const char* folder) {
  if (!qzDocGetLibraryDoc(doc) || !spec) return nullptr;
  try {
    std::shared_ptr<FT::FreeTypeFace> face;
    // A valid library font replaces spec->name, which is then not read: the name comes from the
    // font's dictionary.
    if (spec->font && spec->font->IsValid()) {
      try {
        char base[kQZFontNameRoom];
        qzFontGetBaseName(spec->font->GetSDFObj(), base, sizeof base);
        FontSupport::FontRequest request;
        QZFontSpec from_font = *spec;
        // Italic is taken from the font itself, in a copy that leaves the caller's description
        // unchanged. Bold still comes from the description or from the words of the name.
        from_font.italic = spec->font->IsItalic() ? 1 : 0;
        // A subset name such as "ABCDEF+Arimo" is searched as "Arimo", since installed fonts do
        // not carry the prefix.
        qzFontBuildRequest(request, vokSkipSubsetPrefix(base), &from_font);
        face = Search(request, text);
      } catch (...) {
        qzMessage("Unexpected exception in qzGetZELFontFileFace\n");
        return nullptr;
      }
    } else {
      face = qzGetZELFontFileFace(spec->name, spec, text, folder);
    }
    if (face && !IsTrueTypeData(face)) {
      // The library embeds TrueType outlines only: a face of another kind
      // gives way to the installed TrueType families of the same look.
      face.reset();
      const char* const mono[] = {"DejaVu Sans Mono", "Liberation Mono"};
      const char* const sans[] = {"DejaVu Sans", "Liberation Sans", "Arimo"};
      const char* const serif[] = {"DejaVu Serif", "Liberation Serif", "Tinos"};
      std::vector<const char*> families;
      // The order of the families is the order of preference. sans_serif alone gives sans, then
      // serif; neither byte gives serif, then sans; monospace puts the mono families ahead of
      // both.
      if (spec->monospace) families.insert(families.end(), std::begin(mono), std::end(mono));
      if (spec->sans_serif || spec->monospace) families.insert(families.end(), std::begin(sans), std::end(sans));
      families.insert(families.end(), std::begin(serif), std::end(serif));
      if (!spec->sans_serif) families.insert(families.end(), std::begin(sans), std::end(sans));
      for (const char* family : families) {
        QZFontSpec generic = *spec;
        generic.font = nullptr;
        generic.sans_serif = 1;  // the family name alone decides
        FontSupport::FontRequest request;
        qzFontBuildRequest(request, family, &generic);
        auto candidate = Search(request, text);
        // Each candidate is checked again, as the second pass of the search may return a face of
        // quite another family. If none passes, the face stays empty and the result is null.
        if (candidate && IsTrueTypeData(candidate)) {
          face = candidate;
          break;
        }
      }
    }
    if (!face) return nullptr;
    // A bare pointer and length obtained from the face, which is held until the function ends.
    const auto data = face->GetData();
    if (!data.first || !data.second) return nullptr;
    // A face embedded before is used again: the same face shows the same
    // characters, and the document keeps one copy of its program.
    std::string face_name;
    // The name serves only to find the font again. Without one the font is still made, but it is
    // not entered in the table.
    try {
      face_name = face->GetPostScriptName();
    } catch (const std::exception&) {
    }
    if (!face_name.empty()) {
      Int32 marked = 0;
      PDF::VokFont* known = qzDocFindEmbeddedFont(doc, face_name.c_str(), &marked);
      // Only a font that carries the mark set below is reused. One with the same name but no mark
      // does not count, and a new font is made.
      if (known && marked) return known;
    }
    PDF::Font made = PDF::Fnt::CreateCIDTrueTypeFont(qzDocGetLibraryDoc(doc)->GetSDFDoc(), data.first, data.second, true, false,
                                                     PDF::Fnt::e_Unicode);
    if (!made.IsValid()) return nullptr;
    // This mark is what qzDocFindEmbeddedFont reports when the same face is asked for again.
    qzObjPutBool(made.GetSDFObj(), "SelvoFont", true);
    PDF::VokFont* font = qzDocGetVokFontForObj(doc, made.GetSDFObj());
    // The result is not checked: if the entry cannot be made, the font still works, and the next
    // request embeds the face anew.
    if (font && !face_name.empty()) qzDocAddEmbeddedFont(doc, face_name.c_str(), font, nullptr);
    return font;
  } catch (...) {
    qzMessage("Unexpected exception in qzGetVokFontFromZelFont\n");
    return nullptr;
  }
}

PDF::VokFont* qzDocGetVokFont(QZDoc* doc, const PDF::Font& font) {
  try {
    return qzDocGetVokFontForObj(doc, font.GetSDFObj());
  } catch (const std::exception&) {
    return nullptr;
  }
}

// The object's pointer is the key, so asking again for the same object gives the same engine font.
// The dictionary is written to only when the font is made.
PDF::VokFont* qzDocGetVokFontForObj(QZDoc* doc, SDF::Obj* font_obj) {
  if (!doc || !font_obj) return nullptr;
  auto it = doc->fonts.find(font_obj);
  if (it != doc->fonts.end()) return it->second.get();
  try {
    PDF::VokFont* f = qzDocAddFont(doc, std::make_unique<PDF::VokFont>(font_obj));
    if (!f) return nullptr;
    std::string name;
    // A font whose name cannot be read is kept; its dictionary just gets no "Name".
    try {
      name = f->GetName();
    } catch (const std::exception&) {
    }
    // A placeholder (the document's default font, used where a font
    // resource is missing) is shared and never saved: marking it would
    // change it for its other users, and a changed default font is made
    // afresh, so each use would bring a new font.
    if (!SDF::IsPlaceholder(font_obj)) {
      if (!name.empty()) qzObjPutName(font_obj, "Name", name.c_str());
      qzObjPutBool(font_obj, "ZelFont", true);
    }
    // 2 stands for not asked yet, so each code is tested at its first use and not all of them now.
    f->CharStates().fill(2);
    return f;
  } catch (const std::exception&) {
    return nullptr;
  }
}

PDF::VokFont* qzDocFindFontForText(QZDoc* doc, const char* name, bool bold, bool italic, const char* text_utf8,
                                   PDF::VokFont* font) {
  if (!doc) return nullptr;
  // A missing text counts as simple, which also lets the italic setting through when no font is
  // given.
  const bool simple = !text_utf8 || vokUTF8IsSimpleScript(text_utf8);
  std::string default_name;
  if (font) {
    bool font_italic = false;
    try {
      font_italic = font->IsItalic();
    } catch (const std::exception&) {
    }
    // A given font is normally the model for the search, and name, bold and italic are then
    // ignored. Only an italic font, or one of style code 3, with a text beyond the simple scripts
    // goes on to a search by name.
    if ((!font_italic && font->StyleCode() != 3) || simple) {
      QZFontSpec spec{};
      spec.font = font;
      return qzGetVokFontFromZelFont(doc, &spec, text_utf8, nullptr);
    }
    char base[kQZFontNameRoom];
    qzFontGetBaseName(font, base, 100);
    // Kept in a string declared outside this block, because name may point into it until the
    // substitution below.
    default_name = vokSkipSubsetPrefix(base);
    if (!name) name = default_name.c_str();
    // For scripts that are not simple, italic is not asked for, whether or not a font was given.
    italic = false;
    if (font->WeightCode() == 2) bold = true;
  } else if (!simple) {
    italic = false;
  }
  char searched[kQZFontNameRoom];
  qzFontNameSubstitute(name ? name : "", searched);
  QZFontSpec spec{};
  spec.name = searched;
  spec.bold = bold ? 1 : 0;
  spec.italic = italic ? 1 : 0;
  std::string lower(searched);
  for (char& c : lower) c = static_cast<char>(vokToLower(static_cast<unsigned char>(c)));
  // The look is read from the name after substitution, so the replacement decides it. A name such
  // as "Noto Sans Mono" sets both bytes.
  if (lower.find("mono") != std::string::npos) spec.monospace = 1;
  if (lower.find("sans") != std::string::npos) spec.sans_serif = 1;
  QZGlobal* g = qzdGetGlobal();
  return qzGetVokFontFromZelFont(doc, &spec, text_utf8, g ? g->temp_folder : nullptr);
}

// A null text, or one that cannot be converted, is searched as an empty text and so sets no
// condition on the characters.
PDF::VokFont* qzDocFindFontForIstr(QZDoc* doc, const char* name, PDF::VokFont* font, const UInt16* text) {
  char* utf8 = text ? istrtoUTF8Alloc(text) : nullptr;
  PDF::VokFont* found = qzDocFindFontForText(doc, name, false, false, utf8 ? utf8 : "", font);
  std::free(utf8);
  return found;
}

PDF::VokFont* qzDocFontForChar(QZDoc* doc, PDF::VokFont* font, UInt32 value) {
  if (!doc) return nullptr;
  UInt16 text[3] = {0, 0, 0};
  if (value > 0xFFFF && value <= 0x10FFFF) {
    // Values above 0xFFFF become a surrogate pair. For 0x1F600 the remainder is 0xF600, which
    // gives 0xD83D and 0xDE00.
    text[0] = static_cast<UInt16>(0xD800 + ((value - 0x10000) >> 10));
    text[1] = static_cast<UInt16>(0xDC00 + ((value - 0x10000) & 0x3FF));
  } else {
    text[0] = static_cast<UInt16>(value);
  }
  return qzDocFindFontForIstr(doc, nullptr, font, text);
}

UInt32 qzFontFoundCode(PDF::VokFont*, const UInt32* code) { return code ? *code : 0; }

PDF::PDFDoc* qzDocGetLibraryDoc(const QZDoc* doc) { return doc ? doc->pdf : nullptr; }

void qzDocReleaseLibraryDoc(QZDoc* doc) {
  if (!doc || !doc->pdf) return;
  // The map entry goes while the handle is still set. Once it is cleared, a second call returns at
  // the check above.
  qzdDocMapRemove(doc);
  doc->pdf = nullptr;
}

PDF::VokFont* qzDocFallbackFont(QZDoc* doc) {
  if (PDF::VokFont* cached = qzdGetGlobal() ? qzdGetFallbackFont() : nullptr) {
    // The cache holds one font for the whole process, while a font belongs to one document. A
    // cached font of another document is not returned; the search below then replaces it.
    if (FontBelongsTo(doc, cached)) return cached;
  }
  // The empty text leaves the choice to the name alone, without asking for any characters.
  PDF::VokFont* f = qzDocFindFontForText(doc, "NotoSansRegular", false, false, "", nullptr);
  if (f && qzdGetGlobal()) qzdSetFallbackFont(f);
  return f;
}

// Drops the process-wide fallback when it is one of the document's fonts,
// before the document's fonts go.
void qzDocForgetFallbackFont(QZDoc* doc) {
  if (!qzdGetGlobal()) return;
  if (FontBelongsTo(doc, qzdGetFallbackFont())) qzdSetFallbackFont(nullptr);
}

// Takes over the font. If the object is already in the cache, the font passed in is destroyed and
// the existing one returned, so callers must go on with the returned pointer.
PDF::VokFont* qzDocAddFont(QZDoc* doc, std::unique_ptr<PDF::VokFont> font) {
  if (!doc || !font) return nullptr;
  SDF::Obj* key = font->GetSDFObj();
  if (!key) return nullptr;
  auto it = doc->fonts.find(key);
  if (it != doc->fonts.end()) return it->second.get();
  // Taken before the move, which leaves the owning pointer empty.
  PDF::VokFont* raw = font.get();
  doc->fonts.emplace(key, std::move(font));
  return raw;
}

void qzDocFreeFonts(QZDoc* doc) {
  if (!doc) return;
  qzDocForgetFallbackFont(doc);
  // The Unicode-to-code tables are freed while the fonts still exist. Pointers to these fonts,
  // such as those in the table of embedded fonts, must not be used after the clear.
  for (auto& f : doc->fonts) qzVokFontFreeLut(f.second.get());
  doc->fonts.clear();
  vokProgress(qzdGetGlobal() ? qzdGetProgress() : nullptr, 1, "%s", "");
}

namespace {

bool SameFontName(const char* a, const char* b) {
  return std::strcmp(vokSkipSubsetPrefix(a), vokSkipSubsetPrefix(b)) == 0;
}

}  // namespace

// Grows the table by one entry for each font. Growing may move it, so a pointer to an entry does
// not outlast the next addition. Null arguments add nothing and still return 0.
UInt32 qzDocAddEmbeddedFont(QZDoc* doc, const char* name, PDF::VokFont* font, const char* temp_path) {
  if (!doc || !name || !font) return 0;
  auto* grown = static_cast<QZEmbeddedFont*>(
      std::realloc(doc->embedded_fonts, sizeof(QZEmbeddedFont) * (doc->embedded_font_count + 1)));
  // A failed realloc leaves the old block in place, and since pointer and count are untouched, the
  // table stays as it was.
  if (!grown) {
    vokSetError(__FILE__, __LINE__, 2, "qzDocAddEmbeddedFont: out of memory");
    return 2;
  }
  doc->embedded_fonts = grown;
  QZEmbeddedFont& e = grown[doc->embedded_font_count++];
  // qzDocFreeEmbeddedFonts goes by null pointers and an empty path to tell what an entry owns, so
  // all fields must start at zero.
  std::memset(&e, 0, sizeof e);
  std::snprintf(e.name, sizeof e.name, "%s", name);
  // Borrowed: the font is not freed with the entry.
  e.font = font;
  if (temp_path) std::snprintf(e.temp_path, sizeof e.temp_path, "%s", temp_path);
  return 0;
}

PDF::VokFont* qzDocFindEmbeddedFont(QZDoc* doc, const char* name, Int32* engine_mark) {
  if (engine_mark) *engine_mark = 0;
  if (!doc || !name) return nullptr;
  for (UInt32 i = 0; i < doc->embedded_font_count; ++i) {
    const QZEmbeddedFont& e = doc->embedded_fonts[i];
    // The first entry that matches decides, its mark included; later ones of the same name are not
    // looked at.
    if (!SameFontName(e.name, name)) continue;
    if (engine_mark && e.font) {
      SDF::Obj* mark = qzObjGetTyped(qzVokFontDict(e.font), "SelvoFont", 4);
      try {
        *engine_mark = mark && mark->GetBool() ? 1 : 0;
      } catch (const std::exception&) {
        *engine_mark = 0;
      }
    }
    return e.font;
  }
  return nullptr;
}

// Here the subset prefix counts: "ABCDEF+Arimo" is not found under "Arimo".
PDF::VokFont* qzDocLookupEmbeddedFont(QZDoc* doc, const char* name) {
  if (!doc || !name) return nullptr;
  for (UInt32 i = 0; i < doc->embedded_font_count; ++i)
    if (std::strcmp(doc->embedded_fonts[i].name, name) == 0) return doc->embedded_fonts[i].font;
  return nullptr;
}

// Frees what the entries own but not their fonts, which belong to the document's font cache. The
// table is passed by value, so the caller must drop its own pointer and count.
void qzDocFreeEmbeddedFonts(QZEmbeddedFont* table, UInt32 count) {
  if (!table) return;
  for (UInt32 i = 0; i < count; ++i) {
    QZEmbeddedFont& e = table[i];
    if (e.buffer) vokBufferFree(e.buffer);
    for (void* block : e.blocks) std::free(block);
    if (e.temp_path[0] && vokFExists(e.temp_path)) vokFDelete(e.temp_path);
  }
  std::free(table);
}

// Both names are brought to their matching form without a font. A null name equals nothing, not
// even another null.
Int32 vokSameFontName(const char* a, const char* b) {
  if (!a || !b) return 0;
  char x[kQZFontNameRoom], y[kQZFontNameRoom];
  qzFontMatchNameSimple(nullptr, x, a, nullptr, false);
  qzFontMatchNameSimple(nullptr, y, b, nullptr, false);
  return std::strcmp(x, y) == 0 ? 1 : 0;
}

}  // namespace zel
