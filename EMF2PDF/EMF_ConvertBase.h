// Plays the records of one enhanced metafile into PDF content: a device
// context stack like GDI's (mapping, pens, brushes, fonts, modes, clip
// regions), an object table, and elements written through a shared element
// writer into the unit square (or the settings' target box). Built for one
// conversion. Every record is read through a bounded reader: a record whose
// fields lie outside its bytes throws and is skipped by the walk.
#pragma once

#include <map>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "Common/ColorPt.h"
#include "Common/Matrix2D.h"
#include "EMF2PDF/ClipRegion.h"
#include "EMF2PDF/EMF_ConvertSettings.h"
#include "EMF2PDF/RecordReader.h"
#include "FontSupport/FontRequest.h"
#include "PDF/ElementBuilder.h"
#include "PDF/Font.h"
#include "PDF/Image/Image.h"
#include "PDF/PatternColor.h"

namespace zel {
namespace SDF {
class Obj;
class SDFDoc;
}  // namespace SDF
namespace PDF {
class Element;
class ElementWriter;
}  // namespace PDF
namespace EMF {

using zel::ColorPt;
using Common::Matrix2D;

// The PDF fonts made from LOGFONTs during the conversions of one driver.
struct EMF_FontManager {
  std::vector<PDF::Font> fonts;
  // Fonts embedded from font files, by file and glyph-index mode.
  std::map<std::pair<std::string, Int32>, PDF::Font> by_file;
  // Whether a font file needs synthetic bold, by file and weight class.
  std::map<std::pair<std::string, Int32>, bool> synthetic_bold;
};

struct EMF_GdiObject {
  enum Kind : Int32 {
    kSolidBrush = 0,
    kHollowBrush = 1,
    kPatternBrush = 2,
    kFont = 4,
    kPen = 6,
    kNullPen = 7,
    kEmpty = 8
  };
  Int32 m_kind = kEmpty;
  ColorPt m_pen_color;
  Int32 m_line_cap = 0;
  Int32 m_line_join = 0;
  double m_line_width = 1.0;
  double m_dash_phase = 0;
  std::vector<double> m_dash;
  ColorPt m_brush_color;
  PDF::PatternColor m_pattern;
  double m_brush_org[2] = {0, 0};
  double m_fill_alpha = 1.0;
  // Fonts.
  Int32 m_font_index = -1;
  double m_size = 0;
  double m_angle = 0;
  double m_orientation = 0;
  bool m_underline = false;
  bool m_strike_out = false;
  bool m_synthetic_bold = false;
  Int32 m_clip_precision = 0;
  UInt8 m_charset = 0;
  Int32 m_glyph_index_mode = 0;
  // The font was embedded from a font file (else it was made by description).
  bool m_font_from_file = false;
  FontSupport::LogFont m_logfont;
};

// A font object's font made again in another encoding (0 Unicode codes, 1
// glyph indices): a font by description for the request of the record's
// current font, appended to the list; the record becomes a font record
// pointing at it, with the encoding stored, its other attributes unchanged.
void CreateEMFFontVariant(EMF_FontManager& fonts, SDF::SDFDoc& doc, EMF_GdiObject& record, Int32 encoding);

struct EMF_ClipRecord {
  Int32 m_level = 1;
  Int32 m_mode = 5;
  Int32 m_source = 1;
  ClipRegion m_region;
  ClipRegion m_base;
  bool m_group_open = false;
};

struct EMF_DeviceContext {
  bool m_visible = true;
  double m_cur_pos[2] = {0, 0};
  double m_viewport_ext[2] = {1, 1};
  double m_viewport_org[2] = {0, 0};
  double m_window_ext[2] = {1, 1};
  double m_window_org[2] = {0, 0};
  UInt32 m_pen = 0;
  UInt32 m_brush = 0;
  double m_brush_org[2] = {0, 0};
  UInt32 m_text_align = 9;
  bool m_update_cp = false;
  Int32 m_poly_fill_mode = 1;
  Int32 m_arc_direction = 1;
  Int32 m_map_mode = 1;
  Int32 m_miter_limit = 10;
  Int32 m_stretch_mode = 0;
  UInt32 m_font = 0;
  ColorPt m_text_color{0, 0, 0};
  ColorPt m_bk_color{1, 1, 1};
  Int32 m_bk_mode = 1;
  Int32 m_blend_mode = 1;
  Int32 m_rop2 = 13;
  Matrix2D m_world;
  Matrix2D m_device_to_page;
  Matrix2D m_logical_to_page;
  Matrix2D m_logical_to_device;
  Matrix2D m_logical_to_page_upright;
  size_t m_clip = 0;  // index into the clip list
  Int32 m_save_level = 1;
  Int32 m_group_depth = 1;
};

// A path in page space with the element path codes: 1 move, 2 line,
// 3 curve (three points), 5 rectangle, 6 close.
struct EMF_Path {
  std::vector<Byte> ops;
  std::vector<double> points;
  bool Empty() const noexcept { return ops.empty(); }
  void Clear() noexcept { ops.clear(), points.clear(); }
  void MoveTo(double x, double y) { ops.push_back(1), points.push_back(x), points.push_back(y); }
  void LineTo(double x, double y) { ops.push_back(2), points.push_back(x), points.push_back(y); }
  void CurveTo(double x1, double y1, double x2, double y2, double x3, double y3) {
    ops.push_back(3);
    points.insert(points.end(), {x1, y1, x2, y2, x3, y3});
  }
  void Close() {
    if (!ops.empty() && ops.back() != 6) ops.push_back(6);
  }
  void Append(const EMF_Path& other) {
    ops.insert(ops.end(), other.ops.begin(), other.ops.end());
    points.insert(points.end(), other.points.begin(), other.points.end());
  }
};

class EMF_ConvertBase : public PDF::iMetafileBitmapConverter {
 public:
  EMF_ConvertBase(EMF_FontManager& fonts, PDF::ElementWriter& writer, SDF::SDFDoc& doc,
                  EMF_ConvertSettings& settings);
  virtual ~EMF_ConvertBase();
  EMF_ConvertBase(const EMF_ConvertBase&) = delete;
  EMF_ConvertBase& operator=(const EMF_ConvertBase&) = delete;

  // Walks the records; false when the walk stopped early. Throws "EMF file
  // is invalid!" for no bytes, and the header's failure.
  virtual bool EnumEMF(const Byte* data, UInt64 size);
  // The dispatcher for one record.
  bool ProcessRecord(const EMFRecord& rec);

  // Inspection (tests and the driver).
  const EMF_DeviceContext& DC() const { return m_dc.back(); }
  size_t StackDepth() const noexcept { return m_dc.size(); }
  const std::vector<EMF_GdiObject>& Objects() const noexcept { return m_objects; }
  UInt32 HandleCount() const noexcept { return m_handles; }
  UInt32 RecordCount() const noexcept { return m_record_count; }
  Int32 GroupDepth() const noexcept { return m_DebugGroupDepth; }
  const EMF_ClipRecord& Clip() const { return m_clips[m_dc.back().m_clip]; }
  double ScaleX() const noexcept { return m_scale_x; }
  double ScaleY() const noexcept { return m_scale_y; }
  void SetSkipCount(UInt32 n) noexcept { m_skip = n; }
  const std::vector<UInt32>& Palette() const noexcept { return m_palette; }
  // Logical point to page space.
  Common::Point TransformPoint(double x, double y) const;
  void ProjectLength(double vx, double vy, double& lx, double& ly) const;
  static void ProjectLengthWith(const Matrix2D& m, double vx, double vy, double& lx, double& ly);
  // Text in a symbol font ("Symbol", "Wingdings", ...): codes up to 0xFF and
  // of the private-use range move to the face's symbol page 0xF000.
  static void MapSymbolText(const std::string& family, std::vector<Unicode>& text);
  // Writes a text element on a line of the given width: quadding 1 centres
  // it, 2 puts it at the right end, others leave it at the left.
  static void WriteAlignedTextLine(PDF::Element* text, Int32 quadding, const Matrix2D& m, PDF::ElementWriter& writer,
                                   double width);

 protected:
  // Records.
  bool Process_EMR_HEADER(const RecordReader& r);
  bool Process_EMR_EOF();
  void ReadPalette(const RecordReader& header, const RecordReader& all, UInt64 header_offset);
  bool SetTextAlign(UInt32 v);
  void SaveDC();
  void RestoreDC(Int32 n);
  void MoveTo(double x, double y);
  // Mapping.
  void RebuildTransforms();
  bool SetMapMode(Int32 m);
  void IsotropicAdjust();
  bool SetWindowExt(double cx, double cy);
  bool SetViewportExt(double cx, double cy);
  bool ScaleViewportExt(Int32 xn, Int32 xd, Int32 yn, Int32 yd);
  bool ScaleWindowExt(Int32 xn, Int32 xd, Int32 yn, Int32 yd);
  bool ModifyWorldTransform(const Matrix2D& m, UInt32 mode);
  // Objects.
  bool ValidSlot(UInt32 i) const noexcept { return i >= 1 && i <= m_handles; }
  void SelectObject(UInt32 v);
  void DeleteObject(UInt32 i);
  const EMF_GdiObject& CurrentFontEntry() const;
  EMF_GdiObject* Slot(UInt32 i) noexcept { return ValidSlot(i) ? &m_objects[i] : nullptr; }
  void ScaleDash(EMF_GdiObject& pen) const;
  bool CreatePen(const RecordReader& r);
  bool ExtCreatePen(const RecordReader& r);
  bool CreateBrushIndirect(const RecordReader& r);
  bool CreatePatternBrush(const RecordReader& r, bool mono);
  void SetBrushOrg(double x, double y);
  // `usage` 1: the colour table holds indices into the metafile palette.
  PDF::PatternColor CreateDIBPatternTiling(const RecordReader& r, UInt64 off_bmi, UInt64 cb_bmi, UInt64 off_bits,
                                           UInt64 cb_bits, UInt32 usage, bool mono);
  // Painting. Where a record's paint comes from: none (fails), the selected
  // pen, the selected brush, the text colour, the background colour, or
  // nothing (succeeds without a colour).
  enum PaintSource : Int32 {
    kPaintNone = 0, kPaintPen = 1, kPaintBrush = 2, kPaintText = 3, kPaintBackground = 4, kPaintNothing = 5
  };
  struct Paint {
    ColorPt color{0, 0, 0};
    const EMF_GdiObject* entry = nullptr;       // the pen or brush, when it is one
    const PDF::PatternColor* pattern = nullptr;  // a pattern brush's tiling
  };
  // False when the source gives no paint: a pen slot that holds no pen, a
  // brush slot that holds no solid or pattern brush, an unknown source.
  bool ResolvePaint(Int32 source, Paint& paint) const;
  ColorPt MapRasterOp(const ColorPt& c, bool& paints);
  void ApplyPen(PDF::Element* e);
  void ApplyBrush(PDF::Element* e);
  void ApplyFill(PDF::Element* e, const ColorPt& c, const PDF::PatternColor* pattern, double alpha);
  void ApplyStrokeColor(PDF::Element* e, const ColorPt& c, const EMF_GdiObject* pen);
  PDF::Element* MakePathElement(const EMF_Path& p);
  void Write(PDF::Element* e);
  void BeginGroup();
  void EndGroup();
  // Path state.
  bool BeginPathIfNone();
  void FinishPath(bool fill);
  void TakePath();
  // Closes the figure of another builder's path, or of the converter's own
  // path when one is open (no close twice in a row).
  void CloseFigure(PDF::ElementBuilder* builder);
  void PaintRecordedPath(bool stroke, bool fill);
  void PaintShape(const EMF_Path& p, bool stroke_with_pen, bool fill_with_brush);
  // Shapes.
  bool PolyRecord(const RecordReader& r, UInt32 type);
  bool PolyPolyRecord(const RecordReader& r, UInt32 type);
  bool PolyDraw(const RecordReader& r, bool small);
  bool ArcRecord(const RecordReader& r, UInt32 type);
  bool AngleArc(const RecordReader& r);
  bool Ellipse(const RecordReader& r);
  bool Rectangle(const RecordReader& r);
  bool RoundRect(const RecordReader& r);
  bool SetPixel(const RecordReader& r);
  bool LineTo(const RecordReader& r);
  void AddArc(EMF_Path& p, double cx, double cy, double rx, double ry, double a1_deg, double sweep_deg,
              bool logical);
  // Regions.
  bool FillRegion(const RecordReader& r, bool paint);
  bool FrameRegion(const RecordReader& r);
  ClipRegion RegionFromRects(const RecordReader& r, UInt64 offset, UInt32 count, bool device);
  // Clipping.
  void CombineClip(ClipRegion region, Int32 mode, Int32 source);
  void EmitClipPolygon(const ClipRegion& region);
  void CloseClipGroup(EMF_ClipRecord& c);
  ClipRegion PathToPolygon(const EMF_Path& p) const;
  bool ClipRect(const RecordReader& r, bool exclude);
  bool ExtSelectClipRgn(const RecordReader& r);
  bool SelectClipPath(const RecordReader& r);
  bool OffsetClipRgn(const RecordReader& r);
  bool SetMetaRgn();
  // Text.
  bool ExtCreateFontIndirectW(const RecordReader& r);
  void LoadGdiLogfont(const FontSupport::LogFont& lf, EMF_GdiObject& entry);
  bool ExtTextOut(const RecordReader& r, bool wide);
  bool PolyTextOut(const RecordReader& r, bool wide);
  bool SmallTextOut(const RecordReader& r);
  struct TextRun {
    double x = 0, y = 0;
    Int32 graphics_mode = 1;
    UInt32 options = 0;
    bool has_rect = false;
    double rect[4] = {0, 0, 0, 0};
    std::vector<Int32> dx;
    double xscale = 0, yscale = 0;
    std::vector<Unicode> text;
    bool pdy = false;
  };
  bool DrawText(TextRun& t);
  // Appends a glyph's outline (font units, y downwards) mapped by the matrix
  // into page space to the open path.
  void MergeIntoPath(const PDF::Font& font, Unicode u, const Matrix2D& m);
  // The byte text of a translated WMF record in a font of a CJK character
  // set, decoded code by code through the set's UCS2 CMap; false (nothing
  // set) for any other character set or without the resource bundle.
  bool DecodeCharsetText(const RecordReader& r, UInt64 count, UInt64 off, UInt64 off_dx, TextRun& t);
  // The font entry text is drawn with: the selected font, else the default.
  UInt32 CurrentFontSlot() const;
  // Bitmaps.
  // The BMP file of a bitmap whose header and bits lie in one record, with
  // the current palette for colour usage 1 (the bits' own size bounds them;
  // the header's image size is not needed).
  std::vector<Byte> BitmapToBmp(const Byte* header, UInt64 header_size, const Byte* bits, UInt64 bits_size,
                                UInt32 image_size, UInt32 usage) override;
  SDF::Obj* ImageFromDIB(const RecordReader& r, UInt64 off_bmi, UInt64 cb_bmi, UInt64 off_bits, UInt64 cb_bits,
                         UInt32 usage);
  void PlaceImage(SDF::Obj* image, const Matrix2D& m, double alpha, Int32 blend);
  bool BitBlt(const RecordReader& r);
  bool StretchBlt(const RecordReader& r);
  bool StretchDIBits(const RecordReader& r);
  // Raster-operation idioms, recognised from the record being played; true
  // when drawn, the skip count then covering the records they consumed.
  virtual bool ConvertImageAndVectorMask(const RecordReader& r);
  virtual bool ConvertOneBitMask(const RecordReader& r);
  virtual bool ConvertPatInvertMask(const RecordReader& r);
  // An EMR_CREATEDIBPATTERNBRUSHPT of a one-bit dither as a solid brush of
  // the selected brush's colour whose opacity is the dither's clear share.
  void CreateAlphaBrushFromDibPatternBrushPt(const RecordReader& r);
  // Look-aheads from the record being played (distance 1 is the next one):
  // the record at a distance; the distance of the first record of a type
  // after `from`, 0 when a viewport change, the end of file or an unknown
  // type comes first; playing the records after `from` and before `to`,
  // stopping before one of the stop type. Returns the last distance played.
  bool RecordAhead(UInt32 distance, EMFRecord& out) const;
  UInt32 FindFollowingRecord(UInt32 from, UInt32 type, EMFRecord* out) const;
  UInt32 ProcessFollowingRecords(UInt32 from, UInt32 to, UInt32 stop_type);
  // The placement of a stretched bitmap of `width` pixels: the horizontal
  // scale follows the source width, the whole height fills the destination.
  Matrix2D StretchPlacement(Int32 width, Int32 cx_src, Int32 cy_src, Int32 x_dest, Int32 y_dest, Int32 cx_dest,
                            Int32 cy_dest) const;
  bool SetDIBitsToDevice(const RecordReader& r);
  bool StretchBltHelper(const RecordReader& r, UInt64 off_bmi, UInt64 cb_bmi, UInt64 off_bits, UInt64 cb_bits,
                        Int32 cx_src, Int32 cy_src, Int32 x_dest, Int32 y_dest, Int32 cx_dest, Int32 cy_dest,
                        UInt32 usage, UInt32 rop, double alpha);
  bool AlphaBlend(const RecordReader& r);
  bool TransparentBlt(const RecordReader& r);
  bool MaskBlt(const RecordReader& r);
  bool PlgBlt(const RecordReader& r);
  bool FillQuadWithBrush(double x, double y, double cx, double cy, UInt32 rop);
  Matrix2D RectPlacement(double x, double y, double cx, double cy) const;
  bool PlaceEmbeddedPDFComment(const RecordReader& r);

  EMF_FontManager& m_fonts;
  PDF::ElementWriter& m_writer;
  SDF::SDFDoc& m_doc;
  EMF_ConvertSettings& m_settings;
  PDF::ElementBuilder m_builder;
  SDF::Obj* m_pattern_cs = nullptr;
  UInt32 m_record_count = 0;
  UInt32 m_skip = 0;
  Int32 m_DebugGroupDepth = 0;
  bool m_header_seen = false;
  UInt64 m_byte_count = 0;

  // Header.
  double m_bounds[4] = {0, 0, 0, 0};
  double m_frame[4] = {0, 0, 0, 0};
  double m_dev[2] = {1, 1};
  double m_mm[2] = {1, 1};
  UInt32 m_handles = 0;
  double m_box_left = 0, m_box_top = 0, m_box_w = 1, m_box_h = 1;
  double m_scale_x = 1, m_scale_y = 1;
  double m_offset_x = 0, m_offset_y = 0;
  double m_target_w = 1, m_target_h = 1;
  std::vector<UInt32> m_palette;

  std::vector<EMF_DeviceContext> m_dc;
  std::vector<EMF_ClipRecord> m_clips;
  std::vector<EMF_GdiObject> m_objects;
  UInt32 m_black_pen = 0, m_white_pen = 0, m_first_brush = 0, m_default_font = 0;
  bool m_world_transform_set = false;
  std::set<std::tuple<Int32, Int32, Int32, Int32>> m_excluded;

  // The walk's cursor, for look-aheads that read records without playing them.
  EMFRecordIterator m_walk{nullptr, 0};
  bool m_in_path = false;
  EMF_Path m_path;      // the open path
  EMF_Path m_recorded;  // the last closed path
};

}  // namespace EMF
}  // namespace zel
