// Translates a Windows metafile (with or without the placeable header)
// into EMF bytes: a synthesized header and viewport record, then one EMF
// record per WMF record that has a counterpart. Reads never pass the
// input; a record whose size runs past the end is cut at the end.
#pragma once

#include <vector>

#include "Common/BasicTypes.h"
#include "EMF2PDF/RecordReader.h"
#include "Filters/MemByteIO.h"

namespace zel {
namespace EMF {

class WMF2EMF_Converter {
 public:
  WMF2EMF_Converter(const Byte* data, UInt64 size);
  bool IsValid() const noexcept { return m_valid; }
  // The EMF; throws "Wrong!" or "Something is very wrong!" for records
  // whose sizes contradict their contents.
  std::vector<Byte> TranslateToEMF();

  // Object slots: the smallest released slot, else the next new one; the
  // EMF handle is slot + 1.
  UInt32 AllocateSlot();
  void ReleaseSlot(UInt32 slot);
  void AddDrawnBounds(Int32 l, Int32 t, Int32 r, Int32 b);

 private:
  // Output helpers.
  size_t Begin(UInt32 type);
  void End(size_t start);
  void P32(UInt32 v);
  void PI32(Int32 v) { P32(static_cast<UInt32>(v)); }
  void P16(UInt16 v);
  void PF(float f);
  void PBytes(const Byte* p, size_t n);
  void Patch32(size_t at, UInt32 v);
  Int32 Y(Int32 v) const noexcept { return m_flip_y ? -v : v; }
  // Copies `count` 16-bit points from `offset` of the record (y turned as
  // the picture needs), patches their bounds into the four words at
  // `bounds_at` and adds them to the drawn bounds.
  void PutPoints16(const RecordReader& p, UInt64 offset, UInt64 count, size_t bounds_at);
  // One record; false for functions without a counterpart.
  bool ConvertWMRToEMR(UInt16 function, const RecordReader& p);
  bool Bitmap(UInt16 function, const RecordReader& p, UInt32 rd_size);
  // A device-dependent bitmap of one plane at 1, 24 or 32 bits per pixel as
  // a DIB (header, colour table, bottom-up rows); empty for any other.
  static std::vector<Byte> DeviceBitmapToDib(const RecordReader& bitmap);
  void WriteDIBRecord(Int32 x, Int32 y, Int32 xs, Int32 ys, Int32 cxs, Int32 cys, UInt32 usage, UInt32 rop,
                      Int32 cxd, Int32 cyd, const RecordReader& dib);

  RecordReader m_in;
  UInt64 m_records_at = 0;
  bool m_valid = false;
  std::vector<UInt32> m_free_slots;
  std::vector<UInt32> m_used_slots;
  UInt32 m_record_count = 0;
  UInt32 m_handle_count = 1;
  Int16 m_place_bounds[4] = {0, 0, 0, 0};
  UInt16 m_inch = 0;
  Int16 m_moveto[2] = {0, 0};
  Int16 m_win_org[2] = {0, 0};
  Int32 m_win_ext[2] = {0, 0};
  bool m_flip_y = false;
  bool m_bounds_set = false;
  // The record being translated runs past the end of the input (it is cut).
  bool m_record_cut = false;
  Int32 m_bounds[4] = {0, 0, 0, 0};
  // The translated records: a buffer written through a fixed-capacity
  // writer, grown when it refuses a write.
  std::vector<Byte> m_out;
  Filters::MemByteWriter m_writer;
  // Room added beyond a refused write when the buffer grows, so short
  // writes after it do not grow it again at once.
  static constexpr UInt64 kOutGrowth = 4096;
  size_t OutLength() const noexcept { return static_cast<size_t>(m_writer.m_written); }
  // Cuts the output back to n bytes, or extends it with zeros to n.
  void OutResize(size_t n);
};

}  // namespace EMF
}  // namespace zel
