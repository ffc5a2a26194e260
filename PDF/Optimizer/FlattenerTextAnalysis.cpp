// The flattener's geometric text analysis: one walk of the page that gives
// each numbered text element its first verdict, lists the elements that
// show nothing, the q ... Q groups without text, text outside the page and
// transparent text, and marks the text that needs the pixel-level look of
// the analysis render (text that later paint may cover, or that is cut by
// its clip). Only the union of the marked text is rendered for analysis.
#include <algorithm>
#include <cmath>

#include "PDF/ColorSpace.h"
#include "PDF/Element.h"
#include "PDF/FlattenPageReader.h"
#include "PDF/Font.h"
#include "PDF/GState.h"
#include "PDF/GlyphBoxes.h"
#include "PDF/GStateImpl.h"
#include "PDF/Optimizer/Flattener.h"
#include "PDF/Render/FlattenVerdicts.h"
#include "SDF/Objects.h"
#include "SDF/MatrixReader.h"

namespace zel {
namespace PDF {

namespace V = FlattenVerdict;

namespace {

// Closed intervals: boxes that only touch still meet.
bool Meets(const Common::Rect& a, const Common::Rect& b) noexcept {
  return a.x1 <= b.x2 && b.x1 <= a.x2 && a.y1 <= b.y2 && b.y1 <= a.y2;
}

// The overlap of two normalised boxes; false when they do not meet. A
// box of no width or height (a hairline) is still an overlap.
bool Clip(const Common::Rect& a, const Common::Rect& b, Common::Rect& out) noexcept {
  if (!Meets(a, b)) return false;
  out = Common::Rect(std::max(a.x1, b.x1), std::max(a.y1, b.y1), std::min(a.x2, b.x2), std::min(a.y2, b.y2));
  return true;
}

bool SameBox(const Common::Rect& a, const Common::Rect& b) noexcept {
  return a.x1 == b.x1 && a.y1 == b.y1 && a.x2 == b.x2 && a.y2 == b.y2;
}

bool NoRotation(const Matrix2D& m) noexcept { return m.m_b == 0 && m.m_c == 0; }

// Whether the path is one axis-aligned rectangle: a lone rectangle
// operator, or a move, three lines along the axes and an optional close
// (an optional fourth line back to the start), under a transformation
// without rotation or skew.
bool IsAxisRectangle(Element& e) {
  if (!NoRotation(e.GetCTM())) return false;
  const Int32 n = e.GetPathTypesCount();
  const Byte* t = e.GetPathTypes();
  const double* p = e.GetPathPoints();
  if (!t || !p) return false;
  if (n == 1) return t[0] == 5;
  if (n == 2 && t[0] == 5 && t[1] == 6) return true;
  if (n < 4 || n > 6 || t[0] != 1 || t[1] != 2 || t[2] != 2 || t[3] != 2) return false;
  Int32 lines = 3;
  if (n >= 5 && t[4] == 2) ++lines;
  if (n == 6 && (t[4] != 2 || t[5] != 6)) return false;
  if (n == 5 && t[4] != 2 && t[4] != 6) return false;
  if (e.GetPathPointCount() < 2 * (lines + 1)) return false;
  // Corners 0..3, each side along an axis, the path ending where it began.
  for (Int32 i = 0; i < 4; ++i) {
    const double* a = p + 2 * i;
    const double* b = p + 2 * ((i + 1) % 4);
    if (a[0] != b[0] && a[1] != b[1]) return false;
  }
  if (lines == 4 && (p[8] != p[0] || p[9] != p[1])) return false;
  return true;
}

// Whether some segment of the path (its box, mapped by the current
// transformation, without the line width) meets `box`.
bool AnySegmentMeets(Element& e, const Common::Rect& box) {
  const Int32 n = e.GetPathTypesCount();
  const Byte* t = e.GetPathTypes();
  const double* p = e.GetPathPoints();
  const Int32 count = e.GetPathPointCount();
  if (!t || !p) return false;
  const Matrix2D m = e.GetCTM();
  auto at = [&](double x, double y) {
    double px = x, py = y;
    m.Mult(px, py);
    return Common::Point{px, py};
  };
  auto meets = [&](std::initializer_list<Common::Point> pts) {
    Common::Rect r(pts.begin()->x, pts.begin()->y, pts.begin()->x, pts.begin()->y);
    for (const Common::Point& q : pts) r.IncludePoint(q);
    r.Normalize();
    return Meets(r, box);
  };
  Int32 k = 0;
  Common::Point start{0, 0}, cur{0, 0};
  for (Int32 i = 0; i < n; ++i) {
    switch (t[i]) {
      case 1:
        if (k + 2 > count) return false;
        cur = start = at(p[k], p[k + 1]);
        k += 2;
        break;
      case 2: {
        if (k + 2 > count) return false;
        const Common::Point q = at(p[k], p[k + 1]);
        if (meets({cur, q})) return true;
        cur = q;
        k += 2;
        break;
      }
      case 3: {
        if (k + 6 > count) return false;
        const Common::Point a = at(p[k], p[k + 1]), b = at(p[k + 2], p[k + 3]), c = at(p[k + 4], p[k + 5]);
        if (meets({cur, a, b, c})) return true;
        cur = c;
        k += 6;
        break;
      }
      case 5: {
        if (k + 4 > count) return false;
        const double x = p[k], y = p[k + 1], w = p[k + 2], h = p[k + 3];
        const Common::Point c0 = at(x, y), c1 = at(x + w, y), c2 = at(x + w, y + h), c3 = at(x, y + h);
        if (meets({c0, c1}) || meets({c1, c2}) || meets({c2, c3}) || meets({c3, c0})) return true;
        cur = start = c0;
        k += 4;
        break;
      }
      case 6:
        if (meets({cur, start})) return true;
        cur = start;
        break;
      default: return true;  // unknown data: assume it shows
    }
  }
  return false;
}

// Text positions (in the text list) on a grid over the page box: one list
// of every text and one of the texts not marked yet, so that a box looks
// only at the texts of its cells.
class TextGrid {
 public:
  static constexpr Int32 kCells = 64;
  explicit TextGrid(const Common::Rect& page) : m_page(page), m_all(kCells * kCells), m_unmarked(kCells * kCells) {}

  void Add(UInt32 pos, const Common::Rect& box) {
    Int32 x0, y0, x1, y1;
    if (!Range(box, x0, y0, x1, y1)) return;
    for (Int32 y = y0; y <= y1; ++y)
      for (Int32 x = x0; x <= x1; ++x) {
        m_all[Cell(x, y)].push_back(pos);
        m_unmarked[Cell(x, y)].push_back(pos);
        ++m_unmarked_entries;
      }
  }

  // Whether a text in the grid has a box meeting `box`.
  template <class BoxOf>
  bool Any(const Common::Rect& box, BoxOf box_of) const {
    Int32 x0, y0, x1, y1;
    if (!Range(box, x0, y0, x1, y1)) return false;
    for (Int32 y = y0; y <= y1; ++y)
      for (Int32 x = x0; x <= x1; ++x)
        for (UInt32 t : m_all[Cell(x, y)])
          if (Meets(box_of(t), box)) return true;
    return false;
  }

  // Calls `hit` for each unmarked text before `limit` whose box meets
  // `box`; texts that are marked by now leave the cells.
  template <class BoxOf, class Marked, class Hit>
  void Unmarked(const Common::Rect& box, UInt32 limit, BoxOf box_of, Marked marked, Hit hit) {
    // Once every text is marked the cells are empty: large paints late on
    // a page need not visit them.
    if (m_unmarked_entries == 0) return;
    Int32 x0, y0, x1, y1;
    if (!Range(box, x0, y0, x1, y1)) return;
    for (Int32 y = y0; y <= y1; ++y)
      for (Int32 x = x0; x <= x1; ++x) {
        std::vector<UInt32>& cell = m_unmarked[Cell(x, y)];
        size_t keep = 0;
        for (size_t i = 0; i < cell.size(); ++i) {
          const UInt32 t = cell[i];
          if (marked(t)) continue;
          cell[keep++] = t;
          if (t < limit && Meets(box_of(t), box)) hit(t);
        }
        m_unmarked_entries -= cell.size() - keep;
        cell.resize(keep);
      }
  }

 private:
  static size_t Cell(Int32 x, Int32 y) { return static_cast<size_t>(y * kCells + x); }
  bool Range(const Common::Rect& box, Int32& x0, Int32& y0, Int32& x1, Int32& y1) const {
    const double w = m_page.Width(), h = m_page.Height();
    if (!(w > 0) || !(h > 0) || !Meets(box, m_page)) return false;
    auto cell = [](double v) { return static_cast<Int32>(std::clamp(v, 0.0, kCells - 1.0)); };
    x0 = cell((box.x1 - m_page.x1) / w * kCells);
    x1 = cell((box.x2 - m_page.x1) / w * kCells);
    y0 = cell((box.y1 - m_page.y1) / h * kCells);
    y1 = cell((box.y2 - m_page.y1) / h * kCells);
    return true;
  }

  Common::Rect m_page;
  std::vector<std::vector<UInt32>> m_all;
  std::vector<std::vector<UInt32>> m_unmarked;
  size_t m_unmarked_entries = 0;  // over all cells of m_unmarked
};

struct ClipEntry {
  Common::Rect box;
  bool rectangular = true;
};

struct GroupEntry {
  bool has_text = false;
  Int32 first = -1;
};

}  // namespace

// The walk itself, over the flattener's reader.
class Flattener::TextAnalysis {
 public:
  TextAnalysis(Flattener& f, const Common::Rect& page_box)
      : m_f(f),
        m_r(*f.m_reader),
        m_page(page_box),
        m_grid(page_box),
        m_table(f.m_verdicts.get()),
        m_length(f.m_verdict_count) {
    m_clips.push_back(ClipEntry{page_box, true});
    m_groups.push_back(GroupEntry{});
  }

  void Level(UInt32 depth) {
    while (Element* e = m_r.Next()) {
      One(*e, depth);
      m_r.ClearChangeList();
    }
  }

  bool Requested() const noexcept { return m_requested; }
  // The kept text that no later paint, clip or blend asked to be looked at.
  void KeptUnlooked(std::vector<UInt32>& out) const {
    out.clear();
    for (size_t t = 0; t < m_texts.size(); ++t)
      if (!m_marked[t] && m_table[m_texts[t].index] == V::kKeep) out.push_back(m_texts[t].index);
  }
  const Common::Rect& Area() const noexcept { return m_area; }
  bool HasArea() const noexcept { return m_area_set; }

 private:
  struct Text {
    UInt32 index;
    Common::Rect box;
  };

  void One(Element& e, UInt32 depth) {
    const Int32 idx = m_r.LastIndex();
    const UInt32 index = idx < 0 ? m_length : static_cast<UInt32>(idx);
    const Int32 type = e.GetType();
    // Page-level elements are also noted for the drawn area.
    const bool noting = depth == 0 && idx >= 0;
    // The element's box, asked once for the analysis and the notes.
    Common::Rect box;
    bool has_box = false;
    if (type == Element::e_path || type == Element::e_image || type == Element::e_inline_image ||
        type == Element::e_shading || type == Element::e_form ||
        (type == Element::e_text && e.GetGState() && (index < m_length || noting))) {
      has_box = e.GetBBox(box);
      if (has_box) box.Normalize();
    }
    if (noting) m_f.m_drawn_notes.Note(e, static_cast<UInt32>(idx), has_box, box);
    // The drawn area and the bands take the run's own box (which the band
    // culling widens by the font's box); the verdicts take its ink, the
    // union of its glyphs' boxes, where its glyphs have outlines. A run
    // whose own box reaches into the page is not taken for outside it (and
    // dropped) because its ink lies just beyond the edge.
    if (type == Element::e_text && has_box && index < m_length) {
      Common::Rect ink;
      if (m_f.m_glyph_boxes->TextElementBox(e, ink)) {
        ink.Normalize();
        if (Meets(ink, m_page) || !Meets(box, m_page)) box = ink;
      }
    }
    switch (type) {
      case Element::e_group_begin:
        m_clips.push_back(m_clips.back());
        m_groups.push_back(GroupEntry{false, idx});
        break;
      case Element::e_group_end:
        if (m_groups.size() > 1) {
          const GroupEntry g = m_groups.back();
          m_groups.pop_back();
          if (m_clips.size() > 1) m_clips.pop_back();
          if (g.has_text) m_groups.back().has_text = true;
          else if (g.first >= 0) m_f.m_override_groups.push_back(static_cast<UInt32>(g.first));
        }
        break;
      case Element::e_text_begin: m_text_clip_set = false; break;
      case Element::e_text_end:
        // Clipping text clips what follows the text object by the glyphs.
        if (m_text_clip_set) {
          ClipEntry& top = m_clips.back();
          Common::Rect c;
          top.box = Clip(top.box, m_text_clip, c) ? c : Common::Rect(0, 0, 0, 0);
          top.rectangular = false;
          m_text_clip_set = false;
        }
        break;
      case Element::e_text: TextElement(e, index, has_box, box); break;
      case Element::e_path: Path(e, index, has_box, box); break;
      case Element::e_image:
      case Element::e_inline_image:
      case Element::e_shading: Painted(has_box, box, index, false); break;
      case Element::e_form: Form(e, index, depth, has_box, box); break;
      default: break;
    }
  }

  // Visibility of a box under the top clip and the page box; `clipped`
  // when the clip changes it or is not a rectangle.
  bool Visible(const Common::Rect& box, Common::Rect& shown, bool& clipped) const {
    const ClipEntry& top = m_clips.back();
    Common::Rect on_page;
    if (!Clip(box, m_page, on_page) || !Clip(on_page, top.box, shown)) {
      clipped = true;
      return false;
    }
    clipped = !top.rectangular || !SameBox(shown, box);
    return true;
  }

  void Path(Element& e, UInt32 index, bool has_box, const Common::Rect& box) {
    const bool paints = e.IsFilled() || e.IsStroked();
    // A painting operator without a path (a fill right after a stroke)
    // shows nothing; it is not a paint over the whole clip.
    bool unseen = false;
    if (paints && has_box && e.IsStroked() && !e.IsFilled()) {
      // A stroke around the page whose segments all lie outside it shows nothing.
      Common::Rect on_page;
      if (Clip(box, m_page, on_page) && SameBox(on_page, m_page) && !AnySegmentMeets(e, m_page)) unseen = true;
    }
    if (paints) Painted(has_box, box, index, unseen);
    if (e.IsClippingPath()) {
      ClipEntry& top = m_clips.back();
      if (has_box) {
        Common::Rect c;
        top.box = Clip(top.box, box, c) ? c : Common::Rect(0, 0, 0, 0);
      }
      top.rectangular = top.rectangular && IsAxisRectangle(e);
    }
  }

  // A painted non-text element: earlier text under it needs the pixel
  // look; one that shows nowhere is passed over by the background render.
  void Painted(bool has_box, Common::Rect box, UInt32 index, bool unseen) {
    if (!has_box) box = m_clips.back().box;
    Common::Rect shown;
    bool clipped = false;
    if (unseen || !Visible(box, shown, clipped)) {
      if (index < m_length) m_f.m_override_invisible.push_back(index);
      return;
    }
    m_grid.Unmarked(
        shown, static_cast<UInt32>(m_texts.size()), [&](UInt32 t) -> const Common::Rect& { return m_texts[t].box; },
        [&](UInt32 t) { return m_marked[t] != 0; }, [&](UInt32 t) { m_hits.push_back(t); });
    MarkHits();
  }

  void Form(Element& e, UInt32 index, UInt32 depth, bool has_box, const Common::Rect& box) {
    SDF::Obj* form = e.GetXObject();
    const bool visible = e.IsOCVisible();
    // A form may hold kept text: its group stays.
    m_groups.back().has_text = true;
    if (form && m_r.NumbersForm(form, visible)) {
      if (m_r.IsFormEmpty()) return;
      ClipEntry inner = m_clips.back();
      if (has_box) {
        Common::Rect c;
        inner.box = Clip(inner.box, box, c) ? c : Common::Rect(0, 0, 0, 0);
      }
      inner.rectangular = inner.rectangular && NoRotation(e.GetCTM() * FormMatrix(form));
      const size_t height = m_clips.size();
      m_clips.push_back(inner);
      const ReaderEndGuard leave = m_r.GuardedFormBegin();
      Level(depth + 1);
      m_clips.resize(height);
      return;
    }
    // Not entered (a transparency group, or nesting too deep): its box is
    // what it paints.
    if (visible) Painted(has_box, box, m_length, false);
    (void)index;
  }

  static Matrix2D FormMatrix(SDF::Obj* form) { return SDF::ReadMatrixEntry(form); }

  Byte FirstVerdict(GState& gs, Int32 mode) const {
    if (mode >= 4 && mode <= 7) return V::kClipped;
    // The font is read in place where the state allows (no handle copy a run).
    if ((m_f.m_rules & e_type3_text) &&
        (gs.IsGStateImpl() ? static_cast<GStateImpl&>(gs).FontRef().GetType() : gs.GetFont().GetType()) ==
            Font::e_Type3)
      return V::kType3;
    const bool fills = mode == 0 || mode == 2 || mode == 4 || mode == 6;
    const bool strokes = mode == 1 || mode == 2 || mode == 5 || mode == 6;
    // Colour spaces are asked for only where the mode paints with them.
    if ((m_f.m_rules & e_pattern_text) &&
        ((fills && gs.GetFillColorSpace().GetType() == ColorSpace::e_pattern) ||
         (strokes && gs.GetStrokeColorSpace().GetType() == ColorSpace::e_pattern)))
      return V::kPatterns;
    if ((m_f.m_rules & e_opacity_check) &&
        ((fills && gs.GetFillAlpha() != 1) || (strokes && gs.GetStrokeAlpha() != 1)))
      return V::kTransparentText;
    if ((m_f.m_rules & e_stroked_text) && strokes) return V::kPatterns;
    return V::kKeep;
  }

  void TextElement(Element& e, UInt32 index, bool has_box, const Common::Rect& box) {
    m_groups.back().has_text = true;
    GState* gs = e.GetGState();
    if (index >= m_length || !gs) return;  // unnumbered text is drawn, never kept
    const Int32 mode = gs->GetTextRenderMode();
    const Byte v = FirstVerdict(*gs, mode);
    // The run's own box (taken by One): glyph outline boxes put some runs
    // of real files off their place, and a run taken for outside the page
    // is dropped.
    if (has_box && mode >= 4 && mode <= 7) {
      if (!m_text_clip_set) m_text_clip = box, m_text_clip_set = true;
      else m_text_clip.Union(box);
    }
    Common::Rect shown;
    bool clipped = false;
    if (has_box && !Visible(box, shown, clipped)) {
      if (!Meets(box, m_page)) m_f.m_override_outside.push_back(index);
      else V::Mark(m_table, m_length, index, V::kClipped);
      return;
    }
    V::Mark(m_table, m_length, index, v);
    if (v == V::kTransparentText) m_f.m_override_transparent.push_back(index);
    if (!has_box || !(box.Width() > 0)) return;
    auto box_of = [&](UInt32 t) -> const Common::Rect& { return m_texts[t].box; };
    const bool rendered = V::IsRendered(m_table[index]);
    const bool earlier = rendered && m_grid.Any(box, box_of);
    const UInt32 pos = static_cast<UInt32>(m_texts.size());
    m_texts.push_back(Text{index, box});
    m_marked.push_back(0);
    m_grid.Add(pos, box);
    if (rendered) {
      // Going into the background whatever the render finds, this text
      // needs no look of its own; the kept text it may cover does.
      m_marked[pos] = 1;
      if (earlier) {
        m_grid.Unmarked(
            box, pos, box_of, [&](UInt32 q) { return m_marked[q] != 0; }, [&](UInt32 q) { m_hits.push_back(q); });
        MarkHits();
      }
      return;
    }
    const Int32 bm = gs->GetBlendMode();
    const bool plain = !gs->GetSoftMask() && (bm == 0 || bm == 1) && !(m_f.m_overprint && gs->GetFillOverprint());
    // Kept text over other text is judged by the later text; clipped text
    // is looked at in any case, as the render measures how much of it the
    // clip takes.
    if (!plain || clipped) Mark(pos);
  }

  // Marks a text for the pixel look, with the earlier texts under it.
  void Mark(UInt32 pos) {
    m_hits.push_back(pos);
    MarkHits();
  }

  void MarkHits() {
    auto box_of = [&](UInt32 t) -> const Common::Rect& { return m_texts[t].box; };
    while (!m_hits.empty()) {
      const UInt32 t = m_hits.back();
      m_hits.pop_back();
      if (m_marked[t]) continue;
      m_marked[t] = 1;
      m_requested = true;
      if (!m_area_set) m_area = m_texts[t].box, m_area_set = true;
      else m_area.Union(m_texts[t].box);
      m_grid.Unmarked(
          m_texts[t].box, t, box_of, [&](UInt32 q) { return m_marked[q] != 0; },
          [&](UInt32 q) { m_hits.push_back(q); });
    }
  }

  Flattener& m_f;
  FlattenPageReader& m_r;
  Common::Rect m_page;
  TextGrid m_grid;
  Byte* m_table;
  UInt32 m_length;
  std::vector<ClipEntry> m_clips;
  std::vector<GroupEntry> m_groups;
  std::vector<Text> m_texts;
  std::vector<Byte> m_marked;
  std::vector<UInt32> m_hits;
  Common::Rect m_area;
  bool m_area_set = false;
  bool m_requested = false;
  Common::Rect m_text_clip;
  bool m_text_clip_set = false;
};

bool Flattener::AnalyseText(const Page& page, const Common::Rect& page_box, Common::Rect& area) {
  FlattenPageReader& r = *m_reader;
  r.SetVerdicts(m_verdicts.get(), m_verdict_count, false);
  // Most text of such a walk is kept and never drawn: fonts' boxes wait.
  m_drawn_notes.Reset(page_box, true);
  const ReaderEndGuard end = r.GuardedBegin(page.GetSDFObj(), m_oc_eval.get());
  TextAnalysis walk(*this, page_box);
  walk.Level(0);
  m_drawn_notes.Finish(r.Position());
  walk.KeptUnlooked(m_kept_unlooked);
  if (!walk.Requested()) return false;
  // The marked text grown by three units, on the page.
  area = page_box;
  if (walk.HasArea()) {
    Common::Rect grown = walk.Area();
    grown.Inflate(3);
    if (!Clip(grown, page_box, area)) area = Common::Rect(page_box.x1, page_box.y1, page_box.x1, page_box.y1);
  }
  return true;
}

}  // namespace PDF
}  // namespace zel
