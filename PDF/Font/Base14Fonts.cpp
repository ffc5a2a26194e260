/*
 * Turns the font dictionaries of the built-in resource document into usable standard fonts.
 * GetBase14Font builds a new font object; GetStandardFont keeps one per kind and records its glyph
 * names, and Base14FontProvider makes its faces from the program bytes of those kept fonts.
 * FontImpl::Create goes another way: it copies a dictionary from GetBase14FontDict into the
 * caller's document, or writes a small one that only names the font. The kept fonts, the glyph
 * table and the resource document are shared by the whole process, so the code that fills or
 * converts them holds the global lock.
 */
#include "PDF/Font/Base14Fonts.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <cstring>
#include <vector>

#include "Common/Exception.h"
#include "Common/GlobalMutex.h"
#include "Filters/FilterReader.h"
#include "Filters/FlateEncode.h"
#include "FontSupport/FontRequest.h"
#include "FontSupport/FreeTypeFace.h"
#include "FontSupport/FreeTypeLibrary.h"
#include "PDF/Font/FontImpl.h"
#include "PDF/Font/Type1Font.h"
#include "PDF/Morlex.h"
#include "PDF/MorlexResources.h"
#include "SDF/Indirect.h"
#include "SDF/Name.h"
#include "SDF/Obj.h"
#include "SDF/SDFDoc.h"

namespace zel {
namespace PDF {
namespace Fnt {

namespace {

// The index is not checked here: callers pass 0 to kStandardFontCount - 1 and hold the global
// lock, because filling and resetting a slot are plain writes.
std::unique_ptr<FontImpl>& StandardFontSlot(Int32 kind) {
  static std::unique_ptr<FontImpl> fonts[kStandardFontCount];
  return fonts[kind];
}

// Character size (26.6) and resolution of every provider face: 1000 pixels per em.
constexpr UInt32 kFaceCharSize = 64000;
constexpr UInt32 kFaceResolution = 72;

}  // namespace

void BuildStandardFontWidthTables() {
  for (Int32 k = 0; k < kStandardFontCount; ++k) SetBase14FontWidths(k, BuiltInStandardWidthTable(k));
}

void FreeStandardFontWidthTables() {
  for (Int32 k = 0; k < kStandardFontCount; ++k) SetBase14FontWidths(k, nullptr);
}

Base14GlyphTable& GetBase14GlyphTable() {
  static Base14GlyphTable table;
  return table;
}

UInt16 GetBase14GlyphMask(const std::string& glyph_name) {
  Common::GlobalLock lock;
  const Base14GlyphTable& table = GetBase14GlyphTable();
  auto it = table.find(glyph_name);
  return it == table.end() ? 0 : it->second;
}

// A glyph whose name cannot be read, or is empty, is skipped. Bits accumulate across fonts: if
// kind 0 and kind 4 both hold "A", its mask becomes 0x0001 | 0x0010 = 0x0011.
void RegisterBase14GlyphNames(FT_FaceRec_* face, Base14GlyphTable& table, UInt16 bit) {
  if (!face) return;
  FT::FreeTypeLock lock;
  for (FT_Long g = 0; g < face->num_glyphs; ++g) {
    char name[64];
    name[0] = 0;
    if (FT_Get_Glyph_Name(face, static_cast<FT_UInt>(g), name, sizeof name) != 0) continue;
    name[sizeof name - 1] = 0;
    if (name[0]) table[name] |= bit;
  }
}

// The global lock is held from the test of the slot to its filling, so two threads cannot both
// create a kind. GetBase14Font takes the same lock again, so it has to stay re-entrant. The
// returned pointer belongs to the slot and ends with DeleteStandardFonts.
FontImpl* GetStandardFont(Int32 kind) {
  if (kind < 0 || kind >= kStandardFontCount) return nullptr;
  Common::GlobalLock lock;
  if (!StandardFontsUsable()) return nullptr;
  std::unique_ptr<FontImpl>& slot = StandardFontSlot(kind);
  if (!slot) {
    std::unique_ptr<Type1Font> font = PDF::GetBase14Font(GetBase14Font(kind).name);
    if (!font) return nullptr;
    // A font whose program does not load is still kept. Its glyph names then stay out of the
    // table, and later calls do not try again because the slot is filled.
    if (font->LoadFont()) RegisterBase14GlyphNames(font->GetFace(), GetBase14GlyphTable(), Base14Bit(kind));
    slot = std::move(font);
  }
  return slot.get();
}

void DeleteStandardFonts() {
  Common::GlobalLock lock;
  for (Int32 k = kStandardFontCount - 1; k >= 0; --k) StandardFontSlot(k).reset();
}

// The style is added to the first kind of the family: "Helvetica" with a weight above 699 and
// italic gives 4 + 3 = 7, e_helvetica_boldoblique. Family names are compared exactly, case
// included.
Int32 Base14FontProvider::KindOfRequest(const FontSupport::FontRequest& request) {
  const std::string family(request.GetFamilyName().Data(), request.GetFamilyName().size());
  Int32 base;
  if (family == "Times" || family == "Times-Roman") base = 0;
  else if (family == "Helv" || family == "Helvetica") base = 4;
  else if (family == "Courier") base = 8;
  else if (family == "Symbol") base = 12;
  else return -1;
  const bool bold = FontSupport::FontRequest::WeightOfClass(request.GetWeightClass()) > 699;
  const bool italic = request.IsItalic();
  const Int32 kind = base + (bold && italic ? 3 : bold ? 1 : italic ? 2 : 0);
  // Only plain Symbol fits: bold Symbol would be 12 + 1 = 13, which is the kind of ZapfDingbats
  // and lies outside the slots.
  return kind < kSlots ? kind : -1;
}

std::shared_ptr<FT::FreeTypeFace> Base14FontProvider::GetFace(const FontSupport::FontRequest& request, UInt32,
                                                              UInt32) {
  const Int32 kind = KindOfRequest(request);
  if (kind < 0) return {};
  std::shared_ptr<FT::FreeTypeFace>& slot = m_faces[kind];
  // The face is made on the first request for its kind and reused afterwards. A failure leaves the
  // slot empty, so the next request tries again.
  if (!slot) {
    FontImpl* font = GetStandardFont(kind);
    if (!font || font->GetFontProgram().empty() || !mp_library) return {};
    const std::vector<Byte>& bytes = font->GetFontProgram();
    if (bytes.size() > 0xFFFFFFFFu) return {};
    slot = std::make_shared<FT::FreeTypeFace>(mp_library, bytes.data(), static_cast<UInt32>(bytes.size()),
                                              FT::FreeTypeFace::SizeAndResolution{kFaceCharSize, kFaceResolution});
  }
  // Coverage is tested for each request, after the face is stored: a refusal concerns this request
  // only, and the face remains for others. An empty coverage set accepts the face as it is.
  const FontSupport::CodepointRangeSet& wanted = request.GetCoverage();
  if (!wanted.Empty() && !slot->CoversAll(wanted)) return {};
  return slot;
}

Base14FontProvider::~Base14FontProvider() {
  for (Int32 i = kSlots - 1; i >= 0; --i) m_faces[i].reset();
}

StringRef Base14FontProvider::GetName() const { return StringRef("Base14FontProvider"); }

}  // namespace Fnt

namespace {

constexpr const char* kResourceSource = "PDF/MorlexResources";

SDF::Obj* FindDictEntry(SDF::Obj* dict, const char* key) { return dict ? dict->FindObj(key) : nullptr; }

}  // namespace

std::unique_ptr<Fnt::Type1Font> GetBase14Font(const char* name) {
  Common::GlobalLock lock;
  SDF::Obj* fonts = nullptr;
  // A failed lookup is reduced to null, so that a thrown error and a missing dictionary end in the
  // same exception below. An unknown font name is not an error and gives null.
  try {
    fonts = GetResourceDictionary("F");
  } catch (const Common::Exception&) {
    fonts = nullptr;
  }
  if (!fonts)
    throw Common::Exception("fonts", __LINE__, kResourceSource, "GetBase14Font",
                            "Cannot find or load Morlex resources");
  SDF::Obj* dict = FindDictEntry(fonts, name);
  if (!dict || !dict->IsDict()) return nullptr;
  // FreeType reads the form of the program whose charstrings are stored
  // decrypted, when the document has it.
  SDF::Obj* face_program = nullptr;
  // The "FT" dictionary is optional: without it, or without an entry for this name, the font is
  // made with a null face program.
  try {
    face_program = FindDictEntry(GetResourceDictionary("FT"), name);
  } catch (const Common::Exception&) {
    face_program = nullptr;
  }
  return std::make_unique<Fnt::Type1Font>(dict, face_program);
}

// Replaces a program stream that is not Flate-compressed by a compressed copy under the same
// object number, so the font descriptor needs no edit. Whenever this cannot be done, the
// dictionary is returned with its stream as it was.
SDF::Obj* GetBase14FontDict(const char* name) {
  Common::GlobalLock lock;
  SDF::Obj* dict = FindDictEntry(GetResourceDictionary("F"), name);
  if (!dict || !dict->IsDict()) return nullptr;
  SDF::Obj* file_ref = nullptr;
  if (SDF::Obj* desc = FindDictEntry(dict, "FontDescriptor")) {
    // The entry is read through Find because the reference itself is needed: its object number is
    // used in the swap at the end. A directly held stream has no such number and is left alone.
    auto it = desc->Find("FontFile");
    if (it != desc->DictEnd()) file_ref = it->second;
  }
  SDF::Obj* stream = file_ref ? file_ref->IsIndirect() ? static_cast<SDF::Indirect*>(file_ref)->GetRefObj() : file_ref
                              : nullptr;
  if (!stream || !stream->IsStream() || !file_ref->IsIndirect()) return dict;
  SDF::Obj* filter = stream->FindObj("Filter");
  // This is also where later calls for the same font stop, since the stream then found is the
  // compressed one.
  if (filter && filter->IsName() && std::strcmp(filter->GetName(), "FlateDecode") == 0) return dict;

  std::vector<Byte> program;
  {
    Filters::Filter::Ptr decoded = stream->GetDecodedStream();
    if (!decoded) return dict;
    Filters::FilterReader reader(*decoded);
    reader.ReadAll(program);
  }
  SDF::SDFDoc* doc = GetResourceDocument();
  SDF::Indirect* fresh = doc->CreateIndirectStream(
      program.data(), program.size(),
      std::make_unique<Filters::FlateEncode>(nullptr, -1, Filters::FlateEncode::kDefaultBufferSize));
  SDF::Obj* fresh_stream = fresh->GetRefObj();
  // Carries over the remaining entries of the old stream dictionary. Filter and Length are left
  // out because they describe the old encoding and would contradict the new data.
  for (auto it = stream->DictBegin(); it != stream->DictEnd(); ++it) {
    const char* key = it->first->GetName();
    if (std::strcmp(key, "Filter") == 0 || std::strcmp(key, "Length") == 0) continue;
    fresh_stream->Put(SDF::Name(key), it->second->Clone());
  }
  doc->Swap(static_cast<Int32>(file_ref->GetObjNum()), static_cast<Int32>(fresh->GetObjNum()));
  return dict;
}

// With embed, the program travels into doc with the dictionary; without it, the dictionary holds
// only names and a reader must supply the font. Kinds outside the fourteen, e_null included,
// throw.
std::unique_ptr<FontImpl> FontImpl::Create(SDF::SDFDoc& doc, Font::StandardType1Font kind, bool embed) {
  const Int32 k = static_cast<Int32>(kind);
  if (k < 0 || k >= Fnt::kStandardFontCount)
    throw Common::Exception("false", __LINE__, "PDF/Font/FontImpl", "Create", "Not a base14 font");
  const char* name = Fnt::GetBase14Font(k).name;
  SDF::Obj* font_dict = nullptr;
  if (embed) {
    // Held across the import as well, since the source objects live in the shared resource
    // document.
    Common::GlobalLock lock;
    SDF::Obj* source = GetBase14FontDict(name);
    if (!source)
      throw Common::Exception("source", __LINE__, "PDF/Font/FontImpl", "Create",
                              "Cannot find or load Morlex resources");
    font_dict = doc.ImportObj(source, true);
  } else {
    SDF::Indirect* ref = doc.CreateIndirectDict();
    SDF::Obj* d = ref->GetRefObj();
    d->PutNew<SDF::Name>(SDF::Name("Type"), "Font");
    d->PutNew<SDF::Name>(SDF::Name("Subtype"), "Type1");
    d->PutNew<SDF::Name>(SDF::Name("BaseFont"), name);
    // The two symbol fonts have their own character sets, so they get no Encoding entry and keep
    // the one built into the font; WinAnsiEncoding would select Latin glyph names.
    if (k != Font::e_symbol && k != Font::e_zapf_dingbats)
      d->PutNew<SDF::Name>(SDF::Name("Encoding"), "WinAnsiEncoding");
    font_dict = ref;
  }
  return std::make_unique<Fnt::Type1Font>(font_dict);
}

}  // namespace PDF
}  // namespace zel
