#include "PDF/Font.h"

#include <cstring>

#include "Common/Exception.h"
#include "PDF/DocHelpers.h"
#include "PDF/Font/FontImpl.h"
#include "SDF/SharedResourceCache.h"
#include "SDF/Indirect.h"
#include "SDF/Name.h"
#include "SDF/Obj.h"
#include "SDF/SDFDoc.h"

namespace zel {
namespace PDF {

Font::Font(SDF::Obj* font_dict) {
  if (!font_dict) return;
  SDF::Obj* dict = font_dict->Resolve();
  if (!dict || dict->IsFree() || dict->IsNull()) return;
  SDF::SDFDoc* doc = dict->GetDoc();
  // A dictionary is indirect when it is the target of its owning object
  // (a direct dictionary's owner is the object that contains it).
  SDF::Obj* owner = dict->GetOwnerIndirect();
  const bool indirect = font_dict->IsIndirect() || (owner && owner->Resolve(false) == dict);
  auto check_kind = [this] {
    if (!IsEmpty() && !dynamic_cast<FontImpl*>(Get()))
      throw Common::Exception("false", __LINE__, "PDF/Font", "Font", "Bad font");
  };
  if (doc && indirect) {
    SDF::SharedResourceCache::Attach(*this, dict);
    if (!IsEmpty()) {
      check_kind();
      return;
    }
    // Another thread may have registered one meanwhile: keep the cached one.
    static_cast<SDF::ResourceHandle&>(*this) = SDF::SharedResourceCache::Register(dict, FontImpl::Create(dict));
    check_kind();
    return;
  }
  std::unique_ptr<FontImpl> built = FontImpl::Create(dict);
  static_cast<SDF::ResourceHandle&>(*this) = SDF::ResourceHandle(built.release());
}

FontImpl* Font::GetImpl() const noexcept { return static_cast<FontImpl*>(Get()); }

FontImpl& Font::Checked(const char* operation) const {
  if (IsEmpty()) throw Common::Exception("mp_impl", __LINE__, "PDF/Font", operation, "Bad font");
  return *GetImpl();
}

#define ZEL_FONT_IMPL() Checked(__func__)

Font::Type Font::GetType() const { return ZEL_FONT_IMPL().GetType(); }
bool Font::IsSimple() const { return ZEL_FONT_IMPL().IsSimple(); }
SDF::Obj* Font::GetSDFObj() const { return GetSharedObject(*this); }
SDF::Obj* Font::GetDescriptor() const { return ZEL_FONT_IMPL().GetDescriptor(); }
std::string Font::GetName() const { return ZEL_FONT_IMPL().GetName(); }
Font::StandardType1Font Font::GetStandardType1FontType() const { return ZEL_FONT_IMPL().GetStandardType1FontType(); }
double Font::GetMissingWidth() const { return ZEL_FONT_IMPL().GetMissingWidth(); }
bool Font::IsFixedWidth() const { return ZEL_FONT_IMPL().IsFixedWidth(); }
bool Font::IsSerif() const { return ZEL_FONT_IMPL().IsSerif(); }
bool Font::IsSymbolic() const { return ZEL_FONT_IMPL().IsSymbolic(); }
bool Font::IsItalic() const { return ZEL_FONT_IMPL().IsItalic(); }
bool Font::IsAllCap() const { return ZEL_FONT_IMPL().IsAllCap(); }
bool Font::IsForceBold() const { return ZEL_FONT_IMPL().IsForceBold(); }
bool Font::IsHorizontalMode() const { return ZEL_FONT_IMPL().IsHorizontalMode(); }
void Font::SetHMode(bool horizontal) const { ZEL_FONT_IMPL().SetHMode(horizontal); }
double Font::GetWidth(UInt32 code) const { return ZEL_FONT_IMPL().GetWidth(code, nullptr); }
double Font::GetMaxWidth() const { return ZEL_FONT_IMPL().GetMaxWidth(); }
Common::Rect Font::GetBBox() const { return ZEL_FONT_IMPL().GetBBox(); }
Common::Rect Font::GetBBoxForSelection() const { return ZEL_FONT_IMPL().GetBBoxForSelection(); }
double Font::GetAscent() const { return ZEL_FONT_IMPL().GetAscent(); }
double Font::GetDescent() const { return ZEL_FONT_IMPL().GetDescent(); }
bool Font::IsEmbedded() const { return ZEL_FONT_IMPL().IsEmbedded(); }
bool Font::IsCFF() const { return ZEL_FONT_IMPL().IsCFF(); }
FontCharCodeIterator Font::CharCodeBegin() const { return ZEL_FONT_IMPL().CharCodeBegin(); }
FontCharCodeIterator Font::CharCodeEnd() const { return ZEL_FONT_IMPL().CharCodeEnd(); }

bool Font::GetGlyphPath(UInt32 code, std::vector<Byte>& ops, std::vector<double>& points, bool convert_quadratic,
                        const Common::Matrix2D* matrix, bool code_is_glyph_index, UInt32* glyph_index_out) const {
  return ZEL_FONT_IMPL().GetGlyphPath(code, ops, points, convert_quadratic, matrix, code_is_glyph_index,
                                      glyph_index_out);
}

bool Font::GetGlyphPath(UInt32 code, std::vector<Byte>& ops, std::vector<double>& points,
                        const Common::Matrix2D* matrix, bool code_is_glyph_index) const {
  return ZEL_FONT_IMPL().GetGlyphPath(code, ops, points, true, matrix, code_is_glyph_index, nullptr);
}

bool Font::MapToUnicode(UInt32 code, Unicode* units, Int32 capacity, Int32& count, bool use_to_unicode) const {
  FontImpl& impl = ZEL_FONT_IMPL();
  Unicode representative = 0;
  count = 0;
  const bool ok = impl.MapToUnicode(code, &representative, units, capacity, count, use_to_unicode);
  // Consumers read at most the capacity they gave, whatever count came back.
  if (count > capacity) count = capacity > 0 ? capacity : 0;
  if (count < 0) count = 0;
  return ok;
}

Int32 Font::MapToUnicode(UInt32 code, Unicode* out, Int32 capacity, bool fallback) const {
  FontImpl& impl = ZEL_FONT_IMPL();
  if (capacity <= 0 || !out) return 0;
  Int32 count = 0;
  Unicode representative = 0;
  const bool ok = impl.MapToUnicode(code, &representative, out, capacity, count, true);
  count = std::max<Int32>(0, std::min(count, capacity));
  if (ok && count > 0) return count;
  if (!fallback || code > 0xFFFF) return 0;
  out[0] = static_cast<Unicode>(code);
  return 1;
}

bool Font::MapToCharcode(Unicode unit, UInt32& code) const { return ZEL_FONT_IMPL().MapToCharcode(unit, code); }

UInt32 Font::MapToCharcode(Unicode unit) const {
  UInt32 code = unit;
  if (!ZEL_FONT_IMPL().MapToCharcode(unit, code)) return unit;
  return code;
}

bool Font::CanMapToByteEncoding(const UString& text, bool newline_as_space) const {
  return ZEL_FONT_IMPL().CanMapToByteEncoding(text, newline_as_space);
}
std::string Font::GetFamilyName() const { return ZEL_FONT_IMPL().GetFamilyName(); }
UInt16 Font::GetUnitsPerEm() const { return ZEL_FONT_IMPL().GetUnitsPerEm(); }
SDF::Obj* Font::GetType3GlyphStream(UInt32 code) const { return ZEL_FONT_IMPL().GetType3GlyphStream(code); }
Common::Matrix2D Font::GetType3FontMatrix() const { return ZEL_FONT_IMPL().GetType3FontMatrix(); }

SDF::Obj* Font::GetResourceDict() const {
  FontImpl& impl = ZEL_FONT_IMPL();
  if (impl.GetType() != e_Type3 || !impl.GetSDFObj()) return nullptr;
  SDF::Obj* res = impl.GetSDFObj()->FindObj("Resources");
  return res && res->IsDict() ? res : nullptr;
}

double Font::GetVerticalAdvance(UInt32 code, double& pos_x, double& pos_y) const {
  return ZEL_FONT_IMPL().GetVerticalAdvance(code, pos_x, pos_y);
}

void Font::GetVerticalAdvance(UInt32 code, double& w1, double& vx, double& vy) const {
  w1 = ZEL_FONT_IMPL().GetVerticalAdvance(code, vx, vy);
}

Font Font::GetDescendant() const { return ZEL_FONT_IMPL().GetDescendant(); }
UInt32 Font::MapToCID(UInt32 code) const { return ZEL_FONT_IMPL().MapToCID(code); }

Int32 Font::MapToCID(const Byte* data, UInt32 length, UInt32& code, UInt32& cid) const {
  return ZEL_FONT_IMPL().MapToCID(data, length, code, cid);
}

Int32 Font::MapToCID(const Byte* data, UInt32 length, UInt32& code) const {
  FontImpl& impl = ZEL_FONT_IMPL();
  code = 0;
  if (impl.GetType() != e_Type0) {
    if (length == 0 || !data) return 1;
    code = data[0];
    return 1;
  }
  UInt32 cid = 0;
  return impl.MapToCID(data, length, code, cid);
}

double Font::GetBuiltInWidth(UInt32 code) const { return ZEL_FONT_IMPL().GetBuiltInWidth(code); }
bool Font::IsVisible(UInt32 code) const { return ZEL_FONT_IMPL().IsVisible(code); }
void Font::SetGIDMap(bool treat_as_glyph_id, UInt32 value) const { ZEL_FONT_IMPL().SetGIDMap(treat_as_glyph_id, value); }
void Font::ReadFontDescriptor() const { ZEL_FONT_IMPL().ReadFontDescriptor(); }
bool Font::GetGlyphIndex(UInt32 code, UInt32& glyph_index) const { return ZEL_FONT_IMPL().GetGlyphIndex(code, glyph_index); }
double Font::GetGIDHorzAdvance(UInt32 g) const { return ZEL_FONT_IMPL().GetGIDHorzAdvance(g); }
double Font::GetGIDVertAdvance(UInt32 g) const { return ZEL_FONT_IMPL().GetGIDVertAdvance(g); }
double Font::GetGIDDescender(UInt32 g) const { return ZEL_FONT_IMPL().GetGIDDescender(g); }
bool Font::IsSubsetted() const { return ZEL_FONT_IMPL().IsSubsetted(); }
void Font::InitSubstFontDescriptor() const { ZEL_FONT_IMPL().InitSubstFontDescriptor(); }
Int32 Font::GetSubstGlyphWidth(UInt32 code) const { return ZEL_FONT_IMPL().GetSubstGlyphWidth(code); }
std::recursive_mutex& Font::GetFontMutex() const { return ZEL_FONT_IMPL().GetFontMutex(); }

void Font::PrepareToRenderText(const UInt32* begin, const UInt32* end) const {
  FontImpl& impl = ZEL_FONT_IMPL();
  impl.PrepareToRenderText(begin, end, &impl);
}

void Font::PrepareToRenderText(const UString& text) const { ZEL_FONT_IMPL().PrepareToRenderText(text); }
UInt32 Font::GetSubstIDNumber() const { return ZEL_FONT_IMPL().GetSubstIDNumber(); }
Filters::Filter::Ptr Font::GetSubstFontData() const { return ZEL_FONT_IMPL().GetSubstFontData(); }
std::shared_ptr<FT::FreeTypeFace> Font::GetActiveFace() const { return ZEL_FONT_IMPL().GetActiveFace(); }

}  // namespace PDF
}  // namespace zel
