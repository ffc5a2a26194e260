/*
 * Maps an annotation's rectangle into the page's default view, gives it its own width and height
 * there when its flags ask for that, and maps the result back to page space. One corner-mapping
 * routine serves both directions. The anchor is read separately, from custom data on the
 * annotation.
 */
#include "PDF/Annots/Placement.h"

#include <algorithm>

#include "Common/Exception.h"
#include "Common/JsonReader.h"
#include "PDF/Annot.h"
#include "PDF/Page.h"
#include "SDF/Objects.h"

namespace zel {
namespace PDF {
namespace Annots {

// A turn can make any corner the extreme one, so all four are mapped: under (x, y) -> (-y, x) the
// box 0, 0, 10, 20 becomes -20, 0, 0, 10.
void TransformRectBounds(const Common::Matrix2D& m, Common::Rect& r) {
  double xs[4] = {r.x1, r.x2, r.x2, r.x1}, ys[4] = {r.y1, r.y1, r.y2, r.y2};
  for (int i = 0; i < 4; ++i) m.Mult(xs[i], ys[i]);
  r = Common::Rect(*std::min_element(xs, xs + 4), *std::min_element(ys, ys + 4), *std::max_element(xs, xs + 4),
                   *std::max_element(ys, ys + 4));
}

Common::Rect GetPlacementRect(const Annot& annot, const Page& page) {
  const bool no_zoom = annot.GetFlag(Annot::e_no_zoom), no_rotate = annot.GetFlag(Annot::e_no_rotate);
  const Common::Rect r = annot.GetRect();
  const Common::Matrix2D m = page.GetDefaultMatrix(true, Page::e_crop, 0);
  Common::Rect view = r;
  TransformRectBounds(m, view);
  const double g = view.x1, h = view.y1;
  double w = r.Width(), v = r.Height();
  Common::Rect chosen = view;
  if (no_zoom && no_rotate) {
    if (w != 0 && v != 0) {
      if (annot.GetType() == Annot::e_Text) {
        SDF::Obj* name = annot.GetSDFObj()->FindObj("Name");
        name = name ? name->Resolve() : nullptr;
        // The comment icon is drawn 20 units square whatever the rectangle.
        if (name && name->IsName() && std::string(name->GetName()) == "Comment") w = v = 20;
      }
      chosen = Common::Rect(g, h, g + w, h + v);
    }
  } else if (no_rotate) {
    // A 100 by 20 rectangle seen as 20 by 100 on a quarter-turned page is 100 wide again here,
    // from the same lower-left corner of the view.
    chosen = Common::Rect(g, h, g + w, h + v);
  }
  TransformRectBounds(m.Inverse(), chosen);
  chosen.Normalize();
  return chosen;
}

Common::Point GetNoZoomRotateAnchor(const Annot& annot) {
  const std::string text =
      Annot::GetCustomData(annot, UString(StringRef("no_zoom_rotate_anchor"))).ConvertToUtf8();
  Common::Point out{0, 1};
  if (text.empty()) return out;
  Common::JsonReader reader{StringRef(text)};
  double v[2];
  const char* keys[2] = {"x", "y"};
  for (int i = 0; i < 2; ++i) {
    Int32 n = 0;
    // Both keys must be readable, as a double or else as an integer; one missing key gives the
    // whole default.
    if (!reader.GetDouble(StringRef(keys[i]), v[i])) {
      if (!reader.GetInt(StringRef(keys[i]), n)) return out;
      v[i] = n;
    }
    // Values from -4 to 5 are kept, so -3 stays, while -5 becomes 0 and 6 becomes 1.
    if (v[i] < -4) v[i] = 0;
    if (v[i] > 5) v[i] = 1;
  }
  return Common::Point{v[0], v[1]};
}

}  // namespace Annots
}  // namespace PDF
}  // namespace zel
