#include "PDF/Font/FontGenerator.h"

#include <cmath>
#include <set>
#include <vector>

#include "Common/Exception.h"
#include "Filters/FilterReader.h"
#include "Filters/FlateEncode.h"
#include "PDF/Font.h"
#include "PDF/Font/FontCreate.h"
#include "PDF/Font/FontImpl.h"
#include "PDF/Font/JBIG2Queue.h"
#include "PDF/NameHelpers.h"
#include "SDF/Array.h"
#include "SDF/DocHooks.h"
#include "SDF/Indirect.h"
#include "SDF/Name.h"
#include "SDF/Number.h"
#include "SDF/ObjPut.h"
#include "SDF/SDFDoc.h"
#include "SDF/DocFontCache.h"
#include "SDF/SharedResourceRegistry.h"
#include "SDF/Str.h"
#include "TType/CIDCFFGenerator.h"

namespace zel {
namespace PDF {
namespace Fnt {

namespace {

SDF::Obj* VornialInfo(SDF::SDFDoc& doc) {
  SDF::Obj* info = doc.CreateIndirectDict();
  SDF::Obj* d = info->Resolve();
  d->PutNew<SDF::Str>("Registry", reinterpret_cast<const Byte*>("Vornial"), 7);
  d->PutNew<SDF::Str>("Ordering", reinterpret_cast<const Byte*>("Identity"), 8);
  d->PutNew<SDF::Number>("Supplement", 0);
  return info;
}

double NumOr(SDF::Obj* dict, const char* key, double fallback, bool* present = nullptr) {
  SDF::Obj* v = dict ? dict->FindObj(key) : nullptr;
  if (present) *present = v && v->IsNumber();
  return v && v->IsNumber() ? v->GetNumber() : fallback;
}

// The indirect objects reachable from `start` (itself first), each once.
std::vector<SDF::Indirect*> Reachable(SDF::Indirect* start) {
  std::set<UInt32> seen;
  std::vector<SDF::Indirect*> todo{start};
  std::vector<SDF::Indirect*> order;
  while (!todo.empty()) {
    SDF::Indirect* ind = todo.back();
    todo.pop_back();
    if (!ind || ind->IsFree() || !seen.insert(ind->GetObjNum()).second) continue;
    order.push_back(ind);
    std::vector<SDF::Obj*> stack{ind->Resolve()};
    while (!stack.empty()) {
      SDF::Obj* o = stack.back();
      stack.pop_back();
      if (!o) continue;
      if (o->IsIndirect()) {
        todo.push_back(static_cast<SDF::Indirect*>(o));
      } else if (o->IsDict() || o->IsStream()) {
        for (auto it = o->DictBegin(); it != o->DictEnd(); ++it) stack.push_back(it->second);
      } else if (o->IsArray()) {
        for (UInt32 i = 0; i < o->Size(); ++i) stack.push_back(o->GetAt(i));
      }
    }
  }
  return order;
}

// Frees what only the old font reaches; objects the new font shares stay.
void FreeOldFont(SDF::SDFDoc& doc, SDF::Indirect* old_font, SDF::Indirect* new_font) {
  std::set<UInt32> keep;
  for (SDF::Indirect* ind : Reachable(new_font)) keep.insert(ind->GetObjNum());
  for (SDF::Indirect* ind : Reachable(old_font))
    if (!keep.count(ind->GetObjNum())) doc.FreeObj(ind);
}

// The glyph index of a CID through a CIDToGIDMap (name Identity or stream).
UInt32 CIDToGID(SDF::Obj* map_obj, const std::vector<Byte>& map, UInt32 cid) {
  if (!map_obj || map_obj->IsName()) return cid;
  if (2ull * cid + 1 < map.size()) return static_cast<UInt32>(map[2 * cid]) << 8 | map[2 * cid + 1];
  return 0;
}
}  // namespace

CodeMap DecodeUsedCodes(SDF::Obj* subst) {
  CodeMap codes;
  if (!subst || !subst->IsArray()) return codes;
  for (UInt32 i = 0; i < subst->Size(); ++i) {
    SDF::Obj* e = subst->GetAt(i);
    if (!e || !e->IsNumber()) continue;
    const double d = e->GetNumber();
    if (!(d >= 0 && d < 18446744073709551616.0)) continue;
    const UInt64 v = static_cast<UInt64>(d);
    const UInt32 len = static_cast<UInt32>((v >> 32) & 0xFF);
    // A length outside 1..4 would make an undefined shift.
    if (len < 1 || len > 4) continue;
    const UInt32 code = static_cast<UInt32>(v & 0xFFFFFFFFu) >> ((4 - len) * 8);
    codes[code] = len;
  }
  return codes;
}

namespace {

// Builds the Type 0 font with a CIDFontType0C program that takes the place
// of a font whose used codes are known, in steps that keep the order in
// which the new objects are made: the Type 0 dictionary with its ToUnicode,
// the CID font, the encoding, the descriptor, the glyphs and their program,
// and at last the exchange of object numbers with the old font.
class FontReplacement {
 public:
  FontReplacement(SDF::SDFDoc& doc, SDF::Indirect* old_ref, const CodeMap& codes)
      : m_doc(doc), m_old_ref(old_ref), m_codes(codes), m_font(old_ref), m_old_dict(old_ref->Resolve()) {
    m_em = m_font.GetUnitsPerEm() ? m_font.GetUnitsPerEm() : 1000;
    m_simple = m_font.IsSimple();
  }

  // The Type 0 and CID font dictionaries and the encoding; false (nothing
  // replaced) when a composite font lacks its encoding or descendant.
  bool BuildDicts() {
    BuildType0Dict();
    return m_simple ? UseIdentityEncoding() : KeepCompositeEncoding();
  }

  void BuildDescriptor();
  // Adds every used glyph to the generator and the widths to the CID font;
  // answers the CIDs of the codes other than 0.
  std::vector<UInt16> AddGlyphs(CFF::CIDCFFGenerator& gen);
  void EmbedProgram(CFF::CIDCFFGenerator& gen, const std::vector<UInt16>& cids, const std::string& number);
  // The new font takes the old one's object number; the old objects go.
  void SwapIntoPlace();

 private:
  void BuildType0Dict();
  bool UseIdentityEncoding();
  bool KeepCompositeEncoding();

  SDF::SDFDoc& m_doc;
  SDF::Indirect* m_old_ref;
  const CodeMap& m_codes;
  Font m_font;
  SDF::Obj* m_old_dict;
  double m_em = 1000;
  bool m_simple = true;
  std::string m_name;
  // With an encoding of its own: code 0, then the used codes in order (the
  // index is the new CID), and where the first code above 0xFFFF stands.
  std::vector<UInt32> m_code_list;
  Int64 m_first_long = -1;
  SDF::Indirect* m_type0_ref = nullptr;
  SDF::Obj* m_type0 = nullptr;
  SDF::Obj* m_cid_font = nullptr;
  SDF::Obj* m_descriptor = nullptr;
  // A composite font's descendant and its CID-to-GID map.
  Font m_descendant;
  SDF::Obj* m_gid_map_obj = nullptr;
  std::vector<Byte> m_gid_map;
};

void FontReplacement::BuildType0Dict() {
  SDF::Obj* D = m_old_dict;
  m_type0_ref = m_doc.CreateIndirectDict();
  SDF::Obj* t = m_type0 = m_type0_ref->Resolve();
  t->PutNew<SDF::Name>("Type", "Font");
  t->PutNew<SDF::Name>("Subtype", "Type0");
  bool needs_encoding = false;
  t->Put("ToUnicode", WriteRegeneratedToUnicode(m_doc, m_codes, m_font, needs_encoding));
  if (needs_encoding) {
    m_code_list.push_back(0);
    for (const auto& [c, len] : m_codes) {
      if (c > 0xFFFF && m_first_long < 0) m_first_long = static_cast<Int64>(m_code_list.size());
      m_code_list.push_back(c);
    }
  }
  std::string& name = m_name;
  if (SDF::Obj* bf = D->FindObj("BaseFont"); bf && bf->IsName()) {
    name = bf->GetName();
  } else if (bf && bf->IsString()) {
    name = bf->GetAsPDFText();
  }
  if (auto plus = name.find('+'); plus != std::string::npos) name.erase(0, plus + 1);
  t->PutNew<SDF::Name>("BaseFont", name.c_str());
  SDF::Indirect* C = m_doc.CreateIndirectDict();
  SDF::Obj* c = m_cid_font = C->Resolve();
  auto descendants = SDF::MakeObj<SDF::Array>();
  descendants->PushBack(C);
  t->Put("DescendantFonts", std::move(descendants));
  c->PutNew<SDF::Name>("Type", "Font");
  c->PutNew<SDF::Name>("Subtype", "CIDFontType0");
  c->PutNew<SDF::Name>("BaseFont", name.c_str());
}

// A simple font's codes are its CIDs: an identity CMap over the library's
// own character collection.
bool FontReplacement::UseIdentityEncoding() {
  SDF::Obj* info = VornialInfo(m_doc);
  m_cid_font->Put("CIDSystemInfo", info);
  SDF::Indirect* enc = WriteBuiltInIdentityCMap(m_doc);
  SDF::Obj* e = enc->Resolve();
  e->PutNew<SDF::Name>("Type", "CMap");
  e->PutNew<SDF::Name>("CMapName", "Generic");
  e->PutNew<SDF::Number>("WMode", 0);
  e->Put("CIDSystemInfo", info);
  m_type0->Put("Encoding", enc);
  return true;
}

// A composite font keeps its encoding, collection and vertical metrics; its
// glyphs are found through the old descendant and its CID-to-GID map.
bool FontReplacement::KeepCompositeEncoding() {
  SDF::Obj* c = m_cid_font;
  SDF::Obj* enc = m_old_dict->FindObj("Encoding");
  m_descendant = m_font.GetDescendant();
  if (!enc || !m_descendant.GetSDFObj()) {
    ZEL_SOFT_ASSERT(false, "Bad font");
    return false;
  }
  m_type0->Put("Encoding", enc->Resolve()->IsStream() ? enc : enc->Resolve()->Clone());
  SDF::Obj* old_cid = m_descendant.GetSDFObj()->Resolve();
  if (SDF::Obj* info = old_cid->FindObj("CIDSystemInfo"); info && info->IsDict()) {
    c->Put("CIDSystemInfo", info->Resolve()->Clone());
  } else {
    c->Put("CIDSystemInfo", VornialInfo(m_doc));
  }
  for (const char* key : {"DW", "W2", "DW2"})
    if (SDF::Obj* v = old_cid->FindObj(key)) c->Put(key, v->Resolve()->Clone());
  m_gid_map_obj = old_cid->FindObj("CIDToGIDMap");
  if (m_gid_map_obj && m_gid_map_obj->IsStream()) {
    Filters::Filter::Ptr f = m_gid_map_obj->GetDecodedStream();
    if (f) {
      Filters::FilterReader reader(*f);
      reader.ReadAll(m_gid_map);
    }
  }
  return true;
}

// A copy of the old descriptor without its font program and private
// records, with the entries a descriptor needs.
void FontReplacement::BuildDescriptor() {
  SDF::Indirect* P = m_doc.CreateIndirectDict();
  SDF::Obj* p = m_descriptor = P->Resolve();
  m_cid_font->Put("FontDescriptor", P);
  SDF::Obj* old_desc = m_font.GetDescriptor();
  if (old_desc) {
    for (auto it = old_desc->DictBegin(); it != old_desc->DictEnd(); ++it)
      p->Put(it->first->GetName(), it->second->Resolve()->Clone());
  }
  for (const char* key : {"FontFile", "FontFile2", "FontFile3"}) p->Erase(key);
  // The private scaling record never goes into a saved file.
  p->Erase("__zelScaling");
  p->PutNew<SDF::Name>("Type", "FontDescriptor");
  p->PutNew<SDF::Name>("FontName", m_name.c_str());
  p->PutNew<SDF::Number>("Flags", NumOr(old_desc, "Flags", 4));
  const Common::Rect bb = m_font.GetBBox();
  p->Put("FontBBox", SDF::CreateRectArray(bb.x1, bb.y1, bb.x2, bb.y2));
  p->PutNew<SDF::Number>("ItalicAngle", NumOr(old_desc, "ItalicAngle", 0));
  p->PutNew<SDF::Number>("Ascent", NumOr(old_desc, "Ascent", 950));
  p->PutNew<SDF::Number>("Descent", NumOr(old_desc, "Descent", -350));
  p->PutNew<SDF::Number>("CapHeight", NumOr(old_desc, "CapHeight", 950));
  p->PutNew<SDF::Number>("StemV", NumOr(old_desc, "StemV", 0));
}

std::vector<UInt16> FontReplacement::AddGlyphs(CFF::CIDCFFGenerator& gen) {
  // Glyph outlines in the 1000-unit space of the new font.
  auto* w = m_cid_font->PutNew<SDF::Array>("W");
  WidthArrayBuilder builder(w);
  const Common::Matrix2D to_thousandths(1000.0 / m_em, 0, 0, 1000.0 / m_em, 0, 0);
  std::vector<UInt16> cids;
  if (m_codes.empty() || m_codes.begin()->first != 0) gen.AddGlyph({}, {}, 800);
  for (const auto& [code, len] : m_codes) {
    std::vector<Byte> ops;
    std::vector<double> pts;
    UInt32 cid = code;
    if (m_simple) {
      m_font.GetGlyphPath(code, ops, pts, false, &to_thousandths, false, nullptr);
    } else {
      if (!m_code_list.empty()) {
        auto it = std::lower_bound(m_code_list.begin() + 1, m_code_list.end(), code);
        cid = it != m_code_list.end() && *it == code ? static_cast<UInt32>(it - m_code_list.begin()) : 0;
      } else {
        cid = m_font.MapToCID(code);
      }
      if (m_font.IsEmbedded()) {
        const UInt32 old_cid = m_font.MapToCID(code);
        m_descendant.GetGlyphPath(CIDToGID(m_gid_map_obj, m_gid_map, old_cid), ops, pts, false, &to_thousandths,
                                  true, nullptr);
      } else {
        // A substituted font finds the glyph by Unicode or by CID and sets the
        // descendant's glyph map itself; asked by glyph index, the substitute
        // would draw another glyph, fitted to a stale advance.
        m_font.GetGlyphPath(code, ops, pts, false, &to_thousandths, false, nullptr);
      }
    }
    if (code == 0) cid = 0;
    const double width = m_font.GetWidth(code);
    if (code != 0) cids.push_back(static_cast<UInt16>(cid));
    builder.Append(cid, width);
    gen.AddGlyph(ops, pts, width);
  }
  return cids;
}

// The CFF program as FontFile3, and the encoding CMap from the code list
// when the font needs one of its own.
void FontReplacement::EmbedProgram(CFF::CIDCFFGenerator& gen, const std::vector<UInt16>& cids,
                                   const std::string& number) {
  if (SDF::Obj* keep = m_old_dict->FindObj("_zelKeepAscentDescentBox"); keep && keep->IsBool() && keep->GetBool()) {
    const double a = m_font.GetAscent(), d = m_font.GetDescent();
    if (a != 0 && d != 0) gen.SetVerticalBox(d, a);
  }
  const std::string family = "Generic" + number;
  const std::string full = family + "-Regular";
  UInt32 length = 0;
  const Byte* cff = gen.WriteCIDCFF(full.c_str(), family.c_str(), cids, length);
  ZEL_VERIFY(cff != nullptr, "The CFF layout did not settle");
  SDF::Indirect* file =
      m_doc.CreateIndirectStream(cff, length, std::make_unique<Filters::FlateEncode>(nullptr, -1, 4096));
  file->Resolve()->PutNew<SDF::Name>("Subtype", "CIDFontType0C");
  m_descriptor->Put("FontFile3", file);
  // The CIDs the program holds, the empty glyph 0 among them.
  std::set<UInt16> held(cids.begin(), cids.end());
  held.insert(0);
  std::vector<Byte> bits;
  MakeGlyphIdBitSet(held, bits);
  m_descriptor->Put("CIDSet", m_doc.CreateIndirectStream(bits.data(), bits.size(),
                                                         std::make_unique<Filters::FlateEncode>(nullptr, -1, 4096)));
  if (!m_code_list.empty()) {
    SDF::Indirect* enc = WriteCIDEncodingCMap(m_doc, m_code_list, m_first_long);
    SDF::Obj* e = enc->Resolve();
    e->PutNew<SDF::Name>("Type", "CMap");
    e->PutNew<SDF::Name>("CMapName", "Generic");
    e->Put("CIDSystemInfo", m_cid_font->FindObj("CIDSystemInfo")->Resolve()->Clone());
    m_type0->Put("Encoding", enc);
  }
}

void FontReplacement::SwapIntoPlace() {
  // Handles that are still alive keep their font; only the cache lets go.
  {
    std::lock_guard<std::recursive_mutex> lock(m_doc.GetResourceMutex());
    m_doc.GetSharedResources().ReleaseAll();
  }
  m_font = Font();
  m_descendant = Font();
  const UInt32 old_num = m_old_ref->GetObjNum();
  const UInt32 new_num = m_type0_ref->GetObjNum();
  m_doc.Swap(static_cast<Int32>(old_num), static_cast<Int32>(new_num));
  FreeOldFont(m_doc, m_doc.GetObj(new_num), m_doc.GetObj(old_num));
}

}  // namespace

void GenerateAndReplaceFont(SDF::SDFDoc& doc, SDF::Obj* font_dict, const CodeMap& codes, const std::string& number,
                            CFF::CIDCFFGenerator& gen) {
  if (!font_dict || !font_dict->IsIndirect()) return;
  FontReplacement replacement(doc, static_cast<SDF::Indirect*>(font_dict), codes);
  if (!replacement.BuildDicts()) return;
  replacement.BuildDescriptor();
  const std::vector<UInt16> cids = replacement.AddGlyphs(gen);
  replacement.EmbedProgram(gen, cids, number);
  replacement.SwapIntoPlace();
}

void RegenerateSubsetFont(SDF::SDFDoc& doc, SDF::Obj* font_dict, UInt32& counter, CFF::CIDCFFGenerator& gen) {
  SDF::Obj* d = font_dict ? font_dict->Resolve() : nullptr;
  if (!d || !d->FindObj("_Subst")) return;
  const double em = Font(font_dict).GetUnitsPerEm();
  gen.SetScale(1.0);
  gen.SetRounding(gen.GetRoundingDivisor(), gen.GetRoundingDivisor() * static_cast<UInt32>(std::nearbyint(em / 1000)));
  const CodeMap codes = DecodeUsedCodes(d->FindObj("_Subst"));
  const UInt32 n = counter++;
  GenerateAndReplaceFont(doc, font_dict, codes, std::to_string(n), gen);
}

void FinalizeCreatedFonts(SDF::SDFDoc& doc) {
  CompressQueuedJBIG2Images(doc);
  SDF::Obj* registry = GetFontRegistry(doc, false);
  if (!registry) return;
  CFF::CIDCFFGenerator gen;
  UInt32 counter = 0;
  std::vector<SDF::Obj*> fonts;
  for (auto it = registry->DictBegin(); it != registry->DictEnd(); ++it) fonts.push_back(it->second);
  for (SDF::Obj* entry : fonts) {
    SDF::Obj* D = entry ? entry->Resolve() : nullptr;
    if (!D || !D->IsDict()) continue;
    D->Erase("__zelGlyphWidths");
    D->Erase("__zelScaling");
    // The scaling record lives in the descriptor as well.
    if (SDF::Obj* fd = D->FindObj("FontDescriptor"); fd && fd->IsDict()) fd->Erase("__zelScaling");
    if (SDF::Obj* r = D->FindObj("_zelGlyphRounding"); r && r->IsNumber()) {
      gen.SetRounding(static_cast<UInt32>(std::max(0.0, std::trunc(r->GetNumber()))), 1);
      D->Erase("_zelGlyphRounding");
    } else {
      gen.SetRounding(0, 0);
    }
    if (D->FindObj("_Subst")) {
      RegenerateSubsetFont(doc, entry, counter, gen);
    } else if (SDF::Obj* sup = D->FindObj("__toUnicodeSup"); sup && sup->IsDict() && sup->Size() > 0) {
      MergeToUnicodeSupplement(D->FindObj("ToUnicode"), sup);
    }
    if (SDF::Obj* still = entry->Resolve(); still && still->IsDict()) still->Erase("__toUnicodeSup");
  }
  SDF::Obj* priv = SDF::GetDocPrivateDict(doc, false);
  if (priv) priv->Erase("Font");
}

namespace {
void SaveHook(SDF::SDFDoc& doc) { FinalizeCreatedFonts(doc); }
}  // namespace

void InstallFontSaveHook() { SDF::SetSavePreparationHook(&SaveHook); }

}  // namespace Fnt
}  // namespace PDF
}  // namespace zel
