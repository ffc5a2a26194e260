// Laid-out elements: the counterparts of document elements that placement
// works on. They live in the context's pools, keep how far their source has
// been placed, are cloned before an attempt that may be undone, and are
// reclaimed by mark and sweep when nothing refers to them.
#pragma once

#include <vector>

#include "Layout/FlowDocument/impl/PaginationContext.h"

namespace zel {
namespace Layout {

class DocumentSection;
class iBox;
class iImage;
class iReference;
class SimpleFloatingBox;
class PageFieldElement;
class IndirectContentStream;

enum class PlaceStatus : UInt8 {
  kDone,     // the element is placed completely
  kPartial,  // some of it is placed, the rest continues in the next area
  kNothing,  // nothing of it fits; it goes to the next area whole
};

class LaidOutElement : public iMutableElement {
 public:
  LaidOutElement(ObjectPool* pool, PaginationContext* context, iMutableElement* previous,
                 const iContentElement* source);

  const iContentElement* Source() const noexcept { return m_source; }
  PaginationContext& Context() const noexcept { return *m_context; }

  // Places what is left of the element into the record's area from its
  // used height on; advances the used height.
  virtual PlaceStatus Place(PlacementRecord& record) = 0;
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
// A clone of a laid-out element (null stays null; other elements answer
// themselves, as they hold no state).
iMutableElement* CloneMutablePart(iMutableElement* element);
// Places a child through the record: cancellation, the depth cap and
// mid-page collection. Elements that are not laid out by this engine place
// nothing and count as done.
PlaceStatus PlaceChild(iMutableElement* child, PlacementRecord& record);

// A sequence of laid-out children placed one after another (the content of
// groups and sections): the cursor is the first child not yet placed whole.
class ChildCursor {
 public:
  iMutableElement* Current() const noexcept { return m_current; }
  void Reset(iMutableElement* first) noexcept { m_current = first; }
  // Places children until one does not fit; kDone when the chain ended.
  PlaceStatus PlaceAll(PlacementRecord& record, PaginationContext& context, iMutableElement* owner);
  void CloneFrom(const ChildCursor& other) { m_current = CloneMutablePart(other.m_current); }
  void Keep() const { KeepChainAlive(m_current); }

 private:
  iMutableElement* m_current = nullptr;
};

// What a suppressed element or a kind not laid out here becomes: it places
// nothing.
class MutableNullElement final : public LaidOutElement {
 public:
  MutableNullElement(ObjectPool* pool, PaginationContext* context, iMutableElement* previous,
                     const iContentElement* source)
      : LaidOutElement(pool, context, previous, source) {}
  TypeMaskBits TypeMask() const override { return TypeMask::kNullElement | TypeMask::kMutable; }
  bool IsOutOfLine() const override { return true; }
  PlaceStatus Place(PlacementRecord&) override { return PlaceStatus::kDone; }
  LaidOutElement* Clone() override;
};

// A signal: page and column breaks end the area they are placed in; other
// signals place nothing here.
class MutableSignal final : public LaidOutElement {
 public:
  MutableSignal(ObjectPool* pool, PaginationContext* context, iMutableElement* previous, const iContentElement* source,
                Int32 type)
      : LaidOutElement(pool, context, previous, source), m_type(type) {}
  TypeMaskBits TypeMask() const override { return TypeMask::kMutableSignal; }
  Int32 Type() const noexcept { return m_type; }
  bool IsPageBreak() const override;
  bool IsColumnBreak() const override;
  PlaceStatus Place(PlacementRecord& record) override;
  LaidOutElement* Clone() override;

 private:
  Int32 m_type;
};

// An image of its own size, placed like a box; its record and a shared copy
// of its bytes go to the page.
class MutableImage final : public LaidOutElement {
 public:
  MutableImage(ObjectPool* pool, PaginationContext* context, iMutableElement* previous, const iImage* source);
  TypeMaskBits TypeMask() const override { return TypeMask::kMutableImage; }
  PlaceStatus Place(PlacementRecord& record) override;
  LaidOutElement* Clone() override;

 private:
  const iImage* m_image;
  std::shared_ptr<const ImageRecord> m_record;
  std::shared_ptr<const std::vector<Byte>> m_data;
};

// Recorded drawing placed whole: its extents around the origin (left, up,
// right, down) are its size, and the recording is shared by every copy and
// every page buffer that places it. A margin and justifications, when the
// source asks for them, place it inside a larger box.
class MutableFixedContent final : public LaidOutElement {
 public:
  MutableFixedContent(ObjectPool* pool, PaginationContext* context, iMutableElement* previous,
                      const LaidOutRequest& request);
  // A copy for Clone: the recording is shared.
  MutableFixedContent(ObjectPool* pool, PaginationContext* context, const MutableFixedContent& other);
  TypeMaskBits TypeMask() const override { return TypeMask::kFixedContent | TypeMask::kMutable; }
  PlaceStatus Place(PlacementRecord& record) override;
  LaidOutElement* Clone() override;
  // The margin (left, up, right, down) and justifications (1 start, 2
  // centre, 3 end) of the box around the content.
  void SetFrame(const Int32 (&insets)[4], UInt8 horizontal, UInt8 vertical) noexcept;

  const std::shared_ptr<const iBasicContentBuffer>& Recording() const noexcept { return m_recording; }
  Int32 Width() const noexcept;
  Int32 Height() const noexcept;

 private:
  std::shared_ptr<const iBasicContentBuffer> m_recording;
  Int32 m_extents[4] = {0, 0, 0, 0};
  Int32 m_insets[4] = {0, 0, 0, 0};
  UInt8 m_justification[2] = {1, 1};
  std::string m_alias;
};

// A box of known size (its children are not placed inside it here).
class MutableBox final : public LaidOutElement, public iResizableLaidOut {
 public:
  MutableBox(ObjectPool* pool, PaginationContext* context, iMutableElement* previous, const iBox* source);
  TypeMaskBits TypeMask() const override { return TypeMask::kMutableBox; }
  PlaceStatus Place(PlacementRecord& record) override;
  LaidOutElement* Clone() override;

  // iResizableLaidOut: a size of its own replaces the source box's.
  double LaidOutWidth() const override;
  double LaidOutHeight() const override;
  void SetLaidOutSize(Int32 width, Int32 height) override;
  void SetScalingBytes(UInt8 horizontal, UInt8 vertical) override;
  UInt8 HorizontalScaling() const noexcept { return m_scaling[0]; }
  UInt8 VerticalScaling() const noexcept { return m_scaling[1]; }

 private:
  Int32 WidthUnits() const;
  Int32 HeightUnits() const;

  const iBox* m_box;
  bool m_own_size = false;
  Int32 m_width = 0;
  Int32 m_height = 0;
  UInt8 m_scaling[2] = {0, 0};
};

// A group: its children in series; a group split across pages keeps the
// cursor of its first unplaced child.
class MutableElementGroup final : public LaidOutElement {
 public:
  MutableElementGroup(ObjectPool* pool, PaginationContext* context, iMutableElement* previous,
                      const iContentElement* source, iMutableElement* first_child);
  TypeMaskBits TypeMask() const override { return TypeMask::kMutable | 0x80; }
  PlaceStatus Place(PlacementRecord& record) override;
  LaidOutElement* Clone() override;
  void KeepChildrenAlive() override { m_children.Keep(); }
  bool Started() const noexcept { return m_started; }

 private:
  ChildCursor m_children;
  bool m_started = false;
};

// A floating box: placed at the right edge of the column at the place it is
// met; the flow goes around it. Its size is its first box child's.
class MutableFloatingBox final : public LaidOutElement {
 public:
  MutableFloatingBox(ObjectPool* pool, PaginationContext* context, iMutableElement* previous,
                     const SimpleFloatingBox* source);
  TypeMaskBits TypeMask() const override { return TypeMask::kMutableFloatingBox; }
  PlaceStatus Place(PlacementRecord& record) override;
  LaidOutElement* Clone() override;

 private:
  const SimpleFloatingBox* m_float;
};

// A footnote reference: it takes the next footnote number and tells the
// page it was placed; the note content is placed by the footnote area.
class MutableReference final : public LaidOutElement {
 public:
  MutableReference(ObjectPool* pool, PaginationContext* context, iMutableElement* previous, const iReference* source);
  TypeMaskBits TypeMask() const override { return TypeMask::kMutableReference; }
  PlaceStatus Place(PlacementRecord& record) override;
  LaidOutElement* Clone() override;

 private:
  const iReference* m_reference;
};

// A page field: one line of text computed when it is placed.
class MutablePageField final : public LaidOutElement {
 public:
  MutablePageField(ObjectPool* pool, PaginationContext* context, iMutableElement* previous,
                   const PageFieldElement* source);
  PlaceStatus Place(PlacementRecord& record) override;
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
  PlaceStatus Place(PlacementRecord& record) override;
  LaidOutElement* Clone() override;

 private:
  std::shared_ptr<iContentPlacementCallback> m_callback;
};

// A marker or, with no text, a placeholder: the marker text goes to the
// page where it is met; it takes no room.
class MutableMetaNode final : public LaidOutElement {
 public:
  MutableMetaNode(ObjectPool* pool, PaginationContext* context, iMutableElement* previous,
                  const iContentElement* source, std::string marker)
      : LaidOutElement(pool, context, previous, source), m_marker(std::move(marker)) {}
  TypeMaskBits TypeMask() const override { return TypeMask::kMutableMetaNode; }
  PlaceStatus Place(PlacementRecord& record) override;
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
  PlaceStatus Place(PlacementRecord& record) override;
  LaidOutElement* Clone() override;
  void KeepChildrenAlive() override { m_placing.Keep(); }

 private:
  // Places the chain's content into an area from its used height on.
  void PlacePiece(PaginationContext::IndirectStreamState& state, PlacementRecord& area);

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
  PlaceStatus Place(PlacementRecord& record) override;
  LaidOutElement* Clone() override;
  void KeepChildrenAlive() override { m_content.Keep(); }

  const DocumentSection* Section() const noexcept { return m_section; }
  const SimpleSectionDescription& Description() const noexcept { return m_description; }
  Int32 ActualPageNum() const noexcept { return m_first_actual_page + m_pages_placed; }
  Int32 DisplayPageNum() const noexcept { return m_first_display_page + m_pages_placed; }
  Int32 PagesPlaced() const noexcept { return m_pages_placed; }
  void SetFirstPage(Int32 actual) noexcept;
  void NotePagePlaced() noexcept { ++m_pages_placed; }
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
  const std::vector<ResolvedColumn>& Columns() const noexcept { return m_columns; }

 private:
  PlaceStatus PlaceColumns(PlacementRecord& record, Int32 column_height, PageContentBuffer* out);
  PlaceStatus PlaceBalanced(PlacementRecord& record);

  const DocumentSection* m_section;
  SimpleSectionDescription m_description;
  ChildCursor m_content;
  bool m_started = false;
  bool m_content_done = false;
  bool m_balance = false;
  Role m_role = kBody;
  Int32 m_first_actual_page = 1;
  Int32 m_first_display_page = 1;
  Int32 m_pages_placed = 0;
  Int32 m_start_offset = 0;
  Int32 m_used_height = 0;
  std::vector<ResolvedColumn> m_columns;
};

}  // namespace Layout
}  // namespace zel
