// Path elements as SVG paths, and clipping paths as a clip-path definition
// with a group that stays open until the enclosing nesting level closes
// (so a clip lasts until the graphics state is restored, as in PDF).
#include <cstring>
#include <functional>

#include "Common/ColorPt.h"
#include "Common/Exception.h"
#include "PDF/ColorSpace.h"
#include "PDF/Element.h"
#include "PDF/GState.h"
#include "converter/ConverterState.h"
#include "converter/ElementWriters.h"
#include "converter/FastFormat.h"
#include "converter/StyleRecord.h"
#include "converter/XmlText.h"

namespace zel {
namespace dravik {

namespace {

bool IsPatternSpace(const PDF::ColorSpace& cs) {
  return cs.IsValid() && cs.GetType() == PDF::ColorSpace::e_pattern;
}

void WriteClipBlock(ConverterState& state, PDF::Element& path) {
  state.WriteFormatted("<clipPath id=\"clp%d\"", ++state.m_page.clip_counter);
  state.Writer().WriteString(path.IsClipWindingFill() ? " clip-rule=\"nonzero\">\n<path"
                                                      : " clip-rule=\"evenodd\">\n<path");
  WritePathData(state, path, [&] { state.Writer().WriteString("/>\n<path"); });
  state.Writer().WriteString("/>\n</clipPath>\n");
  state.m_page.groups.OpenClip(state, state.m_page.clip_counter);
}

}  // namespace

namespace {

// One segment's text at most: a rectangle's eight numbers (at most 12
// bytes each, as -1.2346e+308) with its letters and spaces.
constexpr std::size_t kMaxSegmentBytes = 128;
// Path data is cut where a subpath starts once a piece holds this much, so
// that a subpath is rarely cut in the middle.
constexpr std::size_t kSubpathCutBytes = kMaxXmlValueBytes - kMaxXmlValueBytes / 10;

// Collects the text of path segments, each number as "%.5g" writes it, and
// hands it to the writer in pieces.
class PathText {
 public:
  explicit PathText(Filters::FilterWriter& writer) : m_writer(writer) {}
  PathText(const PathText&) = delete;
  PathText& operator=(const PathText&) = delete;

  // `text` is a literal of at most kMaxLiteral bytes.
  void Literal(const char* text, std::size_t n) {
    Reserve(kMaxLiteral);
    std::memcpy(m_end, text, n);
    m_end += n;
  }
  void Number(double v) {
    Reserve(kGeneralChars);
    m_end += FormatGeneral(m_end, v, 5);
  }
  // "<x> <y>" of one point.
  void Point(double x, double y) {
    Number(x);
    *m_end++ = ' ';
    Number(y);
  }
  void Flush() {
    m_flushed += static_cast<std::size_t>(m_end - m_text);
    if (m_end != m_text) m_writer.WriteBuffer(m_text, static_cast<std::size_t>(m_end - m_text));
    m_end = m_text;
  }
  // Bytes collected so far, flushed or not.
  std::size_t Size() const { return m_flushed + static_cast<std::size_t>(m_end - m_text); }

 private:
  static constexpr std::size_t kMaxLiteral = 8;
  void Reserve(std::size_t n) {
    // One more byte for the separator a point writes between its numbers.
    if (static_cast<std::size_t>(m_text + sizeof m_text - m_end) < n + 1) Flush();
  }

  Filters::FilterWriter& m_writer;
  std::size_t m_flushed = 0;
  char m_text[4096];
  char* m_end = m_text;
};

}  // namespace

void WritePathData(ConverterState& state, PDF::Element& path, const std::function<void()>& between) {
  const Byte* types = path.GetPathTypes();
  const Int32 ntypes = path.GetPathTypesCount();
  if (!types || ntypes <= 0) return;
  const double* pts = path.GetPathPoints();
  const Int64 npts = pts ? path.GetPathPointCount() : 0;
  Int64 at = 0;
  PathText out(state.Writer());
  // The segments before a damaged one are written, as they come.
  auto need = [&](Int64 n) {
    if (npts - at >= n) return;
    out.Flush();
    throw Common::Exception("at + n <= count", __LINE__, "converter/PathWriter", "WritePathData",
                            "Corrupted path data.");
  };
  // Where the current piece of the data began, the current point, and the
  // start of the current subpath, with whether it lies in this piece.
  std::size_t piece_start = 0;
  double cur_x = 0, cur_y = 0, start_x = 0, start_y = 0;
  bool start_in_piece = true;
  const auto cut = [&] {
    out.Literal("\"", 1);
    out.Flush();
    between();
    piece_start = out.Size();
    out.Literal(" d=\"", 4);
    start_in_piece = false;
  };
  out.Literal(" d=\"", 4);
  for (Int32 i = 0; i < ntypes; ++i) {
    const double* p = pts + at;
    const Byte type = types[i];
    const std::size_t piece_bytes = out.Size() - piece_start;
    if ((type == 1 || type == 5) && piece_bytes > kSubpathCutBytes) {
      cut();
    } else if (type != 1 && type != 5 && piece_bytes > kMaxXmlValueBytes - kMaxSegmentBytes) {
      // A subpath too long for one piece goes on from its current point.
      cut();
      out.Literal("M", 1);
      out.Point(cur_x, cur_y);
    }
    switch (type) {
      case 1:
        need(2);
        out.Literal("M", 1);
        out.Point(p[0], p[1]);
        cur_x = start_x = p[0];
        cur_y = start_y = p[1];
        start_in_piece = true;
        at += 2;
        break;
      case 2:
        need(2);
        out.Literal(" L", 2);
        out.Point(p[0], p[1]);
        cur_x = p[0];
        cur_y = p[1];
        at += 2;
        break;
      case 3:
        need(6);
        out.Literal(" C", 2);
        out.Point(p[0], p[1]);
        out.Literal(" ", 1);
        out.Point(p[2], p[3]);
        out.Literal(" ", 1);
        out.Point(p[4], p[5]);
        cur_x = p[4];
        cur_y = p[5];
        at += 6;
        break;
      case 5: {
        need(4);
        const double x = p[0], y = p[1], w = p[2], h = p[3];
        out.Literal("M", 1);
        out.Point(x, y);
        out.Literal(" L", 2);
        out.Point(x + w, y);
        out.Literal(" L", 2);
        out.Point(x + w, y + h);
        out.Literal(" L", 2);
        out.Point(x, y + h);
        out.Literal(" Z", 2);
        cur_x = start_x = x;
        cur_y = start_y = y;
        start_in_piece = true;
        at += 4;
        break;
      }
      case 6:
        if (start_in_piece) {
          out.Literal(" Z", 2);
        } else {
          // The subpath began in an earlier piece: the line back to its start.
          out.Literal(" L", 2);
          out.Point(start_x, start_y);
        }
        cur_x = start_x;
        cur_y = start_y;
        break;
      default:
        break;
    }
  }
  out.Literal("\"", 1);
  out.Flush();
}

void WritePath(ConverterState& state, PDF::Element& path, bool in_pattern_cell, const ColorPt* uncolored_color) {
  StyleRecord& style = state.CurrentStyle();
  Int32 stroke_pattern = 0;
  Int32 fill_pattern = 0;
  UpdateFillStyle(style, state.m_reader, path, state.m_page.fill_classes, in_pattern_cell, &state.m_page.pattern_counter,
                  &stroke_pattern, &fill_pattern, uncolored_color);
  UpdateStrokeStyle(style, state.m_reader, path, state.m_page.stroke_classes);

  const bool painted = path.IsFilled() || path.IsStroked();
  const bool clip = path.IsClippingPath();
  if (painted || clip || !style.fill_class.empty() || !style.stroke_class.empty())
    state.m_page.groups.BeginContent(state);
  if (painted || (!clip && (!style.fill_class.empty() || !style.stroke_class.empty()))) {
    const auto end_tag = [&] {
      WriteClassAttribute(style, state.Writer(), state.m_fill_class_flag, true, true);
      state.Writer().WriteString("/>\n");
    };
    state.Writer().WriteString("<path");
    WritePathData(state, path, [&] {
      end_tag();
      state.Writer().WriteString("<path");
    });
    end_tag();
  }
  if (clip) WriteClipBlock(state, path);

  PDF::GState& gs = *path.GetGState();
  // The path is written in its own user space, while a pattern's matrix
  // maps into the default space of the content stream it is defined in
  // (the page, or a form as it stands when the form is drawn): the pattern
  // element takes that space's matrix and then the way back from it to the
  // path's space.
  const Common::Matrix2D inverse_ctm = path.GetCTM().Inverse();
  const auto to_path_space = [&](bool fill) { return inverse_ctm * state.m_reader.GetElementBaseMatrix(&gs, fill); };
  if (path.IsStroked()) {
    const PDF::ColorSpace cs = gs.GetStrokeColorSpace();
    if (IsPatternSpace(cs) && (!in_pattern_cell || !cs.GetBaseColorSpace().IsValid())) {
      const Common::Matrix2D m = to_path_space(false);
      WritePattern(state, gs, false, stroke_pattern, nullptr, nullptr, &m);
    }
  }
  if (path.IsFilled()) {
    const PDF::ColorSpace cs = gs.GetFillColorSpace();
    if (IsPatternSpace(cs) && (!in_pattern_cell || !cs.GetBaseColorSpace().IsValid())) {
      const Common::Matrix2D m = to_path_space(true);
      const PDF::ColorSpace base = cs.GetBaseColorSpace();
      if (base.IsValid()) {
        ColorPt rgb;
        base.Convert2RGB(gs.GetFillColor(), rgb);
        WritePattern(state, gs, true, fill_pattern, nullptr, &rgb, &m);
      } else {
        WritePattern(state, gs, true, fill_pattern, nullptr, nullptr, &m);
      }
    }
  }
}

}  // namespace dravik
}  // namespace zel
