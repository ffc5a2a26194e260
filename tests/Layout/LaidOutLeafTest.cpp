// The small laid-out elements that take no room of their own or share
// content: placement callbacks, markers, signals met outside paragraphs and
// chains of indirect content streams.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Layout/FlowDocument/IndirectContentStream.h"
#include "Layout/FlowDocument/SimpleFixedContentElement.h"
#include "Layout/FlowDocument/SimpleTextStyle.h"
#include "Layout/FlowDocument/impl/MutableElement.h"
#include "tests/Layout/FlowPaginationFixture.h"
#include "tests/support/RecordingTreeSerializer.h"

namespace zel {
namespace Layout {
namespace {

using flow_test::PlaceDirect;
using flow_test::Reported;
using flow_test::Boxes;
using flow_test::FlowDoc;
using flow_test::Pages;
using flow_test::TextsIn;
using flow_test::Count;

constexpr Int32 kLeft = 2880, kTop = 2880, kBodyWidth = 18720, kBodyHeight = 25920;

PlacementRecord BodyArea(PageContentBuffer& out) {
  PlacementRecord record;
  record.x = kLeft;
  record.y = kTop;
  record.width = kBodyWidth;
  record.height = kBodyHeight;
  record.flags = PlacementRecord::kMayForce;
  record.out = &out;
  return record;
}

struct CountingCallback final : iContentPlacementCallback {
  Int32 calls = 0;
  iPaginationContext* seen = nullptr;
  void OnPlaced(iPaginationContext& context) override {
    ++calls;
    seen = &context;
  }
};

TEST(LaidOutLeafTest, CallbackElementsTellTheirCallbackAndTakeNoRoom) {
  FlowDoc t;
  test::RecordingContentHandler h;
  auto p = t.doc.CreatePagination(*t.doc.GetPaginationDescription(), h, nullptr);
  PaginationContext& context = p->Context();
  auto callback = std::make_shared<CountingCallback>();
  LaidOutRequest request;
  request.kind = kPoolCallbackElement;
  request.callback = callback;
  auto* element = dynamic_cast<MutableCallbackElement*>(context.CreateLaidOut(request));
  ASSERT_NE(element, nullptr);
  PageContentBuffer out;
  PlacementRecord record = BodyArea(out);
  record.used = 120;
  EXPECT_EQ(PlaceDirect(*element, record), Reported::kWhole);
  EXPECT_EQ(callback->calls, 1);
  EXPECT_EQ(callback->seen, &context);
  EXPECT_EQ(record.used, 120);
  EXPECT_TRUE(out.Ops().empty());
  // A copy shares the callback: one more owner.
  const long owners = callback.use_count();
  auto* copy = dynamic_cast<LaidOutElement*>(CloneMutablePart(element));
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(callback.use_count(), owners + 1);
  PlaceDirect(*copy, record);
  EXPECT_EQ(callback->calls, 2);

  // Without a callback the record is left as it was.
  request.callback = nullptr;
  auto* empty = dynamic_cast<LaidOutElement*>(context.CreateLaidOut(request));
  ASSERT_NE(empty, nullptr);
  const PlacementRecord before = record;
  EXPECT_EQ(PlaceDirect(*empty, record), Reported::kWhole);
  EXPECT_EQ(record.used, before.used);
  EXPECT_EQ(record.flags, before.flags);
}

TEST(LaidOutLeafTest, MetaNodesWriteTheirMarkerWhereTheyAreMet) {
  FlowDoc t;
  test::RecordingContentHandler h;
  auto p = t.doc.CreatePagination(*t.doc.GetPaginationDescription(), h, nullptr);
  struct Case {
    const char* marker;
    UInt32 flags;
    size_t ops;
  };
  const Case cases[] = {
      {"<<cell-placeholder>>", 0, 1},
      {"", 0, 0},                                     // a placeholder writes nothing
      {"<<measured>>", PlacementRecord::kTrial, 0},   // a measuring placement writes nothing
  };
  for (const Case& c : cases) {
    LaidOutRequest request;
    request.kind = kPoolMetaNode;
    request.text = StringRef(c.marker);
    auto* node = dynamic_cast<MutableMetaNode*>(p->Context().CreateLaidOut(request));
    ASSERT_NE(node, nullptr) << c.marker;
    auto* copy = dynamic_cast<MutableMetaNode*>(CloneMutablePart(node));
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->Marker(), c.marker);
    PageContentBuffer out;
    PlacementRecord record = BodyArea(out);
    record.used = 400;
    record.flags |= c.flags;
    EXPECT_EQ(PlaceDirect(*copy, record), Reported::kWhole) << c.marker;
    EXPECT_EQ(record.used, 400) << c.marker;
    ASSERT_EQ(out.Ops().size(), c.ops) << c.marker;
    if (c.ops == 1) {
      EXPECT_EQ(out.Ops()[0].kind, PageContentBuffer::kText);
      EXPECT_EQ(out.Ops()[0].text, c.marker);
      EXPECT_EQ(out.Ops()[0].y, kTop + 400);
    }
  }
}

struct Messages final : PaginationMessageSink {
  std::vector<std::string> texts;
  void Log(Int32 level, Int32 line, const char* source, const std::string& text) override {
    texts.push_back(std::to_string(level) + " " + std::to_string(line) + " " + source + " " + text);
  }
};

TEST(LaidOutLeafTest, ASignalOutsideAParagraphIsSkippedWithAWarning) {
  FlowDoc t;
  Messages sink;
  RunInformation run;
  run.sink = &sink;
  test::RecordingContentHandler h;
  auto p = t.doc.CreatePagination(*t.doc.GetPaginationDescription(), h, &run);
  LaidOutRequest request;
  request.kind = kPoolSignal;
  request.signal_type = 20;
  auto* signal = dynamic_cast<LaidOutElement*>(p->Context().CreateLaidOut(request));
  ASSERT_NE(signal, nullptr);
  PageContentBuffer out;
  PlacementRecord record = BodyArea(out);
  EXPECT_EQ(PlaceDirect(*signal, record), Reported::kWhole);
  EXPECT_EQ(record.used, 0);
  EXPECT_TRUE(out.Ops().empty());
  ASSERT_EQ(sink.texts.size(), 1u);
  EXPECT_EQ(sink.texts[0],
            "3 91 Layout/FlowDocument/impl/SimpleSignal Attempting to place signal element outside of paragraph");
}

TEST(LaidOutLeafTest, ASignalTakesItsTextStyleFromTheStyleManager) {
  FlowDoc t;
  iStyleManager& styles = *t.doc.GetStyleManager();
  const StyleHandle link = styles.CreateTextStyle();
  styles.GetTextStyle(link.index)->SetFontSize(17);
  SimpleSignal* styled = t.Body()->AddChild<SimpleSignal>(kInsertAtPosition, PositionRef(-1), SignalLineHeightHint);
  styled->AssignTextStyle(link);
  test::RecordingContentHandler h;
  auto p = t.doc.CreatePagination(*t.doc.GetPaginationDescription(), h, nullptr);
  auto* signal = dynamic_cast<MutableSignal*>(styled->CreateMutable(nullptr, &p->Context()));
  ASSERT_NE(signal, nullptr);
  ASSERT_NE(signal->TextStyle(), nullptr);
  EXPECT_EQ(signal->TextStyle(), styled->TextStyle());
  auto* copy = dynamic_cast<MutableSignal*>(CloneMutablePart(signal));
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy->TextStyle(), styled->TextStyle());
  // Another entry, then none: without a manager there is no style.
  const StyleHandle other = styles.CreateTextStyle();
  EXPECT_EQ(signal->SetStyleSource(other).TextStyle(), styles.GetTextStyle(other.index));
  EXPECT_EQ(signal->SetStyleSource(StyleHandle{nullptr, link.index}).TextStyle(), nullptr);
  // A signal made from a kind alone has none.
  LaidOutRequest request;
  request.kind = kPoolSignal;
  request.signal_type = SignalLineHeightHint;
  auto* bare = dynamic_cast<MutableSignal*>(p->Context().CreateLaidOut(request));
  ASSERT_NE(bare, nullptr);
  EXPECT_EQ(bare->TextStyle(), nullptr);
}

TEST(LaidOutLeafTest, StructureTagsTargetsHintsAndMetaNodesAddNothingVisible) {
  FlowDoc t;
  test::RecordingContentHandler h;
  auto p = t.doc.CreatePagination(*t.doc.GetPaginationDescription(), h, nullptr);
  static const struct {
    Int32 kind;
    bool marker;
  } kCases[] = {{SignalBeginStructureTag, true}, {SignalEndStructureTag, true}, {SignalRefTarget, true},
                {SignalLineHeightHint, true},    {SignalPageBreak, false},     {SignalColumnBreak, false},
                {20, false}};
  for (const auto& c : kCases) {
    LaidOutRequest request;
    request.kind = kPoolSignal;
    request.signal_type = c.kind;
    iMutableElement* signal = p->Context().CreateLaidOut(request);
    ASSERT_NE(signal, nullptr);
    EXPECT_EQ(signal->IsMarker(), c.marker) << c.kind;
    EXPECT_EQ(CloneMutablePart(signal)->IsMarker(), c.marker) << c.kind;
  }
  LaidOutRequest meta;
  meta.kind = kPoolMetaNode;
  EXPECT_TRUE(p->Context().CreateLaidOut(meta)->IsMarker());
}

// --- indirect content streams

// A chain of streams whose head holds `boxes` boxes of 100 pt: the head
// after a 50 pt box (and a 300 pt footnote) on page 1, the continuation in
// a second section.
struct StreamChain : FlowDoc {
  IndirectContentStream* head = nullptr;
  IndirectContentStream* next = nullptr;
  DocumentSection* second = nullptr;
  explicit StreamChain(int boxes, bool with_note = false) {
    Box(Body(), 0, 50);
    if (with_note) Note(Body(), 3, 100);
    head = Body()->AddChild<IndirectContentStream>(kInsertAtPosition, PositionRef(-1));
    for (int i = 0; i < boxes; ++i) Box(head, 0, 100);
    second = doc.AddSection();
    next = second->AddChild<IndirectContentStream>(kInsertAtPosition, PositionRef(-1), head);
  }
};

// Boxes of `points` height on each page, outside the note areas.
std::vector<size_t> BoxesPerPage(const test::RecordingContentHandler& h, double points) {
  std::vector<size_t> counts;
  for (const auto& page : Pages(h)) {
    std::vector<std::string> body;
    bool in_notes = false;
    for (const std::string& c : page) {
      if (c == "BeginStructure(\"<<*Footnotes:>>\")") in_notes = true;
      if (!in_notes) body.push_back(c);
      if (c == "EndStructure(\"<<*Footnotes:>>\")") in_notes = false;
    }
    size_t n = 0;
    for (const auto& r : Boxes(body, 1)) n += r.h == static_cast<Int32>(points * 40);
    counts.push_back(n);
  }
  return counts;
}

TEST(LaidOutLeafTest, AStreamChainPlacesItsContentOnceAcrossItsMembers) {
  struct Case {
    const char* name;
    int boxes;
    bool with_note;
    std::vector<size_t> expected;  // 100 pt boxes per page
  };
  const Case cases[] = {
      // 5 of 8 fit below the 50 pt box; the continuation takes the rest.
      {"in order", 8, false, {5, 3}},
      // The note does not fit beside the body: page 1 is placed again with
      // less room, and the stream's first piece is placed again from its
      // start, not lost.
      {"after an undone note round", 8, true, {2, 6}},
      // The last member takes what fits; the rest is not placed.
      {"more than the members hold", 16, false, {5, 6}},
  };
  for (const Case& c : cases) {
    StreamChain t(c.boxes, c.with_note);
    test::RecordingContentHandler h;
    auto p = t.doc.CreatePagination(*t.doc.GetPaginationDescription(), h, nullptr);
    flow_test::PaginateAll(*p);
    std::vector<size_t> got = BoxesPerPage(h, 100);
    // Pages holding only the carried notes have none.
    while (got.size() > c.expected.size() && got.back() == 0) got.pop_back();
    EXPECT_EQ(got, c.expected) << c.name;
    EXPECT_TRUE(p->Context().Streams().empty()) << c.name;
  }
}

TEST(LaidOutLeafTest, RewindingRestoresTheStreamProgressOfThePage) {
  StreamChain t(8);
  test::RecordingContentHandler h;
  auto p = t.doc.CreatePagination(*t.doc.GetPaginationDescription(), h, nullptr);
  p->EnablePageCache();
  ASSERT_EQ(flow_test::PaginateAll(*p), 2);
  const auto first = Pages(h);
  // Page 2 starts with the head's piece placed and the rest to place.
  const PageStateRecord& page2 = p->PageCache()->Get(2);
  ASSERT_TRUE(page2.counters.streams);
  ASSERT_EQ(page2.counters.streams->states.size(), 1u);
  // The saved content is what is left of the chain's, under its index.
  EXPECT_NE(page2.counters.streams->content.At(t.head->StreamIndex()), nullptr);
  const auto& slots = page2.counters.streams->states.begin()->second.slots;
  ASSERT_EQ(slots.size(), 2u);
  EXPECT_TRUE(slots[0].placed);
  EXPECT_FALSE(slots[1].placed);
  for (Int32 k : {2, 1, 2}) {
    h.Clear();
    EXPECT_EQ(p->RewindToPage(k), k);
    EXPECT_EQ(flow_test::PaginateAll(*p), 3 - k);
    const auto again = Pages(h);
    ASSERT_EQ(again.size(), static_cast<size_t>(3 - k));
    for (size_t i = 0; i < again.size(); ++i) EXPECT_EQ(again[i], first[k - 1 + i]) << "page " << k + i;
  }
}

TEST(LaidOutLeafTest, StreamMembersOutOfOrderOrPastTheChainAreBounded) {
  FlowDoc t;
  auto* head = t.Body()->AddChild<IndirectContentStream>(kInsertAtPosition, PositionRef(-1));
  for (int i = 0; i < 4; ++i) FlowDoc::Box(head, 0, 100);
  auto* second = t.Body()->AddChild<IndirectContentStream>(kInsertAtPosition, PositionRef(-1), head);
  test::RecordingContentHandler h;
  auto p = t.doc.CreatePagination(*t.doc.GetPaginationDescription(), h, nullptr);
  PaginationContext& context = p->Context();
  context.SetPageCounter(1);
  auto place = [&](const IndirectContentStream* s, Int32 used, Int32 height, PageContentBuffer& out) {
    auto* e = dynamic_cast<LaidOutElement*>(s->CreateMutable(nullptr, &context));
    EXPECT_NE(e, nullptr);
    PlacementRecord record = BodyArea(out);
    record.used = used;
    record.height = height;
    if (e != nullptr) PlaceDirect(*e, record);
    return record.used;
  };
  // The second member comes first: it keeps its area and takes nothing
  // yet; the head then places its piece and the second's into the kept
  // area.
  PageContentBuffer out;
  EXPECT_EQ(place(second, 8000, 12000, out), 8000);
  EXPECT_TRUE(out.Ops().empty());
  EXPECT_EQ(place(head, 0, 8000, out), 8000);
  const auto boxes = Boxes([&] {
    test::RecordingContentHandler r;
    out.Replay(r);
    return r.Calls();
  }(), 1);
  // Two boxes in the head's area, one in the second's; the fourth fits in
  // neither and is not placed.
  ASSERT_EQ(boxes.size(), 3u);
  EXPECT_EQ(boxes[0].y, kTop);
  EXPECT_EQ(boxes[1].y, kTop + 4000);
  EXPECT_EQ(boxes[2].y, kTop + 8000) << "the second member's piece starts in its area";
  EXPECT_TRUE(context.Streams().empty());

  // A member made after the chain's content was laid out has a place past
  // its slots: it counts as placed and draws nothing.
  PageContentBuffer later;
  place(head, 0, 4000, later);
  auto* third = t.Body()->AddChild<IndirectContentStream>(kInsertAtPosition, PositionRef(-1), head);
  ASSERT_EQ(third->OrderOrCount(), 2u);
  PageContentBuffer past;
  EXPECT_EQ(place(third, 0, 20000, past), 0);
  EXPECT_TRUE(past.Ops().empty());
  ASSERT_EQ(context.Streams().size(), 1u);
  EXPECT_EQ(context.Streams().begin()->second.slots.size(), 2u);
}

TEST(LaidOutLeafTest, StreamMembersShareTheContentCachedUnderTheirIndex) {
  FlowDoc t;
  auto* other = t.Body()->AddChild<IndirectContentStream>(kInsertAtPosition, PositionRef(-1));
  auto* head = t.Body()->AddChild<IndirectContentStream>(kInsertAtPosition, PositionRef(-1));
  for (int i = 0; i < 2; ++i) FlowDoc::Box(head, 0, 100);
  auto* second = t.Body()->AddChild<IndirectContentStream>(kInsertAtPosition, PositionRef(-1), head);
  ASSERT_EQ(head->StreamIndex(), other->StreamIndex() + 1);
  test::RecordingContentHandler h;
  auto p = t.doc.CreatePagination(*t.doc.GetPaginationDescription(), h, nullptr);
  PaginationContext& context = p->Context();
  context.SetPageCounter(1);
  auto* a = dynamic_cast<MutableIndirectContentStream*>(head->CreateMutable(nullptr, &context));
  auto* b = dynamic_cast<MutableIndirectContentStream*>(second->CreateMutable(nullptr, &context));
  ASSERT_TRUE(a != nullptr && b != nullptr);
  iMutableElement* content = b->GetStreamContent(context);
  ASSERT_NE(content, nullptr);
  EXPECT_EQ(a->GetStreamContent(context), content) << "the second lookup answers what the first made";
  // The entries before the index stay empty.
  EXPECT_EQ(context.StreamContent().Size(), head->StreamIndex() + 1);
  EXPECT_EQ(context.StreamContent().At(other->StreamIndex()), nullptr);
  // Placing every member uses the chain up; a later use lays it out afresh.
  PageContentBuffer out;
  for (LaidOutElement* e : {static_cast<LaidOutElement*>(a), static_cast<LaidOutElement*>(b)}) {
    PlacementRecord record = BodyArea(out);
    record.height = 4000;
    PlaceDirect(*e, record);
  }
  EXPECT_TRUE(context.Streams().empty());
  EXPECT_EQ(context.StreamContent().At(head->StreamIndex()), nullptr);
}


// --- flexible spaces

TEST(LaidOutLeafTest, AFlexibleSpaceTakesTheRoomUpToItsMaximum) {
  struct Case {
    const char* name;
    Int32 room, minimum, maximum;
    bool no_wrap;
    std::optional<Int32> width;
  };
  const Case cases[] = {
      {"fixed space, too little room", 300, 400, 400, false, std::nullopt},
      {"fixed space, too little room, no wrap", 300, 400, 400, true, 300},
      {"fixed space, room enough", 900, 400, 400, false, 400},
      {"between minimum and maximum", 500, 100, 800, false, 500},
      {"more room than the maximum", 1000, 100, 800, false, 800},
      {"below the minimum", 50, 100, 800, false, std::nullopt},
      {"negative room, no wrap", -200, 100, 800, true, 200},
      {"negative room beyond the maximum, no wrap", -2000, 100, 800, true, 800},
      {"a tab before its extents are set", 700, 0, 0, false, 0},
  };
  for (const Case& c : cases)
    EXPECT_EQ(FlexibleSpaceWidth(c.room, c.minimum, c.maximum, c.no_wrap), c.width) << c.name;
}

TEST(LaidOutLeafTest, AFlexibleSpaceDrawsItsLinkAndTabMarkAndCopiesItsSettings) {
  FlowDoc t;
  t.doc.GetPaginationOptions().SetShowFormattingMarks(true);
  test::RecordingContentHandler h;
  auto p = t.doc.CreatePagination(*t.doc.GetPaginationDescription(), h, nullptr);
  PaginationContext& context = p->Context();
  struct Case {
    const char* name;
    bool tab;
    const char* link;
    Int32 room;
    std::vector<std::string> calls;  // what the page buffer replays, moves left out
  };
  const Case cases[] = {
      {"plain space", false, "", 4000, {}},
      {"space in a web link", false, "http://example.org", 4000,
       {"BeginStructure(\"<<Link::#>>\")", "OnTextSignal(\"{{URL}}http://example.org\")",
        "OnTextSignal(\"{{URL_END}}http://example.org\")", "EndStructure(\"<<Link::#>>\")"}},
      {"space in a link inside the document", false, "@note", 4000,
       {"BeginStructure(\"<<Link::#>>\")", "OnTextSignal(\"{{REF}}@note\")", "OnTextSignal(\"{{REF_END}}@note\")",
        "EndStructure(\"<<Link::#>>\")"}},
      {"a tab shows its mark", true, "", 4000, {"AddElements"}},
      {"a space that does not fit draws nothing", false, "http://example.org", 50, {}},
  };
  for (const Case& c : cases) {
    FlexibleSpace::Settings settings;
    settings.text = c.tab ? "" : " ";
    settings.minimum = 100;
    settings.maximum = 800;
    settings.tab = c.tab;
    settings.link = c.link;
    auto* space = context.Pools().Create<FlexibleSpace>(kPoolFlexibleSpace, &context, nullptr, nullptr, settings);
    ASSERT_NE(space, nullptr);
    space->SetStoredInsets(480, 120);
    auto* copy = dynamic_cast<FlexibleSpace*>(CloneMutablePart(space));
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->GetSettings().link, c.link) << c.name;
    EXPECT_EQ(copy->GetSettings().tab, c.tab) << c.name;
    EXPECT_EQ(copy->GetSettings().maximum, 800) << c.name;
    EXPECT_EQ(copy->InsetBefore(), 0) << c.name << ": a copy clears its stored insets";
    PageContentBuffer out;
    PlacementRecord record = BodyArea(out);
    record.width = c.room;
    const Reported status = PlaceDirect(*space, record);
    EXPECT_EQ(status, c.room >= 100 ? Reported::kWhole : Reported::kNothing) << c.name;
    EXPECT_EQ(space->PlacedWidth(), c.room >= 100 ? 800 : 0) << c.name;
    EXPECT_EQ(space->InsetBefore(), 480) << c.name;
    EXPECT_EQ(record.used, 0) << c.name << ": a space takes no height";
    test::RecordingContentHandler r;
    out.Replay(r);
    std::vector<std::string> calls;
    const std::string serial = std::to_string(space->Serial());
    for (std::string call : r.Calls()) {
      if (call.rfind("MoveRelative", 0) == 0) continue;
      if (const size_t at = call.find(serial + ">>"); at != std::string::npos) call.replace(at, serial.size(), "#");
      if (call.rfind("AddElements", 0) == 0) call = "AddElements";
      calls.push_back(call);
    }
    // The tab's arrow is recorded drawing; the space's text itself is not
    // drawn.
    if (c.tab) {
      ASSERT_FALSE(calls.empty()) << c.name;
      EXPECT_EQ(Count(calls, "OnTextSignal"), 0u) << c.name;
    } else {
      EXPECT_EQ(calls, c.calls) << c.name;
    }
  }
}

// Without stored insets a space needs what its style takes under the
// paragraph's spacing across the line.
TEST(LaidOutLeafTest, AFlexibleSpaceWithoutStoredInsetsTakesThoseOfItsSpacing) {
  FlowDoc t;
  test::RecordingContentHandler h;
  auto p = t.doc.CreatePagination(*t.doc.GetPaginationDescription(), h, nullptr);
  PaginationContext& context = p->Context();
  SimpleTextStyle style;
  style.SetFontSize(12);
  const struct {
    const char* name;
    LineSpacing spacing;
    Int32 before, after;
  } cases[] = {
      {"exactly 25 pt", {3, 25, 1.0}, 800, 200},
      {"at least 100 pt", {2, 100, 1.0}, 3200, 800},
  };
  for (const auto& c : cases) {
    FlexibleSpace::Settings settings;
    settings.text = " ";
    settings.style = &style;
    settings.spacing = c.spacing;
    settings.minimum = settings.maximum = 100;
    auto* space = context.Pools().Create<FlexibleSpace>(kPoolFlexibleSpace, &context, nullptr, nullptr, settings);
    ASSERT_NE(space, nullptr);
    PageContentBuffer out;
    PlacementRecord record = BodyArea(out);
    EXPECT_EQ(PlaceDirect(*space, record), Reported::kWhole) << c.name;
    EXPECT_EQ(space->InsetBefore(), c.before) << c.name;
    EXPECT_EQ(space->InsetAfter(), c.after) << c.name;
  }
}

// --- footnote start callbacks

TEST(LaidOutLeafTest, EachNoteShowsItsOwnNumberAndTheBodyKeepsItsOwn) {
  FlowDoc t;
  FlowDoc::Box(t.Body(), 0, 50);
  for (int i = 0; i < 3; ++i) {
    SimpleReference* r = FlowDoc::Note(t.Body(), 1, 20);
    FlowDoc::Field(r->Target(), kFieldFootnoteNumber);
  }
  FlowDoc::Field(t.Body(), kFieldFootnoteNumber);
  test::RecordingContentHandler h;
  auto p = t.doc.CreatePagination(*t.doc.GetPaginationDescription(), h, nullptr);
  ASSERT_EQ(flow_test::PaginateAll(*p), 1);
  const auto page = Pages(h).at(0);
  EXPECT_EQ(TextsIn(page, "<<*Footnotes:>>"), (std::vector<std::string>{"1", "2", "3"}));
  // After the note area the current number is the body's again.
  EXPECT_EQ(p->Context().CurrentFootnoteNumber(), 3);

  // The callback itself makes its number current and takes no room.
  auto start = std::make_shared<FootnoteStartCallback>(7);
  LaidOutRequest request;
  request.kind = kPoolCallbackElement;
  request.callback = start;
  auto* element = dynamic_cast<LaidOutElement*>(p->Context().CreateLaidOut(request));
  ASSERT_NE(element, nullptr);
  PageContentBuffer out;
  PlacementRecord record = BodyArea(out);
  const Int32 counter = p->Context().FootnoteCounter();
  EXPECT_EQ(PlaceDirect(*element, record), Reported::kWhole);
  EXPECT_EQ(p->Context().CurrentFootnoteNumber(), 7);
  EXPECT_EQ(p->Context().FootnoteCounter(), counter) << "references keep their numbering";
  EXPECT_EQ(record.used, 0);
  EXPECT_TRUE(out.Ops().empty());
}

TEST(LaidOutLeafTest, ANoteCarriedWholeToTheNextPageStillShowsItsNumber) {
  // The second note does not fit on page 1 at all: it starts the note area
  // of page 2, where its field must show 2, not the 3 of the reference the
  // body of page 2 placed.
  FlowDoc t;
  FlowDoc::Box(t.Body(), 0, 300);
  SimpleReference* first = FlowDoc::Note(t.Body(), 1, 200);
  FlowDoc::Field(first->Target(), kFieldFootnoteNumber);
  SimpleReference* second = FlowDoc::Note(t.Body(), 1, 150);
  FlowDoc::Field(second->Target(), kFieldFootnoteNumber);
  for (int i = 0; i < 12; ++i) {
    FlowDoc::Box(t.Body(), 0, 50);
    if (i == 1) FlowDoc::Field(FlowDoc::Note(t.Body(), 1, 20)->Target(), kFieldFootnoteNumber);
  }
  test::RecordingContentHandler h;
  auto p = t.doc.CreatePagination(*t.doc.GetPaginationDescription(), h, nullptr);
  flow_test::PaginateAll(*p);
  std::vector<std::string> shown;
  for (const auto& page : Pages(h))
    for (const std::string& text : TextsIn(page, "<<*Footnotes:>>")) shown.push_back(text);
  EXPECT_EQ(shown, (std::vector<std::string>{"1", "2", "3"}));
  EXPECT_EQ(flow_test::Count(Pages(h).at(1), "OnTextSignal(\"2\")"), 1u) << "the carried note opens page 2's notes";
}

TEST(LaidOutLeafTest, AReferencePlacesItsMarkUnderItsNumberOrGivesTheNumberBack) {
  FlowDoc t;
  SimpleReference* note = FlowDoc::Note(t.Body(), 1, 20);
  FlowDoc::Box(note, 0, 30);  // the mark: 1200 units tall
  test::RecordingContentHandler h;
  auto p = t.doc.CreatePagination(*t.doc.GetPaginationDescription(), h, nullptr);
  PaginationContext& context = p->Context();
  auto* reference = dynamic_cast<MutableReference*>(note->CreateMutable(nullptr, &context));
  ASSERT_NE(reference, nullptr);
  const Int32 counter = context.FootnoteCounter();
  // The section being placed when the numbering scope's first use counts
  // becomes its first footnote section.
  context.SetPlacingSection(t.Body());
  struct Case {
    const char* name;
    Int32 height;
    Reported reported;
    Int32 numbered, used;
  };
  // The failed attempt gives its number back: the retry takes the same one.
  const Case cases[] = {
      {"mark too tall for the room", 600, Reported::kNothing, 0, 0},
      {"mark fits", 2400, Reported::kWhole, 1, 1200},
  };
  for (const Case& c : cases) {
    PageContentBuffer out;
    PlacementRecord record = BodyArea(out);
    record.height = c.height;
    record.flags = 0;
    EXPECT_EQ(PlaceDirect(*reference, record), c.reported) << c.name;
    EXPECT_EQ(context.FootnoteCounter(), counter + c.numbered) << c.name;
    EXPECT_EQ(record.used, c.used) << c.name;
    std::vector<Int32> numbers;
    for (const auto& op : out.Ops())
      if (op.kind == PageContentBuffer::kFootnoteReference) numbers.push_back(op.value);
    EXPECT_EQ(numbers, c.numbered != 0 ? std::vector<Int32>{counter + 1} : std::vector<Int32>{}) << c.name;
    // A use given back counts nowhere; a placed one in every counter.
    for (Int32 uses : context.Counting().uses) EXPECT_EQ(uses, c.numbered) << c.name;
    EXPECT_EQ(context.FirstFootnoteSection(), c.numbered != 0 ? t.Body() : nullptr) << c.name;
  }
  // A restart opens a new scope: its first use names the section again,
  // later uses keep it; the run's count goes on.
  context.RestartNumberingScope();
  EXPECT_EQ(context.FirstFootnoteSection(), nullptr);
  context.SetPlacingSection(nullptr);
  context.CountReferenceUse();
  context.SetPlacingSection(t.Body());
  context.CountReferenceUse();
  EXPECT_EQ(context.FirstFootnoteSection(), nullptr);
  EXPECT_EQ(context.Counting().uses[CountingRecord::kNumberingScope], 2);
  EXPECT_EQ(context.FootnoteReferenceCount(), 3);

  // In a document the mark shows the reference's own number.
  FlowDoc d;
  for (int i = 0; i < 2; ++i) FlowDoc::Field(FlowDoc::Note(d.Body(), 1, 20), kFieldFootnoteNumber);
  test::RecordingContentHandler dh;
  auto dp = d.doc.CreatePagination(*d.doc.GetPaginationDescription(), dh, nullptr);
  ASSERT_EQ(flow_test::PaginateAll(*dp), 1);
  const auto page = Pages(dh).at(0);
  EXPECT_EQ(Count(page, "OnTextSignal(\"1\")"), 1u);
  EXPECT_EQ(Count(page, "OnTextSignal(\"2\")"), 1u);
  EXPECT_EQ(Count(page, "OnFootnoteReference"), 2u);
}

TEST(LaidOutLeafTest, LeavesWriteThemselvesAsTheirTypeOrTheirSource) {
  FlowDoc t;
  SimpleReference* note = FlowDoc::Note(t.Body(), 1, 20);
  test::RecordingContentHandler h;
  auto p = t.doc.CreatePagination(*t.doc.GetPaginationDescription(), h, nullptr);
  LaidOutRequest request;
  request.kind = kPoolNullElement;
  auto* null_element = dynamic_cast<MutableNullElement*>(p->Context().CreateLaidOut(request));
  ASSERT_NE(null_element, nullptr);
  test::RecordingTreeSerializer null_out;
  null_element->SerializeElement(null_out);
  EXPECT_EQ(null_out.Text(), "Text Type=\"NullElement\"\n");

  // A reference writes what its document reference writes without flags.
  auto* reference = dynamic_cast<MutableReference*>(note->CreateMutable(nullptr, &p->Context()));
  ASSERT_NE(reference, nullptr);
  test::RecordingTreeSerializer laid_out, source;
  reference->SerializeElement(laid_out);
  note->Serialize(source, 0);
  EXPECT_FALSE(source.Text().empty());
  EXPECT_EQ(laid_out.Text(), source.Text());
}

// --- cloning whole chains

TEST(LaidOutLeafTest, OnlyTheHeadOfAChainIsClonedAsAWholeChain) {
  FlowDoc t;
  SimpleBox* first = FlowDoc::Box(t.Body(), 0, 10);
  FlowDoc::Box(t.Body(), 0, 20);
  FlowDoc::Box(t.Body(), 0, 30);
  SimpleBox* fourth = FlowDoc::Box(t.Body(), 0, 40);
  test::RecordingContentHandler h;
  auto p = t.doc.CreatePagination(*t.doc.GetPaginationDescription(), h, nullptr);
  PaginationContext& context = p->Context();
  EXPECT_EQ(CloneList(static_cast<const iConstElement*>(nullptr)), nullptr);
  // A document element has nothing laid out to copy: it stands for itself.
  EXPECT_EQ(CloneList(static_cast<const iConstElement*>(first)), first);

  // Three laid-out elements, then the document's fourth box.
  iMutableElement* head = first->CreateMutable(nullptr, &context);
  ASSERT_NE(head, nullptr);
  iMutableElement* second = head->MutableChildFor(&context);
  ASSERT_NE(second, nullptr);
  iMutableElement* third = second->MutableChildFor(&context);
  ASSERT_NE(third, nullptr);
  ASSERT_EQ(second->Previous(), head);
  ASSERT_EQ(third->Sibling(), fourth);
  iMutableElement* copy = CloneList(head);
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy->Previous(), nullptr);
  // Every laid-out element is copied, each copy linked after the one
  // before, and the last goes on into the same document element.
  std::vector<const iConstElement*> copies;
  for (const iConstElement* e = copy; e != nullptr && e->IsMutable(); e = e->Sibling()) copies.push_back(e);
  ASSERT_EQ(copies.size(), 3u);
  for (size_t i = 0; i < copies.size(); ++i) {
    EXPECT_NE(copies[i], head);
    EXPECT_NE(copies[i], second);
    EXPECT_NE(copies[i], third);
    if (i > 0)
      EXPECT_EQ(static_cast<const iMutableElement*>(copies[i])->Previous(), copies[i - 1]);
  }
  EXPECT_EQ(copies.back()->Sibling(), fourth);
  // The original chain keeps its links.
  EXPECT_EQ(head->Sibling(), second);
  EXPECT_EQ(second->Previous(), head);
  EXPECT_EQ(third->Previous(), second);
  EXPECT_EQ(third->Sibling(), fourth);

  // An element with a laid-out predecessor heads no chain.
  try {
    CloneList(second);
    FAIL() << "no exception";
  } catch (const LayoutAssertException& e) {
    EXPECT_STREQ(e.GetCondition(), "(mut_el->ConstPrev() == 0)");
    EXPECT_STREQ(e.GetFunction(), "CloneList");
  }
}

// A laid-out element that no document element can make again (here a
// placement callback) stays in the copy of the chain it follows, and a
// chain cut short ends its copy there too.
TEST(LaidOutLeafTest, ACopiedChainKeepsFollowersWithoutADocumentElement) {
  FlowDoc t;
  SimpleBox* first = FlowDoc::Box(t.Body(), 0, 10);
  FlowDoc::Box(t.Body(), 0, 20);
  test::RecordingContentHandler h;
  auto p = t.doc.CreatePagination(*t.doc.GetPaginationDescription(), h, nullptr);
  PaginationContext& context = p->Context();
  auto callback = std::make_shared<CountingCallback>();
  for (bool cut : {false, true}) {
    SCOPED_TRACE(cut ? "cut after the callback" : "callback, then the document");
    iMutableElement* head = first->CreateMutable(nullptr, &context);
    ASSERT_NE(head, nullptr);
    const iConstElement* after = head->Sibling();
    LaidOutRequest request;
    request.kind = kPoolCallbackElement;
    request.callback = callback;
    iMutableElement* element = context.CreateLaidOut(request);
    ASSERT_NE(element, nullptr);
    head->SetSibling(element);
    element->SetSibling(cut ? nullptr : after);
    iMutableElement* copy = CloneList(head);
    ASSERT_NE(copy, nullptr);
    const iConstElement* copied = copy->Sibling();
    ASSERT_NE(copied, nullptr);
    ASSERT_TRUE(copied->IsMutable());
    EXPECT_NE(copied, element);
    EXPECT_NE(dynamic_cast<const MutableCallbackElement*>(copied), nullptr);
    EXPECT_EQ(copied->Sibling(), cut ? nullptr : after);
  }
}

// --- fixed content with children

TEST(LaidOutLeafTest, FixedContentPlacesItsChildrenInsideItself) {
  FlowDoc t;
  SimpleFixedContentElement* fixed = AddFixedContentElement(*t.Body(), kInsertAtPosition, PositionRef(-1));
  fixed->ContentBuffer().Rect(0, 0, 4000, 2000);  // 100 x 50 pt
  // Two 20 pt boxes fit inside; the third would end 10 pt below it.
  for (int i = 0; i < 3; ++i) FlowDoc::Box(fixed, 50, 20);
  FlowDoc::Box(t.Body(), 0, 30);
  test::RecordingContentHandler h;
  auto p = t.doc.CreatePagination(*t.doc.GetPaginationDescription(), h, nullptr);
  ASSERT_EQ(flow_test::PaginateAll(*p), 1);
  const auto page = Pages(h).at(0);
  const auto boxes = Boxes(page, 1);
  ASSERT_EQ(boxes.size(), 3u);
  EXPECT_EQ(boxes[0].y, kTop);
  EXPECT_EQ(boxes[0].h, 800);
  EXPECT_EQ(boxes[1].y, kTop + 800);
  EXPECT_EQ(boxes[0].x, kLeft);
  EXPECT_EQ(boxes[0].w, 2000);
  // The body goes on below the fixed content, not below its children.
  EXPECT_EQ(boxes[2].y, kTop + 2000);
  EXPECT_EQ(boxes[2].h, 1200);
  // The children are inside the figure's structure element.
  std::vector<std::string> inside;
  bool in_figure = false;
  for (const std::string& c : page) {
    if (c.rfind("BeginStructure(\"<<Figure::", 0) == 0) in_figure = true;
    else if (c.rfind("EndStructure(\"<<Figure::", 0) == 0) in_figure = false;
    else if (in_figure) inside.push_back(c);
  }
  EXPECT_EQ(Boxes(inside, 1).size(), 2u);

  // A copy places its own copy of the children.
  auto* laid_out = dynamic_cast<MutableFixedContent*>(fixed->CreateMutable(nullptr, &p->Context()));
  ASSERT_NE(laid_out, nullptr);
  ASSERT_NE(laid_out->ChildChain(), nullptr);
  auto* copy = dynamic_cast<MutableFixedContent*>(CloneMutablePart(laid_out));
  ASSERT_NE(copy, nullptr);
  EXPECT_NE(copy->ChildChain(), nullptr);
  EXPECT_NE(copy->ChildChain(), laid_out->ChildChain());
}

}  // namespace
}  // namespace Layout
}  // namespace zel
