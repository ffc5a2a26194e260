/*
 * Binds handles to colour-space implementations and forwards each operation to the one bound. A
 * constructor first asks the shared-resource cache for the object's implementation. On a miss it
 * builds one under a nesting guard, registers it and binds to whatever the cache hands back.
 * Conversions and most queries go through Impl, which throws on an empty handle, while
 * GetBlendKind and GetDoc accept one. The device and Pattern spaces come from a process-wide cache
 * instead.
 */
#include "PDF/ColorSpace.h"

#include <cstring>

#include "CMS/CMSBase.h"
#include "Common/Exception.h"
#include "PDF/AnnotShared.h"
#include "PDF/DocHelpers.h"
#include "PDF/Color/ColorSpaceImpl.h"
#include "PDF/Color/ColorSpaceWithTransfer.h"
#include "PDF/Color/DeviceColorSpaceCache.h"
#include "SDF/SharedResourceCache.h"
#include "SDF/Name.h"
#include "SDF/Obj.h"
#include "SDF/SDFDoc.h"

namespace zel {
namespace PDF {

namespace {

// Depth of the colour-space objects being built on this thread.
thread_local Int32 g_binding_depth = 0;

// Holds one nesting level for its lifetime, so the count also drops when building the space
// throws.
class BindingDepth {
 public:
  BindingDepth() {
    // Tested before the increment, because a constructor that throws runs no destructor and a
    // count raised first would stay raised. With a limit of 16, counts 0 to 15 pass and a
    // seventeenth nested build throws.
    if (g_binding_depth >= ColorSpace::kMaxNesting)
      throw Common::Exception("g_binding_depth < kMaxNesting", __LINE__, __FILE__, "ColorSpace",
                              "Color spaces are nested too deeply.", Common::Exception::Code(0));
    ++g_binding_depth;
  }
  ~BindingDepth() { --g_binding_depth; }
  BindingDepth(const BindingDepth&) = delete;
  BindingDepth& operator=(const BindingDepth&) = delete;
};

// The match is exact and case-sensitive, and takes the short forms too: "G" gives e_device_gray.
// An unlisted name gives e_null.
ColorSpace::Type TypeFromName(const char* n) {
  struct Entry {
    const char* name;
    ColorSpace::Type type;
  };
  static const Entry kNames[] = {
      {"DeviceRGB", ColorSpace::e_device_rgb},   {"RGB", ColorSpace::e_device_rgb},
      {"DeviceGray", ColorSpace::e_device_gray}, {"G", ColorSpace::e_device_gray},
      {"DeviceCMYK", ColorSpace::e_device_cmyk}, {"CMYK", ColorSpace::e_device_cmyk},
      {"ICCBased", ColorSpace::e_icc},           {"Indexed", ColorSpace::e_indexed},
      {"I", ColorSpace::e_indexed},              {"CalGray", ColorSpace::e_cal_gray},
      {"CalRGB", ColorSpace::e_cal_rgb},         {"Lab", ColorSpace::e_lab},
      {"Separation", ColorSpace::e_separation},  {"DeviceN", ColorSpace::e_device_n},
      {"Pattern", ColorSpace::e_pattern},
  };
  for (const Entry& e : kNames)
    if (!std::strcmp(n, e.name)) return e.type;
  return ColorSpace::e_null;
}

bool IsNullObj(SDF::Obj* obj) { return !obj || obj->IsNull(); }

}  // namespace

// Reduces the object to one representative name and looks that up: an array stands for its first
// element, so [/Indexed ...] gives e_indexed.
ColorSpace::Type ColorSpace::GetTypeFromObj(SDF::Obj* obj) {
  if (IsNullObj(obj)) return e_null;
  SDF::Obj* rep = obj;
  if (obj->IsArray()) {
    SDF::Obj* first = obj->Size() > 0 ? obj->GetAt(0) : nullptr;
    // An empty array, or one that starts with null, stays its own representative and so ends in
    // the failing name access below, not in e_null.
    if (!IsNullObj(first)) rep = first;
  } else if (obj->IsStream() && obj->FindObj("N")) {
    // A stream with an N entry counts as an ICC profile given without its enclosing array, so no
    // name is needed.
    return e_icc;
  } else if (SDF::Obj* name = FirstNameValue(obj)) {
    rep = name;
  }
  // A representative that is no name fails in the object model's name access.
  return TypeFromName(rep->GetName());
}

void ColorSpace::CheckKind() {
  // The cache may hold another kind of resource for the same object, and GetImpl casts without a
  // check, so the kind has to be proved here. The handle is emptied before the throw so that it
  // never keeps a foreign resource.
  if (!m_ref.IsEmpty() && !dynamic_cast<Color::ColorSpaceImpl*>(m_ref.Get())) {
    m_ref = SDF::ResourceHandle();
    throw Common::Exception("v", __LINE__, __FILE__, "ColorSpace", "Corrupt CS");
  }
}

bool ColorSpace::FindRegistered(SDF::Obj* key) {
  // An attach that succeeds but leaves the handle empty counts as a miss too, so the caller goes
  // on to build.
  if (!SDF::SharedResourceCache::Attach(m_ref, key) || m_ref.IsEmpty()) return false;
  CheckKind();
  return true;
}

void ColorSpace::Register(SDF::Obj* key, std::unique_ptr<Color::ColorSpaceImpl> impl) {
  // Another thread may have bound the same object meanwhile: share its one.
  const bool registered = key && key->GetDoc();
  m_ref = SDF::SharedResourceCache::Register(key, std::move(impl));
  // Without a document the handle holds the implementation just passed in, whose kind is known;
  // only a shared one needs the check.
  if (registered) CheckKind();
}

ColorSpace::ColorSpace(SDF::Obj* obj) {
  // The cache is asked before the depth guard is taken, so a space already registered uses up no
  // nesting level.
  if (IsNullObj(obj) || FindRegistered(obj)) return;
  std::unique_ptr<Color::ColorSpaceImpl> impl;
  {
    // An object is registered only after Create returns. A space that refers to itself therefore
    // misses the cache on every round, and this limit is what ends the recursion. The block closes
    // the level before registration.
    BindingDepth depth;
    impl = Color::ColorSpaceImpl::Create(obj);
  }
  Register(obj, std::move(impl));
}

ColorSpace::ColorSpace(SDF::Obj* cs_obj, SDF::Obj* transfer_obj, SDF::Obj* key_obj) {
  // A hit under the key decides before cs_obj is looked at, so the handle can be valid even when
  // cs_obj is null.
  if (key_obj && FindRegistered(key_obj)) return;
  if (IsNullObj(cs_obj)) return;
  std::unique_ptr<Color::ColorSpaceImpl> impl;
  {
    BindingDepth depth;
    std::unique_ptr<Color::ColorSpaceImpl> space = Color::ColorSpaceImpl::Create(cs_obj);
    // The inner space is built directly and not registered under cs_obj, because the wrapper takes
    // sole ownership of it.
    impl = std::make_unique<Color::ColorSpaceWithTransfer>(std::move(space), transfer_obj, key_obj);
  }
  // Only a key that lives in a document is shared: a direct key without one
  // (the rasterizer's fresh null objects) keeps the space private.
  Register(key_obj, std::move(impl));
}

ColorSpace ColorSpace::Adopt(std::unique_ptr<Color::ColorSpaceImpl> impl) {
  ColorSpace cs;
  // release() passes ownership to the handle; a null `impl` leaves the handle empty.
  if (impl) cs.m_ref = SDF::ResourceHandle(impl.release());
  return cs;
}

ColorSpace ColorSpace::Borrow(Color::ColorSpaceImpl* impl) noexcept {
  ColorSpace cs;
  // The second argument marks the implementation as not owned, so the caller must keep it alive
  // for as long as the handle is used.
  if (impl) cs.m_ref = SDF::ResourceHandle(impl, true);
  return cs;
}

ColorSpace ColorSpace::CreateDeviceGray() {
  // The cache pointer is loaded anew on each call, here and in the three functions below, and
  // never kept.
  return Color::GetDeviceColorSpaceCache().load()->Get(Color::DeviceColorSpaceCache::e_gray);
}
ColorSpace ColorSpace::CreateDeviceRGB() {
  return Color::GetDeviceColorSpaceCache().load()->Get(Color::DeviceColorSpaceCache::e_rgb);
}
ColorSpace ColorSpace::CreateDeviceCMYK() {
  return Color::GetDeviceColorSpaceCache().load()->Get(Color::DeviceColorSpaceCache::e_cmyk);
}
ColorSpace ColorSpace::CreatePattern() {
  return Color::GetDeviceColorSpaceCache().load()->Get(Color::DeviceColorSpaceCache::e_pattern);
}

Color::ColorSpaceImpl* ColorSpace::GetImpl() const noexcept {
  // The unchecked cast relies on CheckKind for resources from the cache, and on Adopt and Borrow
  // taking nothing but a ColorSpaceImpl.
  return static_cast<Color::ColorSpaceImpl*>(m_ref.Get());
}

// Throws instead of returning null, so the forwarding methods below need no test of their own.
// `operation` names the calling method in the exception.
Color::ColorSpaceImpl& ColorSpace::Impl(const char* operation) const {
  Color::ColorSpaceImpl* impl = GetImpl();
  if (!impl)
    throw Common::Exception("mp_impl", __LINE__, __FILE__, operation, "NULL ColorSpace",
                            Common::Exception::Code(0));
  return *impl;
}

ColorSpace::Type ColorSpace::GetType() const { return static_cast<Type>(Impl("GetType").GetType()); }
Int32 ColorSpace::GetComponentNum() const { return Impl("GetComponentNum").GetComponentNum(); }
void ColorSpace::InitColor(ColorPt& color) const { Impl("InitColor").InitColor(color); }
void ColorSpace::InitComponentRanges(std::vector<double>& lows, std::vector<double>& ranges) const {
  Impl("InitComponentRanges").InitComponentRanges(lows, ranges);
}
void ColorSpace::Convert2Gray(const ColorPt& in, ColorPt& out) const { Impl("Convert2Gray").Convert2Gray(in, out); }
void ColorSpace::Convert2Gray(const Byte* in, UInt32 in_len, Byte* out) const {
  Impl("Convert2Gray").Convert2Gray(in, in_len, out);
}
void ColorSpace::Convert2RGB(const ColorPt& in, ColorPt& out) const { Impl("Convert2RGB").Convert2RGB(in, out); }
void ColorSpace::Convert2RGB(const Byte* in, UInt32 in_len, Byte* out) const {
  Impl("Convert2RGB").Convert2RGB(in, in_len, out);
}
// Four bytes are one pixel in a four-component space (3 bytes out) but four pixels in a
// one-component space (12 bytes out), so `out` must have room for the case in hand.
void ColorSpace::Convert2RGB(const Byte* in, Byte* out) const { Impl("Convert2RGB").Convert2RGB(in, 4, out); }
void ColorSpace::Convert2CMYK(const ColorPt& in, ColorPt& out) const { Impl("Convert2CMYK").Convert2CMYK(in, out); }
void ColorSpace::Convert2CMYK(const Byte* in, UInt32 in_len, Byte* out) const {
  Impl("Convert2CMYK").Convert2CMYK(in, in_len, out);
}
// Three bytes are one pixel in a three-component space (4 bytes out) and three pixels in a
// one-component space (12 bytes out).
void ColorSpace::Convert2CMYK(const Byte* in, Byte* out) const { Impl("Convert2CMYK").Convert2CMYK(in, 3, out); }
ColorSpace ColorSpace::GetAlternateColorSpace() const {
  return Impl("GetAlternateColorSpace").GetAlternateColorSpace();
}
void ColorSpace::SetAlternateColorSpace(const ColorSpace& alt) {
  Impl("SetAlternateColorSpace").SetAlternateColorSpace(alt);
}
ColorSpace ColorSpace::GetBaseColorSpace() const { return Impl("GetBaseColorSpace").GetBaseColorSpace(); }
void ColorSpace::SetBaseColorSpace(const ColorSpace& base) { Impl("SetBaseColorSpace").SetBaseColorSpace(base); }
Int32 ColorSpace::GetHighVal() const { return Impl("GetHighVal").GetHighVal(); }
const Byte* ColorSpace::GetLookupTable() const { return Impl("GetLookupTable").GetLookupTable(); }
void ColorSpace::GetBaseColor(Byte index, ColorPt& out) const { Impl("GetBaseColor").GetBaseColor(index, out); }
Int32 ColorSpace::GetBaseCompNum() const { return Impl("GetBaseCompNum").GetBaseCompNum(); }
Function ColorSpace::GetTintFunction() const { return Impl("GetTintFunction").GetTintFunction(); }
bool ColorSpace::IsAll() const { return Impl("IsAll").IsAll(); }
bool ColorSpace::IsNone() const { return Impl("IsNone").IsNone(); }
const Int32* ColorSpace::GetCmykChannelMap() const { return Impl("GetCmykChannelMap").GetCmykChannelMap(); }
const Int32* ColorSpace::GetChannelCmykMap() const { return Impl("GetChannelCmykMap").GetChannelCmykMap(); }

SDF::Obj* ColorSpace::GetSDFObj() const { return GetSharedObject(m_ref); }

Int32 ColorSpace::GetBlendKind(bool prefer_cmyk) const {
  Color::ColorSpaceImpl* impl = GetImpl();
  // Spaces made without an object, and all spaces when there is no colour management, go straight
  // to the caller's preference. Kinds not tested inside, such as Lab or DeviceGray, end there too.
  if (impl && impl->GetSDFObj() && CMS::GetColorManagement()) {
    const Int32 t = impl->GetType();
    if (t == e_device_rgb) return 4;
    if (t == e_device_cmyk) return 5;
    // A one-component ICC space therefore gives 5 as well, whatever `prefer_cmyk` says.
    if (t == e_icc) return impl->GetComponentNum() == 3 ? 4 : 5;
  }
  return prefer_cmyk ? 5 : 4;
}

SDF::SDFDoc* ColorSpace::GetDoc() const {
  Color::ColorSpaceImpl* impl = GetImpl();
  // An empty handle gives null here, where Impl would throw.
  return impl ? impl->GetDoc() : nullptr;
}

}  // namespace PDF
}  // namespace zel
