// Document sections: the body of a flow document is a sequence of them.
// A section carries its page break kind, page-border settings, columns,
// line numbering, note properties and six header and footer slots; headers
// and footers are sections of their own kind, held through the document's
// shared element records so that several sections can show one header.
#pragma once

#include <memory>
#include <vector>

#include "Layout/FlowDocument/ContentNode.h"
#include "Layout/FlowDocument/SectionParts.h"
#include "Layout/FlowDocument/SimpleBoxBorder.h"

namespace zel {
namespace Layout {

class DocumentSection;
class SimpleFloatingBox;

// Slot kinds and pages of headers and footers.
enum HeaderFooterKind : Int32 { kBodySection = 0, kHeader = 1, kFooter = 2 };
enum HeaderFooterPage : Int32 { kFirstPage = 1, kEvenPages = 2, kOddPages = 3 };

// The (kind, page) of a header/footer property key; other keys give (1, 1).
void HeaderFooterSlotOfKey(PropertyKey key, Int32& kind, Int32& page) noexcept;

struct ColumnsView {
  const Column* data = nullptr;
  UInt32 count = 0;
};

class DocumentSection : public iContentNode {
 public:
  using Handle = std::shared_ptr<SharedResource>;

  // A root section of a document.
  DocumentSection(iResourceProvider* owner, void* document) noexcept;
  // A section made under `container`.
  DocumentSection(iContentNodeBase* container, void* document);
  ~DocumentSection() override;

  TypeMaskBits TypeMask() const override { return TypeMask::kSection; }
  StringRef TypeName() const override { return "Section"; }

  Int32 HeaderFooterKind() const { return m_header_footer_kind; }
  void SetHeaderFooterKind(Int32 kind) { m_header_footer_kind = kind; }
  // The header or footer section in a slot, made empty when there is none.
  DocumentSection* GetOrCreateHeaderFooter(Int32 kind, Int32 page);
  // The slot's element when it is a section, else null.
  DocumentSection* HeaderFooterSection(Int32 kind, Int32 page) const;
  Handle GetHeaderFooter(Int32 kind, Int32 page) const;
  // Only header and footer sections other than this one are stored, and
  // only in body sections; anything else leaves the slot empty. Answers
  // whether the handle was taken.
  bool SetHeaderFooter(Int32 kind, Int32 page, const Handle& handle);
  void ClearHeaderFooter(Int32 kind, Int32 page);
  bool SetHeaderFooterByKey(PropertyKey key, const Handle& handle);
  // This section, then each slot that holds a section: headers of the
  // first, even and odd pages, then footers in the same order.
  template <class Visitor>
  void VisitHeaderFooters(Visitor&& visit) {
    visit(*this);
    for (Int32 i = 0; i < 6; ++i)
      if (DocumentSection* s = HeaderFooterSection(i / 3 + 1, i % 3 + 1)) visit(*s);
  }
  template <class Visitor>
  void VisitHeaderFooters(Visitor&& visit) const {
    visit(*this);
    for (Int32 i = 0; i < 6; ++i)
      if (const DocumentSection* s = HeaderFooterSection(i / 3 + 1, i % 3 + 1)) visit(*s);
  }

  void CopyFrom(const DocumentSection& source);
  bool SetProperty(PropertyKey key, const PropertyValue& value, UInt32 index) override;
  iSettableProperties* GetPropertySet(PropertyKey key, UInt32 index) override;

  LineNumbering& GetOrCreateLineNumbering();
  void RemoveLineNumbering();
  const LineNumbering* GetLineNumbering() const { return m_line_numbering.get(); }
  FootnoteEndnoteProperties& GetOrCreateFootnoteProperties();
  void RemoveFootnoteProperties() { m_footnotes.reset(); }
  const FootnoteEndnoteProperties* GetFootnoteProperties() const { return m_footnotes.get(); }
  FootnoteEndnoteProperties& GetOrCreateEndnoteProperties();
  void RemoveEndnoteProperties() { m_endnotes.reset(); }
  const FootnoteEndnoteProperties* GetEndnoteProperties() const { return m_endnotes.get(); }

  Int32 GetPageBreakType() const { return m_page_break_type; }
  DocumentSection& SetPageBreakType(Int32 v) {
    m_page_break_type = v;
    return *this;
  }
  Int32 GetBorderArea() const { return m_border_area; }
  DocumentSection& SetBorderArea(Int32 v) {
    m_border_area = v;
    return *this;
  }
  ColumnsView GetColumns() const {
    return ColumnsView{m_columns.data(), static_cast<UInt32>(m_columns.size())};
  }
  void SetColumns(ColumnsView columns);
  Column& AddColumn();
  Column& AddPercentageColumn(bool separator, double percentage, double space_after);
  Column& AddFixedColumn(bool separator, double width, double space_after);
  // The border drawn around the section's pages is the section's own box
  // border (none at first), so it is serialized and reached by property
  // key like any node's; the border rule says on which of its pages, a
  // border area of 3 draws it once in a pagination.
  SimpleBoxBorder& GetOrCreatePageBorder();
  const iBoxBorder* GetPageBorder() const { return ConstBorder(); }
  void RemovePageBorder() noexcept { DestroyBorder(); }
  Int32 GetBorderRule() const { return m_border_rule; }
  DocumentSection& SetBorderRule(Int32 v) {
    m_border_rule = v;
    return *this;
  }
  bool GetDisplayRtl() const { return m_display_rtl; }
  DocumentSection& SetDisplayRtl(bool v) {
    m_display_rtl = v;
    return *this;
  }
  UInt8 GetVerticalJustification() const { return m_vertical_justification; }
  DocumentSection& SetVerticalJustification(UInt8 v) {
    m_vertical_justification = v;
    return *this;
  }
  StringRef GetName() const { return m_name.View(); }
  DocumentSection& SetName(const StringRef& name) {
    m_name = name;
    return *this;
  }
  // The page floating box: a float drawn on every page of the section
  // (over the page's content, after the body), made on demand; it is none
  // of the section's children. The section destroys it with itself unless
  // it was released first.
  SimpleFloatingBox* GetPageFloatingBox() const { return m_page_float; }
  SimpleFloatingBox& GetOrCreatePageFloatingBox();
  // Empties the slot without destroying the box: the caller owns it and
  // frees it through the document's allocator.
  SimpleFloatingBox* ReleasePageFloatingBox() noexcept;
  const DocumentSection* CopiedFrom() const { return m_copied_from; }
  void* Document() const { return m_document; }

  // A header or footer section answers itself.
  iContentElement* CopyInto(iContentNode* target, UInt32 copy_flags, Int32 mode,
                            const void* reference) const override;
  iMutableElement* CreateMutable(iMutableElement* previous, iPaginationContext* context) const override;
  void Serialize(iTreeSerializer& serializer, UInt32 flags) const override;

 private:
  static UInt32 SlotIndex(Int32 kind, Int32 page) noexcept;

  Int32 m_header_footer_kind = kBodySection;
  Handle m_slots[6];
  Int32 m_page_break_type = 1;
  Int32 m_border_area = 0;
  void* m_document;
  std::vector<Column> m_columns;
  Int32 m_border_rule = 3;
  std::unique_ptr<LineNumbering> m_line_numbering;
  std::unique_ptr<FootnoteEndnoteProperties> m_footnotes;
  std::unique_ptr<FootnoteEndnoteProperties> m_endnotes;
  bool m_display_rtl = false;
  UInt8 m_vertical_justification = 1;
  StackBackedString<16> m_name;
  const DocumentSection* m_copied_from = nullptr;
  // Header and footer sections this section made; it frees them.
  std::vector<DocumentSection*> m_made;
  SimpleFloatingBox* m_page_float = nullptr;
};

}  // namespace Layout
}  // namespace zel
