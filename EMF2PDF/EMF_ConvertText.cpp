// Text records: fonts made from LOGFONTs, text kept as text.
#include <algorithm>
#include <cmath>
#include <fstream>
#include <iterator>

#include "Common/UString.h"
#include "EMF2PDF/EMF_ConvertBase.h"
#include "PDF/ColorSpace.h"
#include "PDF/Font/CMap.h"
#include "PDF/Element.h"
#include "PDF/ElementWriter.h"
#include "PDF/Font/FontByName.h"
#include "PDF/Font/FontConfigFontProvider.h"
#include "PDF/Font/FontCreate.h"
#include "PDF/Font/FontNames.h"
#include "PDF/GState.h"
#include "FontSupport/FreeTypeFace.h"
#include "FontSupport/FreeTypeLibrary.h"
#include "FontSupport/SymbolFontCodes.h"

namespace zel {
namespace EMF {

namespace {

FontSupport::LogFont ReadLogFont(const RecordReader& r, UInt64 at) {
  FontSupport::LogFont lf;
  lf.lfHeight = r.I32(at);
  lf.lfWidth = r.I32(at + 4);
  lf.lfEscapement = r.I32(at + 8);
  lf.lfOrientation = r.I32(at + 12);
  lf.lfWeight = r.I32(at + 16);
  lf.lfItalic = r.U8(at + 20);
  lf.lfUnderline = r.U8(at + 21);
  lf.lfStrikeOut = r.U8(at + 22);
  lf.lfCharSet = r.U8(at + 23);
  lf.lfOutPrecision = r.U8(at + 24);
  lf.lfClipPrecision = r.U8(at + 25);
  lf.lfQuality = r.U8(at + 26);
  lf.lfPitchAndFamily = r.U8(at + 27);
  for (int i = 0; i < 32; ++i) lf.lfFaceName[i] = r.U16(at + 28 + 2 * i);
  lf.lfFaceName[31] = 0;
  return lf;
}

// Sizes of text the converter draws; keeps hostile counts bounded.
constexpr UInt64 kMaxChars = 1u << 20;

}  // namespace

void EMF_ConvertBase::LoadGdiLogfont(const FontSupport::LogFont& lf, EMF_GdiObject& entry) {
  FontSupport::FontRequest request;
  request.FromLogFont(lf);
  request.SetFromLogicalFont(true);
  if (request.GetFamilyName().empty()) request.SetFamilyName("Arial");
  // The face that fontconfig matches, embedded as a CID TrueType font (its
  // widths come from the face); a font by description when there is none.
  PDF::Font font;
  const std::string path = PDF::FindFontConfigFile(request);
  if (!path.empty()) {
    const auto key = std::make_pair(path, entry.m_glyph_index_mode);
    auto it = m_fonts.by_file.find(key);
    if (it != m_fonts.by_file.end()) {
      font = it->second;
    } else {
      std::ifstream in(path, std::ios::binary);
      std::vector<Byte> data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
      if (!data.empty() && data.size() < (64u << 20)) {
        try {
          font = PDF::Fnt::CreateCIDTrueTypeFont(m_doc, data.data(), static_cast<Int64>(data.size()), true, true,
                                                 entry.m_glyph_index_mode ? PDF::Fnt::e_GlyphIndex
                                                                          : PDF::Fnt::e_Unicode);
        } catch (const Common::Exception&) {
          font = PDF::Font();
        }
      }
      m_fonts.by_file[key] = font;
    }
  }
  // A face lighter than the requested weight is drawn with a stroke as well.
  bool synthetic_bold = false;
  if (!path.empty() && font.IsValid()) {
    const auto key = std::make_pair(path, static_cast<Int32>(request.GetWeightClass()));
    auto it = m_fonts.synthetic_bold.find(key);
    if (it == m_fonts.synthetic_bold.end()) {
      bool needs = false;
      std::ifstream in(path, std::ios::binary);
      std::vector<Byte> data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
      auto library = FT::FreeTypeLibrary::GetInstance();
      if (!library) {
        FT::FreeTypeLibrary::CreateInstance(UString(), nullptr);
        library = FT::FreeTypeLibrary::GetInstance();
      }
      if (library && !data.empty() && data.size() < (64u << 20)) {
        try {
          FT::FreeTypeFace face(library.get(), data.data(), static_cast<UInt32>(data.size()),
                                FT::FreeTypeFace::SizeAndResolution{12 * 64, 72});
          needs = face.NeedsSyntheticBold(request);
        } catch (const Common::Exception&) {
          needs = false;
        }
      }
      it = m_fonts.synthetic_bold.emplace(key, needs).first;
    }
    synthetic_bold = it->second;
  }
  entry.m_font_from_file = font.IsValid();
  if (!font.IsValid()) font = PDF::Fnt::CreateFontForRequest(m_doc, request, UString(), entry.m_glyph_index_mode);
  ZEL_VERIFY_AT(font.IsValid(), __LINE__, __FILE__, "LoadGdiLogfont",
                "Font::CreateCIDTrueTypeFont failed to load the font");
  m_fonts.fonts.push_back(font);
  entry.m_kind = EMF_GdiObject::kFont;
  entry.m_font_index = static_cast<Int32>(m_fonts.fonts.size() - 1);
  entry.m_size = std::fabs(static_cast<double>(lf.lfHeight));
  entry.m_angle = -(lf.lfEscapement / 10.0);  // in double: INT_MIN has no negation
  entry.m_orientation = lf.lfOrientation / 10.0;
  entry.m_underline = lf.lfUnderline == 1;
  entry.m_strike_out = lf.lfStrikeOut == 1;
  entry.m_synthetic_bold = synthetic_bold;
  entry.m_clip_precision = lf.lfClipPrecision;
  entry.m_charset = lf.lfCharSet;
  entry.m_logfont = lf;
}

void CreateEMFFontVariant(EMF_FontManager& fonts, SDF::SDFDoc& doc, EMF_GdiObject& record, Int32 encoding) {
  FontSupport::FontRequest request;
  if (record.m_font_index >= 0 && static_cast<size_t>(record.m_font_index) < fonts.fonts.size())
    request = PDF::Fnt::BuildFontRequest(fonts.fonts[static_cast<size_t>(record.m_font_index)]);
  fonts.fonts.push_back(PDF::Fnt::CreateFontForRequest(doc, request, UString(), encoding));
  record.m_kind = EMF_GdiObject::kFont;
  record.m_font_index = static_cast<Int32>(fonts.fonts.size() - 1);
  record.m_glyph_index_mode = encoding;
}

bool EMF_ConvertBase::ExtCreateFontIndirectW(const RecordReader& r) {
  const UInt32 ih = r.U32(8);
  const FontSupport::LogFont lf = ReadLogFont(r, 12);
  // Design axes of a variable font have no meaning here: reported, and the
  // font is made from the LOGFONT alone.
  if (r.Size() > 332 && r.Has(364, 4) && r.U32(364) != 0)
    ZEL_SOFT_ASSERT(false, "EXTCREATEFONTINDIRECT has DesignVector data.  Unexplained in spec, unimplemented.");
  // An index outside the table names no slot: the record is ignored.
  if (!ValidSlot(ih)) return true;
  EMF_GdiObject entry;
  entry.m_logfont = lf;
  LoadGdiLogfont(lf, entry);
  m_objects[ih] = entry;
  return true;
}

UInt32 EMF_ConvertBase::CurrentFontSlot() const {
  const EMF_DeviceContext& dc = m_dc.back();
  return (dc.m_font != 0 && dc.m_font < m_objects.size() && m_objects[dc.m_font].m_kind == EMF_GdiObject::kFont)
             ? dc.m_font
             : m_default_font;
}

bool EMF_ConvertBase::DecodeCharsetText(const RecordReader& r, UInt64 count, UInt64 off, UInt64 off_dx,
                                        TextRun& t) {
  const char* name = nullptr;
  switch (m_objects[CurrentFontSlot()].m_charset) {
    case 128: name = "90ms-RKSJ-UCS2"; break;   // Shift-JIS
    case 129: name = "KSCms-UHC-UCS2"; break;   // Korean (Unified Hangul)
    case 134: name = "GBK-EUC-UCS2"; break;     // Simplified Chinese
    case 136: name = "ETen-B5-UCS2"; break;     // Traditional Chinese (Big5)
    default: return false;
  }
  std::unique_ptr<PDF::Fnt::CMap> cmap;
  try {
    cmap = PDF::Fnt::CMap::Create(name);
  } catch (const PDF::Fnt::CMap::CMapNotFoundExc&) {
    return false;  // no resource bundle: the bytes stay as they are
  }
  if (!cmap) return false;
  // Two bytes per code, big-endian; a trailing odd byte is dropped. An
  // unmapped code shows as U+FFFD.
  const UInt64 codes = count / 2;
  for (UInt64 i = 0; i < codes; ++i) {
    const UInt32 code = (static_cast<UInt32>(r.U8(off + 2 * i)) << 8) | r.U8(off + 2 * i + 1);
    Unicode units[2] = {0, 0};
    Int32 n = 0;
    if (cmap->MapToUnicode(code, units, 2, n) && n > 0) {
      for (Int32 k = 0; k < std::min<Int32>(n, 2); ++k) t.text.push_back(units[k]);
    } else {
      t.text.push_back(0xFFFD);
    }
  }
  // One 16-bit spacing value per byte: a code advances by the sum of its
  // two bytes' values.
  if (off_dx != 0 && r.Has(off_dx, count * 2))
    for (UInt64 i = 0; i < codes; ++i) t.dx.push_back(Int32{r.I16(off_dx + 4 * i)} + r.I16(off_dx + 4 * i + 2));
  return true;
}

void EMF_ConvertBase::WriteAlignedTextLine(PDF::Element* text, Int32 quadding, const Matrix2D& m,
                                           PDF::ElementWriter& writer, double width) {
  double shift = 0;
  if (quadding == 1 || quadding == 2) {
    const double room = width - text->GetTextLength();
    if (std::isfinite(room)) shift = quadding == 1 ? room / 2 : room;
  }
  text->SetTextMatrix(Matrix2D(m.m_a, m.m_b, m.m_c, m.m_d, m.m_h + shift, m.m_v));
  writer.WriteElement(text);
}

void EMF_ConvertBase::MapSymbolText(const std::string& family, std::vector<Unicode>& text) {
  if (!PDF::fc_impl::IsSymbolFontName(StringRef(family.c_str()))) return;
  // Symbol faces carry their glyphs in the private-use page 0xF000.
  for (Unicode& u : text) u = static_cast<Unicode>(FontSupport::MapToSymbolRange(u, FontSupport::kSymbolBaseGeneric));
}

void EMF_ConvertBase::MergeIntoPath(const PDF::Font& font, Unicode u, const Matrix2D& m) {
  std::vector<Byte> ops;
  std::vector<double> pts;
  try {
    UInt32 code = u;
    font.MapToCharcode(u, code);
    if (!font.GetGlyphPath(code, ops, pts, &m)) return;
  } catch (const Common::Exception&) {
    return;
  }
  // Glyph outlines use the element path codes: 1 move, 2 line, 3 curve, 6 close.
  size_t at = 0;
  for (Byte op : ops) {
    const size_t n = op == 3 ? 6 : (op == 1 || op == 2) ? 2 : op == 5 ? 4 : 0;
    if (at + n > pts.size()) return;
    for (size_t k = 0; k < n; ++k)
      if (!std::isfinite(pts[at + k])) return;
    if (op == 5) {
      const double x = pts[at], y = pts[at + 1], w = pts[at + 2], h = pts[at + 3];
      m_path.MoveTo(x, y), m_path.LineTo(x + w, y), m_path.LineTo(x + w, y + h), m_path.LineTo(x, y + h);
      m_path.Close();
    } else if (op == 6) {
      m_path.Close();
    } else if (n > 0) {
      m_path.ops.push_back(op);
      m_path.points.insert(m_path.points.end(), pts.begin() + static_cast<std::ptrdiff_t>(at),
                           pts.begin() + static_cast<std::ptrdiff_t>(at + n));
    }
    at += n;
  }
}

bool EMF_ConvertBase::DrawText(TextRun& t) {
  EMF_DeviceContext& dc = m_dc.back();
  if (t.text.empty()) return true;
  if (dc.m_update_cp) {
    double x = dc.m_cur_pos[0], y = dc.m_cur_pos[1];
    dc.m_logical_to_page.Inverse().Mult(x, y);
    t.x = x, t.y = y;
  }
  EMF_GdiObject& entry = m_objects[CurrentFontSlot()];
  const Int32 want_glyphs = (t.options & 0x10) ? 1 : 0;
  if (entry.m_font_index >= 0 && entry.m_glyph_index_mode != want_glyphs && !entry.m_font_from_file) {
    CreateEMFFontVariant(m_fonts, m_doc, entry, want_glyphs);
  } else if (entry.m_font_index < 0 || entry.m_glyph_index_mode != want_glyphs) {
    // No font yet, or one embedded from its file: the file is embedded again.
    entry.m_glyph_index_mode = want_glyphs;
    LoadGdiLogfont(entry.m_logfont, entry);
  }
  const PDF::Font font = m_fonts.fonts[entry.m_font_index];
  std::string family;
  try {
    family = font.GetFamilyName();
  } catch (const Common::Exception&) {
  }
  MapSymbolText(family, t.text);
  const double size = entry.m_size > 0 ? entry.m_size : 12;
  double ascent = 0.8, descent = 0.2;
  try {
    ascent = std::fabs(font.GetAscent()) / 1000, descent = std::fabs(font.GetDescent()) / 1000;
  } catch (...) {
  }
  if (!(ascent > 0) || ascent > 3) ascent = 0.8;
  if (!(descent >= 0) || descent > 3) descent = 0.2;

  // Positions (logical units) and the text box width.
  const size_t m = t.text.size();
  std::vector<double> px, py;
  double width = 0;
  const size_t step = t.pdy ? 2 : 1;
  for (size_t i = 0; i < m && (i * step + step - 1) < t.dx.size(); ++i) {
    px.push_back(t.dx[i * step]);
    py.push_back(t.pdy ? t.dx[i * step + 1] : 0);
    width += t.dx[i * step];
  }
  if (px.empty()) {
    // Without spacing values the glyph advances give the width.
    for (Unicode u : t.text) {
      double w = 0;
      try {
        w = font.GetWidth(u);
      } catch (...) {
      }
      width += (w > 0 && w < 5000 ? w : 500) * size / 1000;
    }
  }
  double ax = 0, ay = 0;
  if (dc.m_text_align & 8) ay = ascent * size;
  else if (dc.m_text_align & 0x10) ay = -descent * size;
  if (dc.m_text_align & 4) ax = -0.5 * width;
  else if (dc.m_text_align & 2) ax = -width;

  const Matrix2D& up = dc.m_logical_to_page_upright;
  double ox, oy, dummy, fs;
  ProjectLengthWith(up, ax, ay, ox, oy);
  ProjectLengthWith(up, 1, size, dummy, fs);
  fs = std::fabs(fs);
  if (!(fs > 0)) return true;
  // The glyphs' turn: the font's escapement and the world transform's
  // rotation and shear, its scale being in the font size already.
  Matrix2D lin;
  if ((t.graphics_mode == 2 || m_world_transform_set) && !dc.m_world.IsIdentity()) {
    const Matrix2D& w = dc.m_world;
    Matrix2D f(w.m_a, -w.m_b, -w.m_c, w.m_d, 0, 0);
    const double det = std::sqrt(std::fabs(f.Determinant()));
    if (det > 0 && std::isfinite(det)) lin = Matrix2D(f.m_a / det, f.m_b / det, f.m_c / det, f.m_d / det, 0, 0);
  }
  const Matrix2D rot = Matrix2D::RotationDegrees(entry.m_angle);
  const Common::Point ref = TransformPoint(t.x, t.y);
  const double yfix = m_scale_y / m_scale_x;
  const Matrix2D place = Matrix2D(1, 0, 0, 1, ref.x, ref.y) * Matrix2D(1, 0, 0, yfix, 0, 0) * rot * lin;
  Matrix2D M = place * Matrix2D(1, 0, 0, 1, ox, -oy);

  // How the glyphs are placed. Exact: each glyph at its spacing value.
  // Scaled: in compatible mode, text with a space wider than the font size
  // (or a Symbol text of private-use codes) moves by 0.235 times the
  // spacing value times the record's own x and y scale. Compatible-mode text
  // with ordinary spacing also keeps its spacing values (by adjustments of
  // one run); without them it is one run at the glyphs' own advances.
  const Unicode* chars = t.text.data();
  bool per_char = false;
  double fx = 1, fy = 1;
  if (px.size() == m && (m_settings.source_was_wmf || t.graphics_mode != 1)) {
    per_char = true;
  } else if (t.graphics_mode == 1 && t.dx.size() == m) {
    bool wide_space = false;
    for (size_t i = 0; i < m; ++i) wide_space = wide_space || (chars[i] == 32 && t.dx[i] > size);
    const bool symbol = chars[0] > 0xE000 && family == "Symbol";
    // Records without scales (the poly and small text records give none)
    // would put every glyph on the first one; they keep exact positions.
    if ((wide_space || symbol) && std::isfinite(t.xscale) && t.xscale > 0 && std::isfinite(t.yscale)) {
      fx = 0.235 * t.xscale, fy = 0.235 * t.yscale;
    }
    per_char = px.size() == m && (wide_space || symbol || m > 1);
  }

  // Opaque background: the given rectangle, or the text box.
  if (dc.m_bk_mode == 2 || (t.options & 2)) {
    EMF_Path p;
    const bool none = t.rect[0] == 0 && t.rect[1] == 0 && t.rect[2] == -1 && t.rect[3] == -1;
    if (t.has_rect && !none && (t.options & 2)) {
      const Common::Point a = TransformPoint(t.rect[0], t.rect[1]), b = TransformPoint(t.rect[2], t.rect[1]),
                          c = TransformPoint(t.rect[2], t.rect[3]), d = TransformPoint(t.rect[0], t.rect[3]);
      p.MoveTo(a.x, a.y), p.LineTo(b.x, b.y), p.LineTo(c.x, c.y), p.LineTo(d.x, d.y);
    } else {
      double bw, bh, bd, z;
      ProjectLengthWith(up, width, 0, bw, z);
      ProjectLengthWith(up, 0, ascent * size, z, bh);
      ProjectLengthWith(up, 0, descent * size, z, bd);
      const double corners[4][2] = {{0, -std::fabs(bd)}, {bw, -std::fabs(bd)}, {bw, std::fabs(bh)}, {0, std::fabs(bh)}};
      for (int k = 0; k < 4; ++k) {
        double x = corners[k][0] * fs / fs, y = corners[k][1];
        M.Mult(x, y);
        if (k == 0) p.MoveTo(x, y);
        else p.LineTo(x, y);
      }
    }
    p.Close();
    if (!m_in_path) {
      PDF::Element* e = MakePathElement(p);
      Paint background;
      ResolvePaint(kPaintBackground, background);
      ApplyFill(e, background.color, nullptr, 1);
      Write(e);
    }
  }

  // Inside a path bracket the glyph outlines join the open path, placed as
  // the text would be drawn, and no text is shown.
  if (m_in_path) {
    const bool exact = per_char && px.size() == m;
    // Outlines come in font units, y downwards.
    double upm = 1000;
    try {
      upm = font.GetUnitsPerEm();
    } catch (const Common::Exception&) {
    }
    const double k = fs / (upm > 0 ? upm : 1000);
    double acc_x = 0, acc_y = 0;
    for (size_t i = 0; i < m; ++i) {
      double lx = 0, ly = 0, z;
      if (exact) {
        ProjectLengthWith(up, acc_x * fx, 0, lx, z);
        ProjectLengthWith(up, 0, acc_y * fy, z, ly);
      } else {
        lx = acc_x;
      }
      MergeIntoPath(font, chars[i], M * Matrix2D(1, 0, 0, 1, lx, -ly) * Matrix2D(k, 0, 0, -k, 0, 0));
      if (exact) {
        acc_x += px[i], acc_y += py[i];
      } else {
        double w = 0;
        try {
          w = font.GetWidth(chars[i]);
        } catch (...) {
        }
        acc_x += (std::isfinite(w) ? w : 0) * fs / 1000;
      }
    }
    return true;
  }

  // The text colour through the raster operation; a synthetic bold also
  // strokes the glyphs in that colour.
  auto paint_text = [&](PDF::Element* e) {
    PDF::GState* gs = e->GetGState();
    bool paints = false;
    Paint text;
    ResolvePaint(kPaintText, text);
    const ColorPt c = MapRasterOp(text.color, paints);
    gs->SetBlendMode(dc.m_blend_mode);
    gs->SetFillColorSpace(PDF::ColorSpace::CreateDeviceRGB());
    gs->SetFillColor(c);
    gs->SetFillAlpha(1);
    gs->SetTextRenderMode(paints ? (entry.m_synthetic_bold ? 2 : 0) : 3);
    if (entry.m_synthetic_bold) {
      gs->SetStrokeColorSpace(PDF::ColorSpace::CreateDeviceRGB());
      gs->SetStrokeColor(c);
      gs->SetLineWidth(fs / 35);
    }
  };
  auto show = [&](const Unicode* s, UInt32 n, const Matrix2D& tm) {
    PDF::Element* b = m_builder.CreateTextBegin(font, fs);
    Write(b);
    PDF::Element* e = m_builder.CreateUnicodeTextRun(s, n, &font, fs);
    e->SetTextMatrix(tm);
    paint_text(e);
    Write(e);
    Write(m_builder.CreateTextEnd());
  };
  double end_x = width;
  bool done = false;
  bool any_y = false;
  for (double v : py) any_y = any_y || v * fy != 0;
  if (per_char && !any_y) {
    // One text object: each glyph's advance corrected to its spacing value
    // by a TJ adjustment, so the text stays one run for text extraction.
    std::vector<double> adjust(m, 0);
    bool widths = true;
    for (size_t i = 0; i < m && widths; ++i) {
      double w = 0;
      try {
        w = font.GetWidth(chars[i]);
      } catch (...) {
        widths = false;
      }
      double lx, z;
      ProjectLengthWith(up, px[i] * fx, 0, lx, z);
      const double a = w - lx * 1000 / fs;
      adjust[i] = std::isfinite(a) ? a : 0;
    }
    if (widths) {
      Write(m_builder.CreateTextBegin(font, fs));
      for (size_t i = 0; i < m; ++i) {
        PDF::Element* e = m_builder.CreateUnicodeTextRun(chars + i, 1, &font, fs);
        if (i == 0) {
          e->SetTextMatrix(M);
        } else {
          e->SetPosAdjustment(adjust[i - 1]);
        }
        paint_text(e);
        Write(e);
      }
      Write(m_builder.CreateTextEnd());
      end_x = 0;
      for (double v : px) end_x += v * fx;
      done = true;
    }
  }
  if (done) {
  } else if (per_char) {
    double acc_x = 0, acc_y = 0;
    for (size_t i = 0; i < m; ++i) {
      double lx, ly, z;
      ProjectLengthWith(up, acc_x, 0, lx, z);
      ProjectLengthWith(up, 0, acc_y, z, ly);
      show(chars + i, 1, M * Matrix2D(1, 0, 0, 1, lx, -ly));
      acc_x += px[i] * fx;
      acc_y += py[i] * fy;
    }
    end_x = acc_x;
  } else {
    show(chars, static_cast<UInt32>(m), M);
  }

  // Underline and strike-out lines across the box.
  auto line = [&](double y_rel, double thick) {
    double bw, z;
    ProjectLengthWith(up, width, 0, bw, z);
    double x1 = 0, y1 = y_rel * fs, x2 = bw, y2 = y_rel * fs;
    M.Mult(x1, y1), M.Mult(x2, y2);
    EMF_Path p;
    p.MoveTo(x1, y1), p.LineTo(x2, y2);
    PDF::Element* e = MakePathElement(p);
    e->SetPathStroke(true);
    PDF::GState* gs = e->GetGState();
    gs->SetStrokeColorSpace(PDF::ColorSpace::CreateDeviceRGB());
    gs->SetStrokeColor(dc.m_text_color);
    gs->SetBlendMode(dc.m_blend_mode);
    gs->SetLineJoin(0);
    gs->SetDashPattern({}, 0);
    gs->SetLineWidth(thick * fs);
    Write(e);
  };
  if (entry.m_strike_out) line(0.25, 0.05);
  if (entry.m_underline) line(-0.1, 0.05);

  if (dc.m_update_cp) {
    double lx, z;
    ProjectLengthWith(up, end_x, 0, lx, z);
    double x = lx, y = 0;
    place.Mult(x, y);
    dc.m_cur_pos[0] = x, dc.m_cur_pos[1] = y;
  }
  return true;
}

bool EMF_ConvertBase::ExtTextOut(const RecordReader& r, bool wide) {
  TextRun t;
  t.graphics_mode = r.I32(24);
  t.xscale = r.F32(28), t.yscale = r.F32(32);
  const UInt64 e = 36;
  t.x = r.I32(e), t.y = r.I32(e + 4);
  const UInt64 n = r.U32(e + 8), off = r.U32(e + 12);
  t.options = r.U32(e + 16);
  for (int k = 0; k < 4; ++k) t.rect[k] = r.I32(e + 20 + 4 * k);
  t.has_rect = true;
  const UInt64 off_dx = r.U32(e + 36);
  t.pdy = (t.options & 0x2000) != 0;
  if (n > kMaxChars) return true;
  // Counts and offsets are checked against the record (64-bit sums).
  if (!r.Has(off, n * (wide ? 2 : 1))) return true;
  if (m_settings.source_was_wmf && wide) {
    // Translated WMF text: single bytes, or two-byte codes in a font of a
    // CJK character set, with one 16-bit spacing value per byte.
    if (!DecodeCharsetText(r, n, off, off_dx, t)) {
      for (UInt64 i = 0; i < n; ++i) t.text.push_back(r.U8(off + i));
      if (off_dx != 0 && r.Has(off_dx, n * 2))
        for (UInt64 i = 0; i < n; ++i) t.dx.push_back(r.I16(off_dx + 2 * i));
    }
  } else {
    for (UInt64 i = 0; i < n; ++i) t.text.push_back(wide ? r.U16(off + 2 * i) : r.U8(off + i));
    const UInt64 per = t.pdy ? 2 : 1;
    if (off_dx != 0 && r.Has(off_dx, n * per * 4))
      for (UInt64 i = 0; i < n * per; ++i) t.dx.push_back(r.I32(off_dx + 4 * i));
  }
  // A font of clip precision 0x40 lets its text reach past the clip by a
  // little: the record's rectangle, within the clip and widened by 5% about
  // its centre, joins the clip.
  const EMF_GdiObject& font_entry = m_objects[CurrentFontSlot()];
  if (font_entry.m_clip_precision == 0x40) {
    const Common::Point p1 = TransformPoint(t.rect[0], t.rect[1]), p2 = TransformPoint(t.rect[2], t.rect[1]),
                        p3 = TransformPoint(t.rect[2], t.rect[3]), p4 = TransformPoint(t.rect[0], t.rect[3]);
    ClipRegion reg;
    reg.Add({{p1.x, p1.y}, {p2.x, p2.y}, {p3.x, p3.y}, {p4.x, p4.y}});
    const ClipRegion& current = Clip().m_region;
    if (!current.Empty()) reg.Combine(current, ClipRegion::kIntersection);
    const double cx = (std::min({p1.x, p2.x, p3.x, p4.x}) + std::max({p1.x, p2.x, p3.x, p4.x})) / 2;
    for (ClipContour& c : reg.contours)
      for (ClipPoint& q : c) q.x = cx + (q.x - cx) * 1.05;
    if (!reg.Empty()) CombineClip(std::move(reg), 2, 1);
  }
  return DrawText(t);
}

bool EMF_ConvertBase::PolyTextOut(const RecordReader& r, bool wide) {
  const Int32 mode = r.I32(24);
  const UInt64 count = r.U32(36);
  if (!r.Has(40, count * 40)) return true;
  bool ok = true;
  for (UInt64 k = 0; k < count; ++k) {
    const UInt64 e = 40 + 40 * k;
    TextRun t;
    t.graphics_mode = mode;
    t.x = r.I32(e), t.y = r.I32(e + 4);
    const UInt64 n = r.U32(e + 8), off = r.U32(e + 12);
    t.options = r.U32(e + 16);
    for (int i = 0; i < 4; ++i) t.rect[i] = r.I32(e + 20 + 4 * i);
    t.has_rect = true;
    const UInt64 off_dx = r.U32(e + 36);
    if (n > kMaxChars || !r.Has(off, n * (wide ? 2 : 1))) continue;
    for (UInt64 i = 0; i < n; ++i) t.text.push_back(wide ? r.U16(off + 2 * i) : r.U8(off + i));
    if (off_dx != 0 && r.Has(off_dx, n * 4))
      for (UInt64 i = 0; i < n; ++i) t.dx.push_back(r.I32(off_dx + 4 * i));
    ok = DrawText(t) && ok;
  }
  return ok;
}

bool EMF_ConvertBase::SmallTextOut(const RecordReader& r) {
  TextRun t;
  t.x = r.I32(8), t.y = r.I32(12);
  const UInt64 n = r.U32(16);
  t.options = r.U32(20);
  t.graphics_mode = r.I32(24);
  UInt64 at = 36;
  if (!(t.options & 0x100)) {
    for (int k = 0; k < 4; ++k) t.rect[k] = r.I32(at + 4 * k);
    t.has_rect = true;
    at += 16;
  }
  const bool bytes = (t.options & 0x200) != 0;
  if (n > kMaxChars || !r.Has(at, n * (bytes ? 1 : 2))) return true;
  for (UInt64 i = 0; i < n; ++i) t.text.push_back(bytes ? r.U8(at + i) : r.U16(at + 2 * i));
  return DrawText(t);
}

}  // namespace EMF
}  // namespace zel
