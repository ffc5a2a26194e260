#include "Layout/FlowDocument/impl/PageField.h"

#include "Common/TreeSerializerHooks.h"
#include "Layout/FlowDocument/ContentNode.h"
#include "Layout/FlowDocument/impl/PaginationContext.h"

namespace zel {
namespace Layout {

PageFieldElement::PageFieldElement(iContentNodeBase* container, Int32 type, std::string text)
    : iContentElement(container), m_type(type), m_text(std::move(text)) {}

PageFieldElement::~PageFieldElement() = default;

iMutableElement* PageFieldElement::CreateMutable(iMutableElement* previous, iPaginationContext* context) const {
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
  if (copy != nullptr) copy->SetFlagsWord(Flags());
  return copy;
}

void PageFieldElement::Serialize(iTreeSerializer& serializer, UInt32) const {
  serializer.PutInt32("FieldType", m_type);
  serializer.PutText("Text", StringRef(m_text.data(), static_cast<UInt32>(m_text.size())));
}

std::string PageFieldText(Int32 type, const std::string& own_text, PaginationContext& context) {
  const std::string unknown = own_text.empty() ? std::string("N") : own_text;
  switch (type) {
    case kFieldPageNumber:
      return std::to_string(context.DisplayPageNumber());
    case kFieldFootnoteNumber:
      return std::to_string(context.CurrentFootnoteNumber());
    case kFieldDocumentPageCount:
      if (context.PageCountValue() != 0) return std::to_string(context.PageCountValue());
      if (context.Description().GetExpectedNumPages() != 0)
        return std::to_string(context.Description().GetExpectedNumPages());
      return unknown;
    case kFieldSectionPageCount:
      if (context.SectionPageCount() != 0) return std::to_string(context.SectionPageCount());
      return unknown;
    case kFieldRunningHeading:
      context.Headings().used = true;
      return RunningHeadingFieldText(own_text, context.CurrentChapterStyle(), context.Headings());
    default:
      return own_text;
  }
}

}  // namespace Layout
}  // namespace zel
