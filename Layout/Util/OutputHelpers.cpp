/*
 * Turns layout results into calls on drawing and content handlers, and keeps the records that such
 * output needs. The drawing functions convert points to layout units, guard the 32-bit range and
 * then issue their calls in a fixed order. PackRunRecord flattens a run's texts,
 * StructureTagTracker matches begin and end tags through a map by path and a list of open
 * elements, and AppendPendingElement links elements through a caller's chain.
 */
#include "Layout/Util/OutputHelpers.h"
#include "Layout/FlowDocument/QRCode.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>

namespace zel {
namespace Layout {

void DrawQRCode(const QRSymbol& symbol, UInt32 light, UInt32 dark, Int32 orientation, Int32 quiet_zone,
                double width_pt, iDrawingContentHandler& out) {
  // Lengths in layout units, rounded to the nearest, ties to even; a size
  // that is not a number or out of range draws nothing.
  auto units = [](double points) -> Int64 {
    const double v = std::nearbyint(points * 40.0);
    return std::isfinite(v) && std::fabs(v) < 2147483647.0 ? static_cast<Int64>(v) : -1;
  };
  const Int32 n = symbol.size;
  const Int64 zone = quiet_zone < 0 ? 0 : quiet_zone;
  const Int64 side = units(width_pt);
  if (n <= 0 || side <= 0) return;
  // The module size is rounded once and positions are multiples of it, so modules are equal but
  // need not fill the square exactly. At 72 pt, 21 modules and a zone of 4, 2880 / 29 rounds to
  // 99, and 29 modules cover 2871 units.
  const Int64 module = units(width_pt / (static_cast<double>(n) + 2.0 * static_cast<double>(zone)));
  out.SetFillColor(light);
  out.SetLineWidth(0);
  out.SetStrokeColor(0);
  out.Rect(0, 0, static_cast<Int32>(side), static_cast<Int32>(side));
  // When a module rounds to nothing or the margin leaves the 32-bit range, just the light square
  // is drawn and the current point does not move.
  if (module <= 0 || zone * module > INT32_MAX) {
    out.SetFillColor(0);
    return;
  }
  const Int32 m = static_cast<Int32>(module);
  const Int32 margin = static_cast<Int32>(zone * module);
  out.MoveRelative(margin, margin);
  out.SetFillColor(dark);
  const Int32 turn = orientation >= 0 && orientation <= 3 ? orientation : 0;
  for (Int32 i = 0; i < n; ++i) {
    for (Int32 j = 0; j < n; ++j) {
      // i is the drawn row and j the drawn column, while IsDark takes the column first. For 21
      // modules, the cell drawn at row 0, column 0 comes from (20, 0), (20, 20) or (0, 20) for
      // turns 1, 2 and 3.
      bool on = false;
      switch (turn) {
        case 1: on = symbol.IsDark(n - 1 - i, j); break;
        case 2: on = symbol.IsDark(n - 1 - j, n - 1 - i); break;
        case 3: on = symbol.IsDark(i, n - 1 - j); break;
        default: on = symbol.IsDark(j, i); break;
      }
      const Int64 x = Int64{j} * m, y = Int64{i} * m;
      if (on && x <= INT32_MAX && y <= INT32_MAX) out.Rect(static_cast<Int32>(x), static_cast<Int32>(y), m, m);
    }
  }
  out.SetFillColor(0);
}

void ReportBoundingBox(const IntRect& rect, iBasicContentHandler& handler) {
  handler.OnBoundingBox(rect.x, rect.y, rect.width, rect.height, 1);
}

void WriteCommentBox(Int32 number, const IntRect& rect, iBasicContentHandler& handler) {
  // The marker goes out before its rectangle; number 7 gives "{{comment_bb}}7".
  const std::string text = "{{comment_bb}}" + std::to_string(number);
  handler.OnTextSignal(TextView(text.data(), static_cast<UInt32>(text.size())));
  handler.OnBoundingBox(rect.x, rect.y, rect.width, rect.height, 16);
}

void ClipToRect(const IntRect& box, iBasicContentHandler& handler) {
  auto magnitude = [](Int64 v) {
    return static_cast<Int32>(std::min<Int64>(v < 0 ? -v : v, 0x7FFFFFFF));
  };
  // Negating INT32_MIN would overflow, so it becomes the largest Int32. For x -100 and width 30
  // the handler gets 100 and |-70| = 70.
  auto negated = [](Int32 v) { return v == INT32_MIN ? 0x7FFFFFFF : -v; };
  handler.OnBoundingBox(negated(box.x), negated(box.y), magnitude(Int64{box.x} + box.width),
                        magnitude(Int64{box.y} + box.height), 0);
}

double SetMarkerPen(double font_size_pt, double value, iDrawingContentHandler& out) {
  const double width = font_size_pt * value * 0.035;
  const double units = std::nearbyint(width * 40);
  Int32 line = 0;
  // A width that is not finite sets a line width of 0, though the returned value stays as
  // computed. Size 10 with value 2 gives 0.7 pt, or 28 units.
  if (std::isfinite(units)) line = units > 2147483647.0 ? 2147483647 : units < -2147483647.0 ? -2147483647 : Int32(units);
  out.SetLineWidth(line);
  out.SetStrokeColor(0xFF000000u);
  out.SetLineJoin(1);
  out.SetLineEndCap(1);
  out.SetLineStartCap(1);
  out.SetFillColor(0xFF000000u);
  return width;
}

void PackRunRecord(const RunRecord& record, PackedRunRecord& target) {
  for (int i = 0; i < 4; ++i) target.rect[i] = record.rect[i];
  target.leading = record.leading;
  const std::size_t n = record.texts.size();
  target.first_length = n > 0 ? record.texts.front().size() : 0;
  target.last_length = n > 1 ? record.texts.back().size() : 0;
  target.inner_count = n >= 2 ? static_cast<Int32>(n - 2) : 0;
  // Clearing first removes what a reused target held. The guard matters for a single text, where
  // begin + 1 would lie beyond end - 1. Five texts give an inner count of 3 and the second to
  // fourth texts.
  target.inner.clear();
  if (n > 2) target.inner.assign(record.texts.begin() + 1, record.texts.end() - 1);
}

StructureTagTracker::Element* StructureTagTracker::Track(StringRef tag, UInt32 bits, StringRef current_path) {
  if (tag.empty()) return nullptr;
  // Counted before the bits are looked at, so a begin and its end add two.
  ++m_counts[tag.ToStdString()];
  if ((bits & kBegin) != 0) {
    // Map nodes keep their address as others are inserted, and no element is erased here, so the
    // pointers in m_open and those handed out stay valid while the tracker lives.
    Element& e = m_elements[current_path.ToStdString()];
    if (e.tag.empty()) {
      e.path = current_path.ToStdString();
      e.tag = tag.ToStdString();
    }
    // The flag keeps an element from entering m_open twice when its path begins again before it
    // ends.
    if (!e.open) {
      e.open = true;
      m_open.push_back(&e);
    }
    return &e;
  }
  if ((bits & kEnd) != 0) {
    Element* closing = nullptr;
    auto it = m_elements.find(current_path.ToStdString());
    if (it != m_elements.end() && it->second.open) {
      // A path that is unknown or already closed falls through to the most recently opened
      // element.
      closing = &it->second;
    } else if (!m_open.empty()) {
      closing = m_open.back();
    }
    if (closing == nullptr) return nullptr;
    closing->open = false;
    // The closed element need not be the last, so it is taken out wherever it stands and the
    // others keep their order. It stays in m_elements and can be opened again.
    for (std::size_t i = m_open.size(); i > 0; --i) {
      if (m_open[i - 1] == closing) {
        m_open.erase(m_open.begin() + static_cast<std::ptrdiff_t>(i - 1));
        break;
      }
    }
    return closing;
  }
  return nullptr;
}

UInt32 StructureTagTracker::UseCount(StringRef tag) const {
  auto it = m_counts.find(tag.ToStdString());
  return it == m_counts.end() ? 0 : it->second;
}

void AppendPendingElement(PendingChain& chain, iMutableElement* element, iMutableElement* other) {
  if (element == nullptr) return;
  if (other != nullptr) {
    element->SetSibling(other);
    chain.pending = other;
    return;
  }
  if (chain.pending == nullptr) {
    element->SetSibling(nullptr);
    return;
  }
  iMutableElement* pending = chain.pending;
  chain.finished.push_back(pending);
  pending->DetachFromPrev();
  // The pending element may be `element` itself, which must not become its own sibling.
  if (pending != element) element->SetSibling(pending);
  chain.pending = nullptr;
}

}  // namespace Layout
}  // namespace zel
