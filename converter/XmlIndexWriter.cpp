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
#include "SDF/Name.h"
#include "SDF/Obj.h"
#include "converter/ConverterState.h"
#include "converter/OutputFile.h"
#include "converter/XmlText.h"

namespace zel {
namespace dravik {
namespace {

// The text of a PDF text string with its U+0000 characters left out: the
// library's reading ends a text at the first one, which would cut the rest
// of the entry away.
UString TextWithoutNul(SDF::Obj* str) {
  const char* bytes = reinterpret_cast<const char*>(str->GetBuffer());
  const std::size_t n = str->Size();
  std::string kept;
  kept.reserve(n);
  const bool utf16 = n >= 2 && ((bytes[0] == '\xFE' && bytes[1] == '\xFF') || (bytes[0] == '\xFF' && bytes[1] == '\xFE'));
  if (utf16) {
    kept.append(bytes, 2);
    std::size_t i = 2;
    for (; i + 1 < n; i += 2)
      if (bytes[i] != 0 || bytes[i + 1] != 0) kept.append(bytes + i, 2);
    kept.append(bytes + i, n - i);
  } else {
    for (std::size_t i = 0; i < n; ++i)
      if (bytes[i] != 0) kept += bytes[i];
  }
  if (kept.empty()) return UString();
  return UString(kept.data(), static_cast<int>(kept.size()), kEncodingPDFText);
}

// Sends "Error: <message> (<what>)" through the state's message function.
void ReportSkipped(ConverterState& state, const Common::Exception& e, const std::string& what) {
  state.Report(std::string("Error: ") + e.GetMessage() + " (" + what + ")");
}

// The document information dictionary, or null when there is none or it
// cannot be read (then reported: the entries are written empty).
SDF::Obj* InfoDict(ConverterState& state, const PDF::PDFDoc& doc) {
  try {
    SDF::Obj* info = doc.GetTrailer()->FindObj("Info");
    return info && info->IsDict() ? info : nullptr;
  } catch (const Common::Exception& e) {
    ReportSkipped(state, e, "the document information is left empty");
  }
  return nullptr;
}

// One information entry; one that cannot be read is reported and empty.
UString InfoText(ConverterState& state, SDF::Obj* info, const char* key) {
  if (!info) return UString();
  try {
    SDF::Obj* value = info->FindObj(key);
    return value && value->IsString() ? TextWithoutNul(value) : UString();
  } catch (const Common::Exception& e) {
    ReportSkipped(state, e, std::string("the document information entry ") + key + " is left empty");
  }
  return UString();
}

// The first outline item. The document's own lookup checks the whole tree
// first and fails on any unreadable item; then the walk starts from the
// first item unchecked, leaving out what cannot be read item by item (the
// walk cuts loops itself).
PDF::Bookmark FirstBookmark(ConverterState& state, const PDF::PDFDoc& doc) {
  try {
    return doc.GetFirstBookmark();
  } catch (const Common::Exception&) {
  }
  try {
    SDF::Obj* outlines = doc.GetRoot()->FindObj("Outlines");
    if (outlines && outlines->IsDict()) return PDF::Bookmark(outlines->FindObj("First"));
  } catch (const Common::Exception& e) {
    ReportSkipped(state, e, "the bookmarks are left out");
  }
  return PDF::Bookmark();
}

// The XML text of an entry, cut to what one XML value may hold (reported).
std::string BoundedXmlText(ConverterState& state, const UString& value, const std::string& what) {
  bool cut = false;
  std::string text = XmlText(value, kMaxXmlValueBytes, cut);
  if (cut) {
    const std::string document = state.m_source_name.empty() ? state.GetPrefix().ConvertToUtf8() : state.m_source_name;
    state.Report("Error: " + what + " of " + document + " is cut to " + std::to_string(kMaxXmlValueBytes) +
                 " bytes in the XML index");
  }
  return text;
}

void WriteInfoLine(ConverterState& state, Filters::FilterWriter& w, const char* tag, const UString& value) {
  w.WriteString("  <");
  w.WriteString(tag);
  w.WriteUChar('>');
  w.WriteString(BoundedXmlText(state, value, std::string("The document information entry ") + tag).c_str());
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
                    PDF::Bookmark item, Int32 depth, BookmarkWalk& walk) {
  if (depth > kMaxBookmarkDepth) return;
  char number[32];
  for (;;) {
    // Each item's line is made whole before it is written, so an item that
    // cannot be read is left out without leaving half a line.
    std::string line;
    PDF::Bookmark child;
    bool has_children = false;
    try {
      if (!item.IsValid() || !walk.seen.insert(item.GetSDFObj()).second) return;
      line.append(static_cast<std::size_t>(depth), ' ');
      line += "  <bookmark title=\"";
      line += BoundedXmlText(state, item.GetTitle(), "A bookmark title");
      line += '"';
      line += item.IsOpen() ? " open=\"true\"" : " open=\"false\"";
      const Int32 target = GotoPageNumber(doc, item);
      if (target > 0) {
        std::snprintf(number, sizeof number, "%d", target);
        line += " goto=\"";
        line += number;
        line += '"';
        const auto found = state.GetPageTable().find(target);
        if (found != state.GetPageTable().end()) {
          line += " href=\"";
          line += found->second.file_name;
          line += '"';
        }
      }
    } catch (const Common::Exception& e) {
      ReportSkipped(state, e, "a bookmark is left out");
      line.clear();
    }
    if (!line.empty()) {
      try {
        has_children = item.HasChildren();
        if (has_children && depth >= kMaxBookmarkDepth) {
          has_children = false;
          if (!walk.too_deep) {
            walk.too_deep = true;
            const std::string document =
                state.m_source_name.empty() ? state.GetPrefix().ConvertToUtf8() : state.m_source_name;
            state.Report("Error: Bookmarks nested deeper than " + std::to_string(kMaxBookmarkDepth) + " levels in " +
                         document + " are left out of the XML index");
          }
        }
        if (has_children) child = item.GetFirstChild();
      } catch (const Common::Exception& e) {
        ReportSkipped(state, e, "the children of a bookmark are left out");
        has_children = false;
      }
    }
    if (!line.empty()) {
      if (has_children) {
        w.WriteString((line + ">\n").c_str());
        WriteBookmarks(state, doc, w, child, depth + 1, walk);
        WriteIndent(w, depth);
        w.WriteString("  </bookmark>\n");
      } else {
        w.WriteString((line + "/>\n").c_str());
      }
    }
    try {
      item = item.GetNext();
    } catch (const Common::Exception& e) {
      ReportSkipped(state, e, "the bookmarks after it are left out");
      return;
    }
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
  SDF::Obj* info = InfoDict(state, doc);
  WriteInfoLine(state, w, "title", InfoText(state, info, "Title"));
  WriteInfoLine(state, w, "author", InfoText(state, info, "Author"));
  WriteInfoLine(state, w, "subject", InfoText(state, info, "Subject"));
  WriteInfoLine(state, w, "keywords", InfoText(state, info, "Keywords"));
  WriteInfoLine(state, w, "creator", InfoText(state, info, "Creator"));
  WriteInfoLine(state, w, "producer", InfoText(state, info, "Producer"));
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
  BookmarkWalk walk;
  WriteBookmarks(state, doc, w, FirstBookmark(state, doc), 0, walk);
  w.WriteString(" </bookmarks>\n");
  w.WriteString("</doc>\n");
  file.Commit();
  return path;
}

}  // namespace dravik
}  // namespace zel
