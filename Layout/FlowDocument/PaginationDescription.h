// The page geometry of a flow document's sections. The document keeps one
// description per section here rather than in the section; a section that
// has none of its own uses the one of the section it was copied from.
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
  // 191 FirstPageNumber, 192 ChapterStyle, 193 GridCharSpace.
  bool SetProperty(PropertyKey key, const PropertyValue& value, UInt32 index) override;
  // 186 Margin: the four margins by side.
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
  // The section's own description, else that of the section it was copied
  // from (followed back through copies); null when there is none.
  SectionDescriptionRecord* Find(const iContentElement* section) const;
  // The own description, made with its defaults when missing.
  SectionDescriptionRecord& GetOrCreate(const iContentElement* section);
  // `copy` was copied from `source`.
  void NoteCopy(const iContentElement* source, const iContentElement* copy);
  // The section goes: its description and the links to and from it.
  void Forget(const iContentElement* section);
  size_t Size() const noexcept { return m_own.size(); }

 private:
  std::unordered_map<const iContentElement*, std::unique_ptr<SectionDescriptionRecord>> m_own;
  std::unordered_map<const iContentElement*, const iContentElement*> m_copied_from;
};

}  // namespace Layout
}  // namespace zel
