/*
 * Turns the comment records and rectangles collected for a page into XFDF annotations.
 * AddCommentAnnotations joins the rectangles of each comment id, then makes a text note or a
 * highlight for each record, and the templates fill in its attributes, contents and replies. The
 * target document, the page index and the naming state are members that AddCommentAnnotations sets
 * before it calls the helpers, so the helpers can't be used ahead of it. Replies for a resolved
 * state and for reactions are further text annotations, built from a changed copy of the record.
 */
#include "Layout/FlowDocument/CommentExport.h"

#include <cmath>
#include <cstdio>
#include <ctime>

#include "Common/DataFormatter.h"
#include "Filters/ExtBufInputFilter.h"
#include "Layout/FlowDocument/Comments.h"
#include "Layout/FlowDocument/impl/CommentNames.h"
#include "XMLParserGen/XFDFElements.h"

namespace zel {
namespace Layout {

namespace {

using Common::WorkerVar;
using XFDF::ChildCursor;
namespace X = XFDF::xfdf::CT;

constexpr UInt16 kTokenAccepted = 46;

// %g keeps six significant digits and drops trailing zeros: 10.0 gives "10" and 1234.5678 gives
// "1234.57".
std::string G(double v) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%g", v);
  return buf;
}

std::string Text(const WorkerVar& record, StringRef key) { return record.GetDictItem(key).GetString(); }

// Both rectangles have an area and overlap with some area in common.
bool Overlap(const CommentRect& a, const CommentRect& b) {
  if (a.width <= 0 || a.height <= 0 || b.width <= 0 || b.height <= 0) return false;
  // The far edges are summed in 64 bits, since x + width can exceed Int32. The strict comparisons
  // below mean that rectangles which only touch don't overlap.
  const Int64 ax2 = Int64{a.x} + a.width, ay2 = Int64{a.y} + a.height;
  const Int64 bx2 = Int64{b.x} + b.width, by2 = Int64{b.y} + b.height;
  return b.x < ax2 && a.x < bx2 && b.y < ay2 && a.y < by2;
}

struct Box {
  Int64 x1, y1, x2, y2;
};

Box Bounds(const CommentRect& r) { return Box{r.x, r.y, Int64{r.x} + r.width, Int64{r.y} + r.height}; }

void Unite(Box& a, const Box& b) {
  a.x1 = std::min(a.x1, b.x1);
  a.y1 = std::min(a.y1, b.y1);
  a.x2 = std::max(a.x2, b.x2);
  a.y2 = std::max(a.y2, b.y2);
}

// The time-zone offset of the local time `t` as +HH'mm' / -HH'mm'.
std::string LocalOffset(std::time_t wall) {
  // `wall` holds local clock time counted as if it were UTC. With a zone one hour ahead, 12:00
  // gives an offset of 3600, the guess becomes 11:00 UTC, and the offset in force at that moment
  // is printed as +01'00'.
  std::tm local{};
  localtime_r(&wall, &local);
  // tm_gmtoff is the offset of that moment; one more round fixes the
  // moment when the wall time was taken as UTC.
  std::time_t guess = wall - local.tm_gmtoff;
  localtime_r(&guess, &local);
  long offset = local.tm_gmtoff;
  const char sign = offset < 0 ? '-' : '+';
  if (offset < 0) offset = -offset;
  // Offsets stay within a day.
  const int minutes = static_cast<int>((offset / 60) % (24 * 60));
  char buf[16];
  std::snprintf(buf, sizeof buf, "%c%02d'%02d'", sign, minutes / 60, minutes % 60);
  return buf;
}

}  // namespace

// Builds the date text from a day number with a fraction. The format code starts with the colon,
// so the "D" put in front at the end completes the "D:" prefix.
std::string PdfDateFromDays(StringRef days) {
  static constexpr char kCode[] = ":YYYYMMDDHHmmSS-07'00'";
  static constexpr char kZoneSample[] = "-07'00'";
  static constexpr std::size_t kZoneLength = sizeof kZoneSample - 1;
  Common::DataFormatter formatter;
  std::string text = formatter.Format(days, Common::kFormatKindDateTime, kCode, "").text;
  // The code's zone is a sample that the formatter copies as it stands; the
  // offset of the local zone at that moment takes its place, so the date
  // names the moment it was made at wherever the document is written.
  if (text.size() >= kZoneLength && text.compare(text.size() - kZoneLength, kZoneLength, kZoneSample) == 0) {
    // The formatter's day 25569 is 1970-01-01.
    double value = 0;
    std::sscanf(days.ToStdString().c_str(), "%lf", &value);
    // Rounded to the nearest second, because a day fraction is seldom exact in binary: 25570.5
    // gives 1.5 * 86400 = 129600.
    const double seconds = std::floor((value - 25569.0) * 86400.0 + 0.5);
    std::time_t wall = 0;
    // Converting a double that time_t can't hold is undefined, so values far out, and NaN, which
    // fails both comparisons, keep `wall` at 0.
    if (seconds > -1e15 && seconds < 1e15) wall = static_cast<std::time_t>(seconds);
    text.replace(text.size() - kZoneLength, kZoneLength, LocalOffset(wall));
  }
  return "D" + text;
}

StringRef CommentExport::Intern(const std::string& text) {
  return m_doc->root->Intern(StringRef(text.data(), static_cast<UInt32>(text.size())));
}

// The numbered form names an annotation being written; the plain form is used to refer to a parent
// by its id.
std::string CommentExport::AnnotationName(Int32 id, bool numbered) {
  m_names.page = m_page_index;
  return numbered ? MakeUniqueCommentName(m_names, id) : MakeCommentName(m_names, id);
}

// Sets what notes and highlights have in common. `rect` must already be in the record, where
// AddCommentAnnotations puts it and replies inherit it.
template <class Annotation>
void CommentExport::FillCommonAttributes(Annotation* a, const WorkerVar& record) {
  std::string name = AnnotationName(record.GetDictItem("id").GetInt(), true);
  if (record.HasKey("date")) XFDF::SetFirst(a->date, Intern(PdfDateFromDays(record.GetDictItem("date").GetStringRef())));
  if (record.HasKey("author")) {
    const std::string author = Text(record, "author");
    XFDF::SetString(a->title, Intern(author));
    // Annotations by the presenter get a prefix on their name, which is why the name is stored
    // only after the author has been looked at.
    if (StringRef(author) == PresenterAuthor().Name()) name = "speaker-note-" + name;
  }
  XFDF::SetString(a->rect, Intern(Text(record, "rect")));
  XFDF::SetString(a->name, Intern(name));
  XFDF::SetNumber<UInt32>(a->page, m_page_index);
}

// Used for notes and for replies; a record with a "parent" key is linked to that comment through
// inreplyto.
template <class TextElem>
void CommentExport::FillNoteAttributes(TextElem* t, const WorkerVar& record) {
  if (record.HasKey("date"))
    XFDF::SetString(t->creationdate, Intern(PdfDateFromDays(record.GetDictItem("date").GetStringRef())));
  if (record.HasKey("parent"))
    XFDF::SetString(t->inreplyto, Intern(AnnotationName(record.GetDictItem("parent").GetInt(), false)));
  XFDF::SetString(t->flags, Intern("print,nozoom,norotate"));
  XFDF::SetString(t->color, Intern("#FFFF00"));
  XFDF::SetString(t->subject, Intern("Note"));
  XFDF::SetToken(t->statemodel, XFDF::kTokenReview);
  XFDF::SetToken(t->icon, XFDF::kTokenComment);
}

// Adds the rich and the plain form independently, so an annotation may get both, one or neither.
template <class Annotation>
void CommentExport::AddContents(Annotation* annotation, const WorkerVar& record) {
  XML::ParserBranchBase* element = annotation;
  if (record.HasKey("rich_text")) {
    ChildCursor cursor(*element, XFDF::kTypeRichtext, XFDF::kElemContentsRichtext);
    if (XML::ParserBranchBase* rich = cursor.Append()) {
      const std::string body = Text(record, "rich_text");
      auto input = std::make_unique<Filters::ExtBufInputFilter>(body.data(), body.size());
      // Parse is given only the input, so the new branch has to be made current first for the
      // parsed content to go there.
      m_doc->root->MakeCurrent(*rich);
      m_doc->root->Parse(std::move(input));
    }
  }
  if (record.HasKey("plain_text")) {
    ChildCursor cursor(*element, XFDF::kTypeSimplecontents, XFDF::kElemContents);
    if (XML::ParserBranchBase* contents = cursor.Append()) contents->SetText(Intern(Text(record, "plain_text")));
  }
}

template <class TextElem>
TextElem* CommentExport::AddReplyNote(const WorkerVar& record) {
  ChildCursor annots(*m_doc->annots, XFDF::kTypeText, XFDF::kElemText);
  auto* text = static_cast<TextElem*>(annots.Append());
  if (text == nullptr) return nullptr;
  FillNoteAttributes(text, record);
  FillCommonAttributes(text, record);
  // Replaces the flags set by FillNoteAttributes, so this must come after that call; it adds
  // "hidden".
  XFDF::SetString(text->flags, Intern("hidden,print,nozoom,norotate"));
  ChildCursor cursor(*text, XFDF::kTypeSimplecontents, XFDF::kElemContents);
  if (XML::ParserBranchBase* contents = cursor.Append()) contents->SetText(Intern(Text(record, "plain_text")));
  return text;
}

template <class Annotation>
void CommentExport::FillCommonAndReplies(Annotation* annotation, const WorkerVar& record) {
  FillCommonAttributes(annotation, record);
  // The copy keeps the record's id and rect but names the record itself as parent, so each reply
  // is attached to this annotation even if the record is a reply too.
  WorkerVar s;
  s.MakeDict();
  s.CopyDict(record);
  s.SetItem("parent", record.GetDictItem("id"));
  if (record.GetDictItem("resolved").GetBool()) {
    s.SetItem("plain_text", "Completed set by " + Text(record, "author"));
    if (auto* reply = AddReplyNote<X::text_elem>(s)) XFDF::SetToken(reply->state, XFDF::kTokenCompleted);
  }
  const WorkerVar reactions = record.GetDictItem("reactions");
  for (UInt32 i = 0; i < reactions.GetArraySize(); ++i) {
    const WorkerVar& reaction = reactions.GetArrayItem(i);
    // `s` is reused from one reaction to the next; date, author and text are overwritten in each
    // round so that nothing carries over.
    s.SetItem("date", reaction.GetDictItem("date"));
    s.SetItem("author", reaction.GetDictItem("author"));
    s.SetItem("plain_text", "Accepted set by " + Text(reaction, "author"));
    if (auto* reply = AddReplyNote<X::text_elem>(s)) XFDF::SetToken(reply->state, kTokenAccepted);
  }
}

void CommentExport::AddCommentAnnotations(XFDF::AnnotationDocument& doc, Int32 page_number) {
  m_doc = &doc;
  // The page number counts from 1, the stored index from 0.
  m_page_index = static_cast<UInt32>(page_number - 1);
  doc.page_index = page_number - 1;
  for (const auto& [id, rects] : m_rects) {
    auto found = m_records.find(id);
    // Ids lacking records or rectangles are skipped, which also guarantees that merged.front()
    // below exists.
    if (found == m_records.end() || found->second.empty() || rects.empty()) continue;
    std::vector<CommentRect> merged;
    for (const CommentRect& r : rects) {
      // Only the last merged rectangle is compared, so the result depends on the order of the
      // input. Spans 0 to 100 and 80 to 180 on one line become 0 to 180; one starting at 100 would
      // stay separate.
      if (!merged.empty() && Overlap(merged.back(), r)) {
        Box b = Bounds(merged.back());
        Unite(b, Bounds(r));
        merged.back() = CommentRect{static_cast<Int32>(b.x1), static_cast<Int32>(b.y1),
                                    static_cast<Int32>(b.x2 - b.x1), static_cast<Int32>(b.y2 - b.y1)};
      } else {
        merged.push_back(r);
      }
    }
    std::string coords;
    Box all = Bounds(merged.front());
    for (const CommentRect& r : merged) {
      const Box b = Bounds(r);
      Unite(all, b);
      // Coordinates are divided by 40 on output. A rectangle at (400, 800) of size 200 by 40
      // yields the corners 10,21,15,21,10,20,15,20: first the two with the larger y, then the two
      // with the smaller.
      const std::string x1 = G(b.x1 / 40.0), x2 = G(b.x2 / 40.0), y1 = G(b.y1 / 40.0), y2 = G(b.y2 / 40.0);
      if (!coords.empty()) coords += ",";
      coords += x1 + "," + y2 + "," + x2 + "," + y2 + "," + x1 + "," + y1 + "," + x2 + "," + y1;
    }
    // One rectangle around all merged ones, shared by each record of this id; for the example
    // above it is 10,20,15,21.
    const std::string rect =
        G(all.x1 / 40.0) + "," + G(all.y1 / 40.0) + "," + G(all.x2 / 40.0) + "," + G(all.y2 / 40.0);
    for (const WorkerVar& original : found->second) {
      WorkerVar record;
      record.MakeDict();
      record.CopyDict(original);
      // Reset once per record and not per reply, so a record and the replies made for it share one
      // naming run.
      m_names.issued = 0;
      record.SetItem("rect", rect);
      const bool speaker_note =
          record.HasKey("author") && StringRef(Text(record, "author")) == PresenterAuthor().Name();
      // Replies and presenter notes become text notes; other comments become highlights over the
      // merged rectangles.
      if (record.HasKey("parent") || speaker_note) {
        ChildCursor annots(*doc.annots, XFDF::kTypeText, XFDF::kElemText);
        auto* text = static_cast<X::text_elem*>(annots.Append());
        if (text == nullptr) continue;
        FillNoteAttributes(text, record);
        AddContents(text, record);
        FillCommonAndReplies(text, record);
      } else {
        record.SetItem("coords", coords);
        ChildCursor annots(*doc.annots, XFDF::kTypeHighlight, XFDF::kElemHighlight);
        auto* mark = static_cast<X::highlight_elem*>(annots.Append());
        if (mark == nullptr) continue;
        XFDF::SetString(mark->flags, Intern("print"));
        XFDF::SetString(mark->color, Intern("#FFFF00"));
        XFDF::SetString(mark->subject, Intern("Highlight"));
        XFDF::SetNumber(mark->opacity, 0.25);
        XFDF::SetString(mark->coords, Intern(coords));
        if (record.HasKey("date"))
          XFDF::SetString(mark->creationdate, Intern(PdfDateFromDays(record.GetDictItem("date").GetStringRef())));
        AddContents(mark, record);
        FillCommonAndReplies(mark, record);
      }
    }
  }
}

}  // namespace Layout
}  // namespace zel
