// The high-level document: a value handle over one reference to the
// low-level document. It gives pages by number and the number of a page
// (through the document's page-index cache), page iterators, the target
// page of a destination, the document-information strings, the first
// bookmark with the outline loop check, and the page-geometry summary.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "Common/BasicTypes.h"
#include "Common/RefCountedObject.h"
#include "Common/UString.h"
#include "PDF/Page.h"
#include "PDF/PageIterator.h"

namespace zel {
namespace Common {
class KeyValueSerializerBase;
}
namespace SDF {
class Obj;
class SDFDoc;
}  // namespace SDF
namespace PDF {

class Destination;
class Bookmark;

class PDFDoc {
 public:
  // Takes a reference; throws "cannot create an empty PDFDoc" for null.
  explicit PDFDoc(SDF::SDFDoc* doc);
  explicit PDFDoc(const RefCountedPtr<SDF::SDFDoc>& doc);
  PDFDoc(const PDFDoc&) noexcept = default;
  PDFDoc& operator=(const PDFDoc&) noexcept = default;
  ~PDFDoc() = default;

  SDF::SDFDoc& GetSDFDoc() const noexcept { return *mp_sdf_doc; }
  SDF::Obj* GetRoot() const;
  SDF::Obj* GetTrailer() const;

  // The page of number n; throws "The page does not exist".
  Page GetPage(Int32 n) const;
  Page GetFirstPage() const { return GetPage(1); }
  // The page of number n, or an empty handle (null GetSDFObj) when the tree
  // holds no page n. Pages are numbered in the order of the tree: after one
  // missing number every later one is missing too.
  Page FindPage(Int32 n) const;
  // The page count the tree declares: it bounds every walk of the tree but
  // may claim pages the tree does not hold, so a loop over the pages stops
  // at the first number FindPage does not find.
  Int32 GetPageCount() const;
  // 1-based number of a page dictionary, 0 when it is not in the tree.
  Int32 GetPageNumber(SDF::Obj* page) const;
  PageIterator GetPageIterator(Int32 n = 1) const;
  PageIterator PageBegin() const;
  PageIterator PageEnd() const;

  // The page dictionary a destination targets (the target object itself
  // when it is no page number), and its 1-based number or -1.
  SDF::Obj* GetDestinationPage(const Destination& dest) const;
  Int32 GetDestinationPageNumber(const Destination& dest) const;

  // Document-information strings: the text of the Info entry or "".
  UString GetInfoString(const char* key) const;
  void SetInfoString(const char* key, const UString& text);
  UString GetTitle() const { return GetInfoString("Title"); }
  UString GetAuthor() const { return GetInfoString("Author"); }
  UString GetSubject() const { return GetInfoString("Subject"); }
  UString GetKeywords() const { return GetInfoString("Keywords"); }
  UString GetCreator() const { return GetInfoString("Creator"); }
  UString GetProducer() const { return GetInfoString("Producer"); }
  void SetTitle(const UString& text) { SetInfoString("Title", text); }
  void SetAuthor(const UString& text) { SetInfoString("Author", text); }
  void SetSubject(const UString& text) { SetInfoString("Subject", text); }
  void SetKeywords(const UString& text) { SetInfoString("Keywords", text); }

  // The first outline item (null when there is none); runs the outline
  // loop check each time.
  SDF::Obj* GetFirstBookmarkObj() const;
  Bookmark GetFirstBookmark() const;
  // Refills the document's records of broken outline links starting at the
  // first outline item.
  void WasSeenBefore(SDF::Obj* first) const;

  // The catalog's /AcroForm when it is a dictionary, else null.
  SDF::Obj* GetAcroForm() const;

  // Security set-up of the low-level document, then the follow-ups of an
  // opened document: its XFA data is prepared and, when its form asks for
  // new appearances (NeedAppearances true) and an annotation layer is
  // installed, the field appearances are refreshed. True when the document
  // may be read.
  bool InitSecurityHandler(void* custom_data = nullptr);
  bool InitStdSecurityHandler(const UString& password);

  // Inserts a page (of this or another document) before the page of
  // `where`, or after the last page when `where` is at the end.
  void PageInsert(PageIterator& where, const Page& page);
  void PagePushBack(const Page& page);
  // Takes the page of `where` out of the tree.
  void PageRemove(const PageIterator& where);
  // Copies pages of another document into this one (not into the tree,
  // without the page mark); `flags` are the insert flags of
  // PDF/PageImport.h.
  std::vector<Page> ImportPages(const std::vector<Page>& pages, UInt32 flags = 0);

 private:
  RefCountedPtr<SDF::SDFDoc> mp_sdf_doc;
};

// Page lookup through a caller-held list of `count` page dictionaries
// (indexed by page number minus one): the listed page when it is still a
// valid page, else GetPage(n), which throws for a page the document lacks.
// A number of 0 counts as 1.
Page GetRememberedPage(SDF::Obj* const* remembered, size_t count, const PDFDoc& doc, Int32 n);

bool IMPL_ZEL_PDFDocHasCryptographicSignatures(const PDFDoc& doc);
// The same test on an interactive form dictionary (null: false), for
// callers that hold only the low-level document.
bool HasCryptographicSignatureFields(SDF::Obj* acro_form);

// Writes the array "pages" of page-geometry runs for the viewer-optimized
// output.
void WritePageGeometry(SDF::SDFDoc* doc, Common::KeyValueSerializerBase& serializer);

// Runs `step` unless `skip` is set; a failure is reported, sets `skip` and
// is not rethrown.
void TryIfNotSkipAndSetSkipOnCatch(bool& skip, const std::function<void()>& step);

}  // namespace PDF
}  // namespace zel
