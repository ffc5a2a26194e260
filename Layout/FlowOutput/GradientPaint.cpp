/*
 * Builds PDF shading patterns from layout gradients, and soft masks that carry the gradients'
 * transparency. CreateGradientPattern joins the stops into one stitching function and wraps it in
 * an axial or radial shading. CreateGradientSoftMask draws the path again into a transparency
 * group, painted with the same kind of pattern built with its alpha flag set, so that brightness
 * there stands for opacity. Both place a gradient from the same origin (ox, oy), so colour and
 * mask line up only when they are given matching origins.
 */
#include "Layout/FlowOutput/GradientPaint.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include "PDF/ObjBuilders.h"
#include "SDF/ObjPut.h"
#include "SDF/Objects.h"
#include "SDF/SDFDoc.h"

namespace zel {
namespace PDF {
namespace {

// Points per layout unit, 1/40: 400 units make 10 points.
constexpr double kU = 0.025;

// The new array belongs to no container yet; each caller here puts it straight into a dictionary.
// PDF cannot write infinities or NaN, so they become 0.
SDF::Obj* Numbers(std::initializer_list<double> values) {
  auto* a = new SDF::Array();
  for (double v : values) a->PushBackNew<SDF::Number>(std::isfinite(v) ? v : 0.0);
  return a;
}

// The trailing space separates the number from the operand or operator that follows.
void AppendNumber(std::string& out, double v) {
  char text[32];
  std::snprintf(text, sizeof text, "%.6g ", std::isfinite(v) ? v : 0.0);
  out += text;
}

}  // namespace

// Alpha is the top byte of a stop's colour. A gradient without stops answers false.
bool HasTransparentStops(const Layout::Gradient& g) noexcept {
  for (UInt32 i = 0; i < g.stops.size(); ++i) {
    if ((g.stops[i].color >> 24) != 0xFF) return true;
  }
  return false;
}

// Returns null for a gradient without stops, before any object is created. The pattern gets no
// matrix, so ox and oy must be in the default space of the content stream that uses it.
SDF::Obj* CreateGradientPattern(SDF::SDFDoc& doc, const Layout::Gradient& g, double ox, double oy, bool alpha) {
  const UInt32 n = g.stops.size();
  if (n == 0) return nullptr;
  // Stop offsets inside [0, 1] and never decreasing, as the function's
  // bounds must be.
  std::vector<double> bounds;
  double last = 0;
  for (UInt32 i = 0; i < n; ++i) {
    double t = g.stops[i].location;
    if (!std::isfinite(t)) t = last;
    // `last` never exceeds 1, so the clamp range stays valid. Offsets 0.5, 0.2 and 1.3 become 0.5,
    // 0.5 and 1.
    t = std::clamp(t, last, 1.0);
    bounds.push_back(t);
    last = t;
  }
  // A constant before the first stop, one ramp between each pair of
  // neighbours, a constant after the last.
  auto* functions = new SDF::Array();
  UInt32 prev = g.stops[0].color;
  PDF::AppendTwoColorFunction(functions, prev, prev, alpha);
  for (UInt32 i = 1; i < n; ++i) {
    PDF::AppendTwoColorFunction(functions, prev, g.stops[i].color, alpha);
    prev = g.stops[i].color;
  }
  PDF::AppendTwoColorFunction(functions, prev, prev, alpha);
  auto* stitch = new SDF::Dict();
  stitch->PutNew<SDF::Number>("FunctionType", 3);
  stitch->Put("Domain", Numbers({0, 1}));
  auto* b = new SDF::Array();
  for (double t : bounds) b->PushBackNew<SDF::Number>(t);
  stitch->Put("Bounds", b);
  auto* encode = new SDF::Array();
  // A stitching function needs one bound fewer than it has functions, and one encode pair per
  // function. Three stops give four functions, three bounds and four pairs. Each pair 0 1
  // stretches its interval over the whole input range of its function.
  for (UInt32 i = 0; i <= n; ++i) {
    encode->PushBackNew<SDF::Number>(0);
    encode->PushBackNew<SDF::Number>(1);
  }
  stitch->Put("Encode", encode);
  stitch->Put("Functions", functions);

  auto* shading = new SDF::Dict();
  shading->PutNew<SDF::Name>("ColorSpace", "DeviceRGB");
  auto* extend = new SDF::Array();
  SDF::PushBackBool(extend, true);
  SDF::PushBackBool(extend, true);
  shading->Put("Extend", extend);
  shading->Put("Function", stitch);
  // Layout y grows downward and PDF y upward, so y is subtracted: with oy 700, a start_y of 200
  // gives 695.
  const double x0 = ox + g.start_x * kU, y0 = oy - g.start_y * kU;
  if (g.type == Layout::Gradient::kLinear) {
    shading->PutNew<SDF::Number>("ShadingType", 2);
    shading->Put("Coords", Numbers({x0, y0, ox + (double(g.start_x) + g.direction_x) * kU,
                                    oy - (double(g.start_y) + g.direction_y) * kU}));
  } else {
    // The direction's length is the radius: (300, 400) is 500 units, or 12.5 points. The circles
    // share their centre and grow from radius 0.
    const double r1 = std::hypot(double(g.direction_x), double(g.direction_y)) * kU;
    shading->PutNew<SDF::Number>("ShadingType", 3);
    shading->Put("Coords", Numbers({x0, y0, 0, x0, y0, r1}));
  }
  SDF::Obj* pattern = doc.CreateIndirectDict();
  pattern->PutNew<SDF::Name>("Type", "Pattern");
  pattern->PutNew<SDF::Number>("PatternType", 2);
  pattern->Put("Shading", shading);
  return pattern;
}

// Returns null when the path has no usable coordinates; a null gradient means that part is painted
// fully opaque.
SDF::Obj* CreateGradientSoftMask(SDF::SDFDoc& doc, const PaintedPath& path, const Layout::Gradient* fill,
                                 const Layout::Gradient* stroke, double ox, double oy) {
  if (path.types == nullptr || path.points == nullptr || path.point_count < 2) return nullptr;
  // The path's operators and its box.
  std::string ops;
  double x1 = INFINITY, y1 = INFINITY, x2 = -INFINITY, y2 = -INFINITY;
  auto extend = [&](double x, double y) {
    if (!std::isfinite(x) || !std::isfinite(y)) return;
    x1 = std::min(x1, x), y1 = std::min(y1, y), x2 = std::max(x2, x), y2 = std::max(y2, y);
  };
  Int32 p = 0;
  // Copies `count` numbers and their operator and widens the box by each pair. When too few
  // numbers remain it writes nothing and answers false. Control points count towards the box,
  // which is enough because a Bezier curve stays within the hull of its points.
  auto coords = [&](Int32 count, const char* op) {
    if (path.point_count - p < count) return false;
    for (Int32 i = 0; i < count; ++i) AppendNumber(ops, path.points[p + i]);
    for (Int32 i = 0; i + 1 < count; i += 2) extend(path.points[p + i], path.points[p + i + 1]);
    p += count;
    ops += op;
    ops += '\n';
    return true;
  };
  for (Int32 i = 0; i < path.type_count; ++i) {
    bool ok = true;
    switch (path.types[i]) {
      case 1: ok = coords(2, "m"); break;
      case 2: ok = coords(2, "l"); break;
      case 3: ok = coords(6, "c"); break;
      case 4:
        // A quadratic segment, raised to the cubic with the same curve.
        if (p >= 2 && path.point_count - p >= 4) {
          // Each cubic control point lies two thirds of the way from an end to the quadratic's
          // control point: (0, 0), (3, 3), (6, 0) gives (2, 2) and (4, 2). The start is read from
          // the pair before, hence the test that p is at least 2.
          const double* q = path.points + p;
          const double x0 = q[-2], y0 = q[-1];
          for (double v : {x0 + 2.0 / 3 * (q[0] - x0), y0 + 2.0 / 3 * (q[1] - y0), q[2] + 2.0 / 3 * (q[0] - q[2]),
                           q[3] + 2.0 / 3 * (q[1] - q[3]), q[2], q[3]}) {
            AppendNumber(ops, v);
          }
          extend(q[0], q[1]);
          extend(q[2], q[3]);
          p += 4;
          ops += "c\n";
        } else {
          ok = false;
        }
        break;
      case 5:
        // The opposite corner has to be worked out from the size, and before coords moves p past
        // these numbers.
        if (path.point_count - p >= 4) {
          extend(path.points[p] + path.points[p + 2], path.points[p + 1] + path.points[p + 3]);
        }
        ok = coords(4, "re");
        break;
      case 6: ops += "h\n"; break;
      default: break;
    }
    // A segment cut short ends the walk, and the segments before it are kept.
    if (!ok) break;
  }
  // Without a single finite point the box is still inverted, at plus and minus infinity.
  if (!(x1 <= x2 && y1 <= y2)) return nullptr;
  // The pen reaches half its width to either side of the path.
  const double margin = path.stroke ? path.line_width / 2 : 0;
  x1 -= margin, y1 -= margin, x2 += margin, y2 += margin;

  std::string content;
  auto* patterns = new SDF::Dict();
  if (path.fill) {
    SDF::Obj* alpha = fill != nullptr ? CreateGradientPattern(doc, *fill, ox, oy, true) : nullptr;
    if (alpha != nullptr) {
      patterns->Put("F", alpha);
      content += "/Pattern cs /F scn\n";
    } else {
      // White has full luminosity, so the fill shows unreduced. A gradient without stops ends up
      // here too.
      content += "1 g\n";
    }
    content += ops;
    content += path.non_zero ? "f\n" : "f*\n";
  }
  if (path.stroke) {
    SDF::Obj* alpha = stroke != nullptr ? CreateGradientPattern(doc, *stroke, ox, oy, true) : nullptr;
    if (alpha != nullptr) {
      patterns->Put("S", alpha);
      content += "/Pattern CS /S SCN\n";
    } else {
      content += "1 G\n";
    }
    // The pen width has to come before the path, since PDF allows no state operators between
    // building a path and painting it. The path is written again because the fill has already
    // consumed it.
    AppendNumber(content, path.line_width);
    content += "w\n";
    content += ops;
    content += "S\n";
  }
  SDF::Obj* form = doc.CreateIndirectStream(StringRef(content.data(), static_cast<UInt32>(content.size())));
  SDF::Obj* dict = form->Resolve();
  dict->PutNew<SDF::Name>("Type", "XObject");
  dict->PutNew<SDF::Name>("Subtype", "Form");
  dict->Put("BBox", Numbers({x1, y1, x2, y2}));
  auto* group = new SDF::Dict();
  group->PutNew<SDF::Name>("CS", "DeviceRGB");
  group->PutNew<SDF::Name>("S", "Transparency");
  dict->Put("Group", group);
  auto* resources = new SDF::Dict();
  resources->Put("Pattern", patterns);
  dict->Put("Resources", resources);
  SDF::Obj* mask = doc.CreateIndirectDict();
  // The mask takes its values from the group's brightness. No backdrop colour is given, so it
  // defaults to black and everything outside the painted path is masked out.
  mask->PutNew<SDF::Name>("S", "Luminosity");
  mask->PutNew<SDF::Name>("Type", "Mask");
  mask->Put("G", form);
  return mask;
}

}  // namespace PDF
}  // namespace zel
