/*
 * Reduces the content of an appearance form to a byte string that can be compared with another.
 * AppearanceWalker::Walk opens the form in the reader and hands the loop to WalkElements, which
 * reports paths and text to the output and calls itself for nested forms. m_visited holds the
 * forms currently open and m_boxes their rounded boxes, so both must grow and shrink together with
 * the reader's form stack. AppearanceRecorder is the output that writes one tagged record for each
 * report. A 0 or false from any level ends the whole walk.
 */
#include "PDF/Annots/AppearanceWalk.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <exception>

#include "Common/Exception.h"
#include "Common/Rect.h"
#include "PDF/Annot.h"
#include "PDF/AnnotShared.h"
#include "PDF/Element.h"
#include "PDF/ElementReader.h"
#include "PDF/Font.h"
#include "PDF/GState.h"
#include "SDF/MatrixReader.h"
#include "SDF/ObjHelpers.h"
#include "SDF/Objects.h"

namespace zel {
namespace PDF {
namespace Annots {

namespace {

Common::Rect FormBox(SDF::Obj* form) {
  // Corners that ReadNumbers does not fill stay 0.
  double v[4] = {0, 0, 0, 0};
  SDF::Obj* bb = form->FindObj("BBox");
  ReadNumbers(bb ? bb->Resolve() : nullptr, v, 4);
  return Common::Rect(v[0], v[1], v[2], v[3]);
}

Common::Matrix2D FormMatrix(SDF::Obj* form) { return SDF::ReadMatrixEntry(form); }

// Infinite and NaN values become 0, and the clamp keeps the cast within Int32: 1e12 gives
// 2147483647. In the default rounding mode halves go to the even neighbour, so 2.5 gives 2.
Int32 Round(double v) {
  if (!std::isfinite(v)) return 0;
  return static_cast<Int32>(std::clamp(std::nearbyint(v), -2147483648.0, 2147483647.0));
}

void AppendBox(std::vector<Int32>& boxes, const Common::Rect& r) {
  ZEL_VERIFY(boxes.size() < 4u * 0xFFFFF00u, "required buffer exceeds maximum size");
  for (double v : {r.x1, r.y1, r.x2, r.y2}) boxes.push_back(Round(v));
}

// Six decimals are kept, so 12 becomes 12.000000 and smaller differences vanish from the record.
// Output beyond 63 characters is cut off.
std::string Format(double v) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%f", v);
  return buf;
}

}  // namespace

Int32 AppearanceWalker::Walk(SDF::Obj* form_in, ElementReader& reader, const Common::Matrix2D& m,
                             const Common::Matrix2D& placement, iAppearanceWalkOutput& out) {
  if (!SDF::IsUsableStream(form_in)) return 0;
  SDF::Obj* form = form_in->Resolve();
  try {
    // With identity matrices a form box of 0 0 10 20 becomes 0 0 400 800, so a difference of half
    // a unit still shows as 20 after rounding.
    const Common::Matrix2D all = placement * m * FormMatrix(form) * Common::Matrix2D(40, 0, 0, 40, 0, 0);
    Common::Rect box = Common::Rect::Transform(FormBox(form), all);
    box.Normalize();
    out.Start(Round(-box.x1), Round(-box.y1));  // negated before the clamp: -INT_MIN overflows
    AppendBox(m_boxes, box);
    SDF::Obj* res = form->FindObj("Resources");
    reader.Begin(form, res ? res->Resolve() : nullptr, nullptr, true);
    // The top form is listed from the start, so a nested form that draws it again is recognised as
    // a loop.
    m_visited.assign(1, form);
    // A refusal comes back as 0 and not as an exception, so the reader is closed after it as well.
    const Int32 ok = WalkElements(reader, all, out, 0);
    reader.End();
    return ok;
  } catch (const std::exception&) {
    return 0;
  }
}

Int32 AppearanceWalker::WalkElements(ElementReader& reader, const Common::Matrix2D& m, iAppearanceWalkOutput& out,
                                     Int32 depth) {
  while (Element* e = reader.Next()) {
    switch (e->GetType()) {
      case Element::e_path:
        if (!out.Path(*e, m)) return 0;
        break;
      case Element::e_text: {
        const bool has_codes = e->GetCharIterator() != e->GetCharIteratorEnd();
        // When text is recorded, its render mode is not looked at, so invisible text goes into the
        // record too; runs without bytes are left out.
        if (m_flags & kRecordText) {
          if (e->GetTextDataSize() > 0) {
            GState* gs = e->GetGState();
            const Font font = gs->GetFont();
            const Common::Matrix2D tm = e->GetTextMatrix();
            std::string matrix;
            for (double v : {tm.m_a, tm.m_b, tm.m_c, tm.m_d, tm.m_h, tm.m_v}) matrix += Format(v) + " ";
            out.Text(std::string(reinterpret_cast<const char*>(e->GetTextData()),
                                 static_cast<size_t>(e->GetTextDataSize())),
                     font.IsValid() ? font.GetName() : std::string(), Format(gs->GetFontSize()), matrix);
          }
        } else if (has_codes && e->GetGState()->GetTextRenderMode() != 3) {
          return 0;
        }
        break;
      }
      case Element::e_image:
      case Element::e_inline_image:
      case Element::e_shading:
        return 0;
      case Element::e_form: {
        SDF::Obj* xo = e->GetXObject();
        SDF::Obj* form = xo ? xo->Resolve() : nullptr;
        if (!form || !form->IsStream()) return 0;
        // A form inside itself, or nested too deep, is left at once.
        if (std::find(m_visited.begin(), m_visited.end(), form) != m_visited.end() || depth >= kMaxDepth) break;
        ZEL_VERIFY(m_visited.size() < 0x1FFFFE00u, "required buffer exceeds maximum size");
        m_visited.push_back(form);
        reader.FormBegin();
        // Built right after the push and FormBegin, so the form is left again on every way out,
        // including the return of 0 further down.
        FormExitGuard exit(reader, m_visited, m_boxes);
        const Common::Matrix2D fm = m * e->GetCTM() * FormMatrix(form);
        Common::Rect box = Common::Rect::Transform(FormBox(form), fm);
        box.Normalize();
        const size_t n = m_boxes.size();
        // A form whose rounded box equals the innermost one adds no box, and the guard hears of a
        // box only when one was appended.
        if (n < 4 || m_boxes[n - 4] != Round(box.x1) || m_boxes[n - 3] != Round(box.y1) ||
            m_boxes[n - 2] != Round(box.x2) || m_boxes[n - 1] != Round(box.y2)) {
          AppendBox(m_boxes, box);
          exit.AddBox();
        }
        // The matrix goes down unchanged; fm is used for the box alone.
        if (!WalkElements(reader, m, out, depth + 1)) return 0;
        break;
      }
      case Element::e_group_begin:
        ++m_nesting;
        break;
      case Element::e_group_end:
        --m_nesting;
        break;
      default:
        break;
    }
  }
  return 1;
}

namespace {
std::atomic<AppearancePathRecordingFn> g_path_recording{nullptr};
}  // namespace

void SetAppearancePathRecording(AppearancePathRecordingFn make) noexcept { g_path_recording.store(make); }

// The registration is read once, here. Recorders whose bytes are to be compared need the same one,
// as a path gives a D record with it and a P record without it.
AppearanceRecorder::AppearanceRecorder() {
  if (const AppearancePathRecordingFn make = g_path_recording.load()) m_paths = make();
}

AppearanceRecorder::~AppearanceRecorder() = default;

void AppearanceRecorder::Start(Int32 dx, Int32 dy) {
  m_bytes += "S " + std::to_string(dx) + " " + std::to_string(dy) + "\n";
}

void AppearanceRecorder::Text(const std::string& bytes, const std::string& font, const std::string& size,
                              const std::string& matrix) {
  // The byte count comes first because the text may itself contain spaces or line breaks, which
  // would blur where it ends.
  m_bytes += "T " + std::to_string(bytes.size()) + " " + bytes + " " + font + " " + size + " " + matrix + "\n";
}

bool AppearanceRecorder::Path(Element& path, const Common::Matrix2D& walk) {
  if (m_paths) {
    std::string drawn;
    // The drawing is collected apart, so a refused path leaves m_bytes unchanged.
    if (!m_paths->Record(path, walk, drawn)) return false;
    m_bytes += "D " + std::to_string(drawn.size()) + " ";
    m_bytes += drawn;
    m_bytes += "\n";
    return true;
  }
  // Without a registered recording: the path's codes and points as numbers.
  const Common::Matrix2D m = walk * path.GetCTM();
  m_bytes += "P";
  const Byte* types = path.GetPathTypes();
  const double* pts = path.GetPathPoints();
  const Int32 ntypes = path.GetPathTypesCount(), npts = path.GetPathPointCount();
  auto point = [&](double x, double y) {
    m.Mult(x, y);
    m_bytes += " " + std::to_string(Round(x)) + "," + std::to_string(Round(y));
  };
  // Both p and npts count single coordinates, two to a point.
  Int32 p = 0;
  for (Int32 i = 0; i < ntypes; ++i) {
    const Byte t = types[i];
    m_bytes += " " + std::to_string(t);
    // A rectangle keeps x, y, width and height: its corners are recorded.
    const Int32 need = t == 5 ? 4 : t == 3 ? 6 : t == 6 ? 0 : 2;
    // When the points run out, the code just written stays without coordinates and the record is
    // still finished.
    if (p + need > npts) break;
    if (t == 5) {
      const double x = pts[p], y = pts[p + 1], w = pts[p + 2], h = pts[p + 3];
      // With an identity matrix, x 10, y 20, width 30 and height 40 are recorded as 10,20 40,20
      // 40,60 10,60.
      point(x, y), point(x + w, y), point(x + w, y + h), point(x, y + h);
    } else {
      for (Int32 k = 0; k < need; k += 2) point(pts[p + k], pts[p + k + 1]);
    }
    p += need;
  }
  m_bytes += path.IsStroked() ? " s" : "";
  m_bytes += path.IsFilled() ? " f\n" : "\n";
  return true;
}

}  // namespace Annots
}  // namespace PDF
}  // namespace zel
