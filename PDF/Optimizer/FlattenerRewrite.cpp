// The page rewrite of the flattener: the text analysis that gives every
// numbered element its verdict, the background images rendered strip by
// strip, and the new page that draws them under the kept content.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <unordered_map>

#include "Common/Exception.h"
#include "Filters/ExtBufInputFilter.h"
#include "Filters/FilterReader.h"
#include "Filters/RunLengthEncode.h"
#include "PDF/ColorSpace.h"
#include "PDF/Element.h"
#include "PDF/ElementBuilder.h"
#include "PDF/ElementWriter.h"
#include "PDF/FlattenPageReader.h"
#include "PDF/Font.h"
#include "PDF/GState.h"
#include "PDF/GStateImpl.h"
#include "PDF/Image/Image.h"
#include "PDF/Image/ImageSamples.h"
#include "PDF/Render/FlattenVerdicts.h"
#include "PDF/DocHelpers.h"
#include "PDF/Optimizer/Flattener.h"
#include "PDF/Optimizer/StripDeflate.h"
#include "PDF/Optimizer/StripRows.h"
#include "PDF/Render/FlattenAnalysis.h"
#include "PDF/Render/GroupRender.h"
#include "PDF/Render/Images/ReducedImageReuse.h"
#include "PDF/Render/PDFRasterizer.h"
#include "PDF/Render/PageRenderContext.h"
#include "PDF/ShadowElement.h"
#include "SDF/DocLockGuard.h"
#include "SDF/ObjPut.h"
#include "SDF/Objects.h"
#include "SDF/SDFDoc.h"
#include "SDF/Stream.h"

namespace zel {
namespace PDF {

namespace V = FlattenVerdict;

namespace {

bool HasArea(const Common::Rect& r) { return r.x2 > r.x1 && r.y2 > r.y1; }

struct RotationGuard {
  Page& page;
  Int32 rotation;
  RotationGuard(Page& p) : page(p), rotation(p.GetRotation()) {
    if (rotation != 0) page.SetRotation(0);
  }
  ~RotationGuard() {
    if (rotation != 0 && page.IsValid()) page.SetRotation(rotation);
  }
};

// An unfiltered 8-bit DeviceRGB image of `samples` (rw × rh).
SDF::Obj* UnfilteredImage(SDF::SDFDoc& doc, const std::vector<Byte>& samples, UInt32 rw, UInt32 rh) {
  Filters::ExtBufInputFilter in(samples.data(), samples.size());
  Filters::FilterReader reader(in);
  return Image::CreateFromEncoded(doc, reader, static_cast<Int32>(rw), static_cast<Int32>(rh), 8,
                                  ColorSpace::CreateDeviceRGB(), 0);
}

// An 8-bit DeviceRGB image (rw × rh) whose stream takes over `bytes`,
// encoded as `kind` says (as Image::CreateFromEncoded): the stream holds
// them in memory as they are, without copying them through a writer.
SDF::Obj* ImageTakingBytes(SDF::SDFDoc& doc, std::vector<Byte>&& bytes, UInt32 rw, UInt32 rh, Int32 kind) {
  auto Copied = [&] {
    Filters::ExtBufInputFilter in(bytes.data(), bytes.size());
    Filters::FilterReader reader(in);
    return Image::CreateFromEncoded(doc, reader, static_cast<Int32>(rw), static_cast<Int32>(rh), 8,
                                    ColorSpace::CreateDeviceRGB(), kind);
  };
  Filters::ExtBufInputFilter none(nullptr, 0);
  Filters::FilterReader empty(none);
  SDF::Obj* stm = Image::CreateFromEncoded(doc, empty, static_cast<Int32>(rw), static_cast<Int32>(rh), 8,
                                           ColorSpace::CreateDeviceRGB(), kind);
  auto* data = dynamic_cast<SDF::FileStream*>(stm->Resolve());
  if (!data) return Copied();
  const double length = static_cast<double>(bytes.size());
  data->SetMemoryData(std::move(bytes));
  SDF::PutNumber(stm, "Length", length);
  return stm;
}

// The same image taking over `samples`.
SDF::Obj* UnfilteredImage(SDF::SDFDoc& doc, std::vector<Byte>&& samples, UInt32 rw, UInt32 rh) {
  return ImageTakingBytes(doc, std::move(samples), rw, rh, 0);
}

// The reduced copy of a strip of `width` × `rows` pixels: a form that, drawn
// in the strip's place (its unit square), shows the rw × rh samples of a
// reduction by `f` cell for cell over the strip's pixels. The last row and
// column of cells may reach past the strip; what comes after covers that.
SDF::Obj* ReducedStripForm(SDF::SDFDoc& doc, const std::vector<Byte>& samples, UInt32 width, UInt32 rows,
                           UInt32 f, UInt32 rw, UInt32 rh) {
  SDF::Obj* image = UnfilteredImage(doc, samples, rw, rh);
  const double sx = static_cast<double>(rw) * f / width, sy = static_cast<double>(rh) * f / rows;
  char content[160];
  std::snprintf(content, sizeof content, "q %.9g 0 0 %.9g 0 %.9g cm /R Do Q", sx, sy, 1 - sy);
  SDF::Obj* form = doc.CreateIndirectStream(StringRef(content));
  SDF::PutName(form, "Type", "XObject");
  SDF::PutName(form, "Subtype", "Form");
  SDF::PutRect(form, "BBox", 0, 1 - sy, sx, 1);
  SDF::Obj* xobjects = SDF::PutDict(SDF::PutDict(form, "Resources"), "XObject");
  xobjects->Put("R", image);
  return form;
}

// The scale of the element's transformation; false when it is not finite.
bool CtmScale(Element& e, double& scale) {
  const Matrix2D ctm = e.GetCTM();
  scale = std::max(std::hypot(ctm.m_a, ctm.m_b), std::hypot(ctm.m_c, ctm.m_d));
  return std::isfinite(scale);
}

// Whether text may be passed over by its box at all (it fills or strokes,
// in no Type 3 font), and what its reach past the box takes besides its
// font's box: `font` is its font (in place, or copied into `held`).
bool TextReachOf(Element& e, double scale, TextBandReach& reach, Font& held, const Font*& font) {
  GState* gs = e.GetGState();
  if (!gs) return false;
  const Int32 mode = gs->GetTextRenderMode();
  font = gs->IsGStateImpl() ? &static_cast<GStateImpl*>(gs)->FontRef() : &(held = gs->GetFont());
  if (mode > 2 || font->GetType() == Font::e_Type3) return false;
  Matrix2D tm = e.GetTextMatrix();
  tm = e.GetCTM() * tm;
  reach.size = std::fabs(gs->GetFontSize());
  // The rise moves the glyphs off the line the box is taken from.
  reach.rise = std::fabs(gs->GetTextRise());
  reach.turn = std::max(std::hypot(tm.m_a, tm.m_b), std::hypot(tm.m_c, tm.m_d));
  reach.stroked = mode != 0;
  reach.stroke = std::fabs(gs->GetLineWidth()) * scale;
  return true;
}

// How far text reaches past its box with the font's box `fb`: glyphs may
// reach past the font's ascent and descent, by the font's box (big
// delimiters reach ems below the line), at least one em, in any direction
// the text matrix may turn it. False when that cannot be told.
bool TextReachWith(const TextBandReach& reach, const Common::Rect& fb, double& grow) {
  double ems = 1;
  for (double v : {fb.x1, fb.y1, fb.x2, fb.y2})
    if (std::isfinite(v)) ems = std::max(ems, std::fabs(v) / 1000);
    else return false;
  if (ems > 100) return false;
  grow = (ems * reach.size + reach.rise) * reach.turn;
  if (reach.stroked) grow += reach.stroke;
  return true;
}

// The box grown vertically by `grow`; false when the figures are not finite.
bool GrowVertically(double grow, Common::Rect& box) {
  if (!std::isfinite(grow)) return false;
  box.y1 -= grow;
  box.y2 += grow;
  return std::isfinite(box.y1) && std::isfinite(box.y2);
}

// Whether a band render may pass a painted element over when `box` (its
// page-space box, widened here for what the box leaves out) misses the
// band: not when it adds to the clip or its glyphs may leave the box.
bool IsBandCullable(Element& e, Common::Rect& box) {
  double scale = 0;
  if (!CtmScale(e, scale)) return false;
  double grow = 0;
  switch (e.GetType()) {
    case Element::e_path:
      if (e.IsClippingPath()) return false;
      // Square caps on slanted ends reach past the half width the box adds.
      if (e.IsStroked() && e.GetGState()) grow = std::fabs(e.GetGState()->GetLineWidth()) * scale;
      break;
    case Element::e_text: {
      TextBandReach reach;
      Font held;
      const Font* font = nullptr;
      if (!TextReachOf(e, scale, reach, held, font) || !TextReachWith(reach, font->GetBBox(), grow)) return false;
      break;
    }
    case Element::e_image:
    case Element::e_inline_image:
    case Element::e_shading:
    case Element::e_form: break;
    default: return false;
  }
  return GrowVertically(grow, box);
}

// The page-space rectangle that `e`, met first in a background render,
// paints opaquely whatever lies under it: a filled axis-aligned rectangle,
// visible, fully opaque in the Normal blend mode, without soft mask or fill
// overprint, in a colour space that always marks (no patterns, separations
// or indexes), and when stroked with a stroke that does not knock the fill
// out. False for anything else.
bool OpaqueCover(Element& e, Common::Rect& rect) {
  if (e.GetType() != Element::e_path || !e.IsFilled() || e.IsClippingPath() || !e.IsOCVisible()) return false;
  GState* gs = e.GetGState();
  if (!gs || gs->GetFillAlpha() != 1 || gs->GetBlendMode() > 1 || gs->GetSoftMask() || gs->GetFillOverprint())
    return false;
  if (e.IsStroked() && gs->GetStrokeAlpha() != 1) return false;
  const ColorSpace cs = gs->GetFillColorSpace();
  if (!cs.IsValid() || cs.GetType() < ColorSpace::e_device_gray || cs.GetType() > ColorSpace::e_icc) return false;
  const Matrix2D m = e.GetCTM();
  if (m.m_b != 0 || m.m_c != 0 || !(m.m_a != 0) || !(m.m_d != 0)) return false;
  const Int32 n = e.GetPathTypesCount();
  const Byte* t = e.GetPathTypes();
  const double* p = e.GetPathPoints();
  const Int32 count = e.GetPathPointCount();
  if (!t || !p) return false;
  double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
  if (t[0] == 5 && (n == 1 || (n == 2 && t[1] == 6)) && count >= 4) {
    x1 = std::min(p[0], p[0] + p[2]);
    x2 = std::max(p[0], p[0] + p[2]);
    y1 = std::min(p[1], p[1] + p[3]);
    y2 = std::max(p[1], p[1] + p[3]);
  } else if (n >= 4 && n <= 6 && t[0] == 1 && t[1] == 2 && t[2] == 2 && t[3] == 2) {
    // A move, three lines and a close, or a fourth line back to the start
    // (and a close).
    const bool back = n >= 5 && t[4] == 2;
    if ((n == 5 && t[4] != 2 && t[4] != 6) || (n == 6 && !(back && t[5] == 6))) return false;
    if (count < (back ? 10 : 8) || (back && (p[8] != p[0] || p[9] != p[1]))) return false;
    x1 = std::min({p[0], p[2], p[4], p[6]});
    x2 = std::max({p[0], p[2], p[4], p[6]});
    y1 = std::min({p[1], p[3], p[5], p[7]});
    y2 = std::max({p[1], p[3], p[5], p[7]});
    // The four corners of that box in turn: each on an x and a y edge, each
    // side along one axis, no corner twice.
    for (Int32 i = 0; i < 4; ++i) {
      const double* a = p + 2 * i;
      const double* b = p + 2 * ((i + 1) % 4);
      if ((a[0] != x1 && a[0] != x2) || (a[1] != y1 && a[1] != y2)) return false;
      if ((a[0] == b[0]) == (a[1] == b[1])) return false;
    }
    // Opposite corners differ in both: the four are the box's four.
    if (p[0] == p[4] || p[1] == p[5] || p[2] == p[6] || p[3] == p[7]) return false;
  } else {
    return false;
  }
  double ax = x1, ay = y1, bx = x2, by = y2;
  m.Mult(ax, ay);
  m.Mult(bx, by);
  rect = Common::Rect(std::min(ax, bx), std::min(ay, by), std::max(ax, bx), std::max(ay, by));
  return std::isfinite(rect.x1) && std::isfinite(rect.y1) && std::isfinite(rect.x2) && std::isfinite(rect.y2) &&
         rect.x2 > rect.x1 && rect.y2 > rect.y1;
}

}  // namespace

void Flattener::RunAnalysisRender(const Page& page, const Common::Rect& page_box, const Common::Rect& box) {
  RasterizerFlattenAnalysis& analysis = m_rasterizer->FlattenAnalysis();
  analysis.SetTextFlags((m_rules & e_pattern_text) != 0, (m_rules & e_type3_text) != 0,
                        (m_rules & e_stroked_text) != 0);
  analysis.SetVerdictTable(m_verdicts.get(), m_verdict_count);
  analysis.SetEnabled(true);
  // Off again on every exit: the background render must not judge.
  struct Off {
    RasterizerFlattenAnalysis& a;
    ~Off() {
      a.SetEnabled(false);
      a.SetVerdictTable(nullptr, 0);
    }
  } off{analysis};
  m_reader->SetVerdicts(m_verdicts.get(), m_verdict_count, false);
  // A render that passes its work limit (many large paints, masks redrawn
  // for each) is made again with a quarter of the side, the pixel
  // threshold scaled with the area; past the last size all text still
  // kept goes to the background, which keeps the look.
  double side = kAnalysisSide;
  for (UInt32 attempt = 0; attempt <= kCoarserAnalyses; ++attempt, side /= 4) {
    // A small bitmap of the analysis box: its longer side is `side`
    // pixels when the box is the whole page.
    const double w = box.Width(), h = box.Height();
    const double g = std::max(w, h);
    Int32 bw = 1, bh = 1;
    double scale = 1;
    if (g > 0 && page_box.Width() > 0 && page_box.Height() > 0) {
      const double f = side * std::max(h / page_box.Height(), w / page_box.Width());
      scale = f / g;
      bw = std::max<Int32>(1, static_cast<Int32>(std::floor(w / g * f)));
      bh = std::max<Int32>(1, static_cast<Int32>(std::floor(h / g * f)));
    }
    // The render clears the bitmap itself (only element ids matter), so
    // its storage is taken as it is.
    Byte* bitmap = m_analysis_bitmap.Get(static_cast<size_t>(bw) * static_cast<size_t>(bh) * 4);
    const Matrix2D device(scale, 0, 0, -scale, -box.x1 * scale, box.y2 * scale);
    const double area_share = (side / kAnalysisSide) * (side / kAnalysisSide);
    m_rasterizer->SetFlattenerThresholds(m_first_fraction, m_pixel_threshold * area_share, m_second_fraction);
    if (RasterizeThroughReader(*m_rasterizer, *m_reader, page, bitmap, bw, bh, 0, device, box,
                               m_oc_eval.get()))
      return;
  }
  for (UInt32 i = 0; i < m_verdict_count; ++i)
    if (m_verdicts[i] == V::kKeep) m_verdicts[i] = V::kOccludedByNonText;
}

void Flattener::ApplyOverrides() {
  const UInt32 n = m_verdict_count;
  auto set = [&](const std::vector<UInt32>& list, Byte v, bool force) {
    for (UInt32 i : list)
      if (i < n && (force || !V::IsRendered(m_verdicts[i]))) m_verdicts[i] = v;
  };
  set(m_override_invisible, V::kInvisible, false);
  set(m_override_outside, V::kOutsidePage, true);
  set(m_override_groups, V::kTextFreeGroup, false);
  set(m_override_transparent, V::kTransparentText, true);
}

void Flattener::DrawnNotes::Reset(const Common::Rect& page_box, bool defer_font_boxes) {
  m_page = page_box;
  m_defer_font_boxes = defer_font_boxes;
  m_painted.clear();
  m_leads.clear();
  m_leads_done = false;
  m_leads_whole = false;
  m_fonts.clear();
  m_font_boxes.clear();
  m_reaches.clear();
  m_open = false;
  m_finished = false;
  m_total = 0;
}

bool Flattener::DrawnNotes::Paints(Element& e, Int32 type) {
  switch (type) {
    case Element::e_path: return e.IsFilled() || e.IsStroked();
    case Element::e_text: {
      GState* gs = e.GetGState();
      return gs && gs->GetTextRenderMode() != 3 && gs->GetTextRenderMode() != 7;
    }
    case Element::e_image:
    case Element::e_inline_image:
    case Element::e_shading: return true;
    case Element::e_form: return e.IsOCVisible();
    default: return false;
  }
}

void Flattener::DrawnNotes::Note(Element& e, UInt32 index) {
  Common::Rect box;
  bool has_box = false;
  if (Paints(e, e.GetType())) {
    has_box = e.GetBBox(box);
    if (has_box) box.Normalize();
  }
  Note(e, index, has_box, box);
}

void Flattener::DrawnNotes::Note(Element& e, UInt32 index, bool has_box, const Common::Rect& given) {
  // An element's extent reaches to the next page-level element (a form's
  // content is numbered between the two).
  if (m_open) m_painted.back().end = index;
  m_open = false;
  const Int32 type = e.GetType();
  if (!m_leads_done && type != Element::e_group_begin) {
    Lead lead;
    lead.index = index;
    lead.cover = OpaqueCover(e, lead.rect);
    m_leads.push_back(lead);
    // Only these kinds ever get a verdict that hides them.
    const bool may_hide = type == Element::e_text || type == Element::e_path || type == Element::e_image ||
                          type == Element::e_inline_image || type == Element::e_shading || type == Element::e_form;
    if (!may_hide || m_leads.size() >= kMaxLeads) m_leads_done = true;
  }
  if (!Paints(e, type)) return;
  Common::Rect box = has_box ? given : m_page;
  box.Normalize();
  Painted p;
  p.on_page = p.box.Intersect(box, m_page);
  p.index = index;
  p.end = index + 1;
  if (type == Element::e_text && has_box && m_defer_font_boxes) {
    // A font's box can take the outlines of all its glyphs to make: it is
    // asked for only once text of that font turns out to be drawn.
    double scale = 0;
    TextBandReach reach;
    Font held;
    const Font* font = nullptr;
    if (CtmScale(e, scale) && TextReachOf(e, scale, reach, held, font)) {
      SDF::Obj* key = font->GetSDFObj();
      if (key) {
        m_fonts.try_emplace(key, *font);
        p.text = static_cast<UInt32>(m_reaches.size());
        m_reaches.push_back(PendingReach{reach, key});
        p.cullable = true;
      } else {
        double grow = 0;
        p.cullable = TextReachWith(reach, font->GetBBox(), grow) && GrowVertically(grow, box);
      }
    }
  } else {
    p.cullable = has_box && IsBandCullable(e, box);
  }
  p.y1 = box.y1;
  p.y2 = box.y2;
  m_painted.push_back(p);
  m_open = true;
}

void Flattener::DrawnNotes::Finish(UInt32 total) {
  if (m_open) m_painted.back().end = total;
  m_open = false;
  m_total = total;
  m_finished = true;
  // Every page-level element is among the leads: none after them.
  if (!m_leads_done) m_leads_whole = true;
  m_leads_done = true;
}

bool Flattener::DrawnNotes::Settle(Flattener& f, const Byte* verdicts, UInt32 length, bool& any,
                                   Common::Rect& area) {
  auto hidden = [&](UInt32 i) {
    const Byte v = verdicts && i < length ? verdicts[i] : V::kUnjudged;
    return v == V::kKeep || v == V::kInvisible;
  };
  // The first element drawn, group begins aside, may cover what the bands
  // need not clear.
  bool decided = false;
  f.m_has_cover = false;
  for (const Lead& lead : m_leads) {
    if (hidden(lead.index)) continue;
    f.m_has_cover = lead.cover;
    if (lead.cover) f.m_cover = lead.rect;
    decided = true;
    break;
  }
  // All noted ones hidden while the page went on past them.
  if (!decided && !m_leads_whole) return false;
  any = false;
  f.m_band_entries.clear();
  for (const Painted& p : m_painted) {
    if (hidden(p.index)) continue;
    if (p.on_page) {
      if (!any) area = p.box, any = true;
      else area.Union(p.box);
    }
    BandEntry band;
    band.index = p.index;
    band.end = p.end;
    band.y1 = p.y1;
    band.y2 = p.y2;
    band.cullable = p.cullable;
    if (p.text != Painted::kNoText) {
      // Text drawn after all: its reach with its font's box.
      const PendingReach& pending = m_reaches[p.text];
      auto known = m_font_boxes.find(pending.font);
      if (known == m_font_boxes.end())
        known = m_font_boxes.emplace(pending.font, m_fonts.at(pending.font).GetBBox()).first;
      Common::Rect grown(0, p.y1, 0, p.y2);
      double grow = 0;
      band.cullable = TextReachWith(pending.reach, known->second, grow) && GrowVertically(grow, grown);
      band.y1 = grown.y1;
      band.y2 = grown.y2;
    }
    f.m_band_entries.push_back(band);
  }
  f.m_band_total = m_total;
  // The band buffers come next: large notes (a page of many kept elements)
  // give their storage up; small ones keep it for the next page.
  if (m_painted.capacity() * sizeof(Painted) > kKeptNoteBytes) std::vector<Painted>().swap(m_painted);
  else m_painted.clear();
  if (m_reaches.capacity() * sizeof(PendingReach) > kKeptNoteBytes) std::vector<PendingReach>().swap(m_reaches);
  else m_reaches.clear();
  m_leads.clear();
  m_fonts.clear();
  m_font_boxes.clear();
  m_finished = false;
  return true;
}

bool Flattener::DrawnArea(const Page& page, Common::Rect& area) {
  bool any = false;
  if (m_drawn_from_analysis && m_drawn_notes.Finished() &&
      m_drawn_notes.Settle(*this, m_verdicts.get(), m_verdict_count, any, area))
    return any;
  // A walk of its own, through the reader that hides kept elements: forms
  // are taken by their boxes, not entered (the reader counts their
  // elements).
  FlattenPageReader& r = *m_reader;
  r.SetVerdicts(m_verdicts.get(), m_verdict_count, true);
  const ReaderEndGuard end = r.GuardedBegin(page.GetSDFObj(), m_oc_eval.get());
  m_drawn_notes.Reset(PageBox(page), false);
  while (Element* e = r.Next()) {
    m_drawn_notes.Note(*e, static_cast<UInt32>(std::max<Int32>(r.LastIndex(), 0)));
    r.ClearChangeList();
  }
  m_drawn_notes.Finish(r.Position());
  // What the reader returned is drawn: the notes settle without verdicts.
  m_drawn_notes.Settle(*this, nullptr, 0, any, area);
  return any;
}

UInt32 Flattener::BandFilter(double y1, double y2, std::vector<Byte>& skip) const {
  skip.clear();
  if (!m_band_index) return FlattenPageReader::kNoStop;
  // The table reaches only as far as the last element passed over: the
  // reader takes elements past its end as drawn.
  UInt32 stop = 0, length = 0;
  for (const BandEntry& entry : m_band_entries) {
    if (entry.cullable && (entry.y2 < y1 || entry.y1 > y2)) {
      if (entry.index < m_band_total) length = std::max(length, entry.index + 1);
    } else {
      stop = std::max(stop, entry.end);
    }
  }
  skip.assign(length, 0);
  for (const BandEntry& entry : m_band_entries)
    if (entry.index < length && entry.cullable && (entry.y2 < y1 || entry.y1 > y2)) skip[entry.index] = 1;
  return stop;
}

std::vector<Byte> Flattener::FullCopySamples(const Byte* first_row, UInt32 pw, UInt32 rows, bool& runs) {
  // The pixels three bytes each, each row packed into scratch (a row equal
  // to the one above, as m_same_rows tells, is not packed again). Paper and
  // text are mostly runs of one byte: the rows are kept run-length encoded
  // while that takes at most half their size (a row equal to the one above
  // repeats the runs of that row), so that the copies of many pages take
  // little fresh memory; otherwise as they are, appended so that their
  // storage is written once instead of being cleared first and then filled.
  const size_t packed = size_t{pw} * 3;
  const size_t src_row = size_t{pw} * 4;
  Byte* row = m_row_copies.Get(size_t{pw} * 9);
  Byte* coded = m_run_row.Get(Filters::RunLengthBound(packed));
  std::vector<Byte> out;
  const size_t most = packed * rows / 2;
  // Room for the most the runs may take, the row that passes it and the end
  // marker: the vector never moves, and only the pages of it the runs
  // reach are ever touched.
  out.reserve(most + Filters::RunLengthBound(packed) + 1);
  size_t last_at = 0, last_size = 0;
  runs = true;
  for (UInt32 y = 0; y < rows && runs; ++y) {
    const size_t at = out.size();
    if (y == 0 || m_same_rows[y] == 0) {
      PackStripRow(first_row + size_t{y} * src_row, nullptr, row, pw);
      last_size = Filters::EncodeRunLength(row, packed, coded);
      out.insert(out.end(), coded, coded + last_size);
    } else {
      out.resize(at + last_size);
      std::memcpy(out.data() + at, out.data() + last_at, last_size);
    }
    last_at = at;
    runs = out.size() < most;
  }
  if (runs) {
    out.push_back(128);
    return out;
  }
  out.clear();
  out.shrink_to_fit();
  out.reserve(packed * rows);
  for (UInt32 y = 0; y < rows; ++y) {
    if (y == 0 || m_same_rows[y] == 0) PackStripRow(first_row + size_t{y} * src_row, nullptr, row, pw);
    out.insert(out.end(), row, row + packed);
  }
  return out;
}

std::vector<std::pair<SDF::Obj*, Common::Rect>> Flattener::RenderBackground(const Page& page,
                                                                           const Common::Rect& area,
                                                                           Int32 rotation) {
  std::vector<std::pair<SDF::Obj*, Common::Rect>> images;
  // Turned, the pixel rows run along the page's x axis: the 90-degree page
  // shows its left edge at the top, the 270-degree page its right edge.
  const bool turned = SwapsBackground(rotation);
  const bool right_on_top = rotation == Page::e_270;
  const auto [pw, ph] = turned ? m_raster.GetPixelSize(area.Height(), area.Width())
                               : m_raster.GetPixelSize(area.Width(), area.Height());
  const std::vector<Common::Rect> slices = m_raster.GetImageSliceDimensions(pw, ph);
  // Pixels per point along the pixel columns and rows.
  const double sx = pw / (turned ? area.Height() : area.Width()), sy = ph / (turned ? area.Width() : area.Height());
  SDF::SDFDoc& doc = m_doc.GetSDFDoc();
  const bool png_rows = m_compression == "Flate";
  SDF::Obj* hints = nullptr;
  if (!png_rows) {
    hints = doc.CreateIndirectArray();
    hints->PushBackNew<SDF::Name>(m_compression.c_str());
    if (m_compression_quality != -1) {
      hints->PushBackNew<SDF::Name>("Quality");
      hints->PushBackNew<SDF::Number>(m_compression_quality);
    }
  }
  // The deflate level of Flate strips: the quality when given.
  const int level = m_compression_quality >= 0 && m_compression_quality <= 9 ? m_compression_quality : -1;
  auto FlateRowsImage = [&](SDF::SDFDoc& d, Byte* rows_data, UInt32 width, UInt32 height, const Byte* blank) {
    SDF::Obj* stm =
        ImageTakingBytes(d, DeflateFilteredRows(rows_data, 1 + size_t{width} * 3, height, level, blank), width, height, 3);
    SDF::Obj* parms = SDF::PutDict(stm, "DecodeParms");
    SDF::PutNumber(parms, "Predictor", 15);
    SDF::PutNumber(parms, "Colors", 3);
    SDF::PutNumber(parms, "BitsPerComponent", 8);
    SDF::PutNumber(parms, "Columns", width);
    return stm;
  };
  const UInt32 rgb_stride = (pw * 3 + 3) & ~3u;
  // One render fills a band of consecutive strips: as many as fit in the
  // band budget (at least one strip, which the pixel limit bounds).
  const UInt64 band_pixels = std::max<UInt64>(m_band_pixels, m_raster.max_image_pixels);
  std::vector<Byte> skip;
  FlattenPageReader& r = *m_reader;
  // The reduction of the reduced copies: the largest whole factor that
  // keeps the asked pixels along the page's shorter side.
  UInt32 reduce = 0;
  if (m_reduced_pixels != 0 && !turned) {
    const Common::Rect page_box = PageBox(page);
    const double shorter = std::min(page_box.Width(), page_box.Height());
    const double f = shorter > 0 ? std::floor(std::min(sx, sy) * shorter / m_reduced_pixels) : 0;
    if (f >= 2) reduce = static_cast<UInt32>(std::min(f, 65536.0));
    // No whole reduction fits: the small render reads the strips' pixels
    // unfiltered (the same samples, without inflating them again).
    else if (png_rows && m_full_copy_bytes + UInt64{pw} * ph * 3 <= kFullCopyBytes) {
      reduce = 1;
      m_full_copy_bytes += UInt64{pw} * ph * 3;
    }
  }
  const size_t src_row = size_t{pw} * 4;
  for (size_t first = 0; first < slices.size();) {
    const UInt32 band_top = static_cast<UInt32>(slices[first].y1);
    size_t last = first;
    while (last + 1 < slices.size() &&
           UInt64{pw} * (static_cast<UInt64>(std::lround(slices[last + 1].y2)) - band_top) <= band_pixels)
      ++last;
    const UInt32 band_rows = static_cast<UInt32>(std::lround(slices[last].y2)) - band_top;
    // White paper (cleared only after a band drew into it, and not where
    // the first thing drawn covers it opaquely: two pixels inside that
    // rectangle and the render's clip), then everything that is not kept
    // and reaches the band (a few pixels of margin for anti-aliasing and
    // stroke adjustment).
    Byte* bgra = nullptr;
    if (band_rows > 0) {
      const Matrix2D device =
          !turned        ? Matrix2D(sx, 0, 0, -sy, -area.x1 * sx, area.y2 * sy - band_top)
          : right_on_top ? Matrix2D(0, -sy, -sx, 0, area.y2 * sx, area.x2 * sy - band_top)
                         : Matrix2D(0, sy, sx, 0, -area.y1 * sx, -area.x1 * sy - band_top);
      r.SetVerdicts(m_verdicts.get(), m_verdict_count, true);
      const double margin = 4 / sy;
      // The band index and the opaque cover are kept in the page's y: a
      // turned band draws everything.
      skip.clear();
      const UInt32 stop =
          turned ? FlattenPageReader::kNoStop
                 : BandFilter(area.y2 - (static_cast<double>(band_top) + band_rows) / sy - margin,
                              area.y2 - static_cast<double>(band_top) / sy + margin, skip);
      double cx0 = 0, cy0 = 0, cx1 = 0, cy1 = 0;
      if (stop != 0 && m_has_cover && !turned) {
        cx0 = std::ceil((std::max(m_cover.x1, area.x1) - area.x1) * sx) + 2;
        cx1 = std::floor((std::min(m_cover.x2, area.x2) - area.x1) * sx) - 2;
        cy0 = std::ceil((area.y2 - std::min(m_cover.y2, area.y2)) * sy - band_top) + 2;
        cy1 = std::floor((area.y2 - std::max(m_cover.y1, area.y1)) * sy - band_top) - 2;
        cx0 = std::max(cx0, 0.0);
        cy0 = std::max(cy0, 0.0);
        cx1 = std::min(cx1, static_cast<double>(pw));
        cy1 = std::min(cy1, static_cast<double>(band_rows));
      }
      if (cx1 > cx0 && cy1 > cy0) {
        bgra = m_paper.PrepareAround(pw, band_rows, static_cast<UInt32>(cx0), static_cast<UInt32>(cy0),
                                     static_cast<UInt32>(cx1), static_cast<UInt32>(cy1));
        ++m_stats.covered_bands;
      } else {
        bgra = m_paper.Prepare(src_row * band_rows);
      }
      if (stop != 0) {
        struct FilterOff {
          FlattenPageReader& r;
          ~FilterOff() { r.SetBandFilter(nullptr, 0, FlattenPageReader::kNoStop); }
        } filter_off{r};
        r.SetBandFilter(skip.empty() ? nullptr : skip.data(), static_cast<UInt32>(skip.size()), stop);
        m_paper.Spoil();
        RasterizeThroughReader(*m_rasterizer, r, page, bgra, static_cast<Int32>(pw), static_cast<Int32>(band_rows),
                               0, device, area, m_oc_eval.get());
        m_stats.band_elements += r.Returned();
      }
      ++m_stats.bands;
    }
    for (size_t i = first; i <= last; ++i) {
      const UInt32 top = static_cast<UInt32>(slices[i].y1);
      const UInt32 rows = static_cast<UInt32>(std::lround(slices[i].y2 - slices[i].y1));
      if (rows == 0) continue;
      // Flate strips carry a PNG row filter byte before each row, so that
      // their data is a PNG's image data as it is.
      const size_t stride = png_rows ? 1 + size_t{pw} * 3 : rgb_stride;
      Byte* first_row = bgra + static_cast<size_t>(top - band_top) * src_row;
      m_blank_rows.resize(rows);
      // The reduced copy reads the strip's pixels, so it is made first; rows
      // equal to the one above are counted, not read.
      std::vector<Byte> small;
      UInt32 rw = 0, rh = 0;
      bool runs = false;
      if (reduce != 0) {
        m_same_rows.resize(rows);
        for (UInt32 y = 0; y < rows; ++y)
          m_same_rows[y] = y > 0 && std::memcmp(first_row + size_t{y} * src_row,
                                                first_row + size_t{y - 1} * src_row, src_row) == 0;
        if (reduce == 1) {
          small = FullCopySamples(first_row, pw, rows, runs);
          rw = pw;
          rh = rows;
        } else {
          small = ReduceStripRows(first_row, pw, rows, reduce, m_same_rows.data(), rw, rh);
        }
      }
      SDF::Obj* image = nullptr;
      if (png_rows) {
        // Packed rows are shorter than the pixels, so they go over the
        // band's own storage, unless the next strip of the band starts
        // too close to the end of this one. Every byte is written (filter
        // bytes and samples) except the zeros of a row that equals the one
        // above; `m_blank_rows` tells which rows are blank.
        const bool in_place = PacksInPlaceKeeping(pw, rows, i < last ? 3 : 0);
        Byte* rgb = in_place ? first_row : m_strip_rows.Get(stride * rows);
        if (in_place) m_paper.Spoil();
        // The rows the reduced copy found equal to the row above are not
        // compared again.
        PackFilteredStrip(first_row, pw, rows, rgb, m_blank_rows.data(), m_row_copies.Get(size_t{pw} * 9),
                          reduce != 0 ? m_same_rows.data() : nullptr);
        image = FlateRowsImage(doc, rgb, pw, rows, m_blank_rows.data());
        m_row_filtered.insert(image);
      } else {
        // Padded RGB rows are never longer than the pixels': packed over
        // the band's own storage, unless the next strip of the band starts
        // inside what they take (then over a copy of the strip's pixels).
        const UInt32 next_top = i < last ? static_cast<UInt32>(slices[i + 1].y1) : top;
        const bool in_place = i == last || (next_top >= top && UInt64{rows} * rgb_stride <=
                                                                   UInt64{next_top - top} * src_row);
        Byte* rgb = first_row;
        if (in_place) {
          m_paper.Spoil();
        } else {
          rgb = m_strip_rows.Get(src_row * rows);
          std::memcpy(rgb, first_row, src_row * rows);
        }
        PackBGRAToBGRRows(rgb, pw, rows);
        image = Image::CreateFromStridedBuffer(doc, rgb, static_cast<Int32>(pw), static_cast<Int32>(rows),
                                               rgb_stride, 8, ColorSpace::CreateDeviceRGB(), hints)
                    .GetSDFObj();
      }
      const Common::Rect placed =
          !turned        ? Common::Rect(area.x1, area.y2 - (top + rows) / sy, area.x2, area.y2 - top / sy)
          : right_on_top ? Common::Rect(area.x2 - (top + rows) / sy, area.y1, area.x2 - top / sy, area.y2)
                         : Common::Rect(area.x1 + top / sy, area.y1, area.x1 + (top + rows) / sy, area.y2);
      images.emplace_back(image, placed);
      if (reduce == 1) m_full_copies.push_back(FullCopy{image, std::move(small), rw, rh, runs});
      else if (reduce != 0) m_reduced[image] = ReducedStripForm(doc, small, pw, rows, reduce, rw, rh);
    }
    first = last + 1;
  }
  return images;
}

Flattener& Flattener::FinishReducedCopies() {
  for (FullCopy& c : m_full_copies) {
    SDF::Obj* copy = UnfilteredImage(m_doc.GetSDFDoc(), std::move(c.samples), c.width, c.rows);
    if (c.runs) SDF::PutName(copy, "Filter", "RunLengthDecode");
    m_reduced[c.strip] = copy;
  }
  m_full_copies.clear();
  m_full_copy_bytes = 0;
  return *this;
}

void Flattener::NormaliseForOutput(GState& gs) const {
  gs.SetSoftMask(nullptr);
  gs.SetBlendMode(e_bl_normal);
  gs.SetFillOverprint(false);
  gs.SetStrokeOverprint(false);
  gs.SetOverprintMode(0);
  gs.SetStrokeAdjust(false);
  if (m_keep_color_spaces) return;
  for (const bool fill : {true, false}) {
    const ColorSpace cs = fill ? gs.GetFillColorSpace() : gs.GetStrokeColorSpace();
    if (!cs.IsValid()) continue;
    const Int32 kind = cs.GetType();
    if (kind == ColorSpace::e_pattern || (kind == ColorSpace::e_device_rgb && !m_convert_rgb)) continue;
    ColorPt rgb;
    try {
      cs.Convert2RGB(fill ? gs.GetFillColor() : gs.GetStrokeColor(), rgb);
    } catch (const Common::Exception&) {
      continue;  // a colour that cannot be converted is written as it is
    }
    const ColorSpace device = ColorSpace::CreateDeviceRGB();
    if (fill) {
      gs.SetFillColorSpace(device);
      gs.SetFillColor(rgb);
    } else {
      gs.SetStrokeColorSpace(device);
      gs.SetStrokeColor(rgb);
    }
  }
}

void Flattener::WriteTextCopy(ElementWriter& writer, Element& text, bool invisible) {
  ShadowElement copy;
  copy.Retarget(&text);
  GState* gs = copy.GetGState();
  NormaliseForOutput(*gs);
  gs->SetTextRise(0);
  if (invisible) gs->SetTextRenderMode(3);
  // The run's own place: the text matrix moved to where the run starts
  // (and up by the rise, which the copy no longer has), so the copy does
  // not depend on the text state of dropped elements around it.
  Matrix2D tm = text.GetTextMatrix();
  double x = 0, y = 0;
  text.GetTextStartPoint(x, y);
  const double rise = text.GetGState() ? text.GetGState()->GetTextRise() : 0;
  tm.Concat(Matrix2D(1, 0, 0, 1, x, y + rise));
  copy.SetTextMatrix(tm);
  writer.WriteElement(&copy);
}

SDF::Obj* Flattener::RewriteForm(FlattenPageReader& r, Element& form, bool all_invisible, UInt32 depth) {
  SDF::Obj* source = form.GetXObject();
  if (!source || depth >= FlattenPageReader::kMaxFormDepth || m_forms_writing.count(source)) return nullptr;
  const bool group = IsTransparencyGroup(source) || all_invisible;
  const bool numbered = !group && r.NumbersForm(source, form.IsOCVisible());
  const UInt32 first = r.Position();
  // The form's identity with the verdicts of its elements here (none for
  // a group, which is rewritten one way only).
  auto key_of = [&](UInt32 count) {
    SDF::ByteStrKey key;
    key.number = reinterpret_cast<std::uintptr_t>(source);
    if (!numbered) return key;
    const UInt32 end = std::min<UInt64>(UInt64{first} + count, m_verdict_size);
    if (first < end) key.bytes.assign(m_verdicts.get() + first, m_verdicts.get() + end);
    return key;
  };
  if (auto known = m_form_counts.find(source); known != m_form_counts.end() && (numbered || group)) {
    // Seen before: with the same verdicts the earlier rewrite serves, and
    // the reader counts the form's elements when it moves on.
    auto cached = m_form_cache.find(key_of(known->second));
    if (cached != m_form_cache.end()) return cached->second;
  }
  const ReaderEndGuard leave = group ? r.GuardedFormBeginAsGroup() : r.GuardedFormBegin();
  m_forms_writing.insert(source);
  struct Erase {
    std::set<SDF::Obj*>& s;
    SDF::Obj* o;
    ~Erase() { s.erase(o); }
  } erase{m_forms_writing, source};

  SDF::SDFDoc& doc = m_doc.GetSDFDoc();
  ElementWriter writer;
  writer.Begin(doc, m_compress_content);
  // The writer starts from the default state, so the state the form
  // inherits here is written into it: a rewrite used again elsewhere
  // draws as it did here.
  r.ClearChangeList();
  WriteLevel(r, writer, group, depth + 1);
  SDF::Obj* out = writer.End();
  if (!out) return nullptr;
  for (const char* key : {"Matrix", "BBox", "FormType", "Subtype", "Type"})
    if (SDF::Obj* v = source->FindObj(key)) out->Put(key, v->Clone());
  // A rewrite with the same verdicts is shared: the first one made is used.
  const UInt32 count = numbered ? r.Position() - first : 0;
  m_form_counts.emplace(source, count);
  auto [it, fresh] = m_form_cache.emplace(key_of(count), out);
  return it->second;
}

void Flattener::WriteLevel(FlattenPageReader& r, ElementWriter& writer, bool all_invisible, UInt32 depth) {
  const UInt32 length = m_verdict_count;
  while (Element* e = r.Next()) {
    const Int32 idx = r.LastIndex();
    const Byte v = !all_invisible && idx >= 0 && static_cast<UInt32>(idx) < length ? m_verdicts[idx] : V::kUnjudged;
    switch (e->GetType()) {
      case Element::e_text: {
        GState* gs = e->GetGState();
        // Asked only for text that does not stay: a font handle is not
        // copied for every kept run.
        auto type3 = [gs] {
          if (!gs) return false;
          if (gs->IsGStateImpl()) return static_cast<GStateImpl*>(gs)->FontRef().GetType() == Font::e_Type3;
          return gs->GetFont().GetType() == Font::e_Type3;
        };
        if (m_diagnostics && V::IsRendered(v) && e->IsOCVisible()) {
          Common::Rect box;
          if (e->GetBBox(box)) {
            box.Normalize();
            m_diagnostic_boxes.emplace_back(box, v);
          }
        }
        if (!e->IsOCVisible()) {
          writer.QueueGStateChanges(e);
        } else if (!all_invisible && idx >= 0 && (v == V::kKeep || v == V::kInvisible || v == V::kTextFreeGroup)) {
          WriteTextCopy(writer, *e, false);
        } else if (m_invisible_text && v != V::kOutsidePage && ((m_rules & e_type3_text) || !type3())) {
          WriteTextCopy(writer, *e, true);
        } else {
          writer.QueueGStateChanges(e);
        }
        break;
      }
      case Element::e_form: {
        writer.QueueGStateChanges(e);
        // The queue holds the transformation that places the form; the
        // form's content must not take it over and write it again.
        if (GState* gs = e->GetGState(); gs && gs->IsGStateImpl())
          static_cast<GStateImpl*>(gs)->AccumulatedTransform() = Matrix2D();
        SDF::Obj* source = e->GetXObject();
        const bool group = source && IsTransparencyGroup(source);
        if (!source || !e->IsOCVisible() || (group && !m_invisible_text) || r.IsFormEmpty()) break;
        SDF::Obj* rewritten = RewriteForm(r, *e, all_invisible || group, depth);
        if (!rewritten) break;
        e->SetXObject(rewritten);
        {
          ShadowElement placed;
          placed.Retarget(e);
          NormaliseForOutput(*placed.GetGState());
          writer.WriteElement(&placed);
        }
        e->SetXObject(source);
        break;
      }
      case Element::e_group_begin:
        if (v == V::kTextFreeGroup) {
          // The whole group is in the background: its elements are passed over.
          writer.QueueGStateChanges(e);
          r.ClearChangeList();
          Int64 open = 1;
          while (open > 0) {
            Element* in = r.Next();
            if (!in) break;
            if (in->GetType() == Element::e_group_begin) ++open;
            else if (in->GetType() == Element::e_group_end) --open;
            r.ClearChangeList();
          }
          continue;
        }
        writer.WriteElement(e);
        break;
      case Element::e_text_begin:
      case Element::e_text_new_line:
      case Element::e_text_end:
      case Element::e_group_end: writer.WriteElement(e); break;
      default: writer.QueueGStateChanges(e); break;
    }
    r.ClearChangeList();
  }
}

void Flattener::WriteKeptContent(const Page& old_page, ElementWriter& writer) {
  FlattenPageReader& r = *m_reader;
  r.SetVerdicts(m_verdicts.get(), m_verdict_count, false);
  const ReaderEndGuard end = r.GuardedBegin(old_page.GetSDFObj(), m_oc_eval.get());
  WriteLevel(r, writer, false, 0);
}


void Flattener::SizeVerdicts(UInt32 numbered) {
  const size_t table = std::max<size_t>(numbered, kMinVerdicts);
  if (m_verdict_size != table) {
    m_verdicts.reset();
    m_verdict_size = 0;
    m_verdict_count = 0;
    m_verdicts.reset(static_cast<Byte*>(std::calloc(table, 1)));
    if (!m_verdicts) throw std::bad_alloc();
    m_verdict_size = table;
  } else {
    std::memset(m_verdicts.get(), V::kUnjudged, std::min<size_t>(m_verdict_count, table));
  }
  m_verdict_count = std::max<UInt32>(numbered, 1);
}

bool Flattener::RewritePage(Page& page) {
  m_override_invisible.clear();
  m_override_outside.clear();
  m_override_groups.clear();
  m_override_transparent.clear();
  m_kept_unlooked.clear();
  m_last_images.clear();
  m_diagnostic_boxes.clear();
  SDF::Obj* old_obj = page.GetSDFObj();
  RotationGuard rotation(page);
  const Common::Rect page_box = PageBox(page);
  // Notes of another page's walk do not serve this one.
  m_drawn_notes.Reset(page_box, false);
  if (!HasArea(page_box)) return false;

  auto count = m_element_counts.find(old_obj->GetObjNum());
  const ElementCount known = count == m_element_counts.end() ? ElementCount() : count->second;
  SizeVerdicts(known.numbered);

  // Images are decoded once for the page's renders: the analysis and the
  // background bands share what comes to the same reduction.
  ReducedImageReuse page_images;
  PageRenderContext& ctx = m_rasterizer->Context();
  struct ReuseScope {
    PageRenderContext& c;
    ~ReuseScope() { c.image_reuse = nullptr; }
  } reuse_scope{ctx};
  ctx.image_reuse = &page_images;

  Common::Rect analysis_box = page_box;
  bool render = true;
  bool analysed = false;
  if (!known.complete) {
    // The page check stopped reading once its answer was known: the first
    // walk that reads the whole page gives the number of elements. Until
    // then the table's whole length bounds the walk, so every element it
    // numbers is inside; the count then covers every entry written.
    UInt32 exact = 0;
    {
      struct Settle {
        Flattener& f;
        UInt32 floor;
        ~Settle() { f.m_verdict_count = std::max<UInt32>({f.m_reader->Position(), floor, 1}); }
      } settle{*this, known.numbered};
      m_verdict_count = static_cast<UInt32>(std::min<size_t>(m_verdict_size, 0xFFFFFFFFu));
      if (m_analysis) {
        render = AnalyseText(page, page_box, analysis_box);
        analysed = true;
      } else {
        FlattenPageReader& r = *m_reader;
        r.SetVerdicts(nullptr, 0, false);
        const ReaderEndGuard end = r.GuardedBegin(old_obj, m_oc_eval.get());
        while (r.Next()) r.ClearChangeList();
      }
      exact = m_reader->Position();
    }
    if (exact > m_verdict_size) {
      // More elements than the table holds: it grows, and the analysis is
      // made again over the whole count.
      if (!VerdictsFit(old_obj, exact)) return false;
      SizeVerdicts(exact);
      m_override_invisible.clear();
      m_override_outside.clear();
      m_override_groups.clear();
      m_override_transparent.clear();
      analysis_box = page_box;
      render = true;
      analysed = false;
    }
    m_verdict_count = std::max<UInt32>(exact, 1);
    m_element_counts[old_obj->GetObjNum()] = ElementCount{exact, true};
  }
  if (m_analysis && !analysed) render = AnalyseText(page, page_box, analysis_box);
  if (render) {
    m_stats.analysis_render = true;
    m_stats.analysis_box = analysis_box;
    RunAnalysisRender(page, page_box, analysis_box);
    // The render judges every run it draws; a run the analysis asked no
    // look at lies under nothing and inside its clip, so what the render
    // says of it comes from the edge of the analysed area, which is no
    // clip of the page.
    if (m_analysis)
      for (const UInt32 index : m_kept_unlooked)
        if (index < m_verdict_count) m_verdicts[index] = V::kKeep;
    if (m_diagnostics) m_diagnostic_boxes.emplace_back(analysis_box, V::kUnjudged);
  }
  ApplyOverrides();

  Common::Rect drawn;
  if (!DrawnArea(page, drawn)) return false;
  std::vector<std::pair<SDF::Obj*, Common::Rect>> images = RenderBackground(page, drawn, rotation.rotation);
  if (images.empty()) return false;

  SDF::SDFDoc& doc = m_doc.GetSDFDoc();
  // The page's own readers have ended: the new page is written and swapped
  // in under the document's write lock.
  SDF::DocLockGuard lock(doc, true);
  SDF::Obj* new_obj = PageCreate(doc, Common::Rect(0, 0, 612, 792));
  Page new_page(new_obj);
  SDF::Obj* old_resources = old_obj->FindObj("Resources");
  if (!old_resources) old_resources = page.FindInheritedResources();
  // One level deep, so that additions to the copy leave the old resources alone.
  SDF::Obj* resources = CopyResourceDictOneLevel(old_resources ? old_resources->Resolve() : nullptr, doc);
  // DeviceRGB colours of the kept content are converted when the page is
  // composed in another space: CMYK, or (no group yet) under overprint.
  {
    SDF::Obj* group = new_obj->FindObj("Group");
    SDF::Obj* cs = group && group->IsDict() ? group->FindObj("CS") : nullptr;
    const char* name = cs && cs->IsName() ? cs->GetName() : nullptr;
    m_convert_rgb = name && !std::strcmp(name, "DeviceRGB")    ? false
                    : name && !std::strcmp(name, "DeviceCMYK") ? true
                                                               : m_overprint;
  }
  {
    ElementWriter writer;
    writer.Begin(new_page, ElementWriter::e_replacement, false, m_compress_content, resources);
    ElementBuilder builder;
    // A turned image is drawn turned back: its top row along the edge the
    // shown page has at the top.
    const bool turned = SwapsBackground(rotation.rotation);
    const bool right_on_top = rotation.rotation == Page::e_270;
    for (const auto& [image, rect] : images) {
      const double w = rect.Width(), h = rect.Height();
      const Matrix2D place = !turned        ? Matrix2D(w, 0, 0, h, rect.x1, rect.y1)
                             : right_on_top ? Matrix2D(0, -h, w, 0, rect.x1, rect.y2)
                                            : Matrix2D(0, h, -w, 0, rect.x2, rect.y1);
      Element* e = builder.CreateFormWithMatrix(image, place);
      writer.WriteElementInGroup(e);
    }
    WriteKeptContent(page, writer);
    writer.End();
  }
  new_page.SetMediaBox(page_box.x1, page_box.y1, page_box.x2, page_box.y2);
  // The other boxes as they were, clipped to the new media box.
  for (const char* key : {"BleedBox", "TrimBox", "ArtBox"}) {
    SDF::Obj* v = page.FindInheritedEntry(key);
    if (!v || !v->Resolve() || !v->Resolve()->IsArray()) continue;
    Rect r(v->Resolve());
    r.Normalize();
    Common::Rect clipped;
    if (!clipped.Intersect(r, page_box)) continue;
    new_obj->Put(key, SDF::CreateRectArray(clipped.x1, clipped.y1, clipped.x2, clipped.y2));
  }
  page.SetRotation(rotation.rotation);
  new_page.SetRotation(rotation.rotation);
  rotation.rotation = 0;
  new_obj->Put("Group", mp_group->Clone());
  for (const char* key : {"Parent", "Annots", "Group", "StructParents", "Tabs", "UserUnit"})
    if (SDF::Obj* v = old_obj->FindObj(key)) new_obj->Put(key, v->Clone());
  // Everything is written: only now does the new page take the old one's place.
  doc.Swap(static_cast<Int32>(old_obj->GetObjNum()), static_cast<Int32>(new_obj->GetObjNum()));
  m_last_images = std::move(images);
  return true;
}

}  // namespace PDF
}  // namespace zel
