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
  m_doc = m_base->GetDoc();
  if (!transfer || transfer->IsNull())
    throw Common::Exception("transfer_func != 0", __LINE__, __FILE__, "ColorSpaceWithTransfer",
                            "Invalid transfer function object");
  auto add = [this](SDF::Obj* f) {
    m_transfer_funcs.emplace_back(f);
    const Function& fn = m_transfer_funcs.back();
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
  out.Set(0, Table(3)[ToByteRounded(out.Get(0))] * kInv255);
}

void ColorSpaceWithTransfer::Convert2Gray(const Byte* in, UInt32 in_len, Byte* out) const {
  m_base->Convert2Gray(in, in_len, out);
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
  const UInt64 n = UInt64(in_len / static_cast<UInt32>(m_base_comps)) * 3;
  for (UInt64 i = 0; i < n; ++i) out[i] = Table(static_cast<Int32>(i % 3))[out[i]];
}

void ColorSpaceWithTransfer::Convert2CMYK(const ColorPt& in, ColorPt& out) const {
  m_base->Convert2CMYK(in, out);
  // Subtractive values go through the additive tables: v -> 255 - T(255 - v).
  for (Int32 k = 0; k < 4; ++k) {
    const Byte v = ToByteRounded(out.Get(k));
    out.Set(k, (255 - Table(k)[255 - v]) * kInv255);
  }
}

void ColorSpaceWithTransfer::Convert2CMYK(const Byte* in, UInt32 in_len, Byte* out) const {
  m_base->Convert2CMYK(in, in_len, out);
  if (m_base_comps <= 0) return;
  const UInt64 n = UInt64(in_len / static_cast<UInt32>(m_base_comps)) * 4;
  for (UInt64 i = 0; i < n; ++i) out[i] = static_cast<Byte>(255 - Table(static_cast<Int32>(i & 3))[255 - out[i]]);
}

}  // namespace Color
}  // namespace PDF
}  // namespace zel
