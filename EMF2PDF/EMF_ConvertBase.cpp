/*
 * Turns the records of an enhanced metafile into PDF elements on a page. EnumEMF walks the records
 * and hands them to ProcessRecord, which switches on the type number. The header has to come
 * first: it builds the scale, the object table, the first device context and the first clip record
 * that later records use. State records change the back entry of m_dc, drawing records turn
 * logical coordinates into page units at once, and pen, brush and raster operation are applied
 * when a path becomes an element. Clips live in PDF groups, one clip record per saved level.
 */
#include "EMF2PDF/EMF_ConvertBase.h"

#include <algorithm>
#include <cmath>

#include "Common/Exception.h"
#include "Common/Geometry/Curves.h"
#include "PDF/ColorSpace.h"
#include "PDF/Element.h"
#include "PDF/ElementPathReplay.h"
#include "PDF/ElementWriter.h"
#include "PDF/GState.h"
#include "SDF/Array.h"
#include "SDF/Dict.h"
#include "SDF/Name.h"
#include "SDF/ObjPut.h"
#include "SDF/Indirect.h"
#include "SDF/MatrixReader.h"
#include "SDF/SDFDoc.h"
#include "SDF/Stream.h"

namespace zel {
namespace EMF {

namespace {

// The low byte is red, then green, then blue, divided by 255 to run from 0 to 1. The top byte is
// ignored: 0x000080FF gives red 1, green 128/255 (about 0.502) and blue 0.
ColorPt FromColorRef(UInt32 c) {
  return ColorPt((c & 0xFF) / 255.0, ((c >> 8) & 0xFF) / 255.0, ((c >> 16) & 0xFF) / 255.0);
}

// A finite value, or 0: keeps NaN and infinity out of the content.
double Finite(double v) { return std::isfinite(v) ? v : 0.0; }

// A new indirect copy of a pattern: the same dictionary (its references
// shared, so the tile's image is not duplicated) and the same encoded tile
// content. Re-anchoring the copy leaves fills already made untouched.
SDF::Obj* CopyPattern(SDF::SDFDoc& doc, SDF::Obj* pattern) {
  SDF::Obj* src = pattern->Resolve();
  if (!src->IsStream()) {
    SDF::ObjPtr copy(src->Clone());
    // The clone is released only once the document holds it; released earlier, it would leak if
    // AddObj threw.
    SDF::Indirect* added = doc.AddObj(copy.get());
    copy.release();
    return added;
  }
  SDF::ObjPtr dict(static_cast<SDF::Stream*>(src)->GetDict().Clone());
  dict->Erase(SDF::Name("Length"));
  // The bytes stay encoded, so the decoders must stay named.
  SDF::ObjPtr filter;
  // Cloned now because dict is given away when the stream is made; the entry is put back on the
  // finished stream.
  if (SDF::Obj* f = dict->FindObj(SDF::Name("Filter"))) filter.reset(f->Clone());
  Filters::Filter::Ptr raw = src->GetRawStream(true);
  SDF::Indirect* copy = doc.CreateIndirectStream(*raw, static_cast<SDF::Dict*>(dict.release()));
  if (filter) copy->Put(SDF::Name("Filter"), std::move(filter));
  return copy;
}

}  // namespace

// The four references are kept, not copied, so their objects must outlive the converter. The array
// [/Pattern /DeviceRGB] is made once and shared by the pattern fills: DeviceRGB is the space in
// which a tile without colours of its own gets the colour that ApplyFill passes beside the
// pattern.
EMF_ConvertBase::EMF_ConvertBase(EMF_FontManager& fonts, PDF::ElementWriter& writer, SDF::SDFDoc& doc,
                                 EMF_ConvertSettings& settings)
    : m_fonts(fonts), m_writer(writer), m_doc(doc), m_settings(settings) {
  SDF::Obj* cs = doc.CreateIndirectArray();
  SDF::PushBackName(cs, "Pattern", 7);
  SDF::PushBackName(cs, "DeviceRGB", 9);
  m_pattern_cs = cs;
}

EMF_ConvertBase::~EMF_ConvertBase() = default;

// ---------------------------------------------------------------- walk

bool EMF_ConvertBase::EnumEMF(const Byte* data, UInt64 size) {
  // The walk succeeds when the end record (14), an out-of-range type or an embedded PDF comment
  // ends it with no failure before. A record that returns false ends it with failure, type 81 at
  // once and the others on the next turn of the loop. A record that throws is skipped instead,
  // unless it is the header or the end record.
  ZEL_VERIFY_AT(data != nullptr, __LINE__, __FILE__, "EnumEMF", "EMF file is invalid!");
  m_byte_count = size;
  m_walk = EMFRecordIterator(data, size);
  EMFRecordIterator& it = m_walk;
  bool result = true;
  bool check_comment = false;
  for (;;) {
    EMFRecord rec;
    // A record that cannot be read (short, misaligned or past the end)
    // stops the walk with failure.
    if (!it.Current(rec)) return false;
    // A type outside the known range ends the walk with the last result, so stray bytes after good
    // records do not turn success into failure.
    if (rec.type < 1 || rec.type > kMaxEMFRecordType) return result;
    if (!result) return false;
    // Records before the header find no state.
    if (!m_header_seen && rec.type != 1) return false;
    // check_comment is set once a record has run without throwing. When the comment places an
    // embedded PDF, the rest of the metafile is not walked, so the closing work of the end record
    // has to be done here.
    if (check_comment && rec.type == 70 && PlaceEmbeddedPDFComment(rec.bytes)) {
      Process_EMR_EOF();
      return true;
    }
    bool ok = true;
    try {
      ok = ProcessRecord(rec);
    } catch (...) {
      // Without a header there is no state to draw with, so its exception goes to the caller. An
      // end record that throws keeps the result so far. Other records are passed over, and
      // whatever they changed before the throw stays changed.
      if (rec.type == 1) throw;
      if (rec.type == 14) return result;
      it.Advance();
      check_comment = false;
      continue;
    }
    result = ok;
    if (rec.type == 14) return result;
    if (!result && rec.type == 81) return false;
    // The palette sits in the last record, so it is fetched now to have m_palette filled before
    // the drawing records run. The search uses its own iterator and does not move this walk.
    if (rec.type == 1) ReadPalette(rec.bytes, it.All(), it.Offset());
    it.Advance();
    check_comment = true;
  }
}

// Offsets count from the start of the record, whose first eight bytes are type and size, so the
// first parameter is at 8. A false result makes EnumEMF give up the rest of the file.
bool EMF_ConvertBase::ProcessRecord(const EMFRecord& rec) {
  ++m_record_count;
  // Skipped records report success and touch no drawing state. The count is taken back, so
  // m_record_count covers just the records that were not skipped.
  if (m_skip > 0) {
    --m_skip;
    --m_record_count;
    return true;
  }
  const RecordReader& r = rec.bytes;
  // Points into m_dc, which SaveDC grows and RestoreDC shrinks, so it must not be used after
  // either of those calls.
  EMF_DeviceContext* dc = m_dc.empty() ? nullptr : &m_dc.back();
  if (rec.type != 1 && !dc) return false;
  switch (rec.type) {
    case 1: return Process_EMR_HEADER(r);
    case 2: case 3: case 4: case 5: case 6:
    case 85: case 86: case 87: case 88: case 89: return PolyRecord(r, rec.type);
    case 7: case 8: case 90: case 91: return PolyPolyRecord(r, rec.type);
    case 9: return SetWindowExt(r.I32(8), r.I32(12));
    case 10:
      dc->m_window_org[0] = r.I32(8), dc->m_window_org[1] = r.I32(12);
      RebuildTransforms();
      return true;
    case 11: return SetViewportExt(r.I32(8), r.I32(12));
    case 12:
      dc->m_viewport_org[0] = r.I32(8), dc->m_viewport_org[1] = r.I32(12);
      RebuildTransforms();
      return true;
    case 13: SetBrushOrg(r.I32(8), r.I32(12)); return true;
    case 14: return Process_EMR_EOF();
    case 15: return SetPixel(r);
    case 17: return SetMapMode(r.I32(8));
    case 18: dc->m_bk_mode = r.I32(8); return true;
    case 19: dc->m_poly_fill_mode = r.I32(8); return true;
    // MapRasterOp leaves the blend mode alone for several operations, 4 and 7 among them. The
    // reset to 1 keeps the blend of an earlier operation from sticking to them.
    case 20: dc->m_rop2 = r.I32(8), dc->m_blend_mode = 1; return true;
    case 21: {
      const Int32 v = r.I32(8);
      if (v < 1 || v > 4) return false;
      dc->m_stretch_mode = v;
      return true;
    }
    case 22: return SetTextAlign(r.U32(8));
    case 24: dc->m_text_color = FromColorRef(r.U32(8)); return true;
    case 25: dc->m_bk_color = FromColorRef(r.U32(8)); return true;
    case 26: return OffsetClipRgn(r);
    case 27: MoveTo(r.I32(8), r.I32(12)); return true;
    case 28: return SetMetaRgn();
    case 29: return ClipRect(r, true);
    case 30: return ClipRect(r, false);
    case 31: return ScaleViewportExt(r.I32(8), r.I32(12), r.I32(16), r.I32(20));
    case 32: return ScaleWindowExt(r.I32(8), r.I32(12), r.I32(16), r.I32(20));
    case 33: SaveDC(); return true;
    case 34: RestoreDC(r.I32(8)); return true;
    case 35: {
      dc->m_world = Matrix2D(r.F32(8), r.F32(12), r.F32(16), r.F32(20), r.F32(24), r.F32(28));
      m_world_transform_set = true;
      RebuildTransforms();
      return true;
    }
    case 36:
      return ModifyWorldTransform(Matrix2D(r.F32(8), r.F32(12), r.F32(16), r.F32(20), r.F32(24), r.F32(28)),
                                  r.U32(32));
    case 37: SelectObject(r.U32(8)); return true;
    case 38: return CreatePen(r);
    case 39: return CreateBrushIndirect(r);
    case 40: DeleteObject(r.U32(8)); return true;
    case 41: return AngleArc(r);
    case 42: return Ellipse(r);
    case 43: return Rectangle(r);
    case 44: return RoundRect(r);
    case 45: case 46: case 47: case 55: return ArcRecord(r, rec.type);
    case 54: return LineTo(r);
    case 56: return PolyDraw(r, false);
    case 92: return PolyDraw(r, true);
    case 57: dc->m_arc_direction = r.I32(8); return true;
    case 58: dc->m_miter_limit = r.I32(8); return true;
    case 59:
      // A second begin leaves the path being recorded as it is. The current position is stored in
      // page units, so it goes in untransformed and gives the first figure its start point.
      if (!m_in_path) {
        m_path.Clear();
        m_in_path = true;
        m_path.MoveTo(dc->m_cur_pos[0], dc->m_cur_pos[1]);
      }
      return true;
    case 60:
      if (m_in_path) TakePath();
      return true;
    case 61: CloseFigure(nullptr); return true;
    // The flags are stroke and fill, in that order: 62 fills, 63 does both and 64 strokes.
    case 62: PaintRecordedPath(false, true); return true;
    case 63: PaintRecordedPath(true, true); return true;
    case 64: PaintRecordedPath(true, false); return true;
    case 67: return SelectClipPath(r);
    case 68:
      if (m_in_path) {
        TakePath();
        m_recorded.Clear();
      }
      return true;
    // Comments draw nothing here; EnumEMF has already looked at type 70 for an embedded PDF before
    // it dispatches.
    case 70: case 106: return true;
    case 71: return FillRegion(r, false);
    case 74: return FillRegion(r, true);
    case 72: return FrameRegion(r);
    case 75: return ExtSelectClipRgn(r);
    case 76: return BitBlt(r);
    case 77: return StretchBlt(r);
    case 78: return MaskBlt(r);
    case 79: return PlgBlt(r);
    case 80: return SetDIBitsToDevice(r);
    case 81: return StretchDIBits(r);
    case 82: return ExtCreateFontIndirectW(r);
    case 83: return ExtTextOut(r, false);
    case 84: return ExtTextOut(r, true);
    case 93: return CreatePatternBrush(r, true);
    case 94: return CreatePatternBrush(r, false);
    case 95: return ExtCreatePen(r);
    case 96: return PolyTextOut(r, false);
    case 97: return PolyTextOut(r, true);
    case 108: return SmallTextOut(r);
    case 114: return AlphaBlend(r);
    case 116: return TransparentBlt(r);
    default:
      // Types count from 1 and the counters from 0, so type 16 is counted in unhandled[15]. An
      // unhandled type still returns true, or one unknown record would end the walk.
      if (m_settings.count_unhandled && rec.type >= 1 && rec.type <= kMaxEMFRecordType)
        ++m_settings.unhandled[rec.type - 1];
      return true;
  }
}

// ---------------------------------------------------------------- header

bool EMF_ConvertBase::Process_EMR_HEADER(const RecordReader& r) {
  // The order of the steps matters. The matrices need the scale, the offsets and a device context;
  // the starting position needs the matrices; and the stock objects must follow the file's handle
  // slots.
  for (int i = 0; i < 4; ++i) m_bounds[i] = r.I32(8 + 4 * i), m_frame[i] = r.I32(24 + 4 * i);
  ZEL_VERIFY_AT(r.U32(40) == 0x464D4520, __LINE__, __FILE__, "Process_EMR_HEADER",
                "EMR_HEADER Signature field is not 0x464D4520 (' FME')");
  ZEL_VERIFY_AT(r.U32(44) == 0x00010000, __LINE__, __FILE__, "Process_EMR_HEADER",
                "EMR_HEADER Version field is not 0x00010000");
  // Both counts are read as signed, so a handle count of 0xFFFF becomes -1 and is rejected instead
  // of making a table of 65536 slots.
  const Int32 records = r.I32(52);
  const Int16 handles = r.I16(56);
  ZEL_VERIFY_AT(records >= 0 && handles >= 0, __LINE__, __FILE__, "Process_EMR_HEADER", "Malformed emf header");
  ZEL_VERIFY_AT(!m_header_seen, __LINE__, __FILE__, "Process_EMR_HEADER", "Second EMR_HEADER");
  m_handles = static_cast<UInt32>(handles);
  m_dev[0] = r.I32(72), m_dev[1] = r.I32(76);
  m_mm[0] = r.I32(80), m_mm[1] = r.I32(84);
  // Zero sizes would divide by zero in the mapping: 1 instead.
  for (double& v : m_dev)
    if (v == 0) v = 1;

  // The frame box in device units; the Bounds (already device units) when
  // a millimetre size is missing.
  double box[4];
  // The frame is in hundredths of a millimetre. With a frame edge at 21000, a device 210 mm and
  // 1000 pixels wide, the edge lands at 21000 / 210 * 1000 / 100 = 1000 pixels.
  if (m_mm[0] != 0 && m_mm[1] != 0) {
    box[0] = m_frame[0] / m_mm[0] * m_dev[0] / 100;
    box[1] = m_frame[1] / m_mm[1] * m_dev[1] / 100;
    box[2] = m_frame[2] / m_mm[0] * m_dev[0] / 100;
    box[3] = m_frame[3] / m_mm[1] * m_dev[1] / 100;
  } else {
    std::copy(m_bounds, m_bounds + 4, box);
    // A size of 0 would give the metric map modes a zero window extent, so it becomes 1.
    m_mm[0] = m_mm[0] == 0 ? 1 : m_mm[0];
    m_mm[1] = m_mm[1] == 0 ? 1 : m_mm[1];
  }
  m_box_left = box[0], m_box_top = box[1];
  m_box_w = box[2] - box[0], m_box_h = box[3] - box[1];
  // The comparison is negated so that NaN also falls back to 1. A negative size is kept, since
  // only its magnitude is tested.
  if (!(std::fabs(m_box_w) > 1e-9) || !std::isfinite(m_box_w)) m_box_w = 1;
  if (!(std::fabs(m_box_h) > 1e-9) || !std::isfinite(m_box_h)) m_box_h = 1;

  const double* t = m_settings.target;
  m_target_w = t[2] - t[0], m_target_h = t[3] - t[1];
  // This scale maps the box to one unit. It stays in force when the target does not reach past
  // 1.01 on both axes.
  m_scale_x = 1 / m_box_w, m_scale_y = 1 / m_box_h;
  if (t[2] > 1.01 && t[3] > 1.01) {
    if (m_settings.fit_resolution != 0) {
      // A PDF unit is 1/72 inch, so at 96 pixels per inch one pixel becomes 72 / 96 = 0.75 units,
      // whatever the size of the target.
      m_scale_x = m_scale_y = 72.0 / m_settings.fit_resolution;
    } else if (m_settings.keep_aspect) {
      // The smaller of the two scales wins, so the whole box fits. A 200 x 100 box in a 100 x 100
      // target compares 2 with 1 and takes 100 / 200 = 0.5.
      m_scale_x = m_scale_y = (m_box_w / m_target_w > m_box_h / m_target_h) ? m_target_w / m_box_w
                                                                           : m_target_h / m_box_h;
    } else {
      m_scale_x = m_target_w / m_box_w, m_scale_y = m_target_h / m_box_h;
    }
  }
  // Centres the scaled box. In the 200 x 100 example the height becomes 50, which leaves an offset
  // of 25 units in y and 0 in x.
  m_offset_x = 0.5 * (m_target_w - m_box_w * m_scale_x);
  m_offset_y = 0.5 * (m_target_h - m_box_h * m_scale_y);

  m_dc.clear();
  m_dc.emplace_back();
  m_header_seen = true;

  // Object table: empty slots 0..nHandles, then the stock objects.
  m_objects.assign(m_handles + 1, EMF_GdiObject());
  auto pen = [&](const ColorPt& c) {
    EMF_GdiObject o;
    o.m_kind = EMF_GdiObject::kPen;
    o.m_pen_color = c;
    o.m_line_width = m_settings.thin_line_width;
    o.m_line_cap = 1, o.m_line_join = 1;
    m_objects.push_back(o);
    return static_cast<UInt32>(m_objects.size() - 1);
  };
  // The table's layout is fixed from here on. With 10 handles, slots 0 to 10 belong to the file,
  // 11 to 14 are these pens, 15 to 19 the grey brushes and 20 the default font. Slot 0 is never a
  // usable object: an index of 0 means nothing selected.
  m_black_pen = pen(ColorPt(0, 0, 0));
  m_white_pen = pen(ColorPt(1, 1, 1));
  pen(ColorPt(0, 0, 0));
  pen(ColorPt(0, 0, 0));
  m_first_brush = static_cast<UInt32>(m_objects.size());
  // From white to black. SelectObject adds the stock number 0 to 4 to m_first_brush, so this order
  // has to match the stock numbers.
  for (double g : {1.0, 0.75, 0.5, 0.25, 0.0}) {
    EMF_GdiObject o;
    o.m_kind = EMF_GdiObject::kSolidBrush;
    o.m_brush_color = ColorPt(g, g, g);
    m_objects.push_back(o);
  }
  {
    EMF_GdiObject f;
    f.m_kind = EMF_GdiObject::kFont;
    FontSupport::LogFont lf;
    lf.lfHeight = 14;
    lf.lfWeight = 700;
    lf.lfPitchAndFamily = 0x22;
    f.m_logfont = lf;
    f.m_size = 14;
    // The default font is made when text first needs it.
    m_objects.push_back(f);
    m_default_font = static_cast<UInt32>(m_objects.size() - 1);
  }

  // The two outer groups, closed by the end-of-file record.
  BeginGroup();
  // This second group is not counted in m_DebugGroupDepth. The end-of-file record therefore lowers
  // the count once but writes two group ends for the pair.
  PDF::Element* e = m_builder.CreateGroupBegin();
  PDF::GState* gs = e->GetGState();
  gs->SetBlendMode(1);
  gs->SetFillColorSpace(PDF::ColorSpace::CreateDeviceRGB());
  gs->SetFillColor(ColorPt(0, 0, 0));
  gs->SetFillAlpha(1);
  m_writer.WriteElement(e);

  RebuildTransforms();
  m_clips.clear();
  EMF_ClipRecord c;
  ClipContour base = {{std::trunc(m_offset_x), std::trunc(m_target_h + m_offset_y)},
                      {std::trunc(m_target_w + m_offset_x), std::trunc(m_target_h + m_offset_y)},
                      {std::trunc(m_target_w + m_offset_x), std::trunc(m_offset_y)},
                      {std::trunc(m_offset_x), std::trunc(m_offset_y)}};
  c.m_base.Add(base);
  m_clips.push_back(c);
  // An index and not a pointer, so it stays valid when SaveDC adds records to m_clips.
  m_dc.back().m_clip = 0;
  const Common::Point p = TransformPoint(0, 0);
  m_dc.back().m_cur_pos[0] = p.x, m_dc.back().m_cur_pos[1] = p.y;
  return true;
}

// The palette of the end-of-file record, as four-byte entries at its
// offPalEntries, found by a bounded walk over the records after the header.
void EMF_ConvertBase::ReadPalette(const RecordReader& header, const RecordReader& all, UInt64 header_offset) {
  // The header's own palette count, at byte 68, decides whether the search is made at all. A
  // header too short to hold that field counts as having no palette.
  if (!header.Has(68, 4) || header.U32(68) == 0) return;
  EMFRecordIterator it(all.Data(), all.Size());
  it.SetOffset(header_offset);
  EMFRecord rec;
  if (!it.Advance()) return;
  while (it.Current(rec) && rec.type >= 1 && rec.type <= kMaxEMFRecordType) {
    if (rec.type == 14) {
      const UInt32 n = rec.bytes.U32(8), off = rec.bytes.U32(12);
      // The 64-bit index keeps off + 4 * i from wrapping at 32 bits. The bounds are tested for
      // each entry, so a count larger than the record holds still yields the entries that fit.
      for (UInt64 i = 0; i < n; ++i) {
        if (!rec.bytes.Has(off + 4 * i, 4)) break;
        const Byte* e = rec.bytes.Ptr(off + 4 * i, 4);
        // PALETTEENTRY: red, green, blue, flags; kept as a COLORREF.
        m_palette.push_back(e[0] | (e[1] << 8) | (e[2] << 16));
      }
      return;
    }
    if (!it.Advance()) return;
  }
}

bool EMF_ConvertBase::Process_EMR_EOF() {
  // A path still being recorded at the end is stroked with the current pen but not filled.
  if (m_in_path) FinishPath(false);
  if (m_DebugGroupDepth > 0) --m_DebugGroupDepth;
  m_writer.WriteElement(m_builder.CreateGroupEnd());
  m_writer.WriteElement(m_builder.CreateGroupEnd());
  EMF_ClipRecord& c = m_clips[m_dc.back().m_clip];
  if (c.m_group_open) {
    --m_DebugGroupDepth;
    m_writer.WriteElement(m_builder.CreateGroupEnd());
    c.m_group_open = false;
  }
  if (m_DebugGroupDepth != 0) {
    const std::string message =
        "There are beginGroups that have not been closed -- these may be due to clipping paths. " + m_settings.name;
    ZEL_SOFT_ASSERT(m_DebugGroupDepth == 0, message.c_str());
  }
  while (m_DebugGroupDepth > 1) {
    --m_DebugGroupDepth;
    m_writer.WriteElement(m_builder.CreateGroupEnd());
  }
  return true;
}

// A group opened here has to be closed through EndGroup, which lowers the same counter. The
// end-of-file record raises a soft assertion when the counter does not come back to zero.
void EMF_ConvertBase::BeginGroup() {
  ++m_DebugGroupDepth;
  m_writer.WriteElement(m_builder.CreateGroupBegin());
}

void EMF_ConvertBase::EndGroup() {
  --m_DebugGroupDepth;
  m_writer.WriteElement(m_builder.CreateGroupEnd());
}

// ---------------------------------------------------------------- state

bool EMF_ConvertBase::SetTextAlign(UInt32 v) {
  // The result holds one horizontal bit (1 left, 2 right, 4 centre) and one vertical bit (8 top,
  // 0x10 bottom, 0x20 baseline). The horizontal part is assigned and so clears the old bits; the
  // vertical part is added after it, so the two switches cannot trade places. For example, 0x1E
  // has 6 and 0x18 set and gives 4 | 0x20 = 0x24. Bit 1 of the input, update of the current
  // position, is kept apart.
  EMF_DeviceContext& dc = m_dc.back();
  switch (v & 6) {
    case 2: dc.m_text_align = 2; break;
    case 6: dc.m_text_align = 4; break;
    case 0: dc.m_text_align = 1; break;
    default: break;
  }
  switch (v & 0x18) {
    case 8: dc.m_text_align |= 0x10; break;
    case 0x18: dc.m_text_align |= 0x20; break;
    case 0: dc.m_text_align |= 8; break;
    default: break;
  }
  dc.m_update_cp = (v & 1) != 0;
  return true;
}

// Pushes one device context and one clip record together, so both stacks keep the same height. The
// new record inherits region, base and source but not the open group: that group still belongs to
// the level below, and the new level opens its own when it first clips. No group is written here,
// though the depth counter goes up until RestoreDC lowers it.
void EMF_ConvertBase::SaveDC() {
  EMF_DeviceContext copy = m_dc.back();
  ++copy.m_save_level;
  ++m_DebugGroupDepth;
  copy.m_group_depth = m_DebugGroupDepth;
  EMF_ClipRecord c;
  const EMF_ClipRecord& prev = m_clips[copy.m_clip];
  c.m_region = prev.m_region;
  c.m_base = prev.m_base;
  c.m_source = prev.m_source;
  c.m_level = copy.m_save_level;
  m_clips.push_back(std::move(c));
  copy.m_clip = m_clips.size() - 1;
  m_dc.push_back(std::move(copy));
}

// Only relative restores act: -1 undoes the last save, -2 the last two, and zero or a positive
// number does nothing. The lowest level is never popped, so too large a count just stops there.
void EMF_ConvertBase::RestoreDC(Int32 n) {
  if (n >= 0) return;
  while (n < 0 && m_dc.back().m_save_level > 1) {
    EMF_ClipRecord& c = m_clips[m_dc.back().m_clip];
    // The group has to end before its record goes, because a PDF clip can only be lifted by
    // leaving the group that set it. It also has to happen while the level is still the back of
    // m_dc, whose group depth CloseClipGroup lowers.
    if (c.m_group_open) {
      CloseClipGroup(c);
    }
    m_clips.pop_back();
    m_dc.pop_back();
    --m_DebugGroupDepth;
    ++n;
  }
}

// The point is mapped now and kept in page units, so a later change of the mapping does not move
// the current position.
void EMF_ConvertBase::MoveTo(double x, double y) {
  const Common::Point p = TransformPoint(x, y);
  m_dc.back().m_cur_pos[0] = p.x, m_dc.back().m_cur_pos[1] = p.y;
  if (m_in_path) m_path.MoveTo(p.x, p.y);
}

// ---------------------------------------------------------------- mapping

Common::Point EMF_ConvertBase::TransformPoint(double x, double y) const {
  // Mult works in place, hence the copies. The snapping turns 0.30000000000000004 into 0.3;
  // magnitudes of 1e15 and more are passed on unrounded.
  double px = x, py = y;
  m_dc.back().m_logical_to_page.Mult(px, py);
  // Snapped to a 1e-9 grid: the content then carries no rounding noise.
  auto snap = [](double v) { return std::fabs(v) < 1e15 ? std::nearbyint(v * 1e9) / 1e9 : Finite(v); };
  return {snap(Finite(px)), snap(Finite(py))};
}

// Maps the origin, both unit vectors and the given vector, then subtracts the mapped origin so
// that translation drops out. What remains is measured along the mapped axes. With scales 0.5 and
// -0.5 the vector (10, 4) maps to (5, -2) and yields lx = 5 and ly = 2, positive because the y
// axis itself is flipped. An axis collapsed to zero length yields 0.
void EMF_ConvertBase::ProjectLengthWith(const Matrix2D& m, double vx, double vy, double& lx, double& ly) {
  double ox = 0, oy = 0, exx = 1, exy = 0, eyx = 0, eyy = 1, px = vx, py = vy;
  m.Mult(ox, oy), m.Mult(exx, exy), m.Mult(eyx, eyy), m.Mult(px, py);
  const double ax = exx - ox, ay = exy - oy, bx = eyx - ox, by = eyy - oy, dx = px - ox, dy = py - oy;
  const double la = std::hypot(ax, ay), lb = std::hypot(bx, by);
  lx = la > 0 ? Finite((ax * dx + ay * dy) / la) : 0;
  ly = lb > 0 ? Finite((bx * dx + by * dy) / lb) : 0;
}

void EMF_ConvertBase::ProjectLength(double vx, double vy, double& lx, double& ly) const {
  ProjectLengthWith(m_dc.back().m_logical_to_page, vx, vy, lx, ly);
}

// Has to run after any change to the world matrix, window or viewport, since the other methods
// read the cached products. The rightmost matrix acts first: world, window origin, extent ratio,
// viewport origin less the box corner, then the page. The last step turns y upwards: with a target
// height of 100, no offset and scale 0.5, device y 40 becomes 100 - 20 = 80.
void EMF_ConvertBase::RebuildTransforms() {
  EMF_DeviceContext& dc = m_dc.back();
  const Matrix2D T(1, 0, 0, 1, m_offset_x, m_target_h - m_offset_y);
  // The upright variant leaves y unflipped and uses the x scale on both axes, so it is not
  // interchangeable with m_device_to_page.
  const Matrix2D U = T * Matrix2D(m_scale_x, 0, 0, m_scale_x, 0, 0);
  dc.m_device_to_page = T * Matrix2D(m_scale_x, 0, 0, -m_scale_y, 0, 0);
  // Zero extents would divide by zero: such a ratio becomes 1.
  auto ratio = [](double a, double b) {
    const double r = a / b;
    return std::isfinite(r) && b != 0 ? r : 1.0;
  };
  const Matrix2D win(1, 0, 0, 1, -dc.m_window_org[0], -dc.m_window_org[1]);
  const Matrix2D scale(ratio(dc.m_viewport_ext[0], dc.m_window_ext[0]), 0, 0,
                       ratio(dc.m_viewport_ext[1], dc.m_window_ext[1]), 0, 0);
  const Matrix2D view(1, 0, 0, 1, dc.m_viewport_org[0] - m_box_left, dc.m_viewport_org[1] - m_box_top);
  dc.m_logical_to_device = view * scale * win * dc.m_world;
  dc.m_logical_to_page = dc.m_device_to_page * dc.m_logical_to_device;
  dc.m_logical_to_page_upright = U * dc.m_logical_to_device;
}

// Modes 2 to 6 fix the extents from the device size; 7 and 8 let later records set them. An
// unknown mode returns false, which ends the walk.
bool EMF_ConvertBase::SetMapMode(Int32 m) {
  EMF_DeviceContext& dc = m_dc.back();
  dc.m_map_mode = m;
  // The window spans the device in logical units and the viewport spans it in pixels. The negative
  // y extent is there because y grows upwards in these modes.
  auto metric = [&](double wx, double wy) {
    dc.m_window_ext[0] = wx, dc.m_window_ext[1] = wy;
    dc.m_viewport_ext[0] = m_dev[0], dc.m_viewport_ext[1] = -m_dev[1];
  };
  // Works in whole numbers and drops the fraction: 210 mm in hundredths of an inch is 210 * 1000 /
  // 254 = 826, not 826.77. The product is taken in 64 bits, as 14400 times a large size would not
  // fit in 32.
  auto trunc_mm = [&](int axis, Int64 mul) {
    const Int64 mm = static_cast<Int64>(static_cast<Int32>(m_mm[axis]));
    return static_cast<double>(mm * mul / 254);
  };
  switch (m) {
    case 1:
      dc.m_window_ext[0] = dc.m_window_ext[1] = 1;
      dc.m_viewport_ext[0] = dc.m_viewport_ext[1] = 1;
      dc.m_world = Matrix2D();
      break;
    // Mode 7 begins with the extents of mode 2, tenths of a millimetre, until SetWindowExt or
    // SetViewportExt replaces them.
    case 2: case 7: metric(m_mm[0] * 10, m_mm[1] * 10); break;
    case 3: metric(m_mm[0] * 100, m_mm[1] * 100); break;
    case 4: metric(trunc_mm(0, 1000), trunc_mm(1, 1000)); break;
    case 5: metric(trunc_mm(0, 10000), trunc_mm(1, 10000)); break;
    case 6: metric(trunc_mm(0, 14400), trunc_mm(1, 14400)); break;
    case 8: break;
    default: return false;
  }
  RebuildTransforms();
  return true;
}

// kx and ky are the millimetres that one logical unit covers on each axis. The larger is brought
// down to the smaller by shrinking its viewport extent, so the picture stays within the viewport
// asked for. With square pixels, a 100 x 100 window and a 200 x 100 viewport, kx is twice ky and
// the viewport becomes 100 x 100. Zero or non-finite ratios leave the extents as they are.
void EMF_ConvertBase::IsotropicAdjust() {
  EMF_DeviceContext& dc = m_dc.back();
  const double kx = std::fabs(m_mm[0] * dc.m_viewport_ext[0] / (m_dev[0] * dc.m_window_ext[0]));
  const double ky = std::fabs(m_mm[1] * dc.m_viewport_ext[1] / (m_dev[1] * dc.m_window_ext[1]));
  if (!std::isfinite(kx) || !std::isfinite(ky) || kx == 0 || ky == 0) return;
  // An extent that rounds to nothing becomes 1 or -1, keeping the sign it had, so the axis neither
  // vanishes nor flips.
  auto fix = [](double v, double before) { return std::fabs(v) < 1e-8 ? (before < 0 ? -1.0 : 1.0) : v; };
  if (kx > ky) {
    const double before = dc.m_viewport_ext[0];
    dc.m_viewport_ext[0] = fix(std::floor(before * ky / kx + 0.5), before);
  } else {
    const double before = dc.m_viewport_ext[1];
    dc.m_viewport_ext[1] = fix(std::floor(before * kx / ky + 0.5), before);
  }
}

// The extents count only in modes 7 and 8, plus mode 1 for converted WMF input; elsewhere the
// record is accepted and ignored. A zero extent becomes 1 because the extents are divisors in the
// mapping.
bool EMF_ConvertBase::SetWindowExt(double cx, double cy) {
  EMF_DeviceContext& dc = m_dc.back();
  if (dc.m_map_mode == 7 || dc.m_map_mode == 8) {
    dc.m_window_ext[0] = cx == 0 ? 1 : cx, dc.m_window_ext[1] = cy == 0 ? 1 : cy;
  } else if (dc.m_map_mode == 1 && m_settings.source_was_wmf) {
    // Relative to the box, so that the window fills it. While the viewport extent is 1, a width of
    // 2000 over a 500 pixel box gives 4, and logical 2000 then maps to 2000 / 4 = 500 pixels.
    dc.m_window_ext[0] = cx == 0 ? 1 : std::fabs(cx) / m_box_w;
    dc.m_window_ext[1] = cy == 0 ? 1 : std::fabs(cy) / m_box_h;
  } else {
    return true;
  }
  if (dc.m_map_mode == 7) IsotropicAdjust();
  RebuildTransforms();
  return true;
}

// In the other modes the mode itself fixes the extents, so the record has no effect there.
bool EMF_ConvertBase::SetViewportExt(double cx, double cy) {
  EMF_DeviceContext& dc = m_dc.back();
  if (dc.m_map_mode != 7 && dc.m_map_mode != 8) return true;
  dc.m_viewport_ext[0] = cx == 0 ? 1 : cx, dc.m_viewport_ext[1] = cy == 0 ? 1 : cy;
  if (dc.m_map_mode == 7) IsotropicAdjust();
  RebuildTransforms();
  return true;
}

bool EMF_ConvertBase::ScaleViewportExt(Int32 xn, Int32 xd, Int32 yn, Int32 yd) {
  EMF_DeviceContext& dc = m_dc.back();
  if (dc.m_map_mode != 1 && dc.m_map_mode != 7 && dc.m_map_mode != 8) return true;
  // A zero numerator would collapse an axis and a zero denominator cannot be divided by, so one
  // zero voids the whole record for both axes.
  if (xn == 0 || xd == 0 || yn == 0 || yd == 0) return true;
  dc.m_viewport_ext[0] = static_cast<double>(xn) * dc.m_viewport_ext[0] / xd;
  dc.m_viewport_ext[1] = static_cast<double>(yn) * dc.m_viewport_ext[1] / yd;
  for (double& v : dc.m_viewport_ext)
    if (v == 0 || !std::isfinite(v)) v = 1;
  if (dc.m_map_mode == 7) IsotropicAdjust();
  RebuildTransforms();
  return true;
}

bool EMF_ConvertBase::ScaleWindowExt(Int32 xn, Int32 xd, Int32 yn, Int32 yd) {
  EMF_DeviceContext& dc = m_dc.back();
  if (dc.m_map_mode != 7 && dc.m_map_mode != 8) return true;
  if (xn == 0 || xd == 0 || yn == 0 || yd == 0) return true;
  // Window extents are scaled as whole numbers, multiplying before dividing. An extent of 100
  // scaled by 1/3 gives 33; an extent of 2 gives 0, which is replaced by 1.
  auto scaled = [](double ext, Int32 num, Int32 den) {
    const double t = std::trunc(ext);
    if (!(std::fabs(t) < 9.0e15)) return 1.0;
    const Int64 v = static_cast<Int64>(t) * num / den;
    return v == 0 ? 1.0 : static_cast<double>(v);
  };
  dc.m_window_ext[0] = scaled(dc.m_window_ext[0], xn, xd);
  dc.m_window_ext[1] = scaled(dc.m_window_ext[1], yn, yd);
  if (dc.m_map_mode == 7) IsotropicAdjust();
  RebuildTransforms();
  return true;
}

// Mode 2 applies m before the current world transform and mode 3 after it, which matters as soon
// as scaling or rotation meets translation. An unknown mode throws before anything is changed, so
// EnumEMF skips that record and carries on.
bool EMF_ConvertBase::ModifyWorldTransform(const Matrix2D& m, UInt32 mode) {
  EMF_DeviceContext& dc = m_dc.back();
  switch (mode) {
    case 1: dc.m_world = Matrix2D(), m_world_transform_set = true; break;
    case 2: dc.m_world = dc.m_world * m, m_world_transform_set = true; break;
    case 3: dc.m_world = m * dc.m_world, m_world_transform_set = true; break;
    case 4: dc.m_world = m, m_world_transform_set = false; break;
    default: ZEL_THROW("Unknown ModifyWorldTransform enumeration value");
  }
  RebuildTransforms();
  return true;
}

// ---------------------------------------------------------------- objects

void EMF_ConvertBase::SelectObject(UInt32 v) {
  EMF_DeviceContext& dc = m_dc.back();
  // The high bit marks a stock object: 0x80000007 is the black pen. The null brush (5) and null
  // pen (8) become index 0, which ResolvePaint refuses. Stock fonts also become 0, which
  // CurrentFontEntry answers with the default font.
  if (v & 0x80000000u) {
    const UInt32 n = v & 0x7FFFFFFFu;
    if (n <= 4) dc.m_brush = m_first_brush + n;
    else if (n == 5) dc.m_brush = 0;
    else if (n == 6) dc.m_pen = m_white_pen;
    else if (n == 7) dc.m_pen = m_black_pen;
    else if (n == 8) dc.m_pen = 0;
    else if ((n >= 10 && n <= 14) || n == 16 || n == 17) dc.m_font = 0;
    return;
  }
  if (!ValidSlot(v)) return;
  // The kind stored in the slot decides which selection is replaced, as the record itself does not
  // say whether it names a pen, a brush or a font.
  switch (m_objects[v].m_kind) {
    case EMF_GdiObject::kSolidBrush: case EMF_GdiObject::kHollowBrush: case EMF_GdiObject::kPatternBrush:
      dc.m_brush = v;
      break;
    case EMF_GdiObject::kFont: dc.m_font = v; break;
    case EMF_GdiObject::kPen: case EMF_GdiObject::kNullPen: dc.m_pen = v; break;
    default: break;
  }
}

// A slot is emptied in place and not removed, so the other handles and the stock objects behind
// them keep their indices. A deleted brush or font is also deselected, but only at the current
// level.
void EMF_ConvertBase::DeleteObject(UInt32 i) {
  if (!ValidSlot(i)) return;
  EMF_DeviceContext& dc = m_dc.back();
  switch (m_objects[i].m_kind) {
    case EMF_GdiObject::kSolidBrush: case EMF_GdiObject::kPatternBrush:
      if (dc.m_brush == i) dc.m_brush = 0;
      m_objects[i] = EMF_GdiObject();
      break;
    case EMF_GdiObject::kHollowBrush: case EMF_GdiObject::kNullPen: m_objects[i] = EMF_GdiObject(); break;
    case EMF_GdiObject::kFont:
      if (dc.m_font == i) dc.m_font = 0;
      m_objects[i] = EMF_GdiObject();
      break;
    default: break;
  }
}

// Falls back to the default font for index 0 and for a slot that no longer holds a font. The
// reference points into m_objects, so it must not be kept across a record that replaces the slot.
const EMF_GdiObject& EMF_ConvertBase::CurrentFontEntry() const {
  const UInt32 f = m_dc.back().m_font;
  if (f != 0 && f < m_objects.size() && m_objects[f].m_kind == EMF_GdiObject::kFont) return m_objects[f];
  return m_objects[m_default_font];
}

namespace {

// Alternating dash and gap lengths, still unscaled. An empty list means a solid line.
std::vector<double> DashFor(UInt32 style, bool cosmetic) {
  switch (style & 0xF) {
    case 1: return {18, 6};
    case 2: return {3, 3};
    case 3: return {9, 6, 3, 6};
    case 4: return {9, 3, 3, 3, 3, 3};
    case 8: return cosmetic ? std::vector<double>{1, 1} : std::vector<double>{};
    default: return {};
  }
}

}  // namespace

// Dash lengths are device pixels for thin pens and multiples of the width
// for wider ones, so they keep their look whatever the page scale.
void EMF_ConvertBase::ScaleDash(EMF_GdiObject& pen) const {
  // Needs the final line width, so it runs after the width is set. With a width of 2 and a scale
  // of 0.5 the unit is 2, and dashes 18, 6 become 36, 12; with a width of 0.25 the unit is 0.5 and
  // they become 9, 3.
  const double unit = std::max(pen.m_line_width, m_scale_x);
  for (double& d : pen.m_dash) d = Finite(d * unit);
}

bool EMF_ConvertBase::CreatePen(const RecordReader& r) {
  const UInt32 ih = r.U32(8), style = r.U32(12);
  const Int32 width = r.I32(16);
  EMF_GdiObject o;
  o.m_kind = EMF_GdiObject::kPen;
  o.m_pen_color = FromColorRef(r.U32(24));
  // A bad handle drops the pen but returns true, so the walk goes on. The brush records do the
  // same.
  if (!ValidSlot(ih)) return true;
  if ((style & 0xF) == 5) {
    o.m_kind = EMF_GdiObject::kNullPen;
    m_objects[ih] = o;
    return true;
  }
  const UInt32 type = style & 0xF0000;
  if (type == 0 || type == 0x10000) {
    // Thin pens get the configured hairline width. Wider ones are measured along the logical x
    // axis and stored in page units, so a later mapping change does not alter a pen already made.
    if (width < 2) {
      o.m_line_width = m_settings.thin_line_width * m_scale_x;
    } else {
      double ly;
      ProjectLength(width, 0, o.m_line_width, ly);
    }
  }
  o.m_dash = DashFor(style, type == 0);
  ScaleDash(o);
  o.m_line_cap = 1, o.m_line_join = 1;
  m_objects[ih] = o;
  return true;
}

bool EMF_ConvertBase::ExtCreatePen(const RecordReader& r) {
  const UInt32 ih = r.U32(8), style = r.U32(28), width = r.U32(32);
  if (!ValidSlot(ih)) return true;
  EMF_GdiObject o;
  if (style == 5) {
    o.m_kind = EMF_GdiObject::kNullPen;
    m_objects[ih] = o;
    return true;
  }
  o.m_kind = EMF_GdiObject::kPen;
  o.m_pen_color = FromColorRef(r.U32(40));
  const UInt32 type = style & 0xF0000;
  ZEL_SOFT_ASSERT(type == 0 || type == 0x10000, "EMR_EXTCREATEPEN logical style not recognized");
  if (type == 0 || type == 0x10000) {
    if (width < 2) {
      o.m_line_width = m_settings.thin_line_width * m_scale_x;
    } else {
      double ly;
      ProjectLength(width, 0, o.m_line_width, ly);
    }
  }
  if ((style & 0xF) == 7) {
    if (type == 0) {
      const UInt32 n = r.U32(48);
      // A user style brings its own dash lengths, one 32-bit value each from byte 52 on.
      for (UInt64 i = 0; i < n; ++i) o.m_dash.push_back(r.U32(52 + 4 * i));
    }
  } else {
    o.m_dash = DashFor(style, type == 0);
  }
  ScaleDash(o);
  // The metafile's cap and join flags are translated to the PDF numbers: caps 0 butt, 1 round, 2
  // square; joins 0 miter, 1 round, 2 bevel. Caps and joins that are not recognised become butt
  // and miter.
  switch (style & 0xF00) {
    case 0x100: o.m_line_cap = 2; break;
    case 0x200: o.m_line_cap = 0; break;
    case 0: o.m_line_cap = 1; break;
    default: o.m_line_cap = 0; break;
  }
  switch (style & 0xF000) {
    case 0x1000: o.m_line_join = 2; break;
    case 0x2000: o.m_line_join = 0; break;
    case 0: o.m_line_join = 1; break;
    default: o.m_line_join = 0; break;
  }
  m_objects[ih] = o;
  return true;
}

namespace {

// The 8 x 8 hatch bitmaps, bottom row first, 0 bits forming the lines.
const Byte kHatchRows[6][8] = {
    {0xFF, 0xFF, 0xFF, 0x00, 0xFF, 0xFF, 0xFF, 0xFF}, {0xF7, 0xF7, 0xF7, 0xF7, 0xF7, 0xF7, 0xF7, 0xF7},
    {0x7F, 0xBF, 0xDF, 0xEF, 0xF7, 0xFB, 0xFD, 0xFE}, {0xFE, 0xFD, 0xFB, 0xF7, 0xEF, 0xDF, 0xBF, 0x7F},
    {0xF7, 0xF7, 0xF7, 0x00, 0xF7, 0xF7, 0xF7, 0xF7}, {0x7E, 0xBD, 0xDB, 0xE7, 0xE7, 0xDB, 0xBD, 0x7E},
};

}  // namespace

bool EMF_ConvertBase::CreateBrushIndirect(const RecordReader& r) {
  const UInt32 ih = r.U32(8), style = r.U32(12), hatch = r.U32(20);
  EMF_GdiObject o;
  o.m_kind = EMF_GdiObject::kSolidBrush;
  o.m_brush_color = FromColorRef(r.U32(16));
  if (!ValidSlot(ih)) return true;
  // Style 1 paints nothing. Style 2 needs a row in kHatchRows, so its index is checked against the
  // last one, 5.
  if (style == 1) {
    o.m_kind = EMF_GdiObject::kHollowBrush;
  } else if (style == 2 && hatch <= 5) {
    // A DIB of the fixed hatch header and the rows, padded to 32 bits.
    Byte dib[40 + 32] = {};
    dib[0] = 40;  // header size
    // Width 8, height 8, one plane and one bit per pixel. The fields are little-endian in a zeroed
    // buffer, so writing the low bytes is enough.
    dib[4] = 8, dib[8] = 8, dib[12] = 1, dib[14] = 1;
    for (int i = 0; i < 8; ++i) dib[40 + 4 * i] = kHatchRows[hatch][i];
    RecordReader h(dib, sizeof dib);
    o.m_pattern = CreateDIBPatternTiling(h, 0, 40, 40, 32, 2, true);
    // The kind changes only when a usable pattern came back; otherwise the brush stays solid in
    // its own colour.
    if (o.m_pattern.IsValid()) o.m_kind = EMF_GdiObject::kPatternBrush;
  }
  // A hatch style without a bitmap stays a solid brush of its colour.
  m_objects[ih] = o;
  return true;
}

bool EMF_ConvertBase::CreatePatternBrush(const RecordReader& r, bool mono) {
  const UInt32 ih = r.U32(8);
  // Widened to 64 bits before adding, so an offset near 0xFFFFFFFF cannot wrap around and pass the
  // bounds test below. A failed test throws, and EnumEMF skips the record.
  const UInt64 off_bmi = r.U32(16), cb_bmi = r.U32(20), off_bits = r.U32(24), cb_bits = r.U32(28);
  ZEL_VERIFY(off_bmi + cb_bmi <= r.Size() && off_bits + cb_bits <= r.Size() && off_bits > 0 && off_bmi > 0 &&
                 cb_bits > 0 && cb_bmi > 0,
             "EMR_CREATEDIBPATTERNBRUSHPT contains out of bounds bitmap records.");
  if (!ValidSlot(ih)) return true;
  EMF_GdiObject o;
  o.m_kind = EMF_GdiObject::kPatternBrush;
  o.m_brush_color = ColorPt(0, 0, 0);
  o.m_pattern = CreateDIBPatternTiling(r, off_bmi, cb_bmi, off_bits, cb_bits, r.U32(12), mono);
  // Without a pattern the brush still paints, as solid black.
  if (!o.m_pattern.IsValid()) o.m_kind = EMF_GdiObject::kSolidBrush;
  m_objects[ih] = o;
  return true;
}

// Moves the tiles of the selected pattern brush. The origin is reduced to less than one tile,
// scaled to the page and written as the translation of the pattern's matrix; the rest of that
// matrix is kept.
void EMF_ConvertBase::SetBrushOrg(double x, double y) {
  EMF_DeviceContext& dc = m_dc.back();
  dc.m_brush_org[0] = x, dc.m_brush_org[1] = y;
  if (dc.m_brush == 0 || dc.m_brush >= m_objects.size()) return;
  EMF_GdiObject& b = m_objects[dc.m_brush];
  b.m_brush_org[0] = x, b.m_brush_org[1] = y;
  if (b.m_kind != EMF_GdiObject::kPatternBrush || !b.m_pattern.IsValid()) return;
  SDF::Obj* src = b.m_pattern.GetSDFObj();
  SDF::Obj* bbox = src->FindObj("BBox");
  if (!bbox || !bbox->IsArray() || bbox->Size() < 4) return;
  // The clamp comes before the cast because converting a double outside the integer range is
  // undefined.
  const Int64 w = static_cast<Int64>(std::clamp(Finite(bbox->GetAt(2)->GetNumber()), -2.0e9, 2.0e9));
  const Int64 h = static_cast<Int64>(std::clamp(Finite(bbox->GetAt(3)->GetNumber()), -2.0e9, 2.0e9));
  if (w <= 0 || h <= 0) return;
  // Positive remainders, so a negative origin re-anchors the same way.
  auto rem = [](Int64 v, Int64 m) { return ((v % m) + m) % m; };
  const Int64 ix = static_cast<Int64>(std::clamp(x, -2.0e9, 2.0e9));
  const Int64 iy = static_cast<Int64>(std::clamp(y, -2.0e9, 2.0e9));
  Matrix2D m(1, 0, 0, 1, 0, 0);
  const bool has_matrix = SDF::ReadMatrix(src->FindObj("Matrix"), m);
  const double s = m_settings.pattern_origin_factor;
  // With a tile width of 8, an origin of -3 gives a remainder of 5, not -3, which puts the tiles
  // in the same places. At a factor of 1 and a scale of 0.5 the offset is 2.5.
  const double h_offset = Finite(rem(ix, w) * s * m_scale_x), v_offset = Finite(rem(iy, h) * s * m_scale_x);
  if (has_matrix && m.m_h == h_offset && m.m_v == v_offset) return;  // tiles already there
  m.m_h = h_offset;
  m.m_v = v_offset;
  // Fills made so far reference the brush's pattern object: the new origin
  // goes into a copy.
  SDF::Obj* pat = CopyPattern(m_doc, src);
  SDF::PutMatrix(pat, "Matrix", m);
  b.m_pattern = PDF::PatternColor(pat, -1);
}

// ---------------------------------------------------------------- painting

ColorPt EMF_ConvertBase::MapRasterOp(const ColorPt& c, bool& paints) {
  // Has a side effect: it stores the blend mode that imitates the operation in the device context.
  // Callers must therefore call it before they read m_blend_mode. Operation 4 inverts the colour,
  // so (1, 0.25, 0) becomes (0, 0.75, 1); operation 11 alone reports that nothing is painted.
  EMF_DeviceContext& dc = m_dc.back();
  paints = true;
  const ColorPt inv(1 - c.Get(0), 1 - c.Get(1), 1 - c.Get(2));
  switch (dc.m_rop2) {
    case 1: dc.m_blend_mode = 1; return ColorPt(0, 0, 0);
    case 3: dc.m_blend_mode = 2; return inv;
    case 4: return inv;
    case 9: dc.m_blend_mode = 2; return c;
    case 11: paints = false; return c;
    case 12: dc.m_blend_mode = 3; return inv;
    case 13: dc.m_blend_mode = 1; return c;
    case 15: dc.m_blend_mode = 3; return c;
    case 16: dc.m_blend_mode = 1; return ColorPt(1, 1, 1);
    case 2: case 5: case 6: case 7: case 8: case 10: case 14: return c;
    default:
      dc.m_blend_mode = 1;
      // An unknown operation is replaced by 13, plain overwriting, so later calls take the
      // ordinary case.
      dc.m_rop2 = 13;
      return c;
  }
}

// A null pen sets the colour but leaves width, joins, caps and dashes as the element has them.
void EMF_ConvertBase::ApplyStrokeColor(PDF::Element* e, const ColorPt& c, const EMF_GdiObject* pen) {
  bool paints = false;
  const ColorPt cc = MapRasterOp(c, paints);
  e->SetPathStroke(paints);
  e->SetPathClip(false);
  PDF::GState* gs = e->GetGState();
  if (pen) {
    gs->SetLineWidth(Finite(pen->m_line_width));
    gs->SetLineJoin(pen->m_line_join);
    gs->SetLineCap(pen->m_line_cap);
    // PDF does not allow a miter limit below 1.
    gs->SetMiterLimit(std::max(1, m_dc.back().m_miter_limit));
    gs->SetDashPattern(pen->m_dash, pen->m_dash_phase);
  }
  gs->SetBlendMode(m_dc.back().m_blend_mode);
  gs->SetStrokeColorSpace(PDF::ColorSpace::CreateDeviceRGB());
  gs->SetStrokeColor(cc);
}

// Returns false when there is nothing to paint with: index 0, a stale slot, a null pen or a hollow
// brush. The pointers it hands out lead into m_objects and last only as long as the slot is
// unchanged.
bool EMF_ConvertBase::ResolvePaint(Int32 source, Paint& paint) const {
  paint = Paint();
  const EMF_DeviceContext& dc = m_dc.back();
  switch (source) {
    case kPaintPen: {
      const UInt32 p = dc.m_pen;
      if (p == 0 || p >= m_objects.size() || m_objects[p].m_kind != EMF_GdiObject::kPen) return false;
      paint.entry = &m_objects[p];
      paint.color = paint.entry->m_pen_color;
      return true;
    }
    case kPaintBrush: {
      const UInt32 b = dc.m_brush;
      if (b == 0 || b >= m_objects.size()) return false;
      const EMF_GdiObject& brush = m_objects[b];
      if (brush.m_kind != EMF_GdiObject::kSolidBrush && brush.m_kind != EMF_GdiObject::kPatternBrush) return false;
      paint.entry = &brush;
      paint.color = brush.m_brush_color;
      if (brush.m_kind == EMF_GdiObject::kPatternBrush) paint.pattern = &brush.m_pattern;
      return true;
    }
    case kPaintText: paint.color = dc.m_text_color; return true;
    case kPaintBackground: paint.color = dc.m_bk_color; return true;
    case kPaintNothing: return true;
    default: return false;
  }
}

void EMF_ConvertBase::ApplyPen(PDF::Element* e) {
  // Switched off first, so that a missing or null pen leaves the path unstroked.
  e->SetPathStroke(false);
  Paint pen;
  if (!ResolvePaint(kPaintPen, pen)) return;
  const EMF_GdiObject entry = *pen.entry;
  ApplyStrokeColor(e, entry.m_pen_color, &entry);
}

// May write the element itself: an opaque background under a pattern takes one write here and the
// pattern a second one by the caller. Stroke settings should be in place before the call, because
// the stroke is held back from the first write and restored for the second.
void EMF_ConvertBase::ApplyFill(PDF::Element* e, const ColorPt& c, const PDF::PatternColor* pattern, double alpha) {
  bool paints = false;
  const ColorPt cc = MapRasterOp(c, paints);
  EMF_DeviceContext& dc = m_dc.back();
  e->SetPathFill(paints);
  e->SetPathClip(false);
  e->SetWindingFill(dc.m_poly_fill_mode == 2);
  PDF::GState* gs = e->GetGState();
  gs->SetBlendMode(dc.m_blend_mode);
  gs->SetFillAlpha(alpha);
  if (pattern && pattern->IsValid()) {
    if (dc.m_bk_mode == 2) {
      // An opaque background under the hatch: the shape once in the
      // background colour, without its stroke.
      const bool stroke = e->IsStroked();
      e->SetPathStroke(false);
      gs->SetFillColorSpace(PDF::ColorSpace::CreateDeviceRGB());
      bool bp = false;
      gs->SetFillColor(MapRasterOp(dc.m_bk_color, bp));
      m_writer.WriteElement(e);
      e->SetPathStroke(stroke);
    }
    gs->SetFillColorSpace(PDF::ColorSpace(m_pattern_cs));
    // cc is the colour for a tile that carries none of its own, read in the DeviceRGB half of
    // m_pattern_cs.
    gs->SetFillColor(*pattern, cc);
  } else {
    gs->SetFillColorSpace(PDF::ColorSpace::CreateDeviceRGB());
    gs->SetFillColor(cc);
  }
}

void EMF_ConvertBase::ApplyBrush(PDF::Element* e) {
  e->SetPathFill(false);
  Paint brush;
  if (!ResolvePaint(kPaintBrush, brush)) return;
  // Works on a copy of the entry, and the pattern pointer is taken from that copy as well, so
  // neither depends on the object table afterwards.
  const EMF_GdiObject entry = *brush.entry;
  ApplyFill(e, entry.m_brush_color, brush.pattern ? &entry.m_pattern : nullptr, entry.m_fill_alpha);
}

// The points must already be in page units. All painting is switched off on the element, so
// callers turn on just the fill, stroke or clip they want.
PDF::Element* EMF_ConvertBase::MakePathElement(const EMF_Path& p) {
  // An empty path element, then the recorded segments replayed onto it.
  PDF::Element* e = m_builder.CreatePath(nullptr, 0, nullptr, 0);
  PDF::ReplayPath(m_builder, p.ops.data(), static_cast<UInt32>(p.ops.size()), p.points.data(),
                  static_cast<UInt32>(p.points.size()));
  e->SetPathClip(false);
  e->SetPathFill(false);
  e->SetPathStroke(false);
  return e;
}

void EMF_ConvertBase::Write(PDF::Element* e) { m_writer.WriteElement(e); }

// True means that this call started the path, so the caller also has to finish it. False means
// that a path was already being recorded and must stay open.
bool EMF_ConvertBase::BeginPathIfNone() {
  if (m_in_path) return false;
  m_path.Clear();
  m_in_path = true;
  return true;
}

// A builder other than the converter's own is closed directly. In all other cases the close goes
// to the path being recorded and is ignored if there is none.
void EMF_ConvertBase::CloseFigure(PDF::ElementBuilder* builder) {
  if (builder && builder != &m_builder) {
    builder->ClosePath();
    return;
  }
  if (m_in_path) m_path.Close();
}

// Ends recording and makes the path the finished one, replacing any finished path still held.
void EMF_ConvertBase::TakePath() {
  m_recorded = m_path;
  m_path.Clear();
  m_in_path = false;
}

void EMF_ConvertBase::FinishPath(bool fill) {
  if (!m_in_path) return;
  TakePath();
  if (m_recorded.Empty()) return;
  PDF::Element* e = MakePathElement(m_recorded);
  // The pen comes before the brush because ApplyFill may write the element and needs to know
  // whether it is stroked.
  ApplyPen(e);
  if (fill) ApplyBrush(e);
  Write(e);
}

// Paints the finished path and uses it up, so a second paint record draws nothing. If another path
// is being recorded, the finished one is appended to it and both are painted as one. With no
// finished path, an open one is only ended, not painted.
void EMF_ConvertBase::PaintRecordedPath(bool stroke, bool fill) {
  if (!m_recorded.Empty()) {
    if (!m_in_path) {
      m_path.Clear();
      m_in_path = true;
    }
    m_path.Append(m_recorded);
    TakePath();
    PDF::Element* e = MakePathElement(m_recorded);
    if (stroke) ApplyPen(e);
    if (fill) ApplyBrush(e);
    Write(e);
    m_recorded.Clear();
  } else if (m_in_path) {
    TakePath();
  }
}

// Inside a path the shape is only added to it, and its paint flags are dropped: the record that
// paints the path decides. Outside a path it is drawn at once. The points must be in page units.
void EMF_ConvertBase::PaintShape(const EMF_Path& p, bool stroke_with_pen, bool fill_with_brush) {
  if (m_in_path) {
    m_path.Append(p);
    return;
  }
  PDF::Element* e = MakePathElement(p);
  if (stroke_with_pen) ApplyPen(e);
  if (fill_with_brush) ApplyBrush(e);
  Write(e);
}

// ---------------------------------------------------------------- clipping

void EMF_ConvertBase::CloseClipGroup(EMF_ClipRecord& c) {
  // Ends the clip together with the group. All three pieces of bookkeeping change with the written
  // group end, or later levels would close too many or too few groups.
  --m_DebugGroupDepth;
  m_writer.WriteElement(m_builder.CreateGroupEnd());
  --m_dc.back().m_group_depth;
  c.m_group_open = false;
}

// Successive PDF clips can only shrink the visible area, so a union or a replacement cannot be
// added to an open clip. The old group is closed, a new one opened, the region combined in memory
// and the result written afresh. The modes are 1 intersection, 2 union, 3 exclusive-or, 4
// difference and 5 replacement.
void EMF_ConvertBase::CombineClip(ClipRegion region, Int32 mode, Int32 source) {
  EMF_DeviceContext& dc = m_dc.back();
  EMF_ClipRecord& c = m_clips[dc.m_clip];
  if (c.m_group_open) CloseClipGroup(c);
  ++m_DebugGroupDepth;
  m_writer.WriteElement(m_builder.CreateGroupBegin());
  ++dc.m_group_depth;
  c.m_group_open = true;
  c.m_level = dc.m_save_level;
  c.m_mode = mode;
  c.m_source = source;
  bool combined = true;
  if (mode == 5) {
    c.m_region = std::move(region);
  } else if (mode < 1 || mode > 4) {
    combined = false;
  } else if (c.m_region.Empty()) {
    // No region means the whole base area: its intersection is the new
    // polygon, its union stays unrestricted, and a difference or
    // exclusive-or works on the base area.
    if (mode == 1) {
      c.m_region = std::move(region);
    } else if (mode == 3 || mode == 4) {
      c.m_region = c.m_base;
      c.m_region.Combine(region, static_cast<ClipRegion::Op>(mode));
    } else {
      combined = false;
    }
  } else {
    c.m_region.Combine(region, static_cast<ClipRegion::Op>(mode));
  }
  // Visibility follows the region after every combination.
  if (combined) dc.m_visible = !c.m_region.Empty();
  if (!dc.m_visible) {
    // Nothing is visible at this level: a clip of no area hides what the
    // group draws.
    EMF_Path p;
    p.MoveTo(0, 0), p.LineTo(0, 0), p.Close();
    PDF::Element* e = MakePathElement(p);
    e->SetPathClip(true);
    Write(e);
    return;
  }
  // Two clips in a row intersect, so drawing stays inside the base as well as the region. An empty
  // region is not written, which leaves the base alone in force.
  EmitClipPolygon(c.m_base);
  EmitClipPolygon(c.m_region);
}

void EMF_ConvertBase::EmitClipPolygon(const ClipRegion& region) {
  if (!m_dc.back().m_visible || region.Empty()) return;
  EMF_Path p;
  for (const ClipContour& c : region.contours) {
    // Relies on contours having at least one point.
    p.MoveTo(c[0].x, c[0].y);
    for (size_t i = 1; i < c.size(); ++i) p.LineTo(c[i].x, c[i].y);
    p.Close();
  }
  PDF::Element* e = MakePathElement(p);
  e->SetPathClip(true);
  e->SetWindingFill(m_dc.back().m_poly_fill_mode == 2);
  Write(e);
}

// Turns a path in page units into contours, following the fill mode. For a square of 10 with a
// square of 4 inside it, the alternate rule combines them by exclusive-or and leaves a ring of
// area 84; the winding rule, with both drawn the same way round, covers the full 100.
ClipRegion EMF_ConvertBase::PathToPolygon(const EMF_Path& p) const {
  ClipRegion result;
  const bool alternate = m_dc.back().m_poly_fill_mode != 2;
  ClipContour cur;
  double lx = 0, ly = 0;
  auto add = [&]() {
    // Fewer than three points enclose no area.
    if (cur.size() > 2) {
      if (alternate) {
        ClipRegion one;
        one.Add(cur);
        if (result.Empty()) result = std::move(one);
        else result.Combine(one, ClipRegion::kXor);
      } else {
        result.Add(cur);
      }
    }
    cur.clear();
  };
  size_t k = 0;
  for (Byte op : p.ops) {
    switch (op) {
      case 1:
        // A move also ends the figure before it, so a figure left open is closed when the next one
        // starts.
        if (cur.size() > 1) add();
        cur.clear();
        // When the coordinates run out, the conversion stops with the contours gathered so far and
        // does not read past the end. The other segments are checked in the same way.
        if (k + 2 > p.points.size()) return result;
        lx = p.points[k], ly = p.points[k + 1];
        cur.push_back({lx, ly});
        k += 2;
        break;
      case 2:
        if (k + 2 > p.points.size()) return result;
        lx = p.points[k], ly = p.points[k + 1];
        cur.push_back({lx, ly});
        k += 2;
        break;
      case 3: {
        if (k + 6 > p.points.size()) return result;
        AGG::Curve4Div curve;
        // Regions hold straight edges only, so the curve is flattened into points here.
        curve.SetApproximationScale(4);
        curve.Init(lx, ly, p.points[k], p.points[k + 1], p.points[k + 2], p.points[k + 3], p.points[k + 4],
                   p.points[k + 5]);
        for (UInt32 i = 0; i < curve.PointCount(); ++i) cur.push_back({curve.Point(i).x, curve.Point(i).y});
        lx = p.points[k + 4], ly = p.points[k + 5];
        k += 6;
        break;
      }
      case 5: {
        if (k + 4 > p.points.size()) return result;
        const double x = p.points[k], y = p.points[k + 1], w = p.points[k + 2], h = p.points[k + 3];
        cur = {{x, y}, {x + w, y}, {x + w, y + h}, {x, y + h}};
        add();
        k += 4;
        break;
      }
      case 6: add(); break;
      default: break;
    }
  }
  // Winding contours are merged under the non-zero rule first, so that
  // later even-odd combinations see the same area.
  if (!alternate) result.SimplifyNonZero();
  return result;
}

bool EMF_ConvertBase::ClipRect(const RecordReader& r, bool exclude) {
  const Int32 l = r.I32(8), t = r.I32(12), rt = r.I32(16), b = r.I32(20);
  // insert reports whether the rectangle is new. Repeating an exclusion with the same logical
  // coordinates is skipped, which saves closing and reopening a group.
  if (exclude && !m_excluded.insert({l, t, rt, b}).second) return true;
  ClipRegion reg;
  // All four corners are mapped, because under rotation or skew the rectangle is no longer aligned
  // with the page axes.
  const Common::Point p1 = TransformPoint(l, t), p2 = TransformPoint(rt, t), p3 = TransformPoint(rt, b),
                      p4 = TransformPoint(l, b);
  reg.Add({{p1.x, p1.y}, {p2.x, p2.y}, {p3.x, p3.y}, {p4.x, p4.y}});
  CombineClip(std::move(reg), exclude ? 4 : 1, 1);
  return true;
}

// Reads 16-byte rectangles of left, top, right and bottom, and joins them by union, so overlaps
// count once. With the offset 48 the second rectangle starts at 64. A count of zero gives an empty
// region, which CombineClip with mode 1 treats as nothing visible.
ClipRegion EMF_ConvertBase::RegionFromRects(const RecordReader& r, UInt64 offset, UInt32 count, bool device) {
  ClipRegion reg;
  const Matrix2D& m = device ? m_dc.back().m_device_to_page : m_dc.back().m_logical_to_page;
  for (UInt64 i = 0; i < count; ++i) {
    const UInt64 at = offset + 16 * i;
    double x[4] = {static_cast<double>(r.I32(at)), static_cast<double>(r.I32(at + 8)),
                   static_cast<double>(r.I32(at + 8)), static_cast<double>(r.I32(at))};
    double y[4] = {static_cast<double>(r.I32(at + 4)), static_cast<double>(r.I32(at + 4)),
                   static_cast<double>(r.I32(at + 12)), static_cast<double>(r.I32(at + 12))};
    ClipRegion one;
    ClipContour c;
    for (int k = 0; k < 4; ++k) {
      m.Mult(x[k], y[k]);
      c.push_back({Finite(x[k]), Finite(y[k])});
    }
    one.Add(c);
    if (reg.Empty()) reg = std::move(one);
    else reg.Combine(one, ClipRegion::kUnion);
  }
  return reg;
}

bool EMF_ConvertBase::ExtSelectClipRgn(const RecordReader& r) {
  const Int32 mode = r.I32(12);
  EMF_ClipRecord& c = m_clips[m_dc.back().m_clip];
  if (mode == 5) {
    // Ending the group is what lifts the clip already written to the page.
    if (c.m_group_open) CloseClipGroup(c);
    c.m_region.contours.clear();
    // No region clips any more: drawing is visible again.
    m_dc.back().m_visible = true;
    return true;
  }
  // The region header starts at byte 16, so its rectangle count is at 24 and the rectangles follow
  // at 48. They are in device units, so window and world transforms do not apply to them.
  const UInt32 n = r.U32(24);
  CombineClip(RegionFromRects(r, 48, n, true), mode, 2);
  return true;
}

bool EMF_ConvertBase::SelectClipPath(const RecordReader& r) {
  const Int32 mode = r.I32(8);
  // Replacing no region with an empty path would otherwise hide all drawing, so this case is left
  // without effect.
  if (m_clips[m_dc.back().m_clip].m_region.Empty() && mode == 5 && m_recorded.Empty()) return true;
  CombineClip(PathToPolygon(m_recorded), mode, 1);
  return true;
}

bool EMF_ConvertBase::OffsetClipRgn(const RecordReader& r) {
  EMF_ClipRecord& c = m_clips[m_dc.back().m_clip];
  // Source 2 is what ExtSelectClipRgn passes; regions made from rectangles or paths carry 1 and
  // stay where they are.
  if (c.m_source != 2) return true;
  double ox, oy;
  ProjectLength(r.I32(8), r.I32(12), ox, oy);
  c.m_region.Offset(ox, oy);
  return true;
}

// Folds the current region into the base and clears it. CombineClip writes the base along with
// each later region, so those combinations stay inside the area fixed here, and SaveDC hands it on
// to new levels.
bool EMF_ConvertBase::SetMetaRgn() {
  EMF_ClipRecord& c = m_clips[m_dc.back().m_clip];
  if (c.m_region.Empty()) return true;
  c.m_base.Combine(c.m_region, ClipRegion::kIntersection);
  c.m_region.contours.clear();
  EmitClipPolygon(c.m_base);
  return true;
}

}  // namespace EMF
}  // namespace zel
