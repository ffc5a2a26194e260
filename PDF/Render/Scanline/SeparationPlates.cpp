/*
 * Turns PDF colours into the byte records that blending reads, and decides for each paint which
 * colorant plates its tints go to. DirectComponentCount makes the central choice: a Separation or
 * DeviceN colour is either written as raw tints, one per plate, or converted to the destination's
 * own channels. PrepareFillPlates rebuilds the per-paint vectors, where index i means plate i of
 * the list, and GetPlateByKind and GetPlateByName find or create plates and append their indexes
 * to m_component_plate in tint order. The plate list is borrowed and outlasts single paints, while
 * the vectors describe only the current one, so they must be cleared and refilled before the tints
 * of a new paint are bound.
 */
#include "PDF/Render/Scanline/SeparationPlates.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "Common/Exception.h"
#include "PDF/Render/Scanline/RasterMath.h"
#include "PDF/Render/Scanline/ScanlineAlloc.h"
#include "SDF/Name.h"
#include "SDF/Obj.h"

namespace zel {
namespace PDF {

namespace {

// The position in this table is the process channel number, so the order must match the 0..3 of
// SeparationPlate::channel.
const char* const kProcessNames[4] = {"Cyan", "Magenta", "Yellow", "Black"};

// The element `index` of the colour space's defining array, resolved;
// throws the array's own error when it is missing.
SDF::Obj* SpaceArrayElement(const ColorSpace& cs, UInt32 index) {
  // Two failures are kept apart: a defining object that is not an array throws, while an absent
  // element gives null, which callers have to test.
  SDF::Obj* obj = cs.GetSDFObj();
  if (obj != nullptr) obj = obj->Resolve();
  ZEL_VERIFY(obj != nullptr && obj->IsArray(), "Bad colour space array");
  SDF::Obj* e = obj->GetAt(index);
  return e ? e->Resolve() : nullptr;
}

// Gives an empty string instead of null, so the result can go straight into strcmp or a
// std::string.
const char* NameOf(SDF::Obj* o) { return o != nullptr && o->IsName() ? o->GetName() : ""; }

// The colorant names of a Separation (one) or DeviceN space, without
// throwing; false when the space's object does not hold them.
bool ColorantNames(const ColorSpace& cs, std::vector<std::string>& names) noexcept {
  // Resolving objects can throw, and this function is noexcept, so every error becomes false.
  // Names read before the error stay in the vector, so a caller should use it only after a true
  // result.
  try {
    SDF::Obj* e = SpaceArrayElement(cs, 1);
    if (e == nullptr) return false;
    if (e->IsName()) {
      names.emplace_back(e->GetName());
      return true;
    }
    if (!e->IsArray()) return false;
    // An entry that is not a name is stored as an empty string rather than skipped. Position i
    // therefore stays component i, which SpotPlatesFit needs when it indexes the channel map with
    // the same number.
    for (UInt32 i = 0; i < e->Size(); ++i) {
      SDF::Obj* n = e->GetAt(i);
      names.emplace_back(NameOf(n ? n->Resolve() : nullptr));
    }
    return true;
  } catch (...) {
    return false;
  }
}

// Whether every spot colorant of a DeviceN space of several colorants has
// an appearance of its own: a process colour or "None", or an entry in the
// attributes' Colorants dictionary. A colorant without one is known only
// through the tint transform of the whole space, which need not be the mix
// of its colorants alone (a transform that is white for each colorant on
// its own and dark for some mixes), so such a space is not split onto
// plates. Spaces whose object does not hold their names count as described.
bool SpotColorantsDescribed(const ColorSpace& cs) noexcept {
  std::vector<std::string> names;
  // With a single colorant the tint transform of the space is that colorant's own appearance, so
  // there is nothing to look up.
  if (!ColorantNames(cs, names) || names.size() < 2) return true;
  try {
    SDF::Obj* array = cs.GetSDFObj() ? cs.GetSDFObj()->Resolve() : nullptr;
    // The attributes are the optional fifth element of a DeviceN array, hence the size test before
    // index 4 is read.
    SDF::Obj* attributes = array && array->IsArray() && array->Size() > 4 ? SpaceArrayElement(cs, 4) : nullptr;
    SDF::Obj* colorants = attributes && attributes->IsDict() ? attributes->FindObj("Colorants") : nullptr;
    if (colorants) colorants = colorants->Resolve();
    if (colorants && !colorants->IsDict()) colorants = nullptr;
    for (const std::string& n : names) {
      if (n == "None" || std::find(std::begin(kProcessNames), std::end(kProcessNames), n) != std::end(kProcessNames))
        continue;
      // One undescribed colorant is enough to refuse the whole space, and DirectComponentCount
      // then returns 0 for it.
      if (!colorants || n.empty() || !colorants->FindObj(n.c_str())) return false;
    }
    return true;
  } catch (...) {
    return true;
  }
}

// floor(255 v + 0.5) clamped to 0..255 (a NaN gives 0).
Byte ToByteRounded(double v) noexcept {
  const double t = 255.0 * v + 0.5;
  // The comparison is negated because every comparison with NaN is false. Both range tests come
  // before the cast, since converting a double that Int32 cannot hold is undefined. As an example,
  // 0.5 gives 128.0 and so 128.
  if (!(t >= 0)) return 0;
  if (t >= 255) return 255;
  return static_cast<Byte>(static_cast<Int32>(t));
}

// The alpha byte of an alpha in 0..1.
Byte AlphaByte(double alpha) noexcept {
  if (alpha == 1.0) return 255;
  // Negative values and NaN both end here as fully transparent.
  if (!(alpha > 0)) return 0;
  return ToByteRounded(alpha > 1 ? 1 : alpha);
}

// Scales the n colour bytes by alpha in place and leaves the alpha byte to the caller. Opaque
// records return untouched, and alpha 0 clears the colours, so a transparent record carries no
// leftover ink.
void Premultiply(Byte* p, UInt32 n, UInt32 a) noexcept {
  if (a == 255) return;
  for (UInt32 i = 0; i < n; ++i) p[i] = a == 0 ? 0 : static_cast<Byte>(AGG::Mul8(p[i], a));
}

}  // namespace

// ---------------------------------------------------------------------------
// Plate list

Int32 PlateList::FindByChannel(Int32 channel) const noexcept {
  // The second test keeps a negative argument from matching: named plates all carry channel -1,
  // and a search for -1 would otherwise return the first of them.
  for (UInt32 i = 0; i < m_plates.size(); ++i)
    if (m_plates[i]->channel == channel && m_plates[i]->channel >= 0) return static_cast<Int32>(i);
  return -1;
}

// Only named plates are compared, so a process plate that bears the name "Cyan" is not found here.
// A null name is searched as the empty string.
Int32 PlateList::FindByName(const char* name) const noexcept {
  const char* want = name ? name : "";
  for (UInt32 i = 0; i < m_plates.size(); ++i)
    if (m_plates[i]->channel < 0 && m_plates[i]->name == want) return static_cast<Int32>(i);
  return -1;
}

// The list owns each plate through its own heap allocation, so the returned reference stays valid
// when the vector grows. The spot count is raised only after the insertion succeeded, so a failed
// allocation leaves it matching the list.
SeparationPlate& PlateList::Add(std::unique_ptr<SeparationPlate> plate) {
  AGG::TranslateBadAlloc([&] {
    if (m_plates.capacity() == 0) m_plates.reserve(16);
    m_plates.push_back(std::move(plate));
  });
  if (m_plates.back()->channel < 0) ++m_spots;
  return *m_plates.back();
}

// ---------------------------------------------------------------------------
// Plate state

SeparationPlates::SeparationPlates() = default;
// A copy borrows the same plate list and holds the same raw plane pointers; the plates themselves
// are not duplicated, so both objects paint into the same planes.
SeparationPlates::SeparationPlates(const SeparationPlates&) = default;
SeparationPlates& SeparationPlates::operator=(const SeparationPlates&) = default;
SeparationPlates::~SeparationPlates() = default;

// The flag starts at true because later steps only narrow it with logical and: the first plate
// that can take ink turns it off.
void SeparationPlates::ClearPlateState() noexcept {
  m_plate_planes.clear();
  m_plate_channel.clear();
  m_plate_painted.clear();
  m_component_plate.clear();
  m_plate_state.clear();
  m_all_plates_off = true;
}

// Registers a plate that the current paint has just created, hence painted is 1. It must follow
// EnsurePlateVectors, otherwise the new entry would land at an index belonging to an older plate.
void SeparationPlates::AppendPlateVectors(SeparationPlate& plate, Int32 state) {
  AGG::TranslateBadAlloc([&] {
    m_plate_planes.push_back(plate.Plane());
    m_plate_channel.push_back(plate.channel);
    m_plate_painted.push_back(1);
    m_plate_state.push_back(state);
  });
}

void SeparationPlates::EnsurePlateVectors() {
  if (m_plate_list == nullptr) return;
  AGG::TranslateBadAlloc([&] {
    // Starts at the current vector size and adds only the missing tail. Entries already set for
    // this paint keep their painted marks, and plates added to the list since then come in as
    // unpainted.
    for (UInt32 i = static_cast<UInt32>(m_plate_planes.size()); i < m_plate_list->Count(); ++i) {
      SeparationPlate& plate = (*m_plate_list)[i];
      m_plate_planes.push_back(plate.Plane());
      m_plate_channel.push_back(plate.channel);
      m_plate_painted.push_back(0);
      m_plate_state.push_back(plate.is_none ? kPlateNotRendered : plate.is_all ? kPlateAll : kPlateOrdinary);
    }
  });
}

// A plate that exists already keeps its colour space and value; the arguments are used only for a
// new one.
SeparationPlate* SeparationPlates::GetPlateByKind(Int32 kind, const ColorSpace& cs, Int32 value) {
  if (m_plate_list == nullptr) return nullptr;
  EnsurePlateVectors();
  const Int32 found = m_plate_list->FindByChannel(kind);
  if (found >= 0) {
    const UInt32 i = static_cast<UInt32>(found);
    AGG::TranslateBadAlloc([&] {
      if (i < m_plate_painted.size()) m_plate_painted[i] = 1;
      // One entry is appended per call, even when the same plate was named before, because the
      // position in this list is the tint number.
      m_component_plate.push_back(found);
    });
    return &(*m_plate_list)[i];
  }
  auto plate = std::make_unique<SeparationPlate>();
  plate->channel = kind;
  plate->value = value;
  plate->colorspace = cs;
  if (kind >= 0 && kind < 4) plate->name = kProcessNames[kind];
  // A process plate records the page size but gets no plane, so its entry in m_plate_planes is
  // null: its ink belongs in the channels of the destination pixel.
  plate->width = m_rbuf ? m_rbuf->width : 0;
  plate->height = m_rbuf ? m_rbuf->height : 0;
  const Int32 index = static_cast<Int32>(m_plate_list->Count());
  SeparationPlate& added = m_plate_list->Add(std::move(plate));
  AppendPlateVectors(added, kPlateOrdinary);
  AGG::TranslateBadAlloc([&] { m_component_plate.push_back(index); });
  return &added;
}

SeparationPlate* SeparationPlates::GetPlateByName(const char* name, const ColorSpace& cs, Int32 value) {
  if (m_plate_list == nullptr) return nullptr;
  EnsurePlateVectors();
  const char* text = name ? name : "";
  const Int32 found = m_plate_list->FindByName(text);
  if (found >= 0) {
    const UInt32 i = static_cast<UInt32>(found);
    AGG::TranslateBadAlloc([&] {
      if (i < m_plate_painted.size()) m_plate_painted[i] = 1;
      m_component_plate.push_back(found);
    });
    SeparationPlate& plate = (*m_plate_list)[i];
    // An existing plate may have been created from a space with a one-component alternate. When
    // this space offers a richer one, the space and the component index are replaced together,
    // since the index refers to a colorant of that space.
    if (plate.NeedsOwnAlternate(cs)) {
      plate.colorspace = cs;
      plate.value = value;
    }
    return &plate;
  }
  // Every named plate costs a page-sized plane: their number is capped.
  if (m_plate_list->SpotCount() >= PlateList::kMaxSpotPlates) return nullptr;

  auto plate = std::make_unique<SeparationPlate>();
  plate->channel = -1;
  plate->value = value;
  plate->colorspace = cs;
  plate->name = text;
  plate->is_none = std::strcmp(text, "None") == 0;
  plate->is_all = std::strcmp(text, "All") == 0;
  plate->width = m_rbuf ? m_rbuf->width : 0;
  plate->height = m_rbuf ? m_rbuf->height : 0;
  // The product is taken in 64 bits so that large page dimensions cannot wrap, and the limit is
  // checked before the size is narrowed to UInt32.
  const UInt64 bytes = UInt64{plate->width} * plate->height;
  if (bytes > kMaxBufferBytes) AGG::ThrowBadAllocation();
  // For an empty page, or with no render buffer bound, no plane is allocated and has_plane stays
  // false, so Plane() gives null.
  if (bytes != 0) {
    plate->plane.Allocate(static_cast<UInt32>(bytes));
    std::memset(plate->plane.Data(), 0, static_cast<size_t>(bytes));
    plate->has_plane = true;
  }
  const Int32 state = plate->is_none ? kPlateNotRendered : plate->is_all ? kPlateAll : kPlateOrdinary;
  const bool none = plate->is_none;
  const Int32 index = static_cast<Int32>(m_plate_list->Count());
  SeparationPlate& added = m_plate_list->Add(std::move(plate));
  AppendPlateVectors(added, state);
  // A new "None" plate leaves the flag as it was; any other name clears it.
  m_all_plates_off = m_all_plates_off && none;
  AGG::TranslateBadAlloc([&] { m_component_plate.push_back(index); });
  return &added;
}

// Classifies a process colour by destination pixel size first and by space second. Only on 5-byte
// pixels does the space matter, and there an Indexed space is judged by its base.
Int32 SeparationPlates::PaintKind(const ColorSpace& cs, Int32 op) const {
  if (m_pixel_bytes == 4) return kPaintProcessBgra;
  if (m_pixel_bytes != 5) return kPaintOther;
  ColorSpace s = cs;
  if (s.GetType() == ColorSpace::e_indexed) {
    ColorSpace base = s.GetBaseColorSpace();
    if (base.IsValid()) s = base;
  }
  // DeviceCMYK counts as native only when op is above 2; with a lower op it is treated like a
  // converted colour.
  return s.GetType() == ColorSpace::e_device_cmyk && op > 2 ? kPaintNativeCmyk : kPaintConvertedCmyk;
}

bool SeparationPlates::SpotPlatesFit(const ColorSpace& cs) const {
  if (m_plate_list == nullptr) return true;
  std::vector<std::string> names;
  if (!ColorantNames(cs, names)) return true;
  const Int32* channel_map = cs.GetType() == ColorSpace::e_device_n ? cs.GetChannelCmykMap() : nullptr;
  const Int32* process_map = cs.GetCmykChannelMap();
  // Counts the distinct names that would need a new plate. With 63 spot plates in the list and the
  // names A, A, B, where B already exists, fresh is 1 and 64 still fits; a further new name C
  // would make 65 and refuse the space.
  UInt32 fresh = 0;
  for (size_t i = 0; i < names.size(); ++i) {
    if (process_map && channel_map && channel_map[i] >= 0) continue;  // a process plate
    bool seen = m_plate_list->FindByName(names[i].c_str()) >= 0;
    // GetPlateByName finds the first plate again for a repeated name, so a duplicate within the
    // space must not be counted twice.
    for (size_t j = 0; j < i && !seen; ++j) seen = names[j] == names[i];
    if (!seen) ++fresh;
  }
  return m_plate_list->SpotCount() + fresh <= PlateList::kMaxSpotPlates;
}

void SeparationPlates::PrepareOverprint(const ColorSpace* cs, bool overprint, Int32 mode, Int32 op) {
  if (!m_overprint_sim || m_smask_in_progress || m_knockout_result != nullptr || cs == nullptr || !cs->IsValid()) {
    // Only the overprint flag is reset here; the plate vectors, the mode and the paint kind keep
    // their earlier values.
    m_overprint = false;
    return;
  }
  m_overprint = overprint;
  m_overprint_mode = mode;
  const Int32 n = DirectComponentCount(*cs);
  if (n > 0) {
    // No colour is passed because only the binding of plates is wanted. The paint kind and
    // component count are set by hand afterwards, since PrepareFillPlates does not touch them.
    PrepareFillPlates(*cs, nullptr, nullptr, nullptr, nullptr);
    m_paint_kind = kPaintSinglePlate;
    m_source_components = n;
  } else if (m_overprint) {
    m_paint_kind = PaintKind(*cs, op);
  }
}

// Both the conversion and the overprint set-up rely on this answer, so a space is treated the same
// way in each. The early returns cover the states in which tints are not sent to planes at all.
Int32 SeparationPlates::DirectComponentCount(const ColorSpace& cs) const {
  if (!m_overprint_sim || m_cover_alpha_only || m_smask_in_progress || m_knockout_result) return 0;
  ColorSpace s = cs;
  if (s.GetType() == ColorSpace::e_indexed) {
    s = s.GetBaseColorSpace();
    if (!s.IsValid()) return 0;
  }
  const Int32 type = s.GetType();
  // Stays 0 for every type other than Separation and DeviceN. On 4-byte pixels a space with a CMYK
  // map also gives 0, because a BGRA destination has no ink channels to receive its process tints.
  Int32 n = 0;
  if (type == ColorSpace::e_separation)
    n = (m_pixel_bytes == 4 && s.GetCmykChannelMap() != nullptr) ? 0 : 1;
  else if (type == ColorSpace::e_device_n)
    n = (m_pixel_bytes == 4 && s.GetCmykChannelMap() != nullptr) || !SpotColorantsDescribed(s) ? 0
                                                                                               : s.GetComponentNum();
  // More colorants than the colour record holds, or more new plates than
  // the cap allows: painted through the alternate space instead.
  if (n > static_cast<Int32>(kMaxColorChannels)) return 0;
  // Checked before anything is bound, so that a space is painted on plates completely or not at
  // all. A plate refused halfway would leave m_component_plate with fewer entries than there are
  // tints.
  if (n > 0 && !SpotPlatesFit(s)) return 0;
  return n;
}

bool SeparationPlates::PlanProcessColor(const ColorSpace& cs, bool flag, double alpha, Int32 op,
                                        ProcessPlan& plan) const {
  // Indexed is refused because each colour must first be looked up in the palette, which a plan
  // made once per space cannot hold. On false the plan is left unwritten.
  if (cs.GetType() == ColorSpace::e_indexed || DirectComponentCount(cs) >= 1) return false;
  FillProcessPlan(cs, cs.GetType(), flag, alpha, op, plan);
  return true;
}

void SeparationPlates::FillProcessPlan(const ColorSpace& cs, Int32 type, bool flag, double alpha, Int32 op,
                                       ProcessPlan& plan) const {
  const bool spot = type == ColorSpace::e_separation || type == ColorSpace::e_device_n;
  // The alpha byte follows the colour channels, so its index is also their number: 3 for BGRA, 4
  // for CMYKA.
  const UInt32 n = m_alpha_index;
  plan.type = type;
  if (flag)
    plan.kind = PaintKind(cs, op);
  else if (n == 3)
    plan.kind = kPaintProcessBgra;
  else if (n == 4)
    plan.kind = type == ColorSpace::e_device_cmyk ? kPaintNativeCmyk : kPaintConvertedCmyk;
  else
    plan.kind = kPaintOther;
  // A space that is wholly "None" leaves no marks. Giving it alpha 0 does this without a separate
  // path, since premultiplying then clears the colours too.
  plan.alpha = (spot && cs.IsNone()) ? 0 : AlphaByte(alpha);
}

void SeparationPlates::ProcessColorRecord(const ProcessPlan& plan, const ColorSpace& cs, const ColorPt& c, Byte* p) {
  const UInt32 n = m_alpha_index;
  // The whole 33 bytes are cleared, so no channel beyond the alpha keeps data from an earlier
  // colour.
  std::memset(p, 0, kColorRecordBytes);
  ColorPt out;
  if (n == 3) {
    cs.Convert2RGB(c, out);
    // Components come out as R, G, B but are stored in the B, G, R order of the destination pixel.
    p[0] = ToByteRounded(out.Get(2));
    p[1] = ToByteRounded(out.Get(1));
    p[2] = ToByteRounded(out.Get(0));
  } else if (n == 4) {
    if (plan.type == ColorSpace::e_device_cmyk)
      out = c;
    else
      cs.Convert2CMYK(c, out);
    // Process inks are stored inverted, with 255 for no ink: cyan 0.25 rounds to 64 and is written
    // as 191. Tints for plates are not inverted, so the two kinds of record cannot be exchanged.
    for (UInt32 i = 0; i < 4; ++i) p[i] = static_cast<Byte>(255 - ToByteRounded(out.Get(static_cast<Int32>(i))));
  } else {
    cs.Convert2Gray(c, out);
    p[0] = ToByteRounded(out.Get(0));
  }
  p[n] = plan.alpha;
  Premultiply(p, n, plan.alpha);
  m_paint_kind = plan.kind;
}

// Resolves an Indexed colour to its base colour, then takes one of two paths: a process record
// through the same plan steps as PlanProcessColor, or raw tints for the plates. It binds no plates
// itself; that is the work of PrepareFillPlates.
Int32 SeparationPlates::ConvertColor(const ColorSpace& cs_in, const ColorPt& c_in, ColorPt& scratch, Byte* p,
                                     bool flag, double alpha, Int32 op, const ColorPt* tint_override,
                                     const Int32* override_count) {
  // The caller's space is read in place (copying a handle takes a lock);
  // only an Indexed space's base is held here.
  ColorSpace base;
  const ColorSpace* space = &cs_in;
  const ColorPt* c = &c_in;
  if (cs_in.GetType() == ColorSpace::e_indexed) {
    base = cs_in.GetBaseColorSpace();
    if (base.IsValid()) {
      // The palette index is rounded and then wrapped into 0..255, so 3.6 selects entry 4 and 256
      // selects entry 0.
      const Int32 index = static_cast<Int32>(c->Get(0) + 0.5) & 255;
      cs_in.GetBaseColor(static_cast<Byte>(index), scratch);
      space = &base;
      // The looked-up colour lives in the caller's scratch object, which therefore must stay alive
      // and unshared during the call.
      c = &scratch;
    }
  }
  const ColorSpace& cs = *space;
  const Int32 direct = DirectComponentCount(cs);
  const Int32 type = cs.GetType();
  const bool spot = type == ColorSpace::e_separation || type == ColorSpace::e_device_n;

  if (direct < 1) {
    ProcessPlan plan;
    FillProcessPlan(cs, type, flag, alpha, op, plan);
    ProcessColorRecord(plan, cs, *c, p);
    return 0;
  }

  if (spot) {
    // Tints written as plate components.
    const bool none = cs.IsNone();
    UInt32 n;
    const ColorPt* tints = c;
    // PrepareFillPlates can supply such a pair through its reordered and count results. A count of
    // 0, as it reports for a named Separation, falls through to the colour's own tints.
    if (tint_override != nullptr && override_count != nullptr && *override_count >= 1) {
      n = static_cast<UInt32>(*override_count);
      tints = tint_override;
    } else {
      n = type == ColorSpace::e_separation ? 1u : static_cast<UInt32>(cs.GetComponentNum());
    }
    // With at most 32 tints the alpha lands at index 32, the last byte of the record.
    if (n > kMaxColorChannels) n = kMaxColorChannels;
    std::memset(p, 0, kColorRecordBytes);
    for (UInt32 i = 0; i < n; ++i) {
      const double t = tints->Get(static_cast<Int32>(i)) * 255.0;
      // Tints are cut off, not rounded: 0.5 becomes 127 here, while a process channel gives 128.
      // The negated test sends NaN to 0.
      p[i] = static_cast<Byte>(!(t > 0) ? 0 : t >= 255 ? 255 : static_cast<Int32>(t));
    }
    const Byte a = none ? 0 : AlphaByte(alpha);
    p[n] = a;
    Premultiply(p, n, a);
    // The kind and the count belong together: the count tells the blender where the tints end and
    // at which byte the alpha sits.
    m_paint_kind = kPaintSinglePlate;
    m_source_components = static_cast<Int32>(n);
    return static_cast<Int32>(n);
  }
  return m_source_components;
}

// Binds the plates of one paint. It empties the vectors, lists every existing plate as unpainted,
// then names the plates of the space tint by tint, which marks them painted or creates them. For
// types other than Separation and DeviceN no plate is named and count is left unwritten.
void SeparationPlates::PrepareFillPlates(const ColorSpace& cs_in, const GState*, const ColorPt* colour_in,
                                         ColorPt* reordered, Int32* count) {
  ColorSpace cs = cs_in;
  const ColorPt* colour = colour_in;
  ColorPt looked_up;
  Int32 type = cs.GetType();
  if (type == ColorSpace::e_indexed) {
    ColorSpace base = cs.GetBaseColorSpace();
    if (base.IsValid()) {
      if (colour != nullptr) {
        // Wraps like the mask in ConvertColor, with a correction because the C++ remainder keeps
        // the sign: -1 gives -1 and then 255.
        const Int32 index = static_cast<Int32>(colour->Get(0) + 0.5) % 256;
        cs.GetBaseColor(static_cast<Byte>(index < 0 ? index + 256 : index), looked_up);
        colour = &looked_up;
      }
      cs = base;
      type = cs.GetType();
    }
  }
  // Read only after an Indexed space has been replaced by its base, since the map has to describe
  // the colorants that are painted.
  const Int32* process_map = cs.GetCmykChannelMap();
  ClearPlateState();

  // Every plate, not named yet.
  if (m_plate_list != nullptr) {
    const UInt32 plates = m_plate_list->Count();
    AGG::TranslateBadAlloc([&] {
      m_plate_planes.reserve(plates);
      m_plate_channel.reserve(plates);
      m_plate_painted.reserve(plates);
      m_plate_state.reserve(plates);
      for (UInt32 i = 0; i < plates; ++i) {
        SeparationPlate& plate = (*m_plate_list)[i];
        m_plate_planes.push_back(plate.Plane());
        m_plate_channel.push_back(plate.channel);
        m_plate_painted.push_back(0);
        m_plate_state.push_back(plate.is_none ? kPlateNotRendered : plate.is_all ? kPlateAll : kPlateOrdinary);
        m_all_plates_off = m_all_plates_off && plate.is_none;
      }
    });
  }
  bool result = m_all_plates_off;
  const bool cmyka = m_pixel_bytes == 5;

  if (type == ColorSpace::e_separation) {
    if (reordered != nullptr)
      for (Int32 i = 0; i < 4; ++i) reordered->Set(i, 0);
    Int32 process = -1;
    for (Int32 i = 0; process_map != nullptr && i < 4; ++i) {
      // The first entry that is not 0 gives the channel, so a map of 0, 0, 1, 0 selects channel 2,
      // yellow.
      if (process_map[i] != 0) {
        process = i;
        break;
      }
    }
    if (process >= 0) {
      if (reordered != nullptr && colour != nullptr) reordered->Set(0, colour->Get(0));
      if (count) *count = 1;
      // On CMYKA the plate gets the value -1, which excludes it from merging.
      GetPlateByKind(process, cs, cmyka ? -1 : 0);
      result = false;
    } else {
      if (count) *count = 0;
      // Unlike ColorantNames, this lets the error of a malformed space object reach the caller.
      const char* name = NameOf(SpaceArrayElement(cs, 1));
      GetPlateByName(name, cs, 0);
      result = result && std::strcmp(name, "None") == 0;
    }
  } else if (type == ColorSpace::e_device_n) {
    const Int32 n = cs.GetComponentNum();
    std::vector<bool> process_bit(static_cast<size_t>(n < 0 ? 0 : n), false);
    SDF::Obj* names = SpaceArrayElement(cs, 1);
    double tints[4] = {0, 0, 0, 0};
    ColorPt local;
    if (colour != nullptr) {
      // A ColorPt must be told its size before more than four components are set.
      if (n > 4) {
        if (reordered != nullptr) reordered->SetColorantNum(n);
        local.SetColorantNum(n);
      }
      for (Int32 i = 0; i < n; ++i) {
        local.Set(i, colour->Get(i));
        if (reordered != nullptr) reordered->Set(i, 0);
      }
    }
    const Int32* channel_map = cs.GetChannelCmykMap();
    Int32 processes = 0;
    if (process_map != nullptr && channel_map != nullptr) {
      for (Int32 i = 0; i < n; ++i) {
        if (channel_map[i] < 0 || channel_map[i] > 3) continue;
        process_bit[static_cast<size_t>(i)] = true;
        ++processes;
        if (reordered != nullptr && colour != nullptr) {
          // Process tints are first collected by channel number and cleared in the local copy. If
          // two colorants map to the same channel, the later one wins for both.
          tints[channel_map[i]] = local.Get(i);
          local.Set(i, 0);
        }
      }
    }
    Int32 total = processes;
    Int32 j = 0, ordinal = 0;
    for (Int32 i = 0; i < n; ++i) {
      if (process_bit[static_cast<size_t>(i)]) {
        // Both branches advance j, so tint i stays at position i. For channels -1, 3, 0 and tints
        // 0.2, 0.5, 0.7 the spot tint comes from the local copy, the others from tints[3] and
        // tints[0], and the output is again 0.2, 0.5, 0.7, in step with m_component_plate.
        if (reordered != nullptr && colour != nullptr) reordered->Set(j++, tints[channel_map[i]]);
        // Off CMYKA the value is the running number among the process colorants, whereas a named
        // plate gets its component index i.
        GetPlateByKind(channel_map[i], cs, cmyka ? -1 : ordinal);
        ++ordinal;
        result = false;
      } else {
        ++total;
        if (reordered != nullptr && colour != nullptr) reordered->Set(j++, local.Get(i));
        SDF::Obj* e = names ? names->GetAt(static_cast<UInt32>(i)) : nullptr;
        const char* name = NameOf(e ? e->Resolve() : nullptr);
        SeparationPlate* plate = GetPlateByName(name, cs, i);
        if (plate != nullptr) plate->is_all = false;
        result = result && std::strcmp(name, "None") == 0;
      }
    }
    // For DeviceN this is process plus named colorants, so it equals the component count.
    if (count) *count = total;
  }
  // The flag stays true only if every plate listed and every colorant named is "None".
  m_all_plates_off = m_all_plates_off && result;
}

}  // namespace PDF
}  // namespace zel
