// Page fields: a page number, footnote number or page count shown in flow
// content, its text computed when it is placed. One line of fixed height.
#pragma once

#include <memory>
#include <string>

#include "Layout/FlowDocument/FlowContract.h"

namespace zel {
namespace Layout {

class PaginationContext;

enum PageFieldType : Int32 {
  kFieldPageNumber = 1,
  kFieldFootnoteNumber = 2,
  kFieldDocumentPageCount = 3,
  kFieldSectionPageCount = 4,
  kFieldReferencePage = 5,
  kFieldComputedText = 6,
  kFieldRunningHeading = 9,
};

// Where a computed-text field (type 6) gets its text when it is placed.
class iFieldTextProvider {
 public:
  virtual ~iFieldTextProvider() = default;
  // The text to show on the page being placed; false when the provider has
  // none (the field then shows its own text).
  virtual bool FieldText(PaginationContext& context, std::string& text) = 0;
};

class PageFieldElement final : public iContentElement {
 public:
  // The height of the line a field takes: 12 pt.
  static constexpr Int32 kLineHeight = 480;

  PageFieldElement(iContentNodeBase* container, Int32 type, std::string text);
  ~PageFieldElement() override;

  Int32 FieldType() const noexcept { return m_type; }
  const std::string& OwnText() const noexcept { return m_text; }
  // The number format of the field's number (a NumberFormat code); 0 uses
  // the section's page-number format for page numbers, decimal otherwise.
  UInt8 NumberFormat() const noexcept { return m_format; }
  void SetNumberFormat(UInt8 format) noexcept { m_format = format; }
  // The text provider of a computed-text field (shared by its copies).
  void SetTextProvider(std::shared_ptr<iFieldTextProvider> provider) { m_provider = std::move(provider); }
  iFieldTextProvider* TextProvider() const noexcept { return m_provider.get(); }
  bool IsTextContent() const override { return true; }
  iMutableElement* CreateMutable(iMutableElement* previous, iPaginationContext* context) const override;
  iContentElement* CopyInto(iContentNode* target, UInt32 copy_flags, Int32 mode,
                            const void* reference) const override;
  void Serialize(iTreeSerializer& serializer, UInt32 flags) const override;

 private:
  Int32 m_type;
  std::string m_text;
  UInt8 m_format = 0;
  std::shared_ptr<iFieldTextProvider> m_provider;
};

// The text a field shows on the page being placed: the page text; the
// current footnote number; the document page count (the context's value,
// else the expected count, else the field's text or "N"); the section page
// count the same way; a reference page the page text of the target its
// text numbers (until that target is placed, its own text, noted as
// unresolved); a computed text what its provider answers, else its own
// text; a running heading the heading its text names; other types their
// own text. `format` is the field's number format (0: none).
std::string PageFieldText(Int32 type, const std::string& own_text, UInt8 format, PaginationContext& context,
                          iFieldTextProvider* provider = nullptr);

// The text of a page number: with a chapter style (0 to 9) the heading text
// of that level and "-" first (when there is one; the page then shows a
// running heading), then the display page number in the field's format,
// else in the section's page-number format.
std::string PageNumberText(UInt8 format, PaginationContext& context);

}  // namespace Layout
}  // namespace zel
