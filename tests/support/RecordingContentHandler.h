// A content handler that records every call with its arguments, one line
// per call: "MoveRelative(3,4)", "SetStrokeColor(0xFF000000)".
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "Layout/FlowDocument/FlowContract.h"

namespace zel {
namespace test {

// Turns each callback into one line of text, so a test can compare what a layout run emitted, and
// in what order, with plain strings. The overrides format their arguments through the small static
// helpers and hand them to Add, which appends the finished line to a single list. Calls and Text
// read that list, and Clear empties it between phases. Element lists and glyph runs are reduced to
// their counts, and gradients, images, links and text state to the bare call name, so equal lines
// don't prove equal contents there.
class RecordingContentHandler : public Layout::iContentHandler {
 public:
  using TextView = Layout::TextView;
  using ElementListView = Layout::ElementListView;

  void MoveRelative(Int32 dx, Int32 dy) override { Add("MoveRelative", {I(dx), I(dy)}); }
  void LineRelative(Int32 dx, Int32 dy) override { Add("LineRelative", {I(dx), I(dy)}); }
  // The record is flattened with both control points before the end point, so an expected line
  // holds six numbers in that order.
  void CurveRelative(const Layout::CurveRecord& c) override {
    Add("CurveRelative", {I(c.c1x), I(c.c1y), I(c.c2x), I(c.c2y), I(c.ex), I(c.ey)});
  }
  void QuadCurveRelative(const Layout::QuadCurveRecord& c) override {
    Add("QuadCurveRelative", {I(c.cx), I(c.cy), I(c.ex), I(c.ey)});
  }
  // Rotation is the one floating value here and goes through D, so 90.0 is recorded as 90, without
  // decimals.
  void ArcRelative(const Layout::ArcRecord& a) override {
    Add("ArcRelative", {I(a.rx), I(a.ry), I(a.dx), I(a.dy), D(a.rotation), I(a.arc_type)});
  }
  void Rect(Int32 x, Int32 y, Int32 w, Int32 h) override { Add("Rect", {I(x), I(y), I(w), I(h)}); }
  void ClosePath() override { Add("ClosePath", {}); }
  void AddPathElements(ElementListView list) override { Add("AddPathElements", {U(list.count)}); }
  void SetLineWidth(Int32 width) override { Add("SetLineWidth", {I(width)}); }
  void SetStrokeGradient(const Layout::Gradient&) override { Add("SetStrokeGradient", {}); }
  void SetStrokeColor(UInt32 argb) override { Add("SetStrokeColor", {X(argb)}); }
  void SetFillColor(UInt32 argb) override { Add("SetFillColor", {X(argb)}); }
  void SetFillGradient(const Layout::Gradient&) override { Add("SetFillGradient", {}); }
  void SetLineStartCap(Int32 cap) override { Add("SetLineStartCap", {I(cap)}); }
  void SetLineEndCap(Int32 cap) override { Add("SetLineEndCap", {I(cap)}); }
  void SetLineJoin(Int32 join) override { Add("SetLineJoin", {I(join)}); }
  void SetMiterLimit(double limit) override { Add("SetMiterLimit", {D(limit)}); }
  // Takes one argument per dash length, so lengths 3 and 2 give "SetDashPattern(3,2)". With a
  // count of zero the lengths are not read and the line is "SetDashPattern()".
  void SetDashPattern(const Layout::DashPattern& p) override {
    std::vector<std::string> args;
    for (UInt32 i = 0; i < p.count; ++i) args.push_back(I(p.lengths[i]));
    Add("SetDashPattern", args);
  }
  void SetWindingRule(Int32 rule) override { Add("SetWindingRule", {I(rule)}); }
  void SetBlendMode(Int32 blend) override { Add("SetBlendMode", {I(blend)}); }
  void OnTextSignal(TextView text) override { Add("OnTextSignal", {T(text)}); }
  void BeginStructure(TextView marker) override { Add("BeginStructure", {T(marker)}); }
  void EndStructure(TextView marker) override { Add("EndStructure", {T(marker)}); }
  void SetTextState(const Layout::TextStateRecord&) override { Add("SetTextState", {}); }
  // Only the three integers are recorded; a change in the font description alone leaves the line
  // the same.
  void SetFont(const Layout::FontDescription&, const Int32 (&m)[3], const void*) override {
    Add("SetFont", {I(m[0]), I(m[1]), I(m[2])});
  }
  void ShowGlyphs(const Layout::GlyphRunView& run) override { Add("ShowGlyphs", {U(run.count)}); }
  void OnBoundingBox(Int32 x, Int32 y, Int32 w, Int32 h, Int32 kind) override {
    Add("OnBoundingBox", {I(x), I(y), I(w), I(h), I(kind)});
  }
  void OnImage(const Layout::ImageRecord&) override { Add("OnImage", {}); }
  void OnRefPosition(Int32 value) override { Add("OnRefPosition", {I(value)}); }
  void AddBasicElements(ElementListView list) override { Add("AddBasicElements", {U(list.count)}); }
  void BeginPage(Int32 width, Int32 height) override { Add("BeginPage", {I(width), I(height)}); }
  void EndPage() override { Add("EndPage", {}); }
  void BeginDocument() override { Add("BeginDocument", {}); }
  void EndDocument() override { Add("EndDocument", {}); }
  void AddLink(const Layout::LinkRecord&) override { Add("AddLink", {}); }
  void PushClipPath(ElementListView path) override { Add("PushClipPath", {U(path.count)}); }
  void PushNamedClip(TextView name, ElementListView path) override { Add("PushNamedClip", {T(name), U(path.count)}); }
  void OnNamedRect(TextView name, Int32 l, Int32 t, Int32 w, Int32 h) override {
    Add("OnNamedRect", {T(name), I(l), I(t), I(w), I(h)});
  }
  void PopClip(TextView name) override { Add("PopClip", {T(name)}); }
  // The name comes first, then the six matrix values in array order; an identity matrix ends the
  // line with 1,0,0,1,0,0.
  void BeginTransform(TextView name, const double (&m)[6]) override {
    Add("BeginTransform", {T(name), D(m[0]), D(m[1]), D(m[2]), D(m[3]), D(m[4]), D(m[5])});
  }
  void EndTransform(TextView name) override { Add("EndTransform", {T(name)}); }
  void OnTextPair(TextView a, TextView b) override { Add("OnTextPair", {T(a), T(b)}); }
  void AddElements(ElementListView list) override { Add("AddElements", {U(list.count)}); }
  void OnTrace(TextView text) override { Add("OnTrace", {T(text)}); }
  void OnRegion(Int32 flags, const Layout::RectRecord& r) override {
    Add("OnRegion", {I(flags), I(r.x), I(r.y), I(r.w), I(r.h)});
  }
  // The first two values go straight to std::to_string, which keeps their own type instead of
  // forcing them through the Int32 parameter of I.
  void OnInternalData(const Layout::InternalDataRecord& d) override {
    Add("OnInternalData", {std::to_string(d.first), std::to_string(d.second), I(d.type)});
  }
  // The pointer is left out of the line, since an address could differ from run to run and break
  // comparisons.
  void OnObstructingElements(void*, ElementListView list) override { Add("OnObstructingElements", {U(list.count)}); }
  void OnFootnoteReference(void*, Int32 number) override { Add("OnFootnoteReference", {I(number)}); }
  void PushOffset(bool relative, double key) override { Add("PushOffset", {relative ? "true" : "false", D(key)}); }
  void PopOffset(bool relative, double key) override { Add("PopOffset", {relative ? "true" : "false", D(key)}); }
  void OnFlush() override { Add("OnFlush", {}); }

  // Refers to the live list: later callbacks and Clear change it, so copy it to keep a snapshot.
  const std::vector<std::string>& Calls() const { return m_calls; }
  // Every line ends with a newline, the last included; with no calls the result is empty.
  std::string Text() const {
    std::string out;
    for (const std::string& c : m_calls) out += c + "\n";
    return out;
  }
  void Clear() { m_calls.clear(); }

 private:
  static std::string I(Int32 v) { return std::to_string(v); }
  static std::string U(UInt32 v) { return std::to_string(v); }
  // Pads to eight uppercase digits, so a zero alpha stays visible: 0xFF00 becomes "0x0000FF00".
  // Ten characters and the terminator fit the buffer.
  static std::string X(UInt32 v) {
    char b[16];
    std::snprintf(b, sizeof b, "0x%08X", v);
    return b;
  }
  // Keeps six significant digits: 0.1234567 becomes "0.123457" and 1000000 becomes "1e+06".
  // Expected strings must use this form.
  static std::string D(double v) {
    char b[32];
    std::snprintf(b, sizeof b, "%g", v);
    return b;
  }
  // The length bounds the copy, so the view needs no terminator. An empty view with null data
  // gives a pair of quotes, and quotes inside the text are not escaped.
  static std::string T(TextView t) { return "\"" + std::string(t.data != nullptr ? t.data : "", t.length) + "\""; }
  // The comma goes before each argument but the first, with no space after it; an empty list still
  // gets its parentheses, as in "ClosePath()".
  void Add(const char* op, const std::vector<std::string>& args) {
    std::string c = op;
    c += "(";
    for (size_t i = 0; i < args.size(); ++i) c += (i ? "," : "") + args[i];
    c += ")";
    m_calls.push_back(c);
  }

  std::vector<std::string> m_calls;
};

}  // namespace test
}  // namespace zel
