// The page geometry a pagination runs on: one default section description,
// one optional description per section and the page count the caller
// expects. The flow document owns one; its sections are described through
// it (and serialize their entry), and paginations read it.
#pragma once

#include <memory>
#include <unordered_map>

#include "Layout/FlowDocument/FlowContract.h"
#include "Layout/Util/PlacementRecords.h"

namespace zel {
namespace Layout {

// A section description that takes keyed settings (raw 1/40 pt lengths)
// and serializes itself.
class SectionDescriptionRecord final : public SimpleSectionDescription, public iSettableProperties {
 public:
  SectionDescriptionRecord() : m_margin_setter(*this) {}
  SectionDescriptionRecord(const SectionDescriptionRecord&) = delete;
  SectionDescriptionRecord& operator=(const SectionDescriptionRecord&) = delete;

  // 187 HeaderMargin, 188 FooterMargin, 189 PageWidth, 190 PageHeight,
  // 191 FirstPageNumber, 192 ChapterStyle, 193 GridCharSpace; numbers are
  // truncated, anything else counts as 0. Other keys answer false.
  bool SetProperty(PropertyKey key, const PropertyValue& value, UInt32 index) override;
  // 186 Margin: the four margins by side (11 to 14).
  iSettableProperties* GetPropertySet(PropertyKey key, UInt32 index) override;
  // Non-default values (every value with flag 0x1).
  void Serialize(iTreeSerializer& serializer, UInt32 flags) const;

 private:
  class MarginSetter final : public iSettableProperties {
   public:
    explicit MarginSetter(SectionDescriptionRecord& owner) : m_owner(owner) {}
    bool SetProperty(PropertyKey key, const PropertyValue& value, UInt32 index) override;

   private:
    SectionDescriptionRecord& m_owner;
  };
  MarginSetter m_margin_setter;
};

class PaginationDescription {
 public:
  // The document's default: a US Letter page (24480 x 31680) with one-inch
  // margins (2880), no header or footer distance (headers and footers stand
  // at the page edge), every other setting at its default; no entries and
  // no expected page count.
  PaginationDescription();
  PaginationDescription(const PaginationDescription&) = delete;
  PaginationDescription& operator=(const PaginationDescription&) = delete;

  // The node's own description, else that of the section it was copied
  // from (followed back through copies, bounded); null when there is none.
  const SectionDescriptionRecord* FindDescription(const iContentElement* node) const;
  // FindDescription, else the default description.
  const SimpleSectionDescription& DescriptionFor(const iContentElement* node) const;
  // The node's own entry, made with the class defaults (not a copy of the
  // default description) when missing.
  SectionDescriptionRecord& EditDescription(const iContentElement* node);
  bool HasOwnDescription(const iContentElement* node) const { return m_own.count(node) != 0; }
  size_t NumDescriptions() const noexcept { return m_own.size(); }

  SectionDescriptionRecord& GetDefaultDescription() noexcept { return m_default; }
  const SectionDescriptionRecord& GetDefaultDescription() const noexcept { return m_default; }
  // Every field of `d` becomes the default's.
  void SetDefaultDescription(const SimpleSectionDescription& d) { m_default.Assign(d); }
  // Read through the getters (lengths rounded to 1/40 pt).
  void SetDefaultDescription(const iSectionDescription& d);

  Int32 GetExpectedNumPages() const noexcept { return m_expected_pages; }
  void SetExpectedNumPages(Int32 n) noexcept { m_expected_pages = n < 0 ? 0 : n; }
  void AddExpectedNumPages(Int32 delta) noexcept;

  // The default description and the expected page count; the per-section
  // entries are not copied.
  void CopyFrom(const PaginationDescription& other);
  // "Type" = "PaginationDescription", then "ExpectedNumPages".
  void Serialize(Common::KeyValueSerializerBase& serializer) const;

  // `copy` was copied from `source`: it uses the source's description
  // until it has one of its own.
  void NoteCopy(const iContentElement* source, const iContentElement* copy);
  // The section goes: its description and the copy links to and from it.
  void Forget(const iContentElement* section);

 private:
  SectionDescriptionRecord m_default;
  std::unordered_map<const iContentElement*, std::unique_ptr<SectionDescriptionRecord>> m_own;
  std::unordered_map<const iContentElement*, const iContentElement*> m_copied_from;
  Int32 m_expected_pages = 0;
};

}  // namespace Layout
}  // namespace zel
