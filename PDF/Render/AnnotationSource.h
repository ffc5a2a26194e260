// Where the rasterizer's annotation pass gets the annotations of a page.
// An annotation source fills a list with annotation objects; the page's
// own source hands out the page's /Annots array as stored, in array
// order, without judging what is shown (the annotation pass does that).
#pragma once

#include "Common/BasicTypes.h"
#include "Common/FlexVector.h"
#include "PDF/Page.h"

namespace zel {
namespace SDF {
class Obj;
}
namespace PDF {

// Sixteen annotations inline, then one heap block that at least doubles
// as it grows; past the storage limit it throws "new_size is over the
// maximum capacity of AlignedBuffer.".
using AnnotationList = FlexVector<SDF::Obj*, 16>;

class iAnnotationSource {
 public:
  virtual ~iAnnotationSource() = default;
  // The annotations of the page with this 1-based number.
  virtual void GetAnnotationsByNumber(AnnotationList& out, Int32 page_number) = 0;
  // The annotations of `page` (null: none).
  virtual void GetAnnotations(AnnotationList& out, const Page* page) = 0;
};

// The annotations of one page, the handle possibly empty.
class PageAnnotationSource : public iAnnotationSource {
 public:
  PageAnnotationSource() = default;
  explicit PageAnnotationSource(const Page& page) : m_page(page) {}

  // The page's annotations when it holds the page of that number in its
  // document; otherwise an empty list.
  void GetAnnotationsByNumber(AnnotationList& out, Int32 page_number) override;
  // The list emptied, then, when `page` is this source's page, not empty,
  // a dictionary with an /Annots array: every entry of that array.
  void GetAnnotations(AnnotationList& out, const Page* page) override;

  const Page& GetPage() const noexcept { return m_page; }

 private:
  Page m_page;
};

}  // namespace PDF
}  // namespace zel
