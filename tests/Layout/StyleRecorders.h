// Recorders for the style tests: key/value events as text lines, and the
// drawing calls of a content handler with their arguments.
#pragma once

#include <string>
#include <vector>

#include "Common/KeyValueSerializerBase.h"
#include "Common/StringPrintf.h"
#include "Common/TreeSerializerHooks.h"
#include "Layout/FlowDocument/Gradient.h"
#include "Layout/FlowDocument/StylePrelude.h"

namespace zel::Layout::test {

class EventRecorder : public Common::KeyValueSerializerBase {
 public:
  using KeyValueSerializerBase::PutText;
  using KeyValueSerializerBase::PutNull;
  using KeyValueSerializerBase::PutBool;
  using KeyValueSerializerBase::PutInt32;
  using KeyValueSerializerBase::PutUInt32;
  using KeyValueSerializerBase::PutDouble;
  using KeyValueSerializerBase::StartArray;
  using KeyValueSerializerBase::StartObject;

  std::vector<std::string> events;

  Self& PutText(const StringRef& k, const StringRef& t) override {
    return Add("text " + Key(k) + "=" + std::string(t.Data() ? t.Data() : "", t.size()));
  }
  Self& PutNull(const StringRef& k) override { return Add("null " + Key(k)); }
  Self& PutBool(const StringRef& k, bool v) override {
    return Add("bool " + Key(k) + "=" + (v ? "1" : "0"));
  }
  Self& PutInt32(const StringRef& k, Int32 v) override { return Add("i32 " + Key(k) + "=" + std::to_string(v)); }
  Self& PutUInt32(const StringRef& k, UInt32 v) override {
    return Add("u32 " + Key(k) + "=" + std::to_string(v));
  }
  Self& PutInt64(const StringRef& k, Int64 v) override { return Add("i64 " + Key(k) + "=" + std::to_string(v)); }
  Self& PutDouble(const StringRef& k, double v) override {
    return Add("f64 " + Key(k) + "=" + zel::StringPrintf("%g", v));
  }
  Self& StartArray(const StringRef& k) override { return Add("[ " + Key(k)); }
  Self& EndArray() override { return Add("]"); }
  Self& StartObject(const StringRef& k) override { return Add("{ " + Key(k)); }
  Self& EndObject() override { return Add("}"); }

 private:
  static std::string Key(const StringRef& k) { return std::string(k.Data() ? k.Data() : "", k.size()); }
  Self& Add(std::string e) {
    events.push_back(std::move(e));
    return *this;
  }
};

// A tree serializer whose events land in `rec`.
struct RecordingTree {
  EventRecorder rec;
  InliningTreeSerializer tree;
  RecordingTree() { tree.SetImpl(&rec); }
};

class DrawRecorder : public NullContentStream {
 public:
  std::vector<std::string> calls;

  void MoveRelative(Int32 dx, Int32 dy) override { Add("Move %d %d", dx, dy); }
  void LineRelative(Int32 dx, Int32 dy) override { Add("Line %d %d", dx, dy); }
  void Rect(Int32 x, Int32 y, Int32 w, Int32 h) override { Add("Rect %d %d %d %d", x, y, w, h); }
  void ClosePath() override { Add("Close"); }
  void SetLineWidth(Int32 w) override { Add("Width %d", w); }
  void SetStrokeGradient(const Gradient& g) override { Add("StrokeGradient %d", g.type); }
  void SetStrokeColor(UInt32 c) override { Add("Stroke %08X", c); }
  void SetFillColor(UInt32 c) override { Add("Fill %08X", c); }
  void SetFillGradient(const Gradient& g) override { Add("FillGradient %d", g.type); }
  void SetLineStartCap(Int32 c) override { Add("StartCap %d", c); }
  void SetLineEndCap(Int32 c) override { Add("EndCap %d", c); }
  void SetLineJoin(Int32 j) override { Add("Join %d", j); }
  void ArcRelative(const ArcRecord& a) override {
    Add("Arc %d %d %d %d %g %d", a.rx, a.ry, a.dx, a.dy, a.rotation, a.arc_type);
  }
  void SetMiterLimit(double m) override { Add("Miter %g", m); }
  void OnBoundingBox(Int32 x, Int32 y, Int32 w, Int32 h, Int32 kind) override {
    Add("Box %d %d %d %d %d", x, y, w, h, kind);
  }
  void PushNamedClip(TextView name, ElementListView list) override {
    calls.push_back("PushClip " + std::string(name.data ? name.data : "", name.length) + " " +
                    std::to_string(list.count));
  }
  void PopClip(TextView name) override { calls.push_back("PopClip " + std::string(name.data ? name.data : "", name.length)); }
  void BeginTransform(TextView name, const double (&m)[6]) override {
    calls.push_back(zel::StringPrintf("BeginTransform %g %g %g %g %g %g", m[0], m[1], m[2], m[3], m[4], m[5]));
  }
  void EndTransform(TextView) override { calls.push_back("EndTransform"); }
  void PushOffset(bool relative, double key) override { Add("PushOffset %d %g", relative ? 1 : 0, key); }
  void PopOffset(bool relative, double key) override { Add("PopOffset %d %g", relative ? 1 : 0, key); }
  void SetDashPattern(const DashPattern& d) override {
    std::string s = "Dash";
    for (UInt32 i = 0; i < d.count; ++i) s += " " + std::to_string(d.lengths[i]);
    calls.push_back(s);
  }

 private:
  template <typename... A>
  void Add(const char* f, A... a) {
    calls.push_back(zel::StringPrintf(f, a...));
  }
};

}  // namespace zel::Layout::test
