/*
 * Parses a DeviceN array once in the constructor and then converts colours along one of two paths.
 * BuildColorants decides the path: with colorant records, ConvertPoint mixes them through Mix;
 * with none, it evaluates the tint transform and lets the alternate space convert the result. The
 * point conversions go straight to ConvertPoint, and the byte conversions reach it through
 * ConvertBuffer, pixel by pixel. The maps between channels and process colours are separate from
 * this and are computed on first request.
 */
#include "PDF/Color/DeviceN.h"

#include <algorithm>
#include <cstring>

#include "Common/Exception.h"
#include "PDF/Color/ColorUtil.h"
#include "PDF/Color/DeviceNAttributes.h"
#include "PDF/Color/Separation.h"
#include "SDF/Name.h"
#include "SDF/Obj.h"

namespace zel {
namespace PDF {
namespace Color {

// Defined here because the header only forward-declares Separation, and the unique_ptr member
// needs the complete type to destroy it.
DeviceNColorant::DeviceNColorant() = default;
DeviceNColorant::~DeviceNColorant() = default;
DeviceNColorant::DeviceNColorant(DeviceNColorant&&) noexcept = default;
DeviceNColorant& DeviceNColorant::operator=(DeviceNColorant&&) noexcept = default;

ColorPt DeviceNColorant::FullTintCMYK() const {
  if (!m_separation) return m_cmyk;
  ColorPt cmyk;
  m_separation->Convert2CMYK(ColorPt(1.0), cmyk);
  return cmyk;
}

namespace {

// Accepts a null `dict`, so a lookup can be chained on a dictionary that may be absent.
SDF::Obj* FindDict(SDF::Obj* dict, const char* key) {
  if (!dict || !dict->IsDict()) return nullptr;
  SDF::Obj* v = dict->FindObj(key);
  return v && v->IsDict() ? v : nullptr;
}

// How many components `p` holds: four inline, else its heap count. A colour
// made for fewer components than the space has (one InitColor set up, say)
// lacks the rest, which read as 0.
Int32 HeldComponents(const ColorPt& p) noexcept { return p.UsesHeap() ? p.GetHeapCount() : 4; }

}  // namespace

DeviceN::DeviceN(SDF::Obj* obj) : ColorSpaceImpl(obj) {
  m_tint = Function(obj->GetAt(3));
  m_alt = ColorSpace(obj->GetAt(2));
  SDF::Obj* names = obj->GetAt(1);
  const UInt32 count = names->Size();
  if (count > static_cast<UInt32>(kMaxComponents))
    throw Common::Exception("m_component_num <= 32", __LINE__, __FILE__, "DeviceN",
                            "Corrupt DeviceN ColorSpace - too many channels");
  // A space without colorants has no pixel size to convert by.
  if (count == 0 || !names->IsArray())
    throw Common::Exception("m_component_num > 0", __LINE__, __FILE__, "DeviceN",
                            "Corrupt DeviceN ColorSpace - no channels");
  m_component_num = static_cast<Int32>(count);
  // Cleared by the first real name other than "None": [/None /None] makes the space none, [/None
  // /Cyan] does not.
  bool all_none = true;
  m_names.reserve(count);
  for (UInt32 i = 0; i < count; ++i) {
    SDF::Obj* n = names->GetAt(i);
    if (n && n->IsName()) {
      m_names.emplace_back(n->GetName());
      if (m_names.back() != "None") all_none = false;
    } else {
      // An element that isn't a name still takes a slot, so that m_names[i] stays the name of
      // component i.
      m_names.emplace_back();
    }
  }
  m_is_none = all_none;

  BuildColorants(obj);
  if (static_cast<Int32>(m_colorants.size()) > kMaxConformingColorants)
    RecordConformance(m_doc, SDF::Finding::e_too_many_colorants, SDF::kPdfA1Levels);
}

DeviceN::~DeviceN() = default;

// All or nothing: either every colorant other than "None" gets a record, or m_colorants stays
// empty and the tint transform is used.
void DeviceN::BuildColorants(SDF::Obj* devicen) {
  SDF::Obj* colorants = Color::GetColorants(devicen);
  bool process_only = false;
  // Without a Colorants dictionary, mixing needs an NChannel space over DeviceCMYK whose four
  // names are all process names.
  if (m_alt.IsValid() && m_alt.GetType() == ColorSpace::e_device_cmyk && m_component_num == 4 && IsNChannel(devicen)) {
    process_only = true;
    for (const std::string& n : m_names)
      if (!IsProcessColorant(n.c_str())) process_only = false;
  }
  if (!colorants && !process_only) return;
  SDF::Obj* solidities = FindDict(GetMixingHints(devicen), "Solidities");

  for (Int32 i = 0; i < m_component_num; ++i) {
    const std::string& name = m_names[static_cast<std::size_t>(i)];
    SDF::Obj* colorant = colorants && !name.empty() ? colorants->FindObj(name.c_str()) : nullptr;
    const Int32 process = ProcessColorIndex(name.c_str());
    if (!colorant && process < 0) {
      // A skipped "None" takes no record, so record index and component can differ: in [/None
      // /Spot] the first record has m_component 1.
      if (name == "None") continue;
      // A colorant nobody describes: the space converts through its tint transform.
      m_colorants.clear();
      return;
    }
    DeviceNColorant record;
    record.m_component = i;
    if (solidities && !name.empty()) {
      SDF::Obj* s = solidities->FindObj(name.c_str());
      if (s && s->IsNumber()) record.m_solidity = s->GetNumber();
    }
    // A Colorants entry wins over the process name, so a described "Cyan" converts through its
    // Separation.
    if (colorant) {
      record.m_separation = std::make_unique<Separation>(colorant);
    } else {
      record.m_cmyk = ColorPt(0, 0, 0, 0);
      record.m_cmyk.Set(process, 1.0);
    }
    m_colorants.push_back(std::move(record));
  }
}

// Converts each colorant at its own tint directly to the target and folds the results together.
// Gray and RGB are light, so they multiply; CMYK is ink, so it adds up, capped at 1.
void DeviceN::Mix(const ColorPt& in, ColorPt& out, Target target) const {
  const ColorSpace cmyk_space = ColorSpace::CreateDeviceCMYK();
  double acc[4];
  const int comps = target == e_to_gray ? 1 : target == e_to_rgb ? 3 : 4;
  // Starts from bare paper: no ink for CMYK, white for gray and RGB.
  for (int j = 0; j < 4; ++j) acc[j] = target == e_to_cmyk ? 0.0 : 1.0;
  ColorPt own;
  const Int32 held = HeldComponents(in);
  for (const DeviceNColorant& c : m_colorants) {
    const double t = c.m_component < held ? in.Get(c.m_component) : 0.0;
    const double keep = 1.0 - c.m_solidity;
    if (c.m_separation) {
      const ColorPt tint(t);
      switch (target) {
        case e_to_gray: c.m_separation->Convert2Gray(tint, own); break;
        case e_to_rgb: c.m_separation->Convert2RGB(tint, own); break;
        case e_to_cmyk: c.m_separation->Convert2CMYK(tint, own); break;
      }
    } else {
      // A bare process colour scales linearly with its tint: Cyan at 0.5 gives (0.5, 0, 0, 0).
      const ColorPt scaled(c.m_cmyk.Get(0) * t, c.m_cmyk.Get(1) * t, c.m_cmyk.Get(2) * t, c.m_cmyk.Get(3) * t);
      switch (target) {
        case e_to_gray: cmyk_space.Convert2Gray(scaled, own); break;
        case e_to_rgb: cmyk_space.Convert2RGB(scaled, own); break;
        case e_to_cmyk: own = scaled; break;
      }
    }
    // With solidity 0, gray results 0.5 and 0.4 fold to 0.2, while cyan amounts 0.7 and 0.6 add up
    // to 1.3 and are cut to 1.0.
    for (int j = 0; j < comps; ++j) {
      if (target == e_to_cmyk)
        acc[j] = std::min(1.0, own.Get(j) * keep + acc[j]);
      else
        acc[j] = std::min(1.0, own.Get(j) * keep * acc[j]);
    }
  }
  for (int j = 0; j < comps; ++j) out.Set(j, acc[j]);
}

void DeviceN::ConvertPoint(const ColorPt& in, ColorPt& out, Target target) const {
  // The records can also be empty when every name is "None", even with a Colorants dictionary;
  // such a space goes through the tint transform too.
  if (!m_colorants.empty()) return Mix(in, out, target);
  ColorPt alt;
  // Passes no more inputs than `in` holds, as reading past them would leave the point's storage.
  EvalTint(m_tint, in, std::min(m_component_num, HeldComponents(in)), alt, m_alt.GetComponentNum());
  switch (target) {
    case e_to_gray: m_alt.Convert2Gray(alt, out); break;
    case e_to_rgb: m_alt.Convert2RGB(alt, out); break;
    case e_to_cmyk: m_alt.Convert2CMYK(alt, out); break;
  }
}

void DeviceN::Convert2Gray(const ColorPt& in, ColorPt& out) const { ConvertPoint(in, out, e_to_gray); }
void DeviceN::Convert2RGB(const ColorPt& in, ColorPt& out) const { ConvertPoint(in, out, e_to_rgb); }
void DeviceN::Convert2CMYK(const ColorPt& in, ColorPt& out) const { ConvertPoint(in, out, e_to_cmyk); }

// Expects interleaved pixels of m_component_num bytes and ignores an incomplete last one: 12 bytes
// of a 5-component space make 2 pixels. Gray isn't a target here, since any target but RGB writes
// four bytes per pixel.
void DeviceN::ConvertBuffer(const Byte* in, UInt32 in_len, Byte* out, Target target) const {
  const UInt32 step = static_cast<UInt32>(m_component_num);
  const int comps = target == e_to_rgb ? 3 : 4;
  const UInt32 pixels = in_len / step;
  ColorPt point;
  // A ColorPt has four inline components; a wider space needs heap room before the Set calls
  // below.
  if (m_component_num > 4) point.SetColorantNum(m_component_num);
  ColorPt result;
  Byte prev[4] = {0, 0, 0, 0};
  const Byte* prev_in = nullptr;
  for (UInt32 p = 0; p < pixels; ++p, in += step, out += comps) {
    // A run of equal pixels reuses the first one's result.
    if (!prev_in || std::memcmp(prev_in, in, step) != 0) {
      for (UInt32 k = 0; k < step; ++k) point.Set(static_cast<Int32>(k), in[k] * kInv255);
      ConvertPoint(point, result, target);
      for (int k = 0; k < comps; ++k) prev[k] = ToByte(result.Get(k));
      // Points at the input pixel whose converted bytes are in `prev`; it stays null until the
      // first conversion, so the zeros in `prev` are never written out.
      prev_in = in;
    }
    std::memcpy(out, prev, static_cast<std::size_t>(comps));
  }
}

void DeviceN::Convert2RGB(const Byte* in, UInt32 in_len, Byte* out) const { ConvertBuffer(in, in_len, out, e_to_rgb); }
void DeviceN::Convert2CMYK(const Byte* in, UInt32 in_len, Byte* out) const {
  ConvertBuffer(in, in_len, out, e_to_cmyk);
}

// Fills the mutable maps under call_once, so const callers on several threads share one
// computation. The two maps mark absence differently: one holds 1-based channels with 0 for none,
// the other 0-based process indexes with -1 for none. For [/Spot /Black] they are {0, 0, 0, 2} and
// {-1, 3}.
void DeviceN::ComputeChannelMaps() const {
  std::call_once(m_map_once, [this] {
    static const char* const kProcess[4] = {"Cyan", "Magenta", "Yellow", "Black"};
    m_channel_cmyk_map.assign(static_cast<std::size_t>(m_component_num), -1);
    for (Int32 k = 0; k < 4; ++k) {
      // Finds the first match only; a repeated process name leaves its later channels at -1.
      auto it = std::find(m_names.begin(), m_names.end(), kProcess[k]);
      if (it == m_names.end()) continue;
      const Int32 index = static_cast<Int32>(it - m_names.begin()) + 1;
      m_cmyk_channel_map[k] = index;
      m_channel_cmyk_map[static_cast<std::size_t>(index - 1)] = k;
      ++m_process_count;
    }
  });
}

// Null means that no channel is a process colour. Otherwise the pointer refers to a member and
// lasts as long as this space.
const Int32* DeviceN::GetCmykChannelMap() const {
  ComputeChannelMaps();
  return m_process_count ? m_cmyk_channel_map : nullptr;
}

const Int32* DeviceN::GetChannelCmykMap() const {
  ComputeChannelMaps();
  return m_process_count ? m_channel_cmyk_map.data() : nullptr;
}

}  // namespace Color
}  // namespace PDF
}  // namespace zel

