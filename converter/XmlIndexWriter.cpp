#include "converter/XmlIndexWriter.h"

#include <cstdio>

#include "Common/Exception.h"
#include "Common/UString.h"
#include "Filters/FilterWriter.h"
#include "PDF/Action.h"
#include "PDF/Bookmark.h"
#include "PDF/Destination.h"
#include "PDF/PDFDoc.h"
#include "PDF/Page.h"
#include "SDF/Obj.h"
#include "converter/ConverterState.h"
#include "converter/OutputFile.h"
#include "converter/XmlText.h"

namespace zel {
namespace dravik {
namespace {

void WriteInfoLine(Filters::FilterWriter& w, const char* tag, const UString& value) {
  w.WriteString("  <");
  w.WriteString(tag);
  w.WriteUChar('>');
  w.WriteString(XmlText(value).c_str());
  w.WriteString("</");
  w.WriteString(tag);
  w.WriteString(">\n");
}

void WriteIndent(Filters::FilterWriter& w, Int32 depth) {
  for (Int32 i = 0; i < depth; ++i) w.WriteUChar(' ');
}

// The page number a go-to item leads to, or 0 when it leads nowhere known.
Int32 GotoPageNumber(const PDF::PDFDoc& doc, const PDF::Bookmark& item) {
  const PDF::Action action = item.GetAction();
  if (!action.IsValid() || action.GetType() != PDF::Action::e_GoTo) return 0;
  const PDF::Destination dest = action.GetDest();
  if (!dest.IsValid()) return 0;
  return PDF::Page(doc.GetDestinationPage(dest)).GetIndex();
}

}  // namespace

void WriteBookmarks(ConverterState& state, const PDF::PDFDoc& doc, Filters::FilterWriter& w,
                    PDF::Bookmark item, Int32 depth, std::set<SDF::Obj*>& seen) {
  if (depth > kMaxBookmarkDepth) return;
  char number[32];
  while (item.IsValid() && seen.insert(item.GetSDFObj()).second) {
    WriteIndent(w, depth);
    w.WriteString("  <bookmark title=\"");
    w.WriteString(XmlText(item.GetTitle()).c_str());
    w.WriteUChar('"');
    w.WriteString(item.IsOpen() ? " open=\"true\"" : " open=\"false\"");
    const Int32 target = GotoPageNumber(doc, item);
    if (target > 0) {
      std::snprintf(number, sizeof number, "%d", target);
      w.WriteString(" goto=\"");
      w.WriteString(number);
      w.WriteUChar('"');
      const auto found = state.GetPageTable().find(target);
      if (found != state.GetPageTable().end()) {
        w.WriteString(" href=\"");
        w.WriteString(found->second.file_name.c_str());
        w.WriteUChar('"');
      }
    }
    if (item.HasChildren() && depth < kMaxBookmarkDepth) {
      w.WriteString(">\n");
      WriteBookmarks(state, doc, w, item.GetFirstChild(), depth + 1, seen);
      WriteIndent(w, depth);
      w.WriteString("  </bookmark>\n");
    } else {
      w.WriteString("/>\n");
    }
    item = item.GetNext();
  }
}

std::string WriteXmlIndex(ConverterState& state, const PDF::PDFDoc& doc) {
  const std::string path = state.OutputPath(state.GetPrefixBytes() + ".xml");
  OutputFile file(path);
  Filters::FilterWriter& w = file.Writer();

  w.WriteString("<?xml version=\"1.0\"?>\n");
  w.WriteString("<!-- Vornial Morlex Generated! Version: ");
  w.WriteString(XmlTextFromUtf8(Common::GetVersionText()).c_str());
  w.WriteString(" -->\n");
  w.WriteString("<doc name=\"");
  w.WriteString(XmlTextFromBytes(state.GetPrefixBytes()).c_str());
  w.WriteString("\" ext=\"");
  w.WriteString(state.m_svgz ? "svgz" : "svg");
  w.WriteString("\">\n");

  w.WriteString(" <info>\n");
  WriteInfoLine(w, "title", doc.GetTitle());
  WriteInfoLine(w, "author", doc.GetAuthor());
  WriteInfoLine(w, "subject", doc.GetSubject());
  WriteInfoLine(w, "keywords", doc.GetKeywords());
  WriteInfoLine(w, "creator", doc.GetCreator());
  WriteInfoLine(w, "producer", doc.GetProducer());
  w.WriteString(" </info>\n");

  w.WriteString(" <pages>\n");
  const PageTable& thumbs = state.GetThumbnailTable();
  char scratch[512];
  for (const auto& [number, entry] : state.GetPageTable()) {
    std::snprintf(scratch, sizeof scratch, "  <page id=\"%d\" href=\"", number);
    w.WriteString(scratch);
    w.WriteString(entry.file_name.c_str());
    std::snprintf(scratch, sizeof scratch, "\" width=\"%.4f\" height=\"%.4f\">\n", entry.width, entry.height);
    w.WriteString(scratch);
    const auto thumb = thumbs.find(number);
    if (thumb != thumbs.end()) {
      w.WriteString("   <thumb href=\"");
      w.WriteString(thumb->second.file_name.c_str());
      w.WriteString("\"/>\n");
    }
    w.WriteString("  </page>\n");
  }
  w.WriteString(" </pages>\n");

  w.WriteString(" <bookmarks>\n");
  std::set<SDF::Obj*> seen;
  WriteBookmarks(state, doc, w, doc.GetFirstBookmark(), 0, seen);
  w.WriteString(" </bookmarks>\n");
  w.WriteString("</doc>\n");
  file.Commit();
  return path;
}

}  // namespace dravik
}  // namespace zel
