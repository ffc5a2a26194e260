/*
 * Lists the annotations of the one page it holds, straight from that page's /Annots array; a
 * request for another page gives an empty list.
 */
#include "PDF/Render/AnnotationSource.h"

#include "SDF/Name.h"
#include "SDF/Obj.h"
#include "SDF/PredefinedNames.h"

namespace zel {
namespace PDF {

void PageAnnotationSource::GetAnnotations(AnnotationList& out, const Page* page) {
  out.Clear();
  if (!page || *page != m_page) return;
  SDF::Obj* dict = page->GetSDFObj();
  if (!dict || dict->IsFree() || !dict->IsDict()) return;
  SDF::Obj* annots = dict->FindObj(SDF::Name(SDF::kNameAnnots));
  if (!annots || annots->IsFree() || !annots->IsArray()) return;
  const UInt32 n = annots->Size();
  out.Reserve(n);
  // Entries go in unchecked, in array order, so the list may hold objects that are not
  // dictionaries.
  for (UInt32 i = 0; i < n; ++i) out.PushBack(annots->GetAt(i));
}

void PageAnnotationSource::GetAnnotationsByNumber(AnnotationList& out, Int32 page_number) {
  if (m_page.GetSDFObj() && m_page.GetIndex() == page_number) {
    GetAnnotations(out, &m_page);
    return;
  }
  // The null page only clears the list, so no earlier contents remain.
  GetAnnotations(out, nullptr);
}

}  // namespace PDF
}  // namespace zel
