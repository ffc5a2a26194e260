/*
 * Implements a field element whose displayed text depends on the pagination state. The element
 * keeps a type, its own text, a number format and a text provider, and hands itself to the context
 * as the source of a laid-out element. PageFieldText picks the value by type from the context,
 * mostly falling back on the own text when no value is available.
 */
#include "Layout/FlowDocument/impl/PageField.h"

#include <cstdint>

#include "Common/TreeSerializerHooks.h"
#include "Layout/FlowDocument/ContentNode.h"
#include "Layout/FlowDocument/NumberLabels.h"
#include "Layout/FlowDocument/impl/PaginationContext.h"

namespace zel {
namespace Layout {

PageFieldElement::PageFieldElement(iContentNodeBase* container, Int32 type, std::string text)
    : iContentElement(container), m_type(type), m_text(std::move(text)) {}

PageFieldElement::~PageFieldElement() = default;

iMutableElement* PageFieldElement::CreateMutable(iMutableElement* previous, iPaginationContext* context) const {
  // Tried before the context check, so a null element can be returned even without a context.
  if (iMutableElement* null_element = CreateNullMutable(previous, context)) return null_element;
  if (context == nullptr) return nullptr;
  LaidOutRequest request;
  request.kind = kPoolDynamicElement;
  request.previous = previous;
  request.source = this;
  return context->CreateLaidOut(request);
}

iContentElement* PageFieldElement::CopyInto(iContentNode* target, UInt32, Int32 mode, const void* reference) const {
  PageFieldElement* copy = target->AddChild<PageFieldElement>(mode, reference, m_type, m_text);
  // The format and provider are not constructor arguments, so they must be carried over here or
  // the copy would lose them.
  if (copy != nullptr) {
    copy->SetFlagsWord(Flags());
    copy->SetNumberFormat(m_format);
    copy->SetTextProvider(m_provider);
  }
  return copy;
}

void PageFieldElement::Serialize(iTreeSerializer& serializer, UInt32) const {
  serializer.PutInt32("FieldType", m_type);
  serializer.PutText("Text", StringRef(m_text.data(), static_cast<UInt32>(m_text.size())));
  // Format 0 is left out of the output; the provider is never written.
  if (m_format != 0) serializer.PutInt32("NumberFormat", m_format);
}

std::string PageNumberText(UInt8 format, PaginationContext& context) {
  std::string text;
  const Int32 chapter = context.CurrentChapterStyle();
  if (chapter >= 0) {
    // Set before the lookup, so it holds even when no heading is found and the prefix is dropped.
    context.Headings().used = true;
    const std::string* heading = context.Headings().HeadingTextByLevel(chapter);
    // Heading "3" and a formatted number of "12" give "3-12".
    if (heading != nullptr && !heading->empty()) text = *heading + "-";
  }
  text += FormatSignalNumber(format, context.DisplayPageNumber(), context.CurrentPageNumberFormat());
  return text;
}

std::string PageFieldText(Int32 type, const std::string& own_text, UInt8 format, PaginationContext& context,
                          iFieldTextProvider* provider) {
  // Stands in for a page count that is still zero; the other types do not use it.
  const std::string unknown = own_text.empty() ? std::string("N") : own_text;
  switch (type) {
    case kFieldPageNumber:
      return PageNumberText(format, context);
    case kFieldFootnoteNumber:
      return FormatSignalNumber(format, context.CurrentFootnoteNumber(), Decimal);
    case kFieldDocumentPageCount:
      if (context.PageCountValue() != 0) return std::to_string(context.PageCountValue());
      // A count of zero means not known yet, so the description's expected count is tried next;
      // the section count below has no such second source.
      if (context.Description().GetExpectedNumPages() != 0)
        return std::to_string(context.Description().GetExpectedNumPages());
      return unknown;
    case kFieldSectionPageCount:
      if (context.SectionPageCount() != 0) return std::to_string(context.SectionPageCount());
      return unknown;
    case kFieldReferencePage: {
      // The own text is the target's number; anything else is no target.
      Int64 target = 0;
      bool number = !own_text.empty() && own_text.size() <= 10;
      for (char c : own_text) {
        if (c < '0' || c > '9') number = false;
        else target = target * 10 + (c - '0');
      }
      // Ten digits can still exceed the Int32 range: "2147483648" is turned away here, before the
      // narrowing cast.
      if (number && target <= INT32_MAX) {
        if (const std::string* page = context.TargetPageText(static_cast<Int32>(target))) return *page;
        // Records the number so the context knows this reference had no page text; the own text is
        // shown meanwhile.
        context.NoteUnresolvedReference(static_cast<Int32>(target), own_text);
      }
      return own_text;
    }
    case kFieldComputedText: {
      std::string text;
      // When the provider answers false, whatever it put in `text` is discarded.
      if (provider != nullptr && provider->FieldText(context, text)) return text;
      return own_text;
    }
    case kFieldRunningHeading:
      return RunningHeadingFieldText(own_text, context.CurrentChapterStyle(), context.Headings());
    default:
      return own_text;
  }
}

}  // namespace Layout
}  // namespace zel
