/*
 * Turns packed element records back into handler calls. The replay functions walk a list record by
 * record, take each record's size from its header and pass the record to a dispatcher. Dispatchers
 * build on one another: the full one tries the basic kinds first, and the basic one tries the path
 * kinds first. WalkNested also follows references to other buffers through a pool, which the flat
 * replays cannot do. Malformed records end in a LayoutAssertException. Nothing is kept between
 * calls, and many views given to handlers point straight into the stream, so it must stay in place
 * meanwhile.
 */
#include "Layout/FlowDocument/impl/ContentStream/ContentStreamImpl.h"

#include <algorithm>
#include <cstring>

#include "Layout/FlowDocument/impl/ContentStream/NestableContentBufferSink.h"
#include "Layout/FlowDocument/impl/ContentStream/PromiseSink.h"
#include "Layout/FlowDocument/impl/ImageRecordPacking.h"

namespace zel {
namespace Layout {
namespace {

constexpr const char* kSource = "Layout/FlowDocument/impl/ContentStream/ContentStreamImpl";

[[noreturn]] void Fail(const char* condition, const char* function) {
  // The condition and function strings identify the failed check, because __LINE__ is the same
  // here for every caller.
  throw LayoutAssertException(condition, __LINE__, kSource, function, condition);
}

// A length of 0 gives a null view without touching first, which may then point just past the
// record. Otherwise the view aliases the stream, so a handler that keeps the text must copy it.
TextView TextAt(const uStreamContent* first, UInt32 length) noexcept {
  return TextView(length == 0 ? nullptr : first->Bytes(), length);
}

// A text stored over whole elements whose length is not kept: trailing
// zero bytes are dropped.
TextView TrimmedText(const uStreamContent* first, UInt32 elements) noexcept {
  // For example, the two-letter name "ab" in one element gives n = 8, and the loop drops six zero
  // bytes to leave a length of 2.
  UInt32 n = elements * 8;
  const char* bytes = first->Bytes();
  while (n > 0 && bytes[n - 1] == 0) --n;
  return TextAt(first, n);
}

// The walking loops advance by this size, so a size of 0 has to throw: it would leave them on the
// same record for ever.
UInt32 CheckedSize(const uStreamContent* record, const char* function) {
  const Int32 kind = record->ElementType();
  if (kind == eInvalidElement) Fail("op != eInvalidElement", function);
  const UInt32 n = ElementSize(*record);
  if (n == 0) Fail("num_els > 0", function);
  return n;
}

// The header integer selects the property and r[1] holds its value. Sub-kinds without a case are
// dropped silently, and DispatchBasic still reports the record as handled.
void DispatchShapeProperty(const uStreamContent* r, iDrawingContentHandler& h) {
  const Int32 v = r[1].I0();
  switch (r->HeaderInt()) {
    case eLineWidthProperty: h.SetLineWidth(v); break;
    // Colours pass through a signed read and the cast restores their bits: 0xFF000000 is read as
    // -16777216 and becomes 0xFF000000 again.
    case eStrokeColorProperty: h.SetStrokeColor(static_cast<UInt32>(v)); break;
    case eFillColorProperty: h.SetFillColor(static_cast<UInt32>(v)); break;
    case eLineStartCapProperty: h.SetLineStartCap(v); break;
    case eLineEndCapProperty: h.SetLineEndCap(v); break;
    case eLineJoinProperty: h.SetLineJoin(v); break;
    // The miter limit is the one property that reads r[1] as a double; v is meaningless for it.
    case eMiterLimitProperty: h.SetMiterLimit(r[1].F64()); break;
    case eWindingRuleProperty: h.SetWindingRule(v); break;
    case eBlendModeProperty: h.SetBlendMode(v); break;
    default: break;  // 0, the dash style and unknown sub-kinds
  }
}

// Kinds 1 to 7 on a path handler; false for other kinds.
bool DispatchPath(const uStreamContent* r, iPathContentHandler& h) {
  switch (r->ElementType()) {
    case eMoveRelative: h.MoveRelative(r[1].I0(), r[1].I1()); return true;
    case eLineRelative: h.LineRelative(r[1].I0(), r[1].I1()); return true;
    case eCurveRelative: {
      const CurveRecord c{r[1].I0(), r[1].I1(), r[2].I0(), r[2].I1(), r[3].I0(), r[3].I1()};
      h.CurveRelative(c);
      return true;
    }
    case eQuadCurveRelative: {
      const QuadCurveRecord c{r[1].I0(), r[1].I1(), r[2].I0(), r[2].I1()};
      h.QuadCurveRelative(c);
      return true;
    }
    case eArcRelative: {
      const ArcRecord a{r[1].I0(), r[1].I1(), r[2].I0(), r[2].I1(), r[3].F64(), r->HeaderInt()};
      h.ArcRelative(a);
      return true;
    }
    case eClosePath: h.ClosePath(); return true;
    case eRect: h.Rect(r[1].I0(), r[1].I1(), r[2].I0(), r[2].I1()); return true;
    default: return false;
  }
}

void ShowGlyphsOf(const uStreamContent* r, iBasicContentHandler& h) {
  GlyphRunView run;
  run.count = r[2].U0();
  // A record of exactly three elements carries a pointer to glyphs kept elsewhere, which must
  // still be alive at replay. A longer one holds the entries inline from r[3] on, and the handler
  // gets a pointer into the stream.
  if (ElementSize(*r) == 3) {
    run.glyphs = r[1].Ptr();
  } else {
    run.glyphs = run.count == 0 ? nullptr : static_cast<const void*>(r + 3);
  }
  h.ShowGlyphs(run);
}

void SetFontOf(const uStreamContent* r, iBasicContentHandler& h) {
  FontDescription font;
  const UInt32 bytes = static_cast<UInt32>(r->HeaderInt());
  // The header integer is the byte length of the serialized request that starts at r[4]. The
  // description is rebuilt in a local, so the handler may use the reference only during the call.
  font.request.Deserialize(StringRef(r[4].Bytes(), bytes));
  const Int32 metrics[3] = {r[1].I0(), r[1].I1(), r[2].I0()};
  h.SetFont(font, metrics, r[3].Ptr());
}

// Kinds of the basic level; false for other kinds.
bool DispatchBasic(const uStreamContent* r, iBasicContentHandler& h) {
  if (DispatchPath(r, h)) return true;
  // The unit of the header integer depends on the kind: a byte length for texts, a number of Int32
  // values for dashes, a plain value for a reference position.
  const UInt32 m = static_cast<UInt32>(r->HeaderInt());
  switch (r->ElementType()) {
    case eShapeProperty: DispatchShapeProperty(r, h); return true;
    case eGradientFill: h.SetFillGradient(GradientOfRecord(r)); return true;
    case eGradientStroke: h.SetStrokeGradient(GradientOfRecord(r)); return true;
    case eDashArray: {
      const DashPattern dash{m == 0 ? nullptr : reinterpret_cast<const Int32*>(r[1].Bytes()), m};
      h.SetDashPattern(dash);
      return true;
    }
    case eTextState: h.SetTextState(TextStateOfRecord(r)); return true;
    case eFont: SetFontOf(r, h); return true;
    case eGlyphs: ShowGlyphsOf(r, h); return true;
    case eBoundingBox: h.OnBoundingBox(r[1].I0(), r[1].I1(), r[2].I0(), r[2].I1(), r->HeaderInt()); return true;
    case eTextSignal: h.OnTextSignal(TextAt(r + 1, m)); return true;
    case eRefPosition: h.OnRefPosition(r->HeaderInt()); return true;
    case eImage: h.OnImage(ImageOfRecord(r)); return true;
    case eBeginStructure: h.BeginStructure(TextAt(r + 1, m)); return true;
    case eEndStructure: h.EndStructure(TextAt(r + 1, m)); return true;
    default: return false;
  }
}

// Checking and dispatching alternate, so when a later record is malformed the handler has already
// received the calls for the records before it. An empty list makes no calls and passes the final
// check.
template <class Handler, class Dispatch>
void Replay(ElementListView list, Handler& handler, Dispatch dispatch, const char* function, bool any_kind) {
  // The element pointer is fetched once for the whole loop, so a handler must not grow or free the
  // list it is being fed from.
  const uStreamContent* els = ElementsOf(list);
  UInt32 index = 0;
  while (index < list.count) {
    const Int32 kind = els[index].ElementType();
    // Only the full replay rejects out-of-range kinds, and it does so before asking for a size.
    // The basic and path replays step over kinds they do not handle.
    if (any_kind && (kind >= eNumElementTypes || kind < 0)) {
      Fail("op < eNumElementTypes && op != eInvalidElement", "DispatchElement");
    }
    const UInt32 n = CheckedSize(els + index, function);
    // A record running past the list's end is a corrupt list: stop before
    // it is read.
    if (n > list.count - index) Fail("index == els.size()", function);
    dispatch(els + index, handler);
    index += n;
  }
  if (index != list.count) Fail("index == els.size()", function);
}

}  // namespace

UInt32 DispatchElement(const uStreamContent* r, iContentHandler& h) {
  const Int32 kind = r->ElementType();
  if (kind >= eNumElementTypes || kind < 0) {
    Fail("op < eNumElementTypes && op != eInvalidElement", "DispatchElement");
  }
  const UInt32 n = CheckedSize(r, "DispatchElement");
  // The basic level comes first, so the switch below needs cases only for the document-level
  // kinds.
  if (DispatchBasic(r, h)) return n;
  const UInt32 m = static_cast<UInt32>(r->HeaderInt());
  switch (kind) {
    case eBeginPage: h.BeginPage(r[1].I0(), r[1].I1()); break;
    case eEndPage: h.EndPage(); break;
    case eBeginDocument: h.BeginDocument(); break;
    case eEndDocument: h.EndDocument(); break;
    case eLink: h.AddLink(LinkDescription(r)); break;
    case eTrace: h.OnTrace(TextAt(r + 1, m)); break;
    case eRegion: {
      const RectRecord rect{r[1].I0(), r[1].I1(), r[2].I0(), r[2].I1()};
      h.OnRegion(r->HeaderInt(), rect);
      break;
    }
    case eObstructingElements: h.OnObstructingElements(const_cast<void*>(r[1].Ptr()), MakeListView(r + 2, m)); break;
    case eInternalData: h.OnInternalData(MakeInternalData(r->HeaderInt(), r[1].m_raw, r[2].m_raw)); break;
    // The two byte lengths share r[1]. The second text begins on an element boundary,
    // TextElements(s) elements after the first, not directly after its last byte.
    case eTextPair: {
      const UInt32 s = r[1].U0();
      const UInt32 t = r[1].U1();
      h.OnTextPair(TextAt(r + 2, s), TextAt(r + 2 + TextElements(s), t));
      break;
    }
    case eClipPath: h.PushClipPath(MakeListView(r + 1, m)); break;
    case eNamedClip: {
      const UInt32 len = r[1].U0();
      const UInt32 path = r[1].U1();
      h.PushNamedClip(TextAt(r + 2, len), MakeListView(r + 2 + TextElements(len), path));
      break;
    }
    case ePopClip: h.PopClip(TextAt(r + 1, m)); break;
    case eBeginTransform: {
      const double matrix[6] = {r[1].F64(), r[2].F64(), r[3].F64(), r[4].F64(), r[5].F64(), r[6].F64()};
      // Here the header integer counts the elements of the name, whereas EndTransform stores a
      // byte length. That is why this text is trimmed and the other is not.
      h.BeginTransform(TrimmedText(r + 7, m), matrix);
      break;
    }
    case eEndTransform: h.EndTransform(TextAt(r + 1, m)); break;
    case ePushOffset: h.PushOffset(r->HeaderInt() != 0, r[1].F64()); break;
    case ePopOffset: h.PopOffset(r->HeaderInt() != 0, r[1].F64()); break;
    case eNamedRect: {
      const UInt32 len = r[1].U0();
      // The rectangle follows the name, so its position depends on the name's length: v[0] holds
      // left and top, v[1] width and height.
      const uStreamContent* v = r + 2 + TextElements(len);
      h.OnNamedRect(TextAt(r + 2, len), v[0].I0(), v[0].I1(), v[1].I0(), v[1].I1());
      break;
    }
    // A nested reference can only be resolved with a pool, which this function does not have;
    // WalkNested replaces it by the child's records beforehand.
    case eNestedBuffer: Fail("false && \"Nested buffers should never reach this place!\"", "DispatchElement");
    case eFootnoteReference: h.OnFootnoteReference(const_cast<void*>(r[1].Ptr()), r->HeaderInt()); break;
    // A kind within range but without a case is skipped, and its size is still returned so that
    // the walk goes on.
    default: break;
  }
  return n;
}

// The result of DispatchBasic is ignored on purpose of the walk: a document-level record such as
// eBeginPage makes no call, yet its size is returned so the caller can pass it.
UInt32 DispatchBasicElement(const uStreamContent* r, iBasicContentHandler& h) {
  const UInt32 n = CheckedSize(r, "DispatchBasicElement");
  DispatchBasic(r, h);
  return n;
}

UInt32 DispatchPathElement(const uStreamContent* r, iPathContentHandler& h) {
  const UInt32 n = CheckedSize(r, "DispatchPathElement");
  DispatchPath(r, h);
  return n;
}

void ReplayElements(ElementListView list, iContentHandler& handler) {
  Replay(list, handler, DispatchElement, "AddElements", true);
}
void ReplayBasicElements(ElementListView list, iBasicContentHandler& handler) {
  Replay(list, handler, DispatchBasicElement, "AddBasicElements", false);
}
void ReplayPathElements(ElementListView list, iPathContentHandler& handler) {
  Replay(list, handler, DispatchPathElement, "AddPathElements", false);
}

// Visits the records depth first, in the order they would have in one flat stream, and sums what
// visit returns. A reference adds only its child's total, not its own size. Buffers must not
// contain themselves, directly or through a child, or the recursion would not end.
UInt64 WalkNested(const NestableContentBufferSink& buffer, const BufferPool& pool, NestedRecordVisit visit,
                  void* context, const char* function) {
  // Nestable sinks refuse the flag false, so true is required here.
  const ElementListView view = buffer.SavedStream(true);
  const uStreamContent* els = ElementsOf(view);
  UInt32 index = 0;
  UInt64 total = 0;
  while (index < view.count) {
    const uStreamContent* r = els + index;
    const UInt32 n = CheckedSize(r, function);
    // Comparing with the remaining count avoids index + n, which could wrap around in 32 bits.
    if (n > view.count - index) Fail("index == els.size()", function);
    if (r->ElementType() == eNestedBuffer) {
      const NestableContentBufferSink* child = pool.GetBuffer(BufferHandle{r->U1()});
      if (child == nullptr) Fail("child != nullptr", function);
      total += WalkNested(*child, pool, visit, context, function);
    } else {
      total += visit(r, n, context);
    }
    index += n;
  }
  return total;
}

// Answers the flattened element count: a 3-element record followed by a reference to a buffer with
// 4 elements gives 7.
UInt32 ReplayNested(const NestableContentBufferSink& buffer, const BufferPool& pool, iContentHandler& handler) {
  // The lambda captures nothing; the handler travels through the context pointer.
  const auto dispatch = [](const uStreamContent* r, UInt32 n, void* h) -> UInt64 {
    DispatchElement(r, *static_cast<iContentHandler*>(h));
    return n;
  };
  return static_cast<UInt32>(WalkNested(buffer, pool, dispatch, &handler, "ReplayNested"));
}

// The header integer counts elements including the header itself. With exactly 3 there is no text
// part, and link.text keeps its default.
LinkRecord LinkDescription(const uStreamContent* r) {
  if (r->ElementType() != eLink) Fail("el->m_op_and_int.m_element_type == eLink", "LinkDescription");
  if (r->HeaderInt() < 3) Fail("el->m_op_and_int.m_int >= 3", "LinkDescription");
  LinkRecord link;
  link.first = r[1].m_raw;
  link.second = r[2].m_raw;
  if (r->HeaderInt() > 3) {
    const UInt32 len = r[3].U0();
    // The length is bounded by the record it sits in.
    const UInt32 room = (static_cast<UInt32>(r->HeaderInt()) - 3) * 8 - 4;
    // The text shares r[3] with its length and starts at byte 4. With a header integer of 5 the
    // room is (5 - 3) * 8 - 4 = 12 bytes, so a stored length of 20 is cut to 12.
    link.text = TextView(r[3].Bytes() + 4, std::min(len, room));
  }
  return link;
}

InternalDataRecord MakeInternalData(Int32 type, UInt64 first, UInt64 second) {
  // The type comes straight from a record header during replay, so it is checked before it goes
  // into the result.
  if (!(type < InternalStreamData::kNumTypes && type >= 0)) {
    Fail("data_type < InternalStreamData::kNumTypes && data_type >= 0", "MakeInternalData");
  }
  return InternalDataRecord{first, second, type};
}

Gradient GradientOfRecord(const uStreamContent* r) {
  Gradient g;
  g.start_x = r[1].I0();
  g.start_y = r[1].I1();
  g.direction_x = r[2].I0();
  g.direction_y = r[2].I1();
  g.type = r[3].I0();
  const UInt32 b = static_cast<UInt32>(r->HeaderInt());
  UInt32 middle = r[4].U1();
  // Never read stops beyond the record: b = 2n + 2 holds 2 (n - 2) stop elements.
  const UInt32 room = b >= 6 ? (b - 6) / 2 : 0;
  // With b = 8 the room is 1, so a stored count of 3 is reduced to 1 and the gradient gets three
  // stops in all.
  if (middle > room) middle = room;
  // The first and last stops have no stored location; they are fixed at 0.0 and 1.0, so the result
  // has at least two stops.
  g.stops.PushBack(GradientStop{0.0, r[3].U1()});
  for (UInt32 i = 0; i < middle; ++i) g.stops.PushBack(GradientStop{r[5 + 2 * i].F64(), r[6 + 2 * i].U0()});
  g.stops.PushBack(GradientStop{1.0, r[4].U0()});
  if (middle > 0) {
    // Stability matters: stops at the same location keep their record order, which preserves a
    // hard colour change and keeps the end stops outside middle stops at exactly 0.0 or 1.0.
    std::stable_sort(g.stops.begin(), g.stops.end(),
                     [](const GradientStop& a, const GradientStop& c) { return a.location < c.location; });
  }
  return g;
}

TextStateRecord TextStateOfRecord(const uStreamContent* r) {
  TextStateRecord s;
  s.unused = r[1].I0();
  s.flags = r[1].I1();
  s.font_size = r[2].I0();
  s.letter_spacing = r[2].I1();
  s.horizontal_stretch = r[3].F64();
  s.fill_color = r[4].U0();
  s.stroke_color = r[4].U1();
  s.stroke_width = r[5].I0();
  const UInt32 room = (static_cast<UInt32>(r->HeaderInt()) - 6) * 8;
  // The header integer includes the six fixed elements. A value of 8 leaves 16 bytes for the text,
  // and a longer stored length is cut to that.
  s.text = TextAt(r + 6, std::min(r[5].U1(), room));
  return s;
}

ImageRecord ImageOfRecord(const uStreamContent* r) {
  // The cast below reads the record as an array of 64-bit words, which works only while both types
  // have the same size.
  static_assert(sizeof(uStreamContent) == sizeof(UInt64));
  ImageRecord image;
  UnpackImageRecord(reinterpret_cast<const UInt64*>(r), r[0].U1(), image);
  return image;
}

// Looks for the first replacement marker. Both views alias the given list, and the first holds the
// elements before the marker. Stepping by whole records keeps payload data from being mistaken for
// a marker.
std::pair<ElementListView, ElementListView> FindNextReplacement(ElementListView list) {
  const uStreamContent* els = ElementsOf(list);
  UInt32 index = 0;
  while (index < list.count) {
    const uStreamContent* r = els + index;
    const UInt32 n = ElementSize(*r);
    if (n == 0) Fail("num_els > 0", "FindNextReplacement");
    if (r->ElementType() == eInternalData && r->HeaderInt() == InternalStreamData::kReplacementMarker) {
      const UInt32 rest = index + n - 1;
      if (rest > list.count) Fail("index == els.size()", "FindNextReplacement");
      return {MakeListView(els, index), MakeListView(els + rest, list.count - rest)};
    }
    index += n;
  }
  // Without a marker the first view is empty and the second is the whole list.
  return {ElementListView{}, list};
}

}  // namespace Layout
}  // namespace zel
