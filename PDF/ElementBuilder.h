// The public element builder: makes one new element at a time for the
// element writer. Each Create operation first finishes the previous
// element, then fills the builder with the new one and returns it.
#pragma once

#include <memory>
#include <vector>

#include "PDF/ElementBuilderImpl.h"

namespace zel {
namespace PDF {

class Page;

class ElementBuilder {
 public:
  // A builder that owns a new implementation over a default state.
  ElementBuilder();
  // Wraps an existing built element (not owned); any other element throws
  // "Cannot use existing Element".
  explicit ElementBuilder(Element* element);
  ~ElementBuilder();
  ElementBuilder(const ElementBuilder&) = delete;
  ElementBuilder& operator=(const ElementBuilder&) = delete;

  static std::unique_ptr<ElementBuilder> Create() { return std::make_unique<ElementBuilder>(); }
  void Destroy();
  // Over a copy of `gs` (a default state when null or not a value state).
  void Reset(GState* gs = nullptr);
  ElementBuilderImpl* GetImpl() const noexcept { return m_builder; }
  // The advance step.
  void ResetState() { m_builder->ResetState(); }

  Element* CreateGroupBegin();
  Element* CreateGroupEnd();
  Element* CreateTextBegin(const Font& font, double size);
  Element* CreateTextBegin();
  Element* CreateTextEnd();
  Element* CreateTextRun(const Byte* bytes, UInt32 length, const Font& font, double size);
  Element* CreateTextRun(const Byte* bytes, UInt32 length);
  Element* CreateTextRun(const char* text);
  // Unicode text: simple fonts map each unit to a one-byte code (the low
  // byte for ZapfDingbats); composite fonts get UTF-16BE bytes.
  Element* CreateTextRun(const Unicode* text, const Font& font, Int32 count = -1);
  Element* CreateUnicodeTextRun(const Unicode* text, UInt32 length, const Font* font = nullptr, double size = 0);
  Element* CreateUnicodeTextRun(UInt32 code_point);
  Element* CreateTextRunTJ(SDF::Obj* array);
  Element* CreateRect(double x, double y, double width, double height);
  Element* CreateRect(const Common::Rect& r);
  Element* CreateRoundedRect(const Common::Rect& r, double rx, double ry);
  Element* CreatePath(const double* points, Int32 npoints, const Byte* types, Int32 ntypes);
  Element* CreateFormWithMatrix(SDF::Obj* xobject, const Matrix2D& m);
  Element* CreateForm(SDF::Obj* xobject);
  Element* CreateImage(SDF::Obj* xobject) { return CreateForm(xobject); }
  // A new form XObject holding the whole page (its content, then its
  // annotations' appearances), drawn by the element made here. With an
  // opacity below 1 the form's copy of the page's GS0 takes it.
  Element* CreateForm(const Page& page);
  Element* CreateForm(const Page& page, double opacity);
  // The same for a page of another document, imported into `target` first.
  Element* CreateForm(const Page& page, SDF::SDFDoc& target);
  // The tag text and a property dictionary: borrowed, or owned when `owned`.
  Element* CreateMarkedContentBegin(const char* tag, SDF::Obj* props = nullptr, bool owned = false);
  Element* CreateArtifactBegin();
  Element* CreateMarkedContentEnd();
  Element* CreateMarkedContentPoint(const char* tag, SDF::Obj* props = nullptr, bool owned = false);
  // A marked-content point with `tag` and a new, empty property list that
  // the builder owns and the caller fills.
  Element* CreateTaggedElement(const char* tag);

  // Path additions without the advance step.
  void CreateEllipse(double cx, double cy, double rx, double ry);
  void MoveTo(double x, double y) { m_builder->m(x, y); }
  void LineTo(double x, double y) { m_builder->l(x, y); }
  void CurveTo(double x1, double y1, double x2, double y2, double x3, double y3) {
    m_builder->c(x1, y1, x2, y2, x3, y3);
  }
  void ClosePath() { m_builder->h(); }
  void ArcTo(double x, double y, double width, double height, double start_deg, double sweep_deg);
  // An SVG-style elliptical arc from the current point to (x, y).
  void CreateArcPath(bool large_arc, bool sweep, double rx, double ry, double rotation_rad, double x, double y);

  // The box-arc conversion: the first point and three per piece (at most
  // 13 points), for a box and angles in degrees.
  static std::vector<double> ArcToBezier(double x, double y, double w, double h, double start_deg,
                                         double sweep_deg);
  // The same numbers written to `out` (room for kMaxArcNumbers); answers
  // how many were written (0 for an empty sweep).
  static constexpr int kMaxArcNumbers = 2 + 4 * 6;
  static int ArcToBezier(double x, double y, double w, double h, double start_deg, double sweep_deg,
                         double* out);

 private:
  Element* Finish();
  ElementBuilderImpl* m_builder;
  bool m_owns;
};

}  // namespace PDF
}  // namespace zel
