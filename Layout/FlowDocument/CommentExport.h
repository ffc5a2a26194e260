// Comments of a laid-out page as XFDF annotations: a highlight over the
// commented text (a text note for replies and speaker notes), and hidden
// review-state replies for the resolved mark and for each reaction.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "Common/WorkerVar.h"
#include "Layout/FlowDocument/FlowContract.h"
#include "Layout/FlowDocument/impl/CommentNames.h"
#include "XMLParserGen/XFDFParserRoot.h"

namespace zel {
namespace Layout {

class iComment;

// A rectangle of commented text in 1/40 pt, y growing downwards.
struct CommentRect {
  Int32 x = 0, y = 0, width = 0, height = 0;
};

// "D:" and the date of a day count (the date formatter's days, from
// 1899-12-30) to the second, followed by the local time-zone offset of
// that moment as +HH'mm' or -HH'mm'.
std::string PdfDateFromDays(StringRef days);

class CommentExport final : public XFDF::iCommentAnnotationSource {
 public:
  using RectMap = std::map<Int32, std::vector<CommentRect>>;
  using RecordMap = std::map<Int32, std::vector<Common::WorkerVar>>;

  CommentExport(const RectMap& rects, const RecordMap& records) : m_rects(rects), m_records(records) {}
  void AddCommentAnnotations(XFDF::AnnotationDocument& doc, Int32 page_number) override;

 private:
  std::string AnnotationName(Int32 id, bool numbered);
  // Annotation is the text or the highlight element class.
  template <class Annotation>
  void FillCommonAttributes(Annotation* annotation, const Common::WorkerVar& record);
  template <class TextElem>
  void FillNoteAttributes(TextElem* text, const Common::WorkerVar& record);
  template <class Annotation>
  void AddContents(Annotation* annotation, const Common::WorkerVar& record);
  template <class Annotation>
  void FillCommonAndReplies(Annotation* annotation, const Common::WorkerVar& record);
  template <class TextElem>
  TextElem* AddReplyNote(const Common::WorkerVar& record);
  StringRef Intern(const std::string& text);

  const RectMap& m_rects;
  const RecordMap& m_records;
  XFDF::AnnotationDocument* m_doc = nullptr;
  UInt32 m_page_index = 0;
  // The page and the names issued for the record being written.
  CommentNameContext m_names;
};

}  // namespace Layout
}  // namespace zel
