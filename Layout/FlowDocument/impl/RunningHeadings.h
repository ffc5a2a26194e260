// Running headings: the texts of the headings placed per page, by style
// name and by level, that header and footer fields show. A page's window
// closes after it is placed: its first heading is forgotten and its last
// carries on as the text of later pages without headings.
#pragma once

#include <map>
#include <string>

#include "Common/BasicTypes.h"
#include "Layout/Util/PaginationSupport.h"

namespace zel {
namespace Layout {

class RunningHeadings {
 public:
  // Makes the style's (or level's) entry the target that the heading being
  // placed writes its text into; answers that text, cleared.
  std::string& StartHeadingText(const std::string& style);
  std::string& StartHeadingLevelText(Int32 level);
  // The first heading text of this page, else the latest; null when none.
  const std::string* HeadingTextByStyle(const std::string& style) const;
  const std::string* HeadingTextByLevel(Int32 level) const;
  void ClosePageWindow();
  void Clear() {
    m_by_style.clear();
    m_by_level.clear();
    m_pages.clear();
  }
  // The page-number text of the page where a heading starts, by the
  // heading paragraph's identifier; null before it is placed. A later
  // placement (a page laid out again) replaces the earlier one.
  void SetHeadingPage(UInt32 paragraph_id, std::string page) { m_pages[paragraph_id] = std::move(page); }
  const std::string* HeadingPage(UInt32 paragraph_id) const {
    const auto it = m_pages.find(paragraph_id);
    return it != m_pages.end() ? &it->second : nullptr;
  }

  // The heading texts as a page starts: what a page laid out again from a
  // saved state shows before its own headings are placed.
  struct Window {
    NamedFieldTextMap by_style;
    FieldTextMap by_level;
  };
  Window SaveWindow() const { return Window{m_by_style, m_by_level}; }
  void RestoreWindow(const Window& window) {
    m_by_style = window.by_style;
    m_by_level = window.by_level;
  }

  // Set by fields that show a running heading on the page being placed.
  bool used = false;

 private:
  // Each entry holds (latest, first): the page's first heading, and the
  // latest after it or, at the start of a page, the one carried on.
  using Pair = std::pair<std::string, std::string>;
  static std::string& Start(Pair& p);
  static const std::string* Text(const Pair& p);

  NamedFieldTextMap m_by_style;
  FieldTextMap m_by_level;
  std::map<UInt32, std::string> m_pages;
};

// The text of a running-heading field: its own text names a heading style
// (before a form feed; "HeadLine…" and "Heading …" rewritten as "Heading…"),
// and a "\n" switch after the form feed asks for the heading of a level
// (the chapter style, or 1). Marks the headings used when it rewrote a name.
std::string RunningHeadingFieldText(const std::string& own_text, Int32 chapter_style, RunningHeadings& headings);

}  // namespace Layout
}  // namespace zel
