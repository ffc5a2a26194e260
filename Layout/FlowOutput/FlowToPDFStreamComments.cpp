// The flow PDF writer's document-level signals: "{{metadata}}" into the
// document information, "{{comment}}" records filed by thread with the
// boxes of their commented text ("{{comment_bb}}" then a kind-16 box), and
// at the end of each page the comments turned into annotations through
// XFDF merged into the document.
#include <algorithm>
#include <cmath>
#include <string>

#include "Common/AlignedBufferStorage.h"
#include "Common/Exception.h"

#include "Common/UString.h"
#include "Common/WorkerVar.h"
#include "FDF/XFDFMerge.h"
#include "Filters/MemoryFilter.h"
#include "Layout/FlowDocument/CommentExport.h"
#include "Layout/FlowOutput/FlowToPDFStreamShared.h"
#include "PDF/Forms/MergeXFDFOptions.h"
#include "SDF/Objects.h"
#include "SDF/SDFDoc.h"

namespace zel {
namespace PDF {

FlowToPDFStream::CommentState& FlowToPDFStream::Comments() {
  if (!m_comments) m_comments = std::make_unique<CommentState>();
  return *m_comments;
}

namespace {

// A string entry's text; another kind counts as empty.
std::string StringItem(const Common::WorkerVar& dict, const char* key) {
  const Common::WorkerVar v = dict.GetDictItem(key);
  return v.GetKind() == Common::WorkerVar::kString ? v.GetString() : std::string();
}

}  // namespace

void FlowToPDFStream::ApplyMetadata(StringRef json) {
  const Common::WorkerVar value = Common::WorkerVar::FromJson(json);
  if (value.AsDict() == nullptr) return;
  const std::string title = StringItem(value, "title");
  if (!title.empty()) {
    m_doc.SetTitle(UString::FromUtf8StdString(title));
    // A titled document shows its title in the viewer's window.
    m_doc.GetRoot()->PutNew<SDF::Dict>("ViewerPreferences")->PutNew<SDF::Bool>("DisplayDocTitle", true);
  }
  const std::string author = StringItem(value, "author");
  if (!author.empty()) m_doc.SetAuthor(UString::FromUtf8StdString(author));
  const std::string subject = StringItem(value, "subject");
  if (!subject.empty()) m_doc.SetSubject(UString::FromUtf8StdString(subject));
  const Common::WorkerVar keywords = value.GetDictItem("keywords");
  std::string joined;
  if (keywords.AsArray() != nullptr) {
    for (UInt32 i = 0; i < keywords.GetArraySize(); ++i) {
      const Common::WorkerVar& item = keywords.GetArrayItem(i);
      if (item.GetKind() == Common::WorkerVar::kString) joined += item.GetString();
    }
  }
  if (!joined.empty()) m_doc.SetKeywords(UString::FromUtf8StdString(joined));
}

void FlowToPDFStream::FileComment(StringRef json) {
  const Common::WorkerVar value = Common::WorkerVar::FromJson(json);
  if (value.AsDict() == nullptr) return;
  const Int32 key = value.HasKey("parent") ? value.GetDictItem("parent").GetInt() : value.GetDictItem("id").GetInt();
  std::vector<Common::WorkerVar>& thread = Comments().threads[key];
  ZEL_VERIFY_T(StorageCapacityException, thread.size() < kMaxCommentsPerThread, "required buffer exceeds maximum size");
  if (thread.empty()) thread.reserve(6);
  thread.push_back(value);
}

void FlowToPDFStream::SetPendingCommentBox(StringRef number) {
  Int32 id = 0;
  if (flow_pdf::ReadWholeInteger(number.ToStdString(), id)) Comments().pending_box = id;
}

void FlowToPDFStream::OnBoundingBox(Int32 x, Int32 y, Int32 w, Int32 h, Int32 kind) {
  auto units = [](double points, Int32 offset) {
    const double v = std::nearbyint(points * 40.0) + offset;
    return static_cast<Int32>(std::isfinite(v) ? std::max(-2147483647.0, std::min(2147483647.0, v)) : 0.0);
  };
  if (kind == 2) {
    // A placed box (a float's) joins the box of the innermost open marker,
    // measured like its lines from the page's top left.
    if (mp_current_box != nullptr)
      mp_current_box->AddBox(NamedBox{units(m_x, x), units(m_page_height - m_y, y), std::max(w, 0), std::max(h, 0), 1});
    return;
  }
  if (kind != 16 || !m_comments || m_comments->pending_box == kNoCommentBox) return;
  m_comments->boxes[m_comments->pending_box].push_back(
      Layout::CommentRect{units(m_x, x), units(m_y, y), w, h});
  m_comments->pending_box = kNoCommentBox;
}

void FlowToPDFStream::WriteCommentsXFDF() {
  if (!m_comments || m_comments->threads.empty()) return;
  // Replies are filed under their root's id: they take the root's boxes.
  Layout::CommentExport source(m_comments->boxes, m_comments->threads);
  Filters::MemoryFilter out(4096, false);
  const UInt64 size = XFDF::ExportCommentsAsXFDF(source, static_cast<Int32>(m_page_number), out);
  m_comments->boxes.clear();
  if (size == 0) return;
  MergeXFDFOptions options;
  options.SetForce(true);
  const StringRef xfdf(reinterpret_cast<const char*>(out.GetBufferStart()), static_cast<UInt32>(size));
  FDF::MergeXFDF(m_doc, xfdf, options, true);
}

}  // namespace PDF
}  // namespace zel
