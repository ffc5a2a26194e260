/*
 * Wraps another colour space and passes its results through transfer functions. The constructor
 * checks the functions and samples them into byte tables; after that, conversions let the base
 * space write its result and then replace each output value by table lookup. Point results are
 * rounded to bytes for this, so they take at most 256 levels per component. Gray and RGB values
 * are looked up directly, while CMYK values are complemented before and after.
 */
#include "PDF/Color/ColorSpaceWithTransfer.h"

#include <algorithm>

#include "Common/Exception.h"
#include "PDF/Color/ColorUtil.h"
#include "SDF/Name.h"
#include "SDF/Obj.h"

namespace zel {
namespace PDF {
namespace Color {

ColorSpaceWithTransfer::ColorSpaceWithTransfer(std::unique_ptr<ColorSpaceImpl> base, SDF::Obj* transfer,
                                               SDF::Obj* key)
    : ColorSpaceImpl(base->GetSDFObj()), m_base(std::move(base)), m_base_comps(m_base->GetComponentNum()),
      m_key_obj(key) {
  // The base constructor derived the document from the object; the wrapped space's own answer
  // replaces it here.
  m_doc = m_base->GetDoc();
  if (!transfer || transfer->IsNull())
    throw Common::Exception("transfer_func != 0", __LINE__, __FILE__, "ColorSpaceWithTransfer",
                            "Invalid transfer function object");
  auto add = [this](SDF::Obj* f) {
    m_transfer_funcs.emplace_back(f);
    const Function& fn = m_transfer_funcs.back();
    // Eval below is given the address of one input and one output double, so a function of any
    // other size would read or write past them.
    if (!fn.IsValid() || fn.GetInputCardinality() != 1 || fn.GetOutputCardinality() != 1)
      throw Common::Exception(
          "m_transfer_funcs.back().GetInputCardinality() == 1 && m_transfer_funcs.back().GetOutputCardinality() == 1",
          __LINE__, __FILE__, "ColorSpaceWithTransfer", "Transfer function must have cardinality of 1");
  };
  if (transfer->IsArray()) {
    const UInt32 array_size = transfer->Size();
    if (array_size != 1 && array_size != 4)
      throw Common::Exception("array_size == 1 || array_size == 4", __LINE__, __FILE__, "ColorSpaceWithTransfer",
                              "Transfer function array must have 4 members");
    for (UInt32 i = 0; i < array_size; ++i) add(transfer->GetAt(i));
  } else {
    add(transfer);
  }
  // A single function fills only the first 256 entries, and Table then answers that block for
  // whichever component is asked. With four, function k fills entries 256k to 256k + 255.
  for (std::size_t k = 0; k < m_transfer_funcs.size(); ++k) {
    for (int i = 0; i < 256; ++i) {
      const double x = i * kInv255;
      double y = 0.0;
      m_transfer_funcs[k].Eval(&x, &y);
      // Values outside [0, 1] have no byte: they saturate.
      m_tables[k * 256 + static_cast<std::size_t>(i)] = ToByteRounded(y);
    }
  }
}

ColorSpaceWithTransfer::~ColorSpaceWithTransfer() = default;

void ColorSpaceWithTransfer::Convert2Gray(const ColorPt& in, ColorPt& out) const {
  m_base->Convert2Gray(in, out);
  // Gray uses the fourth function, or the sole one. A base result of 0.5 is 127.5 as a byte,
  // rounds to 128 and becomes entry 128 divided by 255.
  out.Set(0, Table(3)[ToByteRounded(out.Get(0))] * kInv255);
}

void ColorSpaceWithTransfer::Convert2Gray(const Byte* in, UInt32 in_len, Byte* out) const {
  m_base->Convert2Gray(in, in_len, out);
  // Without components there is no pixel count, and the division below would be by zero.
  if (m_base_comps <= 0) return;
  const Byte* t = Table(3);
  const UInt64 n = UInt64(in_len / static_cast<UInt32>(m_base_comps));
  for (UInt64 i = 0; i < n; ++i) out[i] = t[out[i]];
}

void ColorSpaceWithTransfer::Convert2RGB(const ColorPt& in, ColorPt& out) const {
  m_base->Convert2RGB(in, out);
  for (Int32 k = 0; k < 3; ++k) out.Set(k, Table(k)[ToByteRounded(out.Get(k))] * kInv255);
}

void ColorSpaceWithTransfer::Convert2RGB(const Byte* in, UInt32 in_len, Byte* out) const {
  m_base->Convert2RGB(in, in_len, out);
  if (m_base_comps <= 0) return;
  // The length passed on is that of the output, three bytes for each whole input pixel, widened to
  // 64 bits before multiplying so that it can't overflow.
  ApplyTransferRGB(out, UInt64(in_len / static_cast<UInt32>(m_base_comps)) * 3);
}

void ColorSpaceWithTransfer::Convert2CMYK(const ColorPt& in, ColorPt& out) const {
  m_base->Convert2CMYK(in, out);
  Byte v[4];
  for (Int32 k = 0; k < 4; ++k) v[k] = ToByteRounded(out.Get(k));
  // The functions apply to additive values, so ink amounts are complemented around the lookup.
  // With a function that halves its input, cyan 51 becomes 204, then 102, then 153.
  ApplyTransferSubtractive(v, 4);
  for (Int32 k = 0; k < 4; ++k) out.Set(k, v[k] * kInv255);
}

void ColorSpaceWithTransfer::Convert2CMYK(const Byte* in, UInt32 in_len, Byte* out) const {
  m_base->Convert2CMYK(in, in_len, out);
  if (m_base_comps <= 0) return;
  ApplyTransferSubtractive(out, UInt64(in_len / static_cast<UInt32>(m_base_comps)) * 4);
}

void ColorSpaceWithTransfer::ApplyTransferRGB(Byte* buf, UInt64 len) const noexcept {
  // Channels are counted from the start of the buffer, so `buf` must begin at a red byte.
  for (UInt64 i = 0; i < len; ++i) buf[i] = Table(static_cast<Int32>(i % 3))[buf[i]];
}

void ColorSpaceWithTransfer::ApplyTransferCMYK(Byte* buf, UInt64 len) const noexcept {
  for (UInt64 i = 0; i < len; ++i) buf[i] = Table(static_cast<Int32>(i & 3))[buf[i]];
}

void ColorSpaceWithTransfer::ApplyTransferSubtractive(Byte* buf, UInt64 len) const noexcept {
  // Chunks of whole quadruples, so that channel k stays at offsets k mod 4.
  constexpr UInt64 kChunk = 1024;
  for (UInt64 at = 0; at < len; at += kChunk) {
    Byte* chunk = buf + at;
    // The last chunk may be shorter; a zero length skips the loop altogether.
    const UInt64 n = len - at < kChunk ? len - at : kChunk;
    for (UInt64 i = 0; i < n; ++i) chunk[i] = static_cast<Byte>(255 - chunk[i]);
    ApplyTransferCMYK(chunk, n);
    for (UInt64 i = 0; i < n; ++i) chunk[i] = static_cast<Byte>(255 - chunk[i]);
  }
}

}  // namespace Color
}  // namespace PDF
}  // namespace zel
