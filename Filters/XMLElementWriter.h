// Writes XML element by element into a FilterWriter: a stack of open
// elements, attributes queued for the next start tag, and optional
// indentation with tabs. Nothing is flushed or closed on destruction.
#pragma once

#include <deque>
#include <string>
#include <vector>

#include "Common/BasicTypes.h"
#include "Common/StringRef.h"

namespace zel {
namespace Filters {

class FilterReader;
class FilterWriter;

class XmlWriter {
 public:
  // Unless no_declaration, writes the XML declaration at once.
  XmlWriter(FilterWriter& writer, bool no_declaration, bool indent);
  XmlWriter(const XmlWriter&) = delete;
  XmlWriter& operator=(const XmlWriter&) = delete;

  // Queues an attribute for the next start tag; queued attributes are
  // written last added first.
  void AddAttribute(StringRef name, StringRef value);
  XmlWriter& BeginChild(StringRef name);
  // Closes the innermost open element (" />" when it has no content).
  void EndChild();
  void EndAll();
  // A complete element whose content is the text, escaped when asked.
  void CreateChild(StringRef name, StringRef text, bool escape);
  // A complete element whose content is everything the reader yields, as
  // uppercase hexadecimal pairs with hex, else as text (escaped when asked).
  void CreateChild(StringRef name, FilterReader& reader, bool hex, bool escape);

  Int32 GetDepth() const noexcept { return m_depth; }

 private:
  void LineBreak();
  void CloseStartTag();
  void WriteStartTag(const std::string& name);

  FilterWriter* mp_writer;
  // Pairs of escaped value, then escaped name.
  std::vector<std::string> m_attributes;
  std::deque<std::string> m_open;
  Int32 m_depth = 0;
  bool m_start_tag_open = false;
  bool m_indent;
};

}  // namespace Filters
}  // namespace zel
