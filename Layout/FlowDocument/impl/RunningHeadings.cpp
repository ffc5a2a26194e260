/*
 * Keeps two texts per heading style and level, the latest and the page's first, and resolves
 * header and footer fields against them. Placement writes through the reference a Start method
 * returns, lookups prefer the first text, and ClosePageWindow rolls both maps between pages.
 */
#include "Layout/FlowDocument/impl/RunningHeadings.h"

namespace zel {
namespace Layout {

// With "A" carried on, the first heading "B" clears "A" and fills `first`; a following "C" goes to
// `latest`, while lookups still answer "B".
std::string& RunningHeadings::Start(Pair& p) {
  std::string& latest = p.first;
  std::string& first = p.second;
  latest.clear();
  if (!first.empty()) return latest;
  return first;
}

const std::string* RunningHeadings::Text(const Pair& p) { return !p.second.empty() ? &p.second : &p.first; }

std::string& RunningHeadings::StartHeadingText(const std::string& style) { return Start(m_by_style[style]); }
std::string& RunningHeadings::StartHeadingLevelText(Int32 level) { return Start(m_by_level[level]); }

const std::string* RunningHeadings::HeadingTextByStyle(const std::string& style) const {
  auto it = m_by_style.find(style);
  return it != m_by_style.end() ? Text(it->second) : nullptr;
}

const std::string* RunningHeadings::HeadingTextByLevel(Int32 level) const {
  auto it = m_by_level.find(level);
  return it != m_by_level.end() ? Text(it->second) : nullptr;
}

// The page's last heading (or its only one) carries on; the first is
// forgotten.
void RunningHeadings::ClosePageWindow() {
  RollFieldValues(m_by_style);
  RollFieldValues(m_by_level);
}

// "HeadLine1" becomes "Heading1" with or without a form feed, "Heading 1" only with one.
std::string RunningHeadingFieldText(const std::string& own_text, Int32 chapter_style, RunningHeadings& headings) {
  const size_t feed = own_text.find('\f');
  std::string style = own_text.substr(0, feed);
  if (style.rfind("HeadLine", 0) == 0) {
    style = "Heading" + style.substr(8);
    headings.used = true;
  } else if (feed != std::string::npos && style.rfind("Heading ", 0) == 0) {
    style = "Heading" + style.substr(8);
    headings.used = true;
  }
  if (feed != std::string::npos && own_text.compare(feed + 1, 2, "\\n") == 0) {
    const std::string* text = headings.HeadingTextByLevel(chapter_style < 0 ? 1 : chapter_style);
    // Without a level text the field shows its own text up to the form feed, not the rewritten
    // name.
    return text != nullptr && !text->empty() ? *text : own_text.substr(0, feed);
  }
  const std::string* text = headings.HeadingTextByStyle(style);
  return text != nullptr ? *text : own_text;
}

}  // namespace Layout
}  // namespace zel
