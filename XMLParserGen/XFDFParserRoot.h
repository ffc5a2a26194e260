// The XFDF document root and the two entry points through which the rest of
// the system makes XFDF: an empty annotation document (xfdf > annots) and
// the export of a flow document's comments as XFDF text into a filter.
#pragma once

#include <memory>

#include "Filters/Filter.h"
#include "XMLParserGen/ParserRootBase.h"
#include "XMLParserGen/XFDFElements.h"

namespace zel {
namespace XFDF {

class ParserRoot : public XML::ParserRootBase, public ParserID {
 public:
  // The input is read only by Parse; the string storage may be shared with
  // other documents (null: a fresh one). Elements come from slabs of
  // block_size bytes.
  ParserRoot(Filters::Filter::Ptr input, StringStorage strings, UInt32 block_size);
  ~ParserRoot() override;
};

// An annotation document under construction: the zero-based page index the
// annotations carry, two fields the filling code may use as it likes, the
// annots element and the document.
struct AnnotationDocument {
  Int32 page_index = 0;
  const void* working_a = nullptr;
  const void* working_b = nullptr;
  xfdf::CT::annots_elem* annots = nullptr;
  std::unique_ptr<ParserRoot> root;
};

// Fills an annotation document with comments, for example those of a flow
// document; implemented by the layer that owns the comments.
class iCommentAnnotationSource {
 public:
  // Appends the annotations of the comments for a 1-based page number under
  // doc.annots and sets doc.page_index to the page number less one.
  virtual void AddCommentAnnotations(AnnotationDocument& doc, Int32 page_number) = 0;

 protected:
  ~iCommentAnnotationSource() = default;
};

// Resets doc and builds a document holding xfdf > annots.
void BuildEmptyAnnotationDocument(AnnotationDocument& doc);

// Writes the comments as one XFDF document into out (XFDF as the default
// namespace, no line breaks) and returns the output filter's byte count.
UInt64 ExportCommentsAsXFDF(iCommentAnnotationSource& comments, Int32 page_number, Filters::Filter& out);

}  // namespace XFDF
}  // namespace zel
