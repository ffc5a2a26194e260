/*
 * Answers for a composite font by turning each code into a CID through the encoding CMap and
 * passing the CID to the descendant font, which supplies widths, outlines and metrics. When the
 * font has no embedded program, widths and outlines go through Unicode first, and SetGIDMap tells
 * the descendant whether the next request is by CID or by Unicode. That setting is state shared in
 * the descendant, so its font mutex is held over the whole sequence. MapToUnicode takes the Type 0
 * mutex inside that one, and this order of the two locks has to be kept.
 */
#include "PDF/Font/Type0Font.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <vector>

#include "Common/Exception.h"
#include "Common/UnicodeUtils.h"
#include "FontSupport/FreeTypeFace.h"
#include "PDF/Font/CMap.h"
#include "PDF/Font/FontNames.h"
#include "PDF/Font/FontTables.h"
#include "SDF/Name.h"
#include "SDF/Obj.h"

namespace zel {
namespace PDF {
namespace Fnt {

namespace {

constexpr const char* kSource = "PDF/Font/Type0Font";

// Fragments of descendant names whose substitutes are known to carry the
// collection's glyphs in CID order.
constexpr const char* kFindByCIDFragments[] = {"GGothicBBBPro"};

bool IsSurrogate(Unicode u) { return u >= 0xD800 && u <= 0xDFFF; }

// The length comes from Size(), so a zero byte inside the string does not cut it short.
std::string StringBytes(SDF::Obj* s) {
  return std::string(reinterpret_cast<const char*>(s->GetBuffer()), s->Size());
}

// Writes one code point as UTF-16 into at most `capacity` units.
Int32 WriteCodePoint(UInt32 cp, Unicode* units, Int32 capacity) {
  if (capacity <= 0) return 0;
  if (cp < 0x10000 || cp > 0x10FFFF) {
    // Values above 0x10FFFF have no UTF-16 form and become U+FFFD.
    units[0] = static_cast<Unicode>(cp > 0x10FFFF ? 0xFFFD : cp);
    return 1;
  }
  // Splits the 20 bits above 0x10000 into a surrogate pair: 0x1F600 gives v = 0xF600, whose upper
  // bits 0x3D make 0xD83D and whose lower ten bits 0x200 make 0xDE00.
  const UInt32 v = cp - 0x10000;
  units[0] = static_cast<Unicode>(0xD800 | (v >> 10));
  // With room for a single unit only the high surrogate is stored, and the count says so.
  if (capacity < 2) return 1;
  units[1] = static_cast<Unicode>(0xDC00 | (v & 0x3FF));
  return 2;
}

// The representative unit after a successful lookup: the Adobe private-use
// fold of the first unit, then the first unit that is no surrogate.
void Finish(UInt32 code, Unicode* representative, Unicode* units, Int32& count) {
  // If the fold changes the first unit, the result shrinks to that one unit and the rest of the
  // mapping is dropped.
  if (count >= 1 && units[0] >= 0xF634 && units[0] <= 0xF8EA) {
    const UInt32 folded = FoldPrivateUse(units[0]);
    if (folded != units[0]) {
      units[0] = static_cast<Unicode>(folded);
      count = 1;
    }
  }
  if (!representative) return;
  // An empty mapping has no unit to offer, so the code itself stands in.
  if (count < 1) {
    *representative = static_cast<Unicode>(code);
    return;
  }
  if (!IsSurrogate(units[0])) {
    *representative = units[0];
    return;
  }
  // A mapping of nothing but surrogates, such as D83D DE00, finds no unit here and ends with the
  // code as representative.
  for (Int32 i = 1; i < count; ++i)
    if (!IsSurrogate(units[i])) {
      *representative = units[i];
      return;
    }
  *representative = static_cast<Unicode>(code);
}

}  // namespace

Type0Font::Type0Font(SDF::Obj* font_dict) : FontImpl(font_dict) {
  SDF::Obj* encoding = mp_font_dict->Get("Encoding")->second;
  try {
    // Only a CMap that is not found is tolerated; any other exception leaves the constructor.
    mp_encoding = CMap::Create(encoding);
  } catch (const CMap::CMapNotFoundExc&) {
    mp_encoding.reset();  // codes become one byte each, all of CID 0
  }
  SDF::Obj* descendants = mp_font_dict->Get("DescendantFonts")->second;
  SDF::Obj* desc = descendants->GetAt(0);
  SDF::Obj* desc_dict = desc ? desc->Resolve() : nullptr;
  const Font::Type t = GetFontType(desc_dict);
  // The type is checked before the handle is made, so a simple font listed as descendant is
  // refused here.
  if (t != Font::e_CIDType0 && t != Font::e_CIDType2)
    throw Common::Exception("false", __LINE__, kSource, "Type0Font", "Wrong type of the descendant font");
  m_descendant = Font(desc);
  if (!m_descendant.IsValid())
    throw Common::Exception("m_descendant", __LINE__, kSource, "Type0Font", "Wrong type of the descendant font");
  // The descendant does not see the encoding CMap, so the writing mode must be handed to it;
  // without a CMap it is horizontal.
  m_descendant.SetHMode(mp_encoding ? mp_encoding->IsHorizontal() : true);
  // The collection name is optional: an exception on the way leaves it empty, which only rules out
  // the UCS2 CMap later. Registry "Adobe" and ordering "Japan1" give "Adobe-Japan1", the form that
  // LoadUnicodeCMaps compares with.
  try {
    SDF::Obj* info = desc_dict->Get("CIDSystemInfo")->second->Resolve();
    SDF::Obj* registry = info->Get("Registry")->second;
    SDF::Obj* ordering = info->Get("Ordering")->second;
    if (registry->IsString() && ordering->IsString())
      m_collection = StringBytes(registry) + "-" + StringBytes(ordering);
  } catch (const Common::Exception&) {
    m_collection.clear();
  }
}

Type0Font::~Type0Font() = default;

// Without a CMap every code is one byte long, hence the answer true.
bool Type0Font::IsSimple() const { return mp_encoding ? mp_encoding->IsSingleByte() : true; }

bool Type0Font::IsHorizontalMode() const { return mp_encoding ? mp_encoding->IsHorizontal() : true; }

UInt32 Type0Font::MapToCID(UInt32 code) {
  return mp_encoding ? static_cast<UInt32>(mp_encoding->MapToCID(code)) : 0;
}

// Reads one code from the front of the string and returns how many bytes it took. The result is at
// least 1, even for empty input, so a loop that adds it to its position moves on; the caller has
// to test for the end of the string itself.
Int32 Type0Font::MapToCID(const Byte* data, UInt32 length, UInt32& code, UInt32& cid) {
  code = 0;
  cid = 0;
  if (!mp_encoding || !data || length == 0) return 1;
  // The CMap takes a signed length, and a larger value would turn negative in the cast.
  const Int32 len = static_cast<Int32>(std::min<UInt32>(length, std::numeric_limits<Int32>::max()));
  Int32 c = 0;
  const Int32 used = mp_encoding->ReadCharCode(data, len, code, c);
  cid = static_cast<UInt32>(c);
  // A string that ends inside a code: the code was read with zeros for the
  // missing bytes, but only the bytes that exist are consumed, so that no
  // caller steps or reads past the string.
  return std::clamp<Int32>(used, 1, len);
}

// Loads at most one of the two CMaps: the font's own ToUnicode, or the collection's UCS2 CMap if
// the former is absent or broken.
void Type0Font::LoadUnicodeCMaps() {
  if (SDF::Obj* tu = mp_font_dict->FindObj("ToUnicode")) {
    try {
      m_to_unicode = CMap::Create(tu);
    } catch (const Common::Exception&) {
      // A broken ToUnicode is reported but does not stop the lookup; the reset pointer lets the
      // collection's CMap take its place below.
      Common::OnSoftAssertion("false", __LINE__, kSource, "MapToUnicode", "Bad CMap");
      m_to_unicode.reset();
    }
  }
  if (!m_to_unicode && (m_collection == "Adobe-GB1" || m_collection == "Adobe-CNS1" ||
                        m_collection == "Adobe-Japan1" || m_collection == "Adobe-Korea1")) {
    // A failure here leaves the loaded flag clear, so the next call tries again.
    mp_ucs2 = CMap::Create((m_collection + "-UCS2").c_str());
  }
  // Set even when neither CMap was found, so that the dictionary is not searched again on each
  // lookup.
  m_to_unicode_loaded = true;
}

// Tries the UCS2 CMap, ToUnicode and the supplement in that order. True means that one of them
// knew the code, though its mapping may be empty. False with a usable buffer still leaves one
// placeholder unit in it, but does not write the representative, so callers have to initialize
// theirs.
bool Type0Font::MapToUnicode(UInt32 code, Unicode* representative, Unicode* units, Int32 capacity, Int32& count,
                             bool) {
  // This mutex is not recursive: nothing called from here may lock it again, which is why
  // LoadUnicodeCMaps relies on the caller's lock.
  std::lock_guard<std::mutex> lock(m_type0_mutex);
  if (!units || capacity <= 0) {
    count = 0;
    return false;
  }
  if (!m_to_unicode_loaded) LoadUnicodeCMaps();
  // CMaps report the full length of a mapping; what was written is at most
  // the capacity, and that is what is reported.
  auto clamp = [&] { count = std::max<Int32>(0, std::min(count, capacity)); };
  if (mp_ucs2) {
    // The UCS2 CMap is keyed by CID, whereas ToUnicode below is keyed by the character code.
    if (mp_ucs2->MapToUnicode(static_cast<UInt32>(MapToCID(code)), units, capacity, count)) {
      clamp();
      Finish(code, representative, units, count);
      return true;
    }
  }
  if (m_to_unicode) {
    if (m_to_unicode->MapToUnicode(code, units, capacity, count)) {
      clamp();
      // A mapping to no text counts as found. The count stays 0, so GetWidth and GetGlyphPath test
      // the count besides the result.
      if (count == 0) {
        if (representative) *representative = 0xFFFD;
        return true;
      }
      Finish(code, representative, units, count);
      return true;
    }
  }
  if (SDF::Obj* sup = mp_font_dict->FindObj("__toUnicodeSup"); sup && sup->IsDict()) {
    char key[16];
    // Keys are upper-case hexadecimal with four digits, or eight from 0x10000 on: 0x41 looks up
    // "0041" and 0x12345 looks up "00012345".
    std::snprintf(key, sizeof(key), code < 0x10000 ? "%04X" : "%08X", code);
    if (SDF::Obj* v = sup->FindObj(key)) {
      count = 0;
      if (v->IsNumber()) {
        const double r = std::round(v->GetNumber());
        // The range is tested on the double, because casting a negative or too large one to an
        // integer is undefined. Zero, negative and too large numbers become U+FFFD, while 8364
        // gives U+20AC.
        const UInt32 cp = r > 0 && r < 0x110000 ? static_cast<UInt32>(r) : 0xFFFD;
        count = WriteCodePoint(cp, units, capacity);
      } else if (v->IsString()) {
        const UInt32 n = v->Size();
        // One unit is reserved per input byte, and at least one so that data() points to storage
        // even for an empty string.
        std::vector<UInt16> utf16(std::max<UInt32>(n, 1));
        const size_t written = Uni::ToUTF16NativeInto(v->GetBuffer(), n, utf16.data());
        count = static_cast<Int32>(std::min<size_t>(written, static_cast<size_t>(capacity)));
        for (Int32 i = 0; i < count; ++i) units[i] = utf16[i];
      }
      // A value of another type, or an empty string, leaves the count at 0 and goes on to the
      // placeholder.
      if (count > 0) {
        // Unlike Finish, this keeps private-use units as they are; only the choice of the first
        // non-surrogate is the same.
        if (representative) {
          *representative = static_cast<Unicode>(code);
          for (Int32 i = 0; i < count; ++i)
            if (!IsSurrogate(units[i])) {
              *representative = units[i];
              break;
            }
        }
        return true;
      }
    }
  }
  count = 1;
  // Placeholders lie in the private-use area: 0x20 becomes 0xE020, and the last code to fit,
  // 0x18FE, becomes 0xF8FE. Higher codes all share U+FFFD.
  units[0] = static_cast<Unicode>(code <= 0x18FE ? 0xE000 + code : 0xFFFD);
  return false;
}

double Type0Font::GetWidth(UInt32 code, const UInt32* unicode_hint) {
  FontImpl& d = Desc();
  // Held from SetGIDMap to the width request that depends on it; otherwise another thread could
  // switch the mapping in between.
  std::lock_guard<std::recursive_mutex> lock(d.GetFontMutex());
  const UInt32 cid = MapToCID(code);
  // An embedded program is addressed by CID alone, so no Unicode lookup is made.
  if (IsEmbedded()) return d.GetWidth(cid, unicode_hint);
  // A hint from the caller replaces the lookup in the CMaps.
  if (unicode_hint) {
    d.SetGIDMap(false, cid);
    return d.GetWidth(cid, unicode_hint);
  }
  Unicode units[4];
  Unicode rep = 0;
  Int32 count = 0;
  // A mapping to no text gives no usable hint, so it is treated like a failed lookup and the width
  // is requested by CID.
  if (MapToUnicode(code, &rep, units, 4, count, true) && count > 0) {
    d.SetGIDMap(false, cid);
    const UInt32 hint = rep;
    return d.GetWidth(cid, &hint);
  }
  d.SetGIDMap(true, cid);
  return d.GetWidth(cid);
}

// True only if three things hold: the descendant is a CIDFontType0 font under an identity
// encoding, its name contains a listed fragment, and the chosen substitute matches the family of
// that name.
bool Type0Font::SubstituteByCIDName() {
  if (m_descendant.GetType() != Font::e_CIDType0 || !mp_encoding) return false;
  const char* enc = mp_encoding->GetName();
  // Under the identity CMaps the code is the CID, which the lookup by CID builds on.
  if (std::strcmp(enc, "Identity-H") != 0 && std::strcmp(enc, "Identity-V") != 0) return false;
  const std::string name = m_descendant.GetName();
  for (const char* fragment : kFindByCIDFragments) {
    if (name.find(fragment) == std::string::npos) continue;
    // The substitute of any kind (a registered file, a standard font or a
    // platform face) is asked for its name. It is chosen first, as the
    // outline request below would choose it, so that the first glyph of the
    // font is found the same way as the others.
    try {
      Desc().ChooseSubstitute(nullptr, 0);
      const std::string subst = Desc().GetSubstFontName();
      return FaceMatchesFamily(StringRef(subst), StringRef(""), StringRef(name));
    } catch (const Common::Exception&) {
      // If no substitute can be chosen or named, the outline is looked up through Unicode as for
      // other fonts.
      return false;
    }
  }
  return false;
}

// An embedded font is asked by CID. Otherwise the descendant gets the representative Unicode
// value, unless the substitute is known to be in CID order or the code has no Unicode text, in
// which case it gets the CID.
bool Type0Font::GetGlyphPath(UInt32 code, std::vector<Byte>& ops, std::vector<double>& points,
                             bool convert_quadratic, const Common::Matrix2D* matrix, bool code_is_glyph_index,
                             UInt32* glyph_index_out) {
  FontImpl& d = Desc();
  std::lock_guard<std::recursive_mutex> lock(d.GetFontMutex());
  const UInt32 cid = MapToCID(code);
  if (IsEmbedded())
    return d.GetGlyphPath(cid, ops, points, convert_quadratic, matrix, code_is_glyph_index, glyph_index_out);
  bool by_cid = SubstituteByCIDName();
  if (!by_cid) {
    Unicode units[4];
    Unicode rep = 0;
    Int32 count = 0;
    if (!MapToUnicode(code, &rep, units, 4, count, true) || count <= 0) {
      by_cid = true;
    } else if (code == 0 && count == 1 && units[0] == 0xFFFD) {
      // Code 0 that maps to U+FFFD alone yields no outline; the arrays are emptied so that the
      // caller does not keep an earlier glyph.
      ops.clear();
      points.clear();
      return false;
    } else {
      d.SetGIDMap(false, cid);
      // The value passed is a Unicode unit, so the caller's glyph index flag must not be forwarded
      // with it.
      return d.GetGlyphPath(rep, ops, points, convert_quadratic, matrix, false, glyph_index_out);
    }
  }
  d.SetGIDMap(true, cid);
  return d.GetGlyphPath(cid, ops, points, convert_quadratic, matrix, code_is_glyph_index, glyph_index_out);
}

const char* const* Type0Font::GetEncoding() {
  throw Common::Exception("false", __LINE__, kSource, "GetEncoding", "GetEncoding() can't be applied to Type0 font.");
}

// Loads the new CMap at once and marks the maps as loaded, so the lazy load does not run
// afterwards. An exception from CMap::Create reaches the caller here, whereas LoadUnicodeCMaps
// absorbs it for ToUnicode.
void Type0Font::SetToUnicode(SDF::Obj* to_unicode) {
  std::lock_guard<std::mutex> lock(m_type0_mutex);
  mp_font_dict->Put("ToUnicode", to_unicode);
  if (SDF::Obj* tu = mp_font_dict->FindObj("ToUnicode")) {
    m_to_unicode = CMap::Create(tu);
    m_to_unicode_loaded = true;
  }
}

double Type0Font::GetBuiltInWidth(UInt32 code) { return Desc().GetBuiltInWidth(MapToCID(code)); }

double Type0Font::GetVerticalAdvance(UInt32 code, double& pos_x, double& pos_y) {
  return Desc().GetVerticalAdvance(MapToCID(code), pos_x, pos_y);
}

// The glyph of a code is the glyph of its CID: for the identity CMaps the
// two agree, for any other CMap the code itself names no glyph.
bool Type0Font::GetGlyphIndex(UInt32 code, UInt32& glyph_index) {
  return Desc().GetGlyphIndex(MapToCID(code), glyph_index);
}

// These calls use Desc() without a check, which relies on the constructor having thrown for an
// invalid descendant.
SDF::Obj* Type0Font::GetDescriptor() const { return Desc().GetDescriptor(); }
std::string Type0Font::GetFamilyName() { return Desc().GetFamilyName(); }
UInt16 Type0Font::GetUnitsPerEm() { return Desc().GetUnitsPerEm(); }
bool Type0Font::IsFixedWidth() const { return Desc().IsFixedWidth(); }
bool Type0Font::IsSerif() const { return Desc().IsSerif(); }
bool Type0Font::IsSymbolic() const { return Desc().IsSymbolic(); }
bool Type0Font::IsItalic() const { return Desc().IsItalic(); }
bool Type0Font::IsAllCap() const { return Desc().IsAllCap(); }
bool Type0Font::IsForceBold() const { return Desc().IsForceBold(); }
double Type0Font::GetMaxWidth() { return Desc().GetMaxWidth(); }
double Type0Font::GetMissingWidth() { return Desc().GetMissingWidth(); }
FontCharCodeIterator Type0Font::CharCodeBegin() { return Desc().CharCodeBegin(); }
FontCharCodeIterator Type0Font::CharCodeEnd() { return Desc().CharCodeEnd(); }
bool Type0Font::IsEmbedded() { return Desc().IsEmbedded(); }
double Type0Font::GetAscent() { return Desc().GetAscent(); }
double Type0Font::GetDescent() { return Desc().GetDescent(); }
Common::Rect Type0Font::GetBBox() { return Desc().GetBBox(); }
Common::Rect Type0Font::GetBBoxForSelection() { return Desc().GetBBoxForSelection(); }
bool Type0Font::IsCFF() { return Desc().IsCFF(); }
// The argument is already a glyph index, so it does not pass through MapToCID.
double Type0Font::GetGIDHorzAdvance(UInt32 g) { return Desc().GetGIDHorzAdvance(g); }
double Type0Font::GetGIDVertAdvance(UInt32 g) { return Desc().GetGIDVertAdvance(g); }
double Type0Font::GetGIDDescender(UInt32 g) { return Desc().GetGIDDescender(g); }

void Type0Font::ReadFontDescriptor() {
  // The base construction reads the Type 0 dictionary's own entries before
  // the descendant exists.
  if (m_descendant.IsValid()) Desc().ReadFontDescriptor();
  else FontImpl::ReadFontDescriptor();
}

SDF::Obj* Type0Font::InitSubstFontDescriptor() { return Desc().InitSubstFontDescriptor(); }

// Desc() dereferences the handle's implementation, so the handle is tested first; without a
// descendant the answer is a fixed default or that of the base class.
bool Type0Font::IsCIDToGIDMapIdentity() { return m_descendant.IsValid() && Desc().IsCIDToGIDMapIdentity(); }
Int32 Type0Font::GetFontWeight() { return m_descendant.IsValid() ? Desc().GetFontWeight() : 400; }
std::string Type0Font::GetCIDOrdering() { return Desc().GetCIDOrdering(); }

Filters::Filter::Ptr Type0Font::GetSubstFontData() {
  return m_descendant.IsValid() ? Desc().GetSubstFontData() : FontImpl::GetSubstFontData();
}

std::shared_ptr<FT::FreeTypeFace> Type0Font::GetActiveFace() {
  return m_descendant.IsValid() ? Desc().GetActiveFace() : FontImpl::GetActiveFace();
}

UInt32 Type0Font::GetSubstIDNumber() {
  return m_descendant.IsValid() ? Desc().GetSubstIDNumber() : FontImpl::GetSubstIDNumber();
}

// The range holds codes of this font and not CIDs, so this font is named as the interpreting one,
// whatever the caller passed.
void Type0Font::PrepareToRenderText(const UInt32* begin, const UInt32* end, FontImpl*) {
  Desc().PrepareToRenderText(begin, end, this);
}

void Type0Font::PrepareToRenderText(const UString& text) { Desc().PrepareToRenderText(text); }

// Base and descendant each hold a request of their own, so both are set to keep them in step.
void Type0Font::SetSubstRequest(const FontSupport::FontRequest& request) {
  FontImpl::SetSubstRequest(request);
  Desc().SetSubstRequest(request);
}

void Type0Font::ClearGlyphWidthKeys() {
  FontImpl::ClearGlyphWidthKeys();
  Desc().ClearGlyphWidthKeys();
}

Int32 Type0Font::GetSubstGlyphWidth(UInt32 code) { return Desc().GetSubstGlyphWidth(code); }

}  // namespace Fnt
}  // namespace PDF
}  // namespace zel
