// The recording content handler: every call becomes one packed element
// record (ContentStreamTypes.h) appended to one contiguous stream, which can
// be inspected, moved and replayed into any handler with AddElements.
//
// Texts, dash values, matrices, element lists, font descriptions, glyph
// entries and image bytes are copied into the stream, so a recording never
// refers to a caller's temporary; the font object and the pointers of the
// pagination notifications are stored as given and never owned. A record
// that cannot be appended whole leaves the stream as it was
// (StorageCapacityException past 0x1FFFFE00 elements).
#pragma once

#include "Common/FlexVector.h"
#include "Common/StringStream.h"
#include "Layout/FlowDocument/ContentStreamTypes.h"

namespace zel {
namespace Layout {

using ElementStream = FlexVector<uStreamContent, 0u>;

class ContentBufferSink : public iContentHandler {
 public:
  static constexpr UInt32 kInitialElements = 64;  // 512 bytes

  ContentBufferSink();
  ~ContentBufferSink() override;
  ContentBufferSink(const ContentBufferSink&) = delete;
  ContentBufferSink& operator=(const ContentBufferSink&) = delete;

  void MoveRelative(Int32 dx, Int32 dy) override;
  void LineRelative(Int32 dx, Int32 dy) override;
  void CurveRelative(const CurveRecord& curve) override;
  void QuadCurveRelative(const QuadCurveRecord& curve) override;
  void ArcRelative(const ArcRecord& arc) override;
  void Rect(Int32 x, Int32 y, Int32 w, Int32 h) override;
  void ClosePath() override;
  void AddPathElements(ElementListView list) override;
  void SetLineWidth(Int32 width) override;
  void SetStrokeGradient(const Gradient& gradient) override;
  void SetStrokeColor(UInt32 argb) override;
  void SetFillColor(UInt32 argb) override;
  void SetFillGradient(const Gradient& gradient) override;
  void SetLineStartCap(Int32 cap) override;
  void SetLineEndCap(Int32 cap) override;
  void SetLineJoin(Int32 join) override;
  void SetMiterLimit(double limit) override;
  void SetDashPattern(const DashPattern& pattern) override;
  void SetWindingRule(Int32 rule) override;
  void SetBlendMode(Int32 blend) override;
  void OnTextSignal(TextView text) override;
  void BeginStructure(TextView marker) override;
  void EndStructure(TextView marker) override;
  void SetTextState(const TextStateRecord& state) override;
  void SetFont(const FontDescription& font, const Int32 (&metrics)[3], const void* font_object) override;
  void ShowGlyphs(const GlyphRunView& run) override;
  void OnBoundingBox(Int32 x, Int32 y, Int32 w, Int32 h, Int32 kind) override;
  void OnImage(const ImageRecord& image) override;
  void OnRefPosition(Int32 value) override;
  void AddBasicElements(ElementListView list) override;
  void BeginPage(Int32 width, Int32 height) override;
  void EndPage() override;
  void BeginDocument() override;
  void EndDocument() override;
  void AddLink(const LinkRecord& link) override;
  void PushClipPath(ElementListView path) override;
  void PushNamedClip(TextView name, ElementListView path) override;
  void OnNamedRect(TextView name, Int32 left, Int32 top, Int32 width, Int32 height) override;
  void PopClip(TextView name) override;
  void BeginTransform(TextView name, const double (&matrix)[6]) override;
  void EndTransform(TextView name) override;
  void OnTextPair(TextView first, TextView second) override;
  // Appends the list's elements as they are, in one copy.
  void AddElements(ElementListView list) override;
  void OnTrace(TextView text) override;
  void OnRegion(Int32 flags, const RectRecord& rect) override;
  void OnInternalData(const InternalDataRecord& data) override;
  void OnObstructingElements(void* object, ElementListView list) override;
  void OnFootnoteReference(void* reference, Int32 number) override;
  void PushOffset(bool relative, double key) override;
  void PopOffset(bool relative, double key) override;
  void OnFlush() override {}

  virtual uStreamContent& GetElement(UInt32 index) { return m_stream[index]; }
  virtual const uStreamContent& GetElement(UInt32 index) const { return m_stream[index]; }
  virtual UInt32 GetElementCount() const noexcept { return m_stream.size(); }
  // The stream itself; nestable sinks refuse the flag false.
  virtual ElementStream& SavedStream(bool allow_nested_buffers);
  // A view of the stream: no pointer when empty.
  virtual ElementListView SavedStream(bool allow_nested_buffers) const;
  virtual bool IsNestable() const noexcept { return false; }
  // Glyph entries and image bytes are recorded by copy.
  virtual bool IsValueTypesOnly() const noexcept { return true; }

  // Exchanges the whole streams (pointer, capacity, count) of two sinks.
  void swap(ContentBufferSink& other);

  // The view of the whole recording, for plain sinks.
  ElementListView View() const { return SavedStream(false); }

 protected:
  // Appends n zeroed elements and answers the first; nothing changes when
  // the stream cannot grow.
  uStreamContent* Append(UInt32 n);
  void AppendText(Int32 kind, TextView text);

  ElementStream m_stream;
};

// Writes bytes into an element stream from a fixed element on: the bytes
// that Reserve hands out follow one another without gaps.
class AppendingByteStream final : public iBufferStream {
 public:
  explicit AppendingByteStream(ElementStream& stream) noexcept : m_stream(stream), m_start(stream.size()) {}

  // A window of n bytes, valid until the next call; empty for n = 0.
  BufferSpan Reserve(UInt32 n);
  void Unwrite(UInt32 n) override;
  StringRef Written() const noexcept;
  void Reset();

  BufferSpan Grow(UInt32 n) override { return Reserve(n); }
  StringRef GetContents() override { return Written(); }
  void Clear() override { Reset(); }

  UInt32 StartElement() const noexcept { return m_start; }
  UInt32 BytesWritten() const noexcept { return m_written; }

 private:
  void SetByteLength(UInt64 bytes);

  ElementStream& m_stream;
  UInt32 m_start;
  UInt32 m_written = 0;
};

}  // namespace Layout
}  // namespace zel
