/*
 * Holds what the kinds of colour space have in common: the factory that picks a class from an
 * object's type, default answers for operations a kind does not override, and byte-buffer
 * conversions built on the virtual point forms. The one-component conversion looks each sample up
 * in SampleMemo first and runs the point form just on a miss, then stores the bytes. The memo is
 * shared between threads through atomics, and an entry counts only under the engine generation it
 * was stored with.
 */
#include "PDF/Color/ColorSpaceImpl.h"

#include <cstring>

#include "CMS/CMSBase.h"
#include "Common/Exception.h"
#include "PDF/Color/CalGray.h"
#include "PDF/Color/CalRGB.h"
#include "PDF/Color/ColorUtil.h"
#include "PDF/Color/DeviceCMYK.h"
#include "PDF/Color/DeviceGray.h"
#include "PDF/Color/DeviceN.h"
#include "PDF/Color/DeviceRGB.h"
#include "PDF/Color/ICC.h"
#include "PDF/Color/Indexed.h"
#include "PDF/Color/Lab.h"
#include "PDF/Color/Pattern.h"
#include "PDF/Color/Separation.h"
#include "SDF/Name.h"
#include "SDF/Obj.h"

namespace zel {
namespace PDF {
namespace Color {

namespace {

// Being noreturn, it lets the value-returning defaults below end without a return statement.
[[noreturn]] void NotApplicable(const char* operation) {
  throw Common::Exception("false", __LINE__, "ColorSpaceImpl", operation,
                          "%s() can't be applied to this type of color space.", operation);
}

}  // namespace

ColorSpaceImpl::ColorSpaceImpl(SDF::Obj* obj) : m_obj(obj), m_doc(obj ? obj->GetDoc() : nullptr) {}

ColorSpaceImpl::~ColorSpaceImpl() = default;

std::unique_ptr<ColorSpaceImpl> ColorSpaceImpl::Create(SDF::Obj* obj) {
  // A kind added to the enum needs a case here; without one it falls out of the switch into the
  // throw, as e_null does.
  switch (ColorSpace::GetTypeFromObj(obj)) {
    case ColorSpace::e_device_gray: return std::make_unique<DeviceGray>(obj);
    case ColorSpace::e_device_rgb: return std::make_unique<DeviceRGB>(obj);
    case ColorSpace::e_device_cmyk: return std::make_unique<DeviceCMYK>(obj);
    case ColorSpace::e_cal_gray: return std::make_unique<CalGray>(obj);
    case ColorSpace::e_cal_rgb: return std::make_unique<CalRGB>(obj);
    case ColorSpace::e_lab: return std::make_unique<Lab>(obj);
    case ColorSpace::e_icc: return std::make_unique<ICC>(obj);
    case ColorSpace::e_indexed: return std::make_unique<Indexed>(obj);
    case ColorSpace::e_pattern: return std::make_unique<Pattern>(obj);
    case ColorSpace::e_separation: return std::make_unique<Separation>(obj);
    case ColorSpace::e_device_n: return std::make_unique<DeviceN>(obj);
    case ColorSpace::e_null: break;
  }
  throw Common::Exception("false", __LINE__, __FILE__, "Create", "Unknown color space.");
}

void ColorSpaceImpl::InitComponentRanges(std::vector<double>& lows, std::vector<double>& ranges) const {
  const Int32 n = GetComponentNum();
  // A count of zero or less leaves both vectors empty instead of wrapping to a huge size.
  const std::size_t count = n > 0 ? static_cast<std::size_t>(n) : 0;
  lows.assign(count, 0.0);
  ranges.assign(count, 1.0);
}

void ColorSpaceImpl::Convert2Gray(const Byte* in, UInt32 in_len, Byte* out) const {
  const Int32 n = GetComponentNum();
  if (n <= 0) return;
  // An Indexed byte is a palette position, so 7 stays 7.0; in other kinds it is an intensity, and
  // 255 becomes 1.0.
  const bool indexed = GetType() == ColorSpace::e_indexed;
  const UInt32 step = static_cast<UInt32>(n);
  ColorPt point;
  // Room for more than four components has to be made before the loop sets them.
  if (n > 4) point.SetColorantNum(n);
  ColorPt gray;
  // Trailing bytes that do not fill a pixel are ignored: 10 bytes of a 3-component space give 3
  // gray bytes.
  const UInt32 pixels = in_len / step;
  for (UInt32 p = 0; p < pixels; ++p, in += step) {
    for (Int32 k = 0; k < n; ++k) point.Set(k, indexed ? double(in[k]) : in[k] / 255.0);
    Convert2Gray(point, gray);
    *out++ = ToByte(gray.Get(0));
  }
}

// The first index is the table, the second the sample value. An entry is one atomic word, so a
// reader gets the mark, the generation and the bytes of the same Store, even with relaxed access.
struct SampleMemo::Slots {
  // Bit 63: used; bits 32 to 55: the generation's low bits; bytes below.
  std::atomic<UInt64> entries[2][256];
};

// The tables are freed here and nowhere else, so a pointer loaded by Find or Store stays valid as
// long as the memo lives.
SampleMemo::~SampleMemo() { delete m_slots.load(); }

bool SampleMemo::Find(Int32 table, Byte v, UInt32 generation, Byte* out, Int32 count) const noexcept {
  const Slots* slots = m_slots.load(std::memory_order_acquire);
  if (!slots) return false;
  const UInt64 e = slots->entries[table][v].load(std::memory_order_relaxed);
  // The used bit is needed because an empty entry is all zeros and would otherwise pass for black
  // stored under generation 0.
  if (!(e >> 63) || ((e >> 32) & 0xFFFFFF) != (generation & 0xFFFFFF)) return false;
  for (Int32 k = 0; k < count; ++k) out[k] = static_cast<Byte>(e >> (8 * k));
  return true;
}

void SampleMemo::Store(Int32 table, Byte v, UInt32 generation, const Byte* bytes, Int32 count) const {
  Slots* slots = m_slots.load(std::memory_order_acquire);
  if (!slots) {
    auto made = std::make_unique<Slots>();
    for (auto& t : made->entries)
      for (auto& e : t) e.store(0, std::memory_order_relaxed);
    // Threads may race to install the tables. The loser's exchange fails and loads the winner's
    // pointer into `slots`, its own tables are freed with `made`, and it goes on to store into the
    // winner's.
    if (m_slots.compare_exchange_strong(slots, made.get(), std::memory_order_acq_rel))
      slots = made.release();
  }
  // Byte k goes to bits 8k to 8k+7, which is why four bytes are the limit. For example, bytes 10,
  // 20, 30 under generation 5 leave 0x1E140A in the low half and 5 from bit 32 up.
  UInt64 e = (UInt64{1} << 63) | (UInt64{generation & 0xFFFFFF} << 32);
  for (Int32 k = 0; k < count; ++k) e |= UInt64{bytes[k]} << (8 * k);
  slots->entries[table][v].store(e, std::memory_order_relaxed);
}

void SampleMemo::Forget() const noexcept {
  Slots* slots = m_slots.load(std::memory_order_acquire);
  if (!slots) return;
  // Entries are cleared in place and the tables kept, since other threads may be using the
  // pointer.
  for (auto& t : slots->entries)
    for (auto& e : t) e.store(0, std::memory_order_relaxed);
}

void ColorSpaceImpl::ConvertOneComponentBuffer(const Byte* in, UInt32 in_len, Byte* out, bool to_rgb) const {
  ColorPt point;
  ColorPt result;
  const int comps = to_rgb ? 3 : 4;
  const Int32 table = to_rgb ? 0 : 1;
  // A sample has 256 values, and its conversion depends on nothing but the
  // value and the colour engine: each value is converted once per engine,
  // also by callers that hand over one sample at a time.
  const UInt32 generation = CMS::ColorManagementGeneration();
  for (UInt32 i = 0; i < in_len; ++i, out += comps) {
    const Byte v = in[i];
    // On a hit Find has already written the output bytes, and the loop header still advances
    // `out`.
    if (m_sample_memo.Find(table, v, generation, out, comps)) continue;
    point.Set(0, v / 255.0);
    if (to_rgb)
      Convert2RGB(point, result);
    else
      Convert2CMYK(point, result);
    for (int k = 0; k < comps; ++k) out[k] = ToByte(result.Get(k));
    m_sample_memo.Store(table, v, generation, out, comps);
  }
}

// Alternate and base spaces are optional: by default the getters answer an empty handle and the
// setters do nothing, whereas the palette and tint queries below throw.
ColorSpace ColorSpaceImpl::GetAlternateColorSpace() const { return ColorSpace(); }
void ColorSpaceImpl::SetAlternateColorSpace(const ColorSpace&) {}
ColorSpace ColorSpaceImpl::GetBaseColorSpace() const { return ColorSpace(); }
void ColorSpaceImpl::SetBaseColorSpace(const ColorSpace&) {}
Int32 ColorSpaceImpl::GetHighVal() const { NotApplicable("GetHighVal"); }
const Byte* ColorSpaceImpl::GetLookupTable() const { NotApplicable("GetLookupTable"); }
void ColorSpaceImpl::GetBaseColor(Byte, ColorPt&) const { NotApplicable("GetBaseColor"); }
Int32 ColorSpaceImpl::GetBaseCompNum() const { NotApplicable("GetBaseCompNum"); }
Function ColorSpaceImpl::GetTintFunction() const { NotApplicable("GetTintFunction"); }
bool ColorSpaceImpl::IsAll() const { NotApplicable("IsAll"); }
bool ColorSpaceImpl::IsNone() const { NotApplicable("IsNone"); }
// Null tells the caller that the space has no channel map; unlike the queries above, asking is not
// an error.
const Int32* ColorSpaceImpl::GetCmykChannelMap() const { return nullptr; }
const Int32* ColorSpaceImpl::GetChannelCmykMap() const { return nullptr; }

}  // namespace Color
}  // namespace PDF
}  // namespace zel
