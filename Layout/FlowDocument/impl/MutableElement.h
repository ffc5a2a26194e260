// Laid-out elements: the counterparts of document elements that placement
// works on. They live in the context's pools, keep how far their source has
// been placed, are cloned before an attempt that may be undone, and are
// reclaimed by mark and sweep when nothing refers to them.
#pragma once

#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Layout/FlowDocument/impl/GroupBreaks.h"
#include "Layout/FlowDocument/impl/LineHeightInsets.h"
#include "Layout/FlowDocument/impl/PaginationContext.h"
#include "Layout/FlowDocument/impl/ResultBox.h"
#include "Layout/Util/LaidOutBoxGeometry.h"

namespace zel {
namespace Layout {

class DocumentSection;
class iBox;
class iImage;
class iReference;
class SimpleFloatingBox;
class MutableTable;
class PageFieldElement;
class IndirectContentStream;
class ResultBox;
class ChildBlock;
class SimpleBoxBorder;
class iBoxBorder;

class LaidOutElement : public iMutableElement {
 public:
  LaidOutElement(ObjectPool* pool, PaginationContext* context, iMutableElement* previous,
                 const iContentElement* source);

  const iContentElement* Source() const noexcept { return m_source; }
  PaginationContext& Context() const noexcept { return *m_context; }

  // Places what is left of the element into the record's area from its
  // used height on; advances the used height and reports in the record's
  // box how far it got.
  virtual void Place(PlacementRecord& record) = 0;
  // A new element of the pools in the same state, sharing nothing mutable.
  virtual LaidOutElement* Clone() = 0;
  // Keeps the elements this one refers to alive for the next sweep.
  virtual void KeepChildrenAlive() {}

 protected:
  void CopyLinksTo(LaidOutElement* copy) const;

 private:
  const iContentElement* m_source;
  PaginationContext* m_context;
};

// Marks an element, its children and its following laid-out siblings kept.
void KeepChainAlive(iMutableElement* element);
// A copy of the laid-out part of a chain from `element` on: the element and
// every laid-out sibling after it, each copy linked after the one before,
// the last continuing into the same document elements as the original
// (null stays null; elements that are not laid-out classes of the engine
// answer themselves, as they hold no state, and end the copied part).
iMutableElement* CloneMutablePart(iMutableElement* element);
// A copy of a whole chain to place later in its stead: a document element
// stands for itself (nothing of it is laid out yet); a laid-out one must
// head its chain ("mut_el->ConstPrev() == 0"), so that nothing placed
// before it is left linked to what the copy replaces.
const iConstElement* CloneList(const iConstElement* element);
inline iMutableElement* CloneList(iMutableElement* element) {
  return const_cast<iMutableElement*>(static_cast<const iMutableElement*>(
      CloneList(static_cast<const iConstElement*>(element))));
}
// What a chain of laid-out elements makes of a document element removed
// from its tree: nothing, a link into it (cut there: the chain now ends
// before it), or an element that lays it out or lays out a container
// holding it (the chain is placing it and cannot go on).
enum class ChainUse { kNone, kCut, kPlacing };
// Walks the laid-out part of the chain from `head` and cuts it where it
// continues into `removed`: the chain then goes on with what follows its
// element's document element now (nothing for an element without one).
ChainUse CutChainAt(iMutableElement* head, const iContentElement* removed);
// Places a child through the record (cancellation, the depth cap and
// mid-page collection) and reports into `box` what came of it: the child
// as the element placed; nothing else when it was placed whole (with the
// tolerated-overflow bit when it was placed a little too big); the
// continues bit with the child as its continuation when the rest goes to
// the next area (the element keeps where it stopped); the cannot-place
// word with the space missing when nothing of it fitted; the aborted word
// when it lies too deep to be placed (it is skipped). Elements that are
// not laid out by this engine place nothing and count as placed whole.
void PlaceChild(iMutableElement* child, PlacementRecord& record, ResultBox& box);
// What an element reports of its own placement into the box the record
// carries (none: nobody asks): it was placed a little too big, or it did
// not fit, short by `across` x `down` (a positive one at least).
void ReportToleratedOverflow(const PlacementRecord& record);
// The outcome of an element's placement (or of one step of it) in the
// record's box: all of it placed (a miss an inner fit test reported no
// longer stands); placed in part, with `rest` continuing in the next area;
// nothing placed, short by what a fit test measured or else one unit down.
void ReportPlacedWhole(const PlacementRecord& record);
void ReportContinues(const PlacementRecord& record, iMutableElement* rest);
void ReportNothingPlaced(const PlacementRecord& record);
void ReportShortfall(const PlacementRecord& record, Int64 across, Int64 down);
// Content carried over from the previous page, placed first at the top of
// an area: it must take something there, so it is placed forced, into a
// block of its own that joins the area's output unless nothing of it could
// be placed. Reports as PlaceChild does: more of it follows in the next
// area when the box continues or could not place.
void PlaceCarriedAtAreaTop(iMutableElement* carried, PlacementRecord& area, ResultBox& box);

// What placing into a record changes besides the laid-out elements: the
// record's output, break positions, used height and flags, and the
// context's counters, floats and running headings. Saved before a
// placement that may be undone, restored to undo it.
struct PlacementUndo {
  size_t ops = 0, breaks = 0;
  Int32 used = 0;
  Int32 space_after = 0;
  Int64 space_after_at = -1;
  UInt32 flags = 0;
  PaginationContext::Counters counters;
  FloatManager::State floats;
  RunningHeadings headings;

  static PlacementUndo Save(PaginationContext& context, const PlacementRecord& record);
  void Restore(PaginationContext& context, PlacementRecord& record) const;
};

// The break opportunities of children placed one after another in one
// area, for a series that chooses its own break: before each child a
// break state (the child as it stood, and what its placement changes),
// after it a candidate when it placed something; then the choice among
// them by the keep, orphan and widow rules.
class SeriesBreaks {
 public:
  struct Choice {
    Int32 state = -1;  // -1: the break stays where placement left it
    Int32 lines = 0;   // lines of the state's child kept in the area
    bool kept_before = false;  // children before the state's stay
  };

  explicit SeriesBreaks(PaginationContext& context) noexcept : m_context(context) {}
  // Keeps a break state for `child`; answers the clone kept of it (with
  // `clone_all` every child has one, else only those a break may go
  // before; a series whose later children are not made afresh from the
  // document needs them all).
  iMutableElement* Before(iMutableElement* child, const PlacementRecord& record, bool clone_all = false);
  // The child's placement reported into `placed`.
  void After(iMutableElement* child, const ResultBox& placed);
  // The break once the series stopped at `stopped_in` (the child it goes
  // on with, continued or not placed). `may_empty`: every child may leave
  // the area.
  Choice Choose(const PlacementRecord& record, iMutableElement* stopped_in, bool may_empty);
  // Puts back what placing from the state on changed; answers the child
  // as it stood there.
  iMutableElement* Restore(Int32 state, PlacementRecord& record) const;
  iMutableElement* CloneAt(size_t state) const { return m_states.at(state).clone; }
  // A nested group that leaves its break to this series hands its
  // candidates over once placed (`stopped_in`: the child it goes on
  // with); they join this list after the group's own state, as break
  // states inside the group.
  void TakeNested(const SeriesBreaks& nested, iMutableElement* stopped_in, bool placed_whole);
  // Whether the state is one inside a nested group, and the choice that
  // group makes when placed again from its own state.
  bool IsNested(Int32 state) const { return state >= 0 && m_states.at(static_cast<size_t>(state)).nested_of >= 0; }
  Choice NestedChoice(const Choice& outer) const;
  // Whether the state can be restored (a break may go before its child).
  bool CanRestore(Int32 state) const {
    return state >= 0 && static_cast<size_t>(state) < m_states.size() && m_states[static_cast<size_t>(state)].chosen_here;
  }
  size_t Count() const noexcept { return m_states.size(); }
  void Keep() const;
  // The table a child stands for when breaking: the child itself, or the
  // table a box holds as its only child.
  static MutableTable* TableOf(iMutableElement* child);

 private:
  // The candidate of a table child placed from row `start` on: its rows
  // on the page, split after the last of them that does not keep with the
  // row after it.
  static BreakCandidate TableCandidate(const MutableTable& table, UInt32 start, Int32 state);

  // Lines the rest of a split paragraph has, counted up to `limit` in a
  // trial placement as tall as the area.
  Int32 CountTrialLines(iMutableElement* paragraph, const PlacementRecord& record, Int32 limit);

  struct State {
    iMutableElement* clone = nullptr;
    PlacementUndo undo;
    bool chosen_here = false;  // a break may go before the child (undo kept)
    // The table the child is or holds, and its first row not yet placed,
    // before it.
    MutableTable* table = nullptr;
    UInt32 table_start = 0;
    // A state inside a nested group: the state of the group itself, the
    // group's own state, and whether the group placed children before it.
    Int32 nested_of = -1;
    Int32 nested_state = -1;
    bool nested_kept_before = false;
  };
  // What a nested group handed over, until its placement is reported.
  struct NestedHandOver {
    bool valid = false;
    std::vector<BreakCandidate> entries;
    std::vector<bool> kept_before;
    Int32 unplaced = -1;  // the group's state of a child it could not place
    iMutableElement* stopped_in = nullptr;
  };
  NestedHandOver m_nested;
  // The last state handed over by a nested group, the child it went on
  // with, and whether that state is of a child it could not place.
  Int32 m_nested_last = -1;
  iMutableElement* m_nested_stopped = nullptr;
  bool m_nested_unplaced = false;
  PaginationContext& m_context;
  std::vector<State> m_states;
  BreakCandidateList m_list;
};

// What a container does with a child of its loop that could not be
// placed; it answers the child the loop goes on with (none: it stops). A
// child that continues goes to the container's own HandleOOBContent.
class iCarryOver {
 public:
  virtual ~iCarryOver() = default;
  virtual iMutableElement* HandleNonPlacement(const PlacementRecord& record, ResultBox& child) = 0;
};

// How a child loop ended: whether a child stopped it (one that did not
// fit or continues), and whether anything was placed.
struct ChildLoopEnd {
  bool stopped = false;
  bool placed_any = false;
};

// A sequence of laid-out children placed one after another (the content of
// groups and sections): the cursor is the first child not yet placed whole.
class ChildCursor {
 public:
  iMutableElement* Current() const noexcept { return m_current; }
  void Reset(iMutableElement* first) noexcept { m_current = first; }
  // Hands a child just placed over to the area's output, moved across its
  // container: the child drew into its own block (`child`), which the
  // aligner hands over (at the pre-move it chooses) into `out`.
  using Aligner = std::function<void(ChildBlock& child, PageContentBuffer& out)>;
  // How the loop ended when a child did not fit: whether one missed (and
  // did not just continue), and whether it stood at the start of the area.
  struct Miss {
    bool missed = false;
    bool at_start = false;
  };
  // Told of each child just before the loop places it and just after
  // (a group that chooses its own breaks keeps what each child started
  // from).
  class Observer {
   public:
    virtual ~Observer() = default;
    virtual void Before(iMutableElement* child, const PlacementRecord& record) = 0;
    virtual void After(iMutableElement* child, const ResultBox& placed, const PlacementRecord& record) = 0;
  };
  // Places children until one does not fit, and reports in the record's
  // box: placed whole when the chain ended, else `owner` continues (or
  // nothing was placed). With an aligner each child is moved across by it
  // once placed.
  void PlaceAll(PlacementRecord& record, PaginationContext& context, iMutableElement* owner,
                const Aligner* aligner = nullptr, Miss* miss = nullptr, Observer* observer = nullptr);
  // The loop itself, from `cursor` on (advanced as children are placed):
  // with `carry` the container decides what a child not placed whole
  // leads to (`carry` for one that could not be placed, the owner's
  // HandleOOBContent for one that continues) and reports its own outcome;
  // without, the loop reports as PlaceAll does.
  static ChildLoopEnd PlaceFrom(iMutableElement*& cursor, PlacementRecord& record, PaginationContext& context,
                                iMutableElement* owner, const Aligner* aligner, Miss* miss, Observer* observer,
                                iCarryOver* carry);
  void CloneFrom(const ChildCursor& other) { m_current = CloneMutablePart(other.m_current); }
  void Keep() const { KeepChainAlive(m_current); }

 private:
  iMutableElement* m_current = nullptr;
};

// What a placement that may be made again starts from: a copy of its
// content and the context's counters as they stood. RestoreSnapshot puts
// both back (the copy becomes the content) and leaves the snapshot empty.
struct PlacementSnapshot {
  ChildCursor content;
  PaginationContext::Counters counters;

  void Take(const ChildCursor& from, PaginationContext& context) {
    content.CloneFrom(from);
    counters = context.SaveCounters();
  }
  void Clear() {
    content = ChildCursor();
    counters = PaginationContext::Counters{};
  }
};
void RestoreSnapshot(PlacementSnapshot& saved, ChildCursor& content, PaginationContext& context);

// What a suppressed element or a kind not laid out here becomes: it places
// nothing.
class MutableNullElement final : public LaidOutElement {
 public:
  MutableNullElement(ObjectPool* pool, PaginationContext* context, iMutableElement* previous,
                     const iContentElement* source)
      : LaidOutElement(pool, context, previous, source) {}
  TypeMaskBits TypeMask() const override { return TypeMask::kNullElement | TypeMask::kMutable; }
  bool IsOutOfLine() const override { return true; }
  void Place(PlacementRecord& record) override { ReportPlacedWhole(record); }
  LaidOutElement* Clone() override;
  // Written as its type alone: "Type" "NullElement".
  void SerializeElement(iTreeSerializer& s) const;
};

// A signal: page and column breaks end the area they are placed in; other
// signals place nothing here.
class MutableSignal final : public LaidOutElement {
 public:
  // A signal of the document takes its text style from the document's
  // style manager; one made from a kind alone has none.
  MutableSignal(ObjectPool* pool, PaginationContext* context, iMutableElement* previous, const iContentElement* source,
                Int32 type);
  TypeMaskBits TypeMask() const override { return TypeMask::kMutableSignal; }
  Int32 Type() const noexcept { return m_type; }
  // The entry of a style manager the signal's text style is (none without
  // a manager).
  MutableSignal& SetStyleSource(const StyleHandle& source) noexcept {
    m_style = source;
    return *this;
  }
  const iTextStyle* TextStyle() const override;
  // The extra laid-out flags of the text the signal was cut from (8: the
  // text of a list label); kept by copies.
  MutableSignal& SetExtraFlags(UInt32 flags) noexcept {
    m_extra_flags = flags;
    return *this;
  }
  UInt32 ExtraFlags() const noexcept { return m_extra_flags; }
  // Structure tags, reference targets and line-height hints add nothing
  // visible to a line.
  bool IsMarker() const override;
  bool IsPageBreak() const override;
  bool IsColumnBreak() const override;
  void Place(PlacementRecord& record) override;
  LaidOutElement* Clone() override;

 private:
  Int32 m_type;
  StyleHandle m_style;
  UInt32 m_extra_flags = 0;
};

// An image of its own size, placed like a box; its record and a shared copy
// of its bytes go to the page.
class MutableImage final : public LaidOutElement {
 public:
  MutableImage(ObjectPool* pool, PaginationContext* context, iMutableElement* previous, const iImage* source);
  TypeMaskBits TypeMask() const override { return TypeMask::kMutableImage; }
  void Place(PlacementRecord& record) override;
  LaidOutElement* Clone() override;
  // The texts of the template tag the image stands for, joined by ","
  // (set when a template node is laid out as the image); kept by copies.
  void SetTemplateText(std::string text) { m_template_text = std::move(text); }
  const std::string& TemplateText() const noexcept { return m_template_text; }

 private:
  const iImage* m_image;
  std::string m_template_text;
  std::shared_ptr<const ImageRecord> m_record;
  std::shared_ptr<const std::vector<Byte>> m_data;
  // The modules of a QR image, drawn in place of a picture; looked for once.
  std::shared_ptr<const iBasicContentBuffer> m_qr_drawing;
  bool m_qr_checked = false;
};

// Recorded drawing placed whole: its extents around the origin (left, up,
// right, down) are its size, and the recording is shared by every copy and
// every page buffer that places it. A margin and justifications, when the
// source asks for them, place it inside a larger box. Its children, when it
// has any, are placed inside its extents after the recording; what of them
// does not fit there is not shown.
class MutableFixedContent final : public LaidOutElement {
 public:
  MutableFixedContent(ObjectPool* pool, PaginationContext* context, iMutableElement* previous,
                      const LaidOutRequest& request);
  // A copy for Clone: the recording is shared.
  MutableFixedContent(ObjectPool* pool, PaginationContext* context, const MutableFixedContent& other);
  TypeMaskBits TypeMask() const override { return TypeMask::kFixedContent | TypeMask::kMutable; }
  void Place(PlacementRecord& record) override;
  LaidOutElement* Clone() override;
  // The margin (left, up, right, down) and justifications (1 start, 2
  // centre, 3 end) of the box around the content.
  void SetFrame(const Int32 (&insets)[4], UInt8 horizontal, UInt8 vertical) noexcept;
  // The laid-out children placed inside it.
  void SetChildChain(iMutableElement* first) noexcept { m_chain.Reset(first); }
  iMutableElement* ChildChain() const noexcept { return m_chain.Current(); }
  void KeepChildrenAlive() override { m_chain.Keep(); }

  const std::shared_ptr<const iBasicContentBuffer>& Recording() const noexcept { return m_recording; }
  Int32 Width() const noexcept;
  Int32 Height() const noexcept;

 private:
  void PlaceChildChain(Int32 x, Int32 y, PlacementRecord& record);

  std::shared_ptr<const iBasicContentBuffer> m_recording;
  Int32 m_extents[4] = {0, 0, 0, 0};
  Int32 m_insets[4] = {0, 0, 0, 0};
  UInt8 m_justification[2] = {1, 1};
  std::string m_alias;
  ChildCursor m_chain;
};

// A box of known size. Its children go in series inside it (within its
// inner padding) through the shared child loop; once their extent is known
// the box takes its final size (a box that expands to its contents grows
// to them) and the content is aligned in it by the box's vertical
// justification; each child is moved across it by its horizontal one. Children that do not all fit continue in a box of the
// same kind in the next area.
class MutableBox final : public LaidOutElement, public iResizableLaidOut {
 public:
  // Box sizing on an axis that grows the box to its content.
  static constexpr UInt8 kBoxExpandToContents = 7;

  MutableBox(ObjectPool* pool, PaginationContext* context, iMutableElement* previous, const iBox* source);
  // A copy of a laid-out box takes the settings its original read.
  MutableBox(ObjectPool* pool, PaginationContext* context, iMutableElement* previous, const iBox* source,
             const LaidOutBoxSettings& settings);
  TypeMaskBits TypeMask() const override { return TypeMask::kMutableBox; }
  void Place(PlacementRecord& record) override;
  LaidOutElement* Clone() override;
  void KeepChildrenAlive() override { m_children.Keep(); }

  // The box's final size along d (right or down; others are a fault) is
  // `size` units inside its padding: the content placed in it (`content`
  // units along d) gets its pre-move on that axis, the alignment of that
  // axis, which places its block when it is handed over.
  void PostResizeNode(UInt32 d, Int32 size, Int32 content);
  // The content's pre-move down: where the box's vertical justification
  // puts it below where it was placed.
  Int32 ContentShift() const noexcept { return m_content_shift; }
  // How tall the content placed in the box's last placement is.
  Int32 ContentHeight() const noexcept { return m_content_height; }
  // The last placement stopped at a page or column break in the content.
  bool EndedByBreak() const noexcept { return m_ended_by_break; }

  // A box of no document box frames content placement puts together (the
  // footer of a page): no border, padding or flags, its content set here.
  // It grows to its content; content shorter than the height it is placed
  // with stands at its top (kAlignmentBegin) or its bottom (kAlignmentEnd).
  static MutableBox* MakeFrame(PaginationContext& context, UInt8 down_alignment);
  void SetContent(iMutableElement* first) noexcept {
    m_children.Reset(first);
    m_started = true;
  }
  // What is left of the content to place (none once all of it is placed).
  iMutableElement* Content() const noexcept { return m_children.Current(); }
  // Room added inside the box above its content, over its own padding
  // (a box opening a paragraph of exact line height keeps it).
  void SetLeadingInset(Int32 inset) noexcept { m_leading_inset = std::clamp<Int32>(inset, 0, 0x3FFFFFFF); }

  // iResizableLaidOut: a size of its own replaces the source box's.
  double LaidOutWidth() const override;
  double LaidOutHeight() const override;
  void SetLaidOutSize(Int32 width, Int32 height) override;
  void SetScalingBytes(UInt8 horizontal, UInt8 vertical) override;
  UInt8 HorizontalScaling() const noexcept { return m_scaling[0]; }
  UInt8 VerticalScaling() const noexcept { return m_scaling[1]; }
  // What the box took from its source when it was made.
  const LaidOutBoxSettings& Settings() const noexcept { return m_settings; }

  // Places the box standing at (x, top), `width` x `height` units (`height`
  // grows to its children when the box grows to its contents) and draws it
  // into `out`: its border's background, its children (fitted to it by its
  // sizing modes and transformation, as in the flow) and its edges. Reports
  // how far the children got in the record's box, continuing `owner`.
  // Floats place their box so, at a place of their own.
  void PlaceAt(PlacementRecord& record, Int32 x, Int32 top, Int32 width, Int32& height, bool forced,
               PageContentBuffer& out, iMutableElement* owner);
  // Whether any child is left to place (the first is laid out now).
  bool ChildrenToPlace();
  // The table the box holds as its only child, if it holds one and the
  // box goes on in the next area with the rows left (the first child is
  // laid out now); a break among the table's rows is a break of the box.
  MutableTable* HeldTable();

 private:
  Int32 WidthUnits() const;
  Int32 HeightUnits() const;
  // Lays out the first child once, when the box is first placed.
  void StartChildren();
  // The inner padding on each side (Left, Up, Right, Down), none negative.
  void InnerPadding(Int32 (&pad)[4]) const noexcept;

  // Places the children inside the box at (x, top) of `width` x `height`
  // units, reporting in the record's box how far they got; sets the box's
  // final size (by its scalability it grows to its content, or shrinks to
  // it). `fits_content`: the box fits their drawing to itself afterwards,
  // so a sizing mode that does lets them take what they need.
  void PlaceContent(PlacementRecord& record, Int32 x, Int32 top, Int32& width, Int32& height, bool forced,
                    bool fits_content = false);
  // Pages with mirrored margins mirror the inside and outside alignments
  // on even pages.
  bool MirroredPage() const;
  // The sizing mode across (axis 0) or down (1): the one set for this
  // laid-out box, else its source's scalability.
  UInt8 SizingMode(int axis) const noexcept {
    if (m_scaling[axis] != 0) return m_scaling[axis];
    return axis == 0 ? m_settings.scalability_h : m_settings.scalability_v;
  }
  // The transformation that fits what the content drew (`ops`, the
  // content's block) to the box standing at (x, top), `width` x `height`:
  // its sizing modes scale or shrink it to the room inside the padding,
  // its transformation maps it, and the result is aligned in the room.
  // False when nothing is to change or the content drew nothing.
  bool ContentFitFor(const PageContentBuffer& ops, Int32 x, Int32 top, Int32 width, Int32 height,
                     Common::Matrix2D& fit) const;
  // Draws the box placed at (x, top), `width` x `height`, into `out`: the
  // border's background, clip, depth level and transformation under the
  // children's block (`drawing`, if any, handed over here, fitted to the
  // box), their ends and the box's edges over it. `marks_decorative`: a
  // decorative box marks its children's drawing so.
  void DrawPlaced(PageContentBuffer& out, Int32 x, Int32 top, Int32 width, Int32 height,
                  std::optional<ChildBlock>& drawing, bool marks_decorative);
  // A border of this placement's own, to carry the fitting transformation.
  static std::unique_ptr<SimpleBoxBorder> CopyOfBorder(const iBoxBorder* border);

  const iBox* m_box;
  // The source box's sizes, placement bytes and inner padding in layout
  // units, taken once when the laid-out box is made.
  LaidOutBoxSettings m_settings;
  ChildCursor m_children;
  bool m_started = false;
  // The content's pre-move down the box.
  Int32 m_content_shift = 0;
  Int32 m_content_height = 0;
  Int32 m_leading_inset = 0;
  bool m_ended_by_break = false;
  bool m_own_size = false;
  Int32 m_width = 0;
  Int32 m_height = 0;
  UInt8 m_scaling[2] = {0, 0};
};

// A group: its children follow each other along the axis whose series
// placement is "next to" (down the area in series, or with the horizontal
// placement "next to" side by side in a row) and are aligned across it by
// the other axis's placement (start, centred, end; baseline and none leave
// them where they were placed) within the extent of the group's content.
// With neither axis "next to" the children lie over each other from the
// group's top, aligned on both axes.
//
// What a placement leaves over goes on in the next area as the group's
// carried chain: each child that continues, or that could not be placed,
// is taken out of the child list and linked at the chain's end. A series
// down the area stops there (the chain is the rest of the list at once);
// a row and overlaid children go on placing their other children in this
// area, so only the rests wait. The next placement makes the chain the
// child list again.
class MutableElementGroup final : public LaidOutElement, public iCarryOver {
 public:
  // The horizontal placement that sets children side by side.
  static constexpr Int32 kSeriesPlacementNextTo = 5;

  MutableElementGroup(ObjectPool* pool, PaginationContext* context, iMutableElement* previous,
                      const iContentElement* source, iMutableElement* first_child);
  ~MutableElementGroup() override;
  TypeMaskBits TypeMask() const override { return TypeMask::kMutable | 0x80; }
  void Place(PlacementRecord& record) override;
  // A copy with copies of the child list and of the carried chain, in
  // their order.
  LaidOutElement* Clone() override;
  void KeepChildrenAlive() override;
  bool Started() const noexcept { return m_started; }
  // Whether the group chooses its own breaks in a single series down the
  // area (the breaks an enclosing group may choose for it).
  bool ChoosesBreaks() const;
  // Set by an enclosing group that chooses its breaks for the next
  // placement of this one: this group hands its candidates over to it
  // instead of choosing.
  void SetOuterBreaks(SeriesBreaks* outer) noexcept { m_outer_breaks = outer; }
  // The break the enclosing group chose inside this one, applied at its
  // next placement.
  void SetChosenBreak(const SeriesBreaks::Choice& choice) noexcept {
    m_chosen_break = choice;
    m_has_chosen_break = true;
  }

  // The child list: the first child still to place (none once all are
  // placed, or while the rest waits in the carried chain).
  iMutableElement* FirstChild() const noexcept { return m_first_child; }
  // The carried chain, first and last.
  iMutableElement* OverstackNode() const noexcept { return m_overstack_node; }
  iMutableElement* OverstackTail() const noexcept { return m_overstack_tail; }
  // The serial number of the chain head last made the child list (-1:
  // none yet), and whether any placement carried a child over.
  Int32 FlushedSerial() const noexcept { return m_flushed_serial; }
  bool HadOverstack() const noexcept { return m_had_overstack; }

  // Makes the carried chain the child list ("(!m_overstack_node->As<MutableSection>())":
  // a section is never carried inside a group).
  void FlushPage();
  // A child that could not be placed goes to the chain as it is (nothing
  // does where the record carries nothing over); a child that continues
  // sends its rest there ("(child.HasOverstackNext())"). Both
  // answer the child placing goes on with: none for a series down the
  // area, which stops there with the chain as its child list.
  iMutableElement* HandleNonPlacement(const PlacementRecord& record, ResultBox& child) override;
  iMutableElement* HandleOOBContent(const PlacementRecord& record, ResultBox& child) override;
  // Keeps a placed child's box until its place is known, by child index
  // ("(index < m_elements.size())", "(!m_elements[index].m_box.IsValid())",
  // "(m_elements[index].m_box.IsValid())"); the saved box is handed back
  // by GetSavedChild ("(index <= m_elements.size())").
  void SaveChildBox(ResultBox& box, size_t index, Int32 height, bool unmoved);
  ResultBox& GetSavedChild(size_t index);
  size_t SavedCount() const noexcept { return m_elements.size(); }
  // Whether children may be moved along d's axis once the group's extent
  // on it is known: not when they follow each other on that axis ("next
  // to"); a value that is no series placement fails
  // ("(m_align[d] == eSeriesPlacementNextTo)").
  bool CanPostPosition(UInt32 d) const;

  // A saved child: its box, how far down it reaches from the group's top,
  // whether it joins the output where it was drawn, and (overlaid) where
  // it drew across, if it drew anything with a width.
  struct SavedChild {
    ResultBox m_box;
    bool saved = false;  // a child's box was kept here (not every index is)
    Int32 height = 0;
    bool unmoved = false;
    Int32 left = 0, right = 0;
    bool across = false;
  };
  // Empties the table of saved children, whose boxes must all have been
  // handed on ("(!vec.back().m_box.IsValid())").
  static void Clear(std::deque<SavedChild>& vec);
  SavedChild& SavedAt(size_t index) { return m_elements.at(index); }

 private:
  // The group's ways of placing its children; each reports the group's
  // outcome in the record's box.
  void PlaceColumns(PlacementRecord& record, const GroupPlacementRecord& settings, Int32 extra_height);
  void PlaceNextTo(PlacementRecord& record, Int32 vertical);
  void PlaceInSeries(PlacementRecord& record, Int32 horizontal);
  // Places the children in series and then moves the area's end back to
  // the break the keep, orphan and widow rules choose. `cut` is told the
  // output size an undone part was cut back to.
  void PlaceSeriesChoosingBreak(PlacementRecord& record, const ChildCursor::Aligner* aligner,
                                const std::function<void(size_t)>& cut);
  // Restores the break state the choice names and places what it keeps
  // of its child.
  void CommitBreak(PlacementRecord& record, const SeriesBreaks::Choice& choice, const ChildCursor::Aligner* aligner,
                   const std::function<void(size_t)>& cut);
  void PlaceOverlaid(PlacementRecord& record, Int32 horizontal, Int32 vertical);
  // Places the series from the child list (the carry-over is the group's).
  ChildLoopEnd PlaceSeriesChildren(PlacementRecord& record, const ChildCursor::Aligner* aligner,
                                   ChildCursor::Observer* observer = nullptr);
  // Whether a series down the area stops at a child that does not go
  // whole: the chain is its rest at once.
  bool StopsAtCarriedChild() const noexcept;
  // Links `element`, taken from where it stood, at the end of the chain.
  void AppendToChain(iMutableElement* element);
  // Once the children of one placement were placed: what the child list
  // still holds goes on after the chain, and the group reports how far it
  // got.
  void EndPlacement(const PlacementRecord& record, bool placed_any);
  bool GoesOn() const noexcept { return m_first_child != nullptr || m_overstack_node != nullptr; }

  iMutableElement* m_first_child = nullptr;
  iMutableElement* m_overstack_node = nullptr;
  iMutableElement* m_overstack_tail = nullptr;
  Int32 m_flushed_serial = -1;
  bool m_had_overstack = false;
  // The group's directions and series placements (horizontal, vertical),
  // read from its element when it is made.
  UInt8 m_vertical_dir = kDown;
  UInt8 m_horizontal_dir = kRight;
  Int32 m_align[2] = {1, 1};
  // Children whose place waits for the extent of the row or of the
  // overlaid children, by child index.
  std::deque<SavedChild> m_elements;
  // The children as they stood before the columns' first pass, while the
  // columns are placed (a pass that overflows is placed again from them).
  iMutableElement* m_columns_start = nullptr;
  // The break states of the series being placed (advanced breaking only).
  SeriesBreaks* m_breaks = nullptr;
  SeriesBreaks* m_outer_breaks = nullptr;
  SeriesBreaks::Choice m_chosen_break;
  bool m_has_chosen_break = false;
  bool m_started = false;
  // Placing down the area in series (not as a row or overlaid).
  bool m_in_series = false;
};

// A floating box: its content (a box of its own size, or any other
// content as wide as its horizontal size limit) is placed once, then
// positioned on the page by its ranges, offsets and alignments; text flows
// around it unless its space-filling mode says otherwise, and it is drawn
// behind or over the text. A float that does not fit where it is met waits
// for the next page while the text goes on; a page-spanning one places
// what fits and continues on the next page.
class MutableFloatingBox final : public LaidOutElement {
 public:
  MutableFloatingBox(ObjectPool* pool, PaginationContext* context, iMutableElement* previous,
                     const SimpleFloatingBox* source);
  TypeMaskBits TypeMask() const override { return TypeMask::kMutableFloatingBox; }
  bool IsOutOfLine() const override { return true; }
  // Anchored to the last element of its paragraph when either range says
  // so, as its element is.
  bool HasSpecialAnchor() const override;
  void Place(PlacementRecord& record) override;
  LaidOutElement* Clone() override;
  void KeepChildrenAlive() override {
    KeepChainAlive(m_box);
    m_content.Keep();
  }
  // The float's positioning settings, as its element carries them.
  FloatPositionSettings PositionSettings() const;
  // The float waits for a later page (it did not fit on this one): the
  // content after its anchor goes there too. The rest of a page-spanning
  // float does not count.
  bool WaitsForLaterPage() const;
  // Where the float goes for content of `width` x `height` in the areas.
  FloatPosition PositionFloat(const FloatPageAreas& areas, Int32 width, Int32 height) const;
  // A section's page floating box: drawn on every page it is placed on,
  // never deferred, and not counted among the document's placed floats.
  void SetEveryPage() noexcept { m_every_page = true; }
  // The four corners of a rectangle, clockwise from the top left.
  static std::vector<std::pair<Int32, Int32>> RectangleOutline(Int32 x, Int32 y, Int32 w, Int32 h);

 private:
  void StartContent();
  // Places the content at (x, y) into `out`, reporting in the record's
  // box how far it got; sets the content's height (and a box's final one).
  void PlaceContent(PlacementRecord& record, Int32 x, Int32 y, Int32 width, Int32& height, bool forced,
                    PageContentBuffer& out);

  const SimpleFloatingBox* m_float;
  // The laid-out box child, or the laid-out chain of other content, made
  // when the float is first placed.
  MutableBox* m_box = nullptr;
  ChildCursor m_content;
  bool m_started = false;
  bool m_every_page = false;
  // Of the placement that positions the float: met in a header or footer,
  // and the height the page held back below the body then.
  bool m_in_header_footer = false;
  Int32 m_reserved_height = 0;
};

// A footnote reference: it takes the next footnote number and tells the
// page it was placed; the note content is placed by the footnote area.
// What the reference holds itself (its mark) is placed where it stands,
// under the reference's number; a mark that does not fit gives the number
// back and the whole reference is tried again in the next area.
class MutableReference final : public LaidOutElement {
 public:
  MutableReference(ObjectPool* pool, PaginationContext* context, iMutableElement* previous, const iReference* source);
  TypeMaskBits TypeMask() const override { return TypeMask::kMutableReference; }
  // Text content when its mark is.
  bool IsTextContent() const override;
  void Place(PlacementRecord& record) override;
  LaidOutElement* Clone() override;
  void KeepChildrenAlive() override { m_mark.Keep(); }
  // Written as the document reference writes itself (no flags).
  void SerializeElement(iTreeSerializer& s) const;
  // The number of a reference whose mark continues in the next area (0
  // otherwise: its next placement numbers it afresh).
  Int32 Number() const noexcept { return m_number; }

 private:
  const iReference* m_reference;
  // The rest of a mark placed in part.
  ChildCursor m_mark;
  Int32 m_number = 0;
};

// A page field: one line of text computed when it is placed.
class MutablePageField final : public LaidOutElement {
 public:
  MutablePageField(ObjectPool* pool, PaginationContext* context, iMutableElement* previous,
                   const PageFieldElement* source);
  void Place(PlacementRecord& record) override;
  LaidOutElement* Clone() override;

 private:
  const PageFieldElement* m_field;
};

// A placement callback: told when the element is placed; it takes no room.
class MutableCallbackElement final : public LaidOutElement {
 public:
  MutableCallbackElement(ObjectPool* pool, PaginationContext* context, iMutableElement* previous,
                         const iContentElement* source, std::shared_ptr<iContentPlacementCallback> callback)
      : LaidOutElement(pool, context, previous, source), m_callback(std::move(callback)) {}
  TypeMaskBits TypeMask() const override { return TypeMask::kMutable; }
  void Place(PlacementRecord& record) override;
  LaidOutElement* Clone() override;

 private:
  std::shared_ptr<iContentPlacementCallback> m_callback;
};

// What starts a note's content in the note area: placed (through a
// callback element) it makes the note's number the current footnote
// number, so the fields of the note show their own note's number.
class FootnoteStartCallback final : public iContentPlacementCallback {
 public:
  explicit FootnoteStartCallback(Int32 number) noexcept : m_number(number) {}
  void OnPlaced(iPaginationContext& context) override;
  Int32 Number() const noexcept { return m_number; }

 private:
  Int32 m_number;
};

// The width a flexible space takes with `room` left along its line: the
// room, at most its maximum; with less room than its minimum none (it does
// not fit) unless the line does not wrap, where it takes |room|, at most
// its maximum.
std::optional<Int32> FlexibleSpaceWidth(Int32 room, Int32 minimum, Int32 maximum, bool no_wrap) noexcept;

// A link around content placed on a page: nothing for an empty target;
// else a structure element "<<Link::<serial>>>" holding the target's begin
// and end markers ("{{REF}}"/"{{REF_END}}" for a target starting with "@",
// "{{URL}}"/"{{URL_END}}" otherwise).
void BeginPlacedLink(UInt32 serial, const std::string& target, Int32 x, Int32 y, PageContentBuffer& out);
void EndPlacedLink(UInt32 serial, const std::string& target, Int32 x, Int32 y, PageContentBuffer& out);

// A space of a line that stretches between a minimum and a maximum width
// (equal for a fixed space): made for space signals (its text one space)
// and tabs (no text; the line builder sets the extents). It takes the room
// left along the line up to its maximum. A tab shows its mark, an arrow in
// the middle of the space, when formatting marks are shown.
class FlexibleSpace final : public LaidOutElement {
 public:
  struct Settings {
    std::string text;
    const iTextStyle* style = nullptr;            // what the space is drawn in
    const iTextStyle* reference_style = nullptr;  // the paragraph's text style
    LineSpacing spacing;                          // the paragraph's line spacing
    Int32 minimum = 0;
    Int32 maximum = 0;
    bool tab = false;
    std::string link;    // the link target it belongs to; empty outside links
    std::string leader;  // a tab's fill text
  };

  FlexibleSpace(ObjectPool* pool, PaginationContext* context, iMutableElement* previous,
                const iContentElement* source, Settings settings);
  TypeMaskBits TypeMask() const override { return TypeMask::kFlexibleSpace; }
  bool IsTextContent() const override { return true; }
  const iTextStyle* TextStyle() const override { return m_settings.style; }
  // Places the space on the area's line at its pen: the room is the
  // area's width; nothing is placed when it does not fit.
  void Place(PlacementRecord& record) override;
  LaidOutElement* Clone() override;

  void SetExtents(Int32 minimum, Int32 maximum) noexcept;
  // Insets before and after the space across the line (ascent above,
  // descent below), used instead of the ones its style and the
  // paragraph's spacing give.
  void SetStoredInsets(Int32 before, Int32 after) noexcept;
  const Settings& GetSettings() const noexcept { return m_settings; }
  // The laid-out flags it carries over from the element it stands for (a
  // list label's tab marks its space as part of the label).
  void SetExtraFlags(UInt32 flags) noexcept { m_extra_flags = flags; }
  UInt32 ExtraFlags() const noexcept { return m_extra_flags; }
  // The width of the last placement, and the insets across the line.
  Int32 PlacedWidth() const noexcept { return m_width; }
  Int32 InsetBefore() const noexcept { return m_inset_before; }
  Int32 InsetAfter() const noexcept { return m_inset_after; }

 private:
  Settings m_settings;
  bool m_use_stored_insets = false;
  Int32 m_inset_before = 0;
  Int32 m_inset_after = 0;
  Int32 m_width = 0;
  UInt32 m_extra_flags = 0;
};

// A marker or, with no text, a placeholder: the marker text goes to the
// page where it is met; it takes no room.
class MutableMetaNode final : public LaidOutElement {
 public:
  MutableMetaNode(ObjectPool* pool, PaginationContext* context, iMutableElement* previous,
                  const iContentElement* source, std::string marker)
      : LaidOutElement(pool, context, previous, source), m_marker(std::move(marker)) {}
  TypeMaskBits TypeMask() const override { return TypeMask::kMutableMetaNode; }
  // A marker or placeholder takes no room.
  bool IsMarker() const override { return true; }
  void Place(PlacementRecord& record) override;
  LaidOutElement* Clone() override;
  const std::string& Marker() const noexcept { return m_marker; }

 private:
  std::string m_marker;
};

// A member of a chain of indirect content streams. The chain's content is
// laid out once (kept in the context under the stream number) and placed
// piece by piece into the members in their order, each continuing where
// the one before stopped; what the last member cannot take is not placed.
class MutableIndirectContentStream final : public LaidOutElement {
 public:
  // Members of one chain beyond this are not given slots.
  static constexpr UInt32 kMaxMembers = 1u << 16;

  MutableIndirectContentStream(ObjectPool* pool, PaginationContext* context, iMutableElement* previous,
                               const iContentElement* source);
  TypeMaskBits TypeMask() const override { return TypeMask::kMutableIndirectContentStream; }
  void Place(PlacementRecord& record) override;
  LaidOutElement* Clone() override;
  // Written as the document stream writes itself (no flags).
  void SerializeElement(iTreeSerializer& s) const;
  void KeepChildrenAlive() override { m_placing.Keep(); }
  // The laid-out content of this member's chain, made on first use and
  // kept in the context's stream content cache under the stream index;
  // members of one chain share it.
  iMutableElement* GetStreamContent(PaginationContext& context);

 private:
  // Places what is left of the chain's content into an area from its used
  // height on.
  void PlacePiece(PaginationContext::IndirectStreamState& state, UInt32 number, PlacementRecord& area);

  const IndirectContentStream* m_stream;
  ChildCursor m_placing;  // the content while a piece of it is placed
};

// The laid-out section: its own description, columns and page numbers; it
// places its content column by column, balancing the columns when a
// continuous section follows on the same page.
class MutableSection final : public LaidOutElement {
 public:
  enum Role : UInt8 { kBody = 0, kHeaderRole = 1, kFooterRole = 2 };

  MutableSection(ObjectPool* pool, PaginationContext* context, iMutableElement* previous,
                 const DocumentSection* source);
  TypeMaskBits TypeMask() const override { return TypeMask::kMutableSection; }
  void Place(PlacementRecord& record) override;
  LaidOutElement* Clone() override;
  void KeepChildrenAlive() override {
    m_content.Keep();
    for (iMutableElement* n : m_pending_notes) KeepChainAlive(n);
  }

  const DocumentSection* Section() const noexcept { return m_section; }
  // Footnote content an earlier column left for the next one, placed there
  // first (where notes stand at the bottom of each column).
  const std::vector<iMutableElement*>& PendingNotes() const noexcept { return m_pending_notes; }
  // The first content element not placed whole; none before the section
  // started and after its content ended.
  iMutableElement* Content() const noexcept { return m_content.Current(); }
  const SimpleSectionDescription& Description() const noexcept { return m_description; }
  // Takes the section's description again from the pagination's (after a
  // rewind: the caller may have changed it since the section was made).
  void ReadDescription(const PaginationDescription& description) {
    m_description.Assign(description.DescriptionFor(m_section));
  }
  // A header or footer is laid out by the description its page gives it.
  void SetDescription(const SimpleSectionDescription& description) { m_description.Assign(description); }
  Int32 ActualPageNum() const noexcept { return m_first_actual_page + m_pages_placed; }
  Int32 DisplayPageNum() const noexcept { return m_first_display_page + m_pages_placed; }
  Int32 PagesPlaced() const noexcept { return m_pages_placed; }
  // The section's first page `actual`, and the number it shows, when it
  // starts as `break_kind` while the context places its page with
  // `page_index` pages of the ending section before it.
  void SetFirstPage(Int32 actual, Int32 break_kind, Int32 page_index) noexcept;
  // The section's first page before any page is placed.
  void SetFirstPage(Int32 actual) noexcept;
  // One more page of the section is done; `placed_content` tells whether
  // any of the section's own content went on it. A first page that took
  // none (the section started too low on a shared page, or the page held
  // only notes carried over) does not count as the section's first page
  // for its headers and footers: the page its content starts on does.
  void NotePagePlaced(bool placed_content) noexcept {
    if (m_pages_placed == 0 && !placed_content) m_page_index_adjusted = true;
    ++m_pages_placed;
  }
  // The page index that chooses the section's header and footer: the pages
  // placed, less a first page that placed none of the section's content.
  Int32 HeaderFooterPageIndex() const noexcept { return m_pages_placed - (m_page_index_adjusted ? 1 : 0); }
  void SetRole(Role role) noexcept { m_role = role; }
  Role GetRole() const noexcept { return m_role; }
  // Height already used on the page by earlier sections.
  Int32 StartOffset() const noexcept { return m_start_offset; }
  void SetStartOffset(Int32 v) noexcept { m_start_offset = v; }
  // Used height of the last placement.
  Int32 UsedHeight() const noexcept { return m_used_height; }
  bool ContentDone() const noexcept { return m_content_done; }
  // A section that only carries footnotes on: it has no content.
  void MakeEmpty() noexcept {
    m_content.Reset(nullptr);
    m_started = true;
  }
  bool Balance() const noexcept { return m_balance; }
  void SetBalance(bool on) noexcept { m_balance = on; }
  // A footer section's content goes in a box of its own (see PlaceFooter):
  // how tall that content is and where it starts, from its last placement.
  Int32 FooterBoxExtent() const noexcept { return m_footer_extent; }
  Int32 FooterBoxTop() const noexcept { return m_footer_top; }
  const std::vector<ResolvedColumn>& Columns() const noexcept { return m_columns; }

 private:
  // Both report the section's outcome in the record's box.
  void PlaceColumns(PlacementRecord& record, Int32 column_height, PageContentBuffer* out);
  void PlaceBalanced(PlacementRecord& record);
  // Places a footer section's content in the column through a footer box
  // that stands over the column's room; the whole footer must go there.
  void PlaceFooter(PlacementRecord& column);

  const DocumentSection* m_section;
  SimpleSectionDescription m_description;
  ChildCursor m_content;
  bool m_started = false;
  bool m_content_done = false;
  bool m_balance = false;
  bool m_page_index_adjusted = false;
  Role m_role = kBody;
  Int32 m_first_actual_page = 1;
  Int32 m_first_display_page = 1;
  Int32 m_pages_placed = 0;
  Int32 m_start_offset = 0;
  Int32 m_used_height = 0;
  std::vector<ResolvedColumn> m_columns;
  std::vector<iMutableElement*> m_pending_notes;
  // The box a footer's content was last placed in (only while it is
  // placed: the box lives in the element pools).
  MutableBox* m_footer_box = nullptr;
  Int32 m_footer_extent = 0;
  Int32 m_footer_top = 0;
};

}  // namespace Layout
}  // namespace zel
