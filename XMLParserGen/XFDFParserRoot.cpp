/*
 * Exports comments through an in-memory tree: the comment source fills the document under
 * doc.annots, then the root serialises the tree into the output filter. The annots pointer refers
 * into the tree that doc.root holds, so it must not be used after that root is gone.
 */
#include "XMLParserGen/XFDFParserRoot.h"

#include "Common/Exception.h"
#include "Filters/FilterWriter.h"

namespace zel {
namespace XFDF {

ParserRoot::ParserRoot(Filters::Filter::Ptr input, StringStorage strings, UInt32 block_size)
    : XML::ParserRootBase(std::move(input), ParserID::Schema(), std::move(strings), block_size) {}

ParserRoot::~ParserRoot() = default;

void BuildEmptyAnnotationDocument(AnnotationDocument& doc) {
  doc.page_index = 0;
  doc.working_a = nullptr;
  doc.working_b = nullptr;
  doc.annots = nullptr;
  // A failed append destroys the new root on the way out.
  auto root = std::make_unique<ParserRoot>(nullptr, nullptr, 4096);
  XML::ParserBranchBase* xfdf = root->GetDocumentNode().AppendChild(kElemXFDF, kTypeXFDF);
  XML::ParserBranchBase* annots = xfdf ? xfdf->AppendChild(kElemAnnots, kTypeAnnots) : nullptr;
  ZEL_VERIFY(annots != nullptr, "The XFDF schema has no annots element");
  doc.annots = static_cast<xfdf::CT::annots_elem*>(annots);
  // Ownership moves last: after a throw above, doc.annots is null and doc.root still holds
  // whatever it had before the call.
  doc.root = std::move(root);
}

UInt64 ExportCommentsAsXFDF(iCommentAnnotationSource& comments, Int32 page_number, Filters::Filter& out) {
  AnnotationDocument doc;
  BuildEmptyAnnotationDocument(doc);
  comments.AddCommentAnnotations(doc, page_number);
  Filters::FilterWriter writer(out);
  doc.root->WriteDocument(writer, kXFDFNamespace);
  writer.Flush();
  return out.Count();
}

}  // namespace XFDF
}  // namespace zel
