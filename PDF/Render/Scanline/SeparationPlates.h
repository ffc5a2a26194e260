// The plate state of the page's pixel format: besides the process channels
// of a destination pixel, a page may carry one 8-bit plane per colorant
// (spot colours, overprint simulation, separations). This holds the plates,
// the per-paint plate vectors, and the conversion of PDF colours into the
// 33-byte colour records that the render loops blend.
//
// Colour record: the colour channels from byte 0 and the alpha at byte N
// (N = the destination's channel count), premultiplied. For a single-plate
// source (paint kind 1) it holds the source space's K tints (ink amounts)
// and the alpha at byte K, K at most 32.
//
// Bounds on hostile input: a colour space with more than 32 colorants, or
// one that would need more than PlateList::kMaxSpotPlates spot plates, is
// not painted plate by plate; it converts through its alternate space.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "Common/AlignedBuffer.h"
#include "Common/BasicTypes.h"
#include "Common/ColorPt.h"
#include "PDF/ColorSpace.h"
#include "PDF/Render/Scanline/RenderingBuffer.h"

namespace zel {
namespace PDF {

class GState;

inline constexpr UInt32 kColorRecordBytes = 33;
inline constexpr UInt32 kMaxColorChannels = 32;

// Paint kinds.
enum PaintKindCode : Int32 {
  kPaintSinglePlate = 1,   // Separation or DeviceN tints into plates
  kPaintProcessBgra = 2,   // process colour on a BGRA destination
  kPaintOther = 4,         // a destination that is neither BGRA nor CMYKA
  kPaintNativeCmyk = 8,    // DeviceCMYK on CMYKA (the overprint mode applies)
  kPaintConvertedCmyk = 16,
};

// States of a plate for the current paint.
enum PlateStateCode : Int32 {
  kPlateOrdinary = 0,
  kPlateNotRendered = 1,  // "None"
  kPlateAll = 2,          // "All": its tint also drives the process channels
};

struct SeparationPlate {
  Int32 channel = -1;  // 0..3 cyan, magenta, yellow, black; -1 a named plate
  Int32 value = 0;     // plates with a negative value take no part in merging
  ColorSpace colorspace;
  ColorSpace colorspace2;
  std::string name;
  bool is_none = false;
  bool is_all = false;
  Byte flag3 = 0;
  Int32 one = 1;
  UInt32 width = 0;
  UInt32 height = 0;
  AlignedBuffer plane;  // width x height tint bytes, 0 where nothing was painted
  bool has_plane = false;

  Byte* Plane() noexcept { return has_plane ? plane.Data() : nullptr; }
  const Byte* Plane() const noexcept { return has_plane ? plane.Data() : nullptr; }

  // --- colour of the plate (PrepareColor fills it, GetColor reads it) ---
  static constexpr Int32 kModeRGB = 3;
  Int32 use_count = 0;  // plates in use elsewhere (> 0) are not collected
  bool skip = false;
  bool use_tint_transform = false;
  Int32 mode = -1;  // 3 RGB, anything else CMYK
  Byte full_rgb[3] = {255, 255, 255};
  Byte full_cmyk[4] = {0, 0, 0, 0};
  // Tint caches: R, G, B, valid and C, M, Y, K, valid per tint. Entry 255
  // of the CMYK cache doubles as the plate's colour word.
  Byte rgb_cache[256 * 4] = {};
  Byte cmyk_cache[256 * 5] = {};
  std::vector<Byte> tint_input;

  bool IsProcess() const noexcept { return channel >= 0; }
  // Takes part in merging and look-ups: not a process plate, has a plane.
  bool IsSpotWithData() const noexcept { return !IsProcess() && has_plane && value >= 0; }
  // Derives the full-tint CMYK (and in mode 3 RGB) of the colorant and
  // empties the caches; `flag`: RGB through the CMYK equivalent and, for
  // GetColor, tints through the tint transform. Nothing happens for a plate
  // without a plane or with a negative component index.
  void PrepareColor(Int32 mode, bool flag);
  // The colour at tint t: R, G, B, 255 in mode 3, else C, M, Y, K, 255.
  void GetColor(Byte* out, Byte t);
  // The colour word C + 256 M + 65536 Y + 16777216 K of the full tint.
  UInt32 ColorWord();
  // Whether a colour of `cs` needs its own alternate space rather than the
  // plate's: the plate's alternate has one component and cs's more. An
  // empty handle on either side needs nothing.
  bool NeedsOwnAlternate(const ColorSpace& cs) const;
};

// A gray image of one plate, for the export of separations.
struct SeparationBitmap {
  UInt32 height = 0;
  UInt32 width = 0;
  UInt32 components = 1;
  UInt32 bits = 8;
  UInt32 stride = 0;
  const Byte* samples = nullptr;  // owned by the caller's buffer list
  std::string name;               // UTF-8, backslashes as "+"
  UInt32 color_word = 0;
};

// A borrowed image of pixels: data, size and signed row stride.
struct PixelImage {
  Byte* data = nullptr;
  UInt32 width = 0;
  UInt32 height = 0;
  Int64 stride = 0;
};

// The plates of a page, in creation order. Named plates are capped.
class PlateList {
 public:
  static constexpr UInt32 kMaxSpotPlates = 64;

  UInt32 Count() const noexcept { return static_cast<UInt32>(m_plates.size()); }
  SeparationPlate& operator[](UInt32 i) noexcept { return *m_plates[i]; }
  const SeparationPlate& operator[](UInt32 i) const noexcept { return *m_plates[i]; }
  UInt32 SpotCount() const noexcept { return m_spots; }
  // The index of the plate of a process channel, or of a name; -1 if none.
  Int32 FindByChannel(Int32 channel) const noexcept;
  Int32 FindByName(const char* name) const noexcept;
  // Appends a plate; throws "Bad Allocation" when memory runs out.
  SeparationPlate& Add(std::unique_ptr<SeparationPlate> plate);
  void Clear() noexcept {
    m_plates.clear();
    m_spots = 0;
  }
  // Removes the plates whose entry in `remove` is true, keeping the order
  // of the others.
  void RemoveIf(const std::vector<bool>& remove);

 private:
  std::vector<std::unique_ptr<SeparationPlate>> m_plates;
  UInt32 m_spots = 0;
};

class SeparationPlates {
 public:
  SeparationPlates();
  SeparationPlates(const SeparationPlates&);
  SeparationPlates& operator=(const SeparationPlates&);
  ~SeparationPlates();

  // Plate lookup and creation. A plate found gets painted 1 and its index
  // appended to the component list (and takes `cs` when it needs its own
  // alternate, see SeparationPlate::NeedsOwnAlternate); a new one is
  // appended to every vector.
  SeparationPlate* GetPlateByKind(Int32 kind, const ColorSpace& cs, Int32 value);
  // Null when a new named plate would pass the cap.
  SeparationPlate* GetPlateByName(const char* name, const ColorSpace& cs, Int32 value);

  // Converts a PDF colour into `p` (33 bytes) and sets the paint kind;
  // returns the number of plate tints written (0 for a process colour).
  Int32 ConvertColor(const ColorSpace& cs, const ColorPt& c, ColorPt& scratch, Byte* p, bool flag,
                     double alpha, Int32 op, const ColorPt* tint_override, const Int32* override_count);
  Int32 PaintKind(const ColorSpace& cs, Int32 op) const;

  // What ConvertColor decides once for every process colour of a space:
  // the colours of a shading are converted through one plan.
  struct ProcessPlan {
    Int32 kind = 0;
    Int32 type = 0;
    Byte alpha = 255;
  };
  // The plan for colours of `cs` with the arguments of ConvertColor; false
  // when they are painted plate by plate or `cs` is Indexed.
  bool PlanProcessColor(const ColorSpace& cs, bool flag, double alpha, Int32 op, ProcessPlan& plan) const;
  // The record of colour `c` of `cs` under `plan`, as ConvertColor writes
  // it; sets the paint kind.
  void ProcessColorRecord(const ProcessPlan& plan, const ColorSpace& cs, const ColorPt& c, Byte* p);
  // The number of tints a colour of `cs` paints plate by plate; 0 when the
  // colour is painted as process colour.
  Int32 DirectComponentCount(const ColorSpace& cs) const;

  // The overprint state of one paint in colours of `cs` (null: none) with
  // the fill overprint flag `overprint` and the overprint mode `mode`: off
  // unless overprint is simulated, no soft mask is being drawn, no knockout
  // result is bound and the space is valid; a space whose tints go onto
  // plates binds them (single-plate source of that many components), any
  // other paints as the paint kind of the space for blend argument `op`.
  void PrepareOverprint(const ColorSpace* cs, bool overprint, Int32 mode, Int32 op);

  // Empties the per-paint plate vectors; every plate counts as off.
  void ClearPlateState() noexcept;
  // Names the plates of a Separation or DeviceN fill for this paint, in the
  // order of its tints (`reordered`, `count`; both optional).
  void PrepareFillPlates(const ColorSpace& cs, const GState* gs, const ColorPt* colour,
                         ColorPt* reordered, Int32* count);

  // Prepares every plate with data and a component for mode (3 RGB for
  // gray and BGRA outputs, 4 CMYK); true when any was, and the mode is
  // then recorded.
  bool PreparePlates(Int32 mode);
  // The colour the spot plates give the pixel at `index` under alpha `a`
  // (a composite pixel's): RGB mode multiplies, CMYK mode adds inks
  // (saturating at 255). True when any plate contributed.
  bool GetPlateColor(Byte* out, UInt64 index, UInt32 a);
  // Merges the plates into the page (`target`, or the render buffer when
  // null; 4 bytes BGRA or 5 CMYKA a pixel by m_pixel_bytes). On CMYKA with
  // `keep`, spot plates other than the process and RGB names stay in the
  // list; every other plate is removed.
  void MergePlates(const PixelImage* target, bool keep);
  // An interleaved buffer of the first 32 plates plus the page alpha, rows
  // of (n + 1) x width bytes rounded up to 4. `out` is reused while its size
  // holds; `desc` gets the image.
  void BuildPlateChannels(const PixelImage& page, std::vector<Byte>& out, PixelImage& desc) const;

  Int32 m_prepared_mode = -1;
  bool m_separations = false;  // separations switch: tints through the tint transform

  void SetPlateList(PlateList* list) noexcept { m_plate_list = list; }
  PlateList* GetPlateList() const noexcept { return m_plate_list; }

  // Plate state (borrowed list; vectors indexed by plate).
  PlateList* m_plate_list = nullptr;
  std::vector<Byte*> m_plate_planes;
  std::vector<Int32> m_plate_channel;
  std::vector<Int32> m_plate_painted;
  std::vector<Int32> m_component_plate;
  std::vector<Int32> m_plate_state;
  bool m_all_plates_off = true;

  // What the conversion reads of the destination and the paint.
  AGG::RenderingBuffer* m_rbuf = nullptr;
  UInt32 m_pixel_bytes = 4;
  UInt32 m_alpha_index = 3;
  bool m_overprint_sim = false;
  bool m_overprint = false;
  bool m_cover_alpha_only = false;
  Int32 m_overprint_mode = 0;
  // A second pass that adds a single-plate source's tints to the planes of
  // pixels an earlier pass of the same paint already composited.
  bool m_plates_only = false;
  Int32 m_paint_kind = kPaintProcessBgra;
  Int32 m_source_components = -1;
  Byte* m_knockout_result = nullptr;
  // Set while a soft mask is being rendered: no overprint handling then.
  bool m_smask_in_progress = false;

 private:
  void AppendPlateVectors(SeparationPlate& plate, Int32 state);
  // Gives every plate of the list its entry in the per-paint vectors.
  void EnsurePlateVectors();
  bool SpotPlatesFit(const ColorSpace& cs) const;
  void FillProcessPlan(const ColorSpace& cs, Int32 type, bool flag, double alpha, Int32 op,
                       ProcessPlan& plan) const;
};

// Gray images of the finished plates (not in use, not skipped, with a
// plane) un-premultiplied by the page alpha (`alpha`: 5 bytes a pixel,
// alpha last) and faded under an optional mask placed at (mx, my). The
// samples move into `buffers`; each collected plate is emptied.
std::vector<SeparationBitmap> CollectSeparations(PlateList& plates, std::vector<std::vector<Byte>>& buffers,
                                                 const PixelImage& alpha, const PixelImage* mask = nullptr,
                                                 Int32 mx = 0, Int32 my = 0);

}  // namespace PDF
}  // namespace zel
