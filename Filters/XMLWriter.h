// A small XML element writer over a FilterWriter: attributes given before
// an element is opened go into its start tag; elements nest; content can
// come from a byte reader, as hexadecimal digits or as escaped text.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "Filters/Filter.h"

namespace zel {
namespace Filters {

class FilterWriter;

class XMLWriter {
 public:
  explicit XMLWriter(FilterWriter& out) noexcept : m_out(out) {}
  // An attribute of the next element opened.
  void SetAttribute(const char* name, const char* value);
  void OpenElement(const char* name);
  void CloseElement();
  // An element whose content is everything `content` yields: two upper-case
  // hexadecimal digits per byte, or the bytes as escaped text.
  void WriteElement(const char* name, Filter& content, bool hex);
  // An element without content.
  void WriteEmptyElement(const char* name);
  UInt32 GetDepth() const noexcept { return static_cast<UInt32>(m_open.size()); }

 private:
  void WriteStartTag(const char* name, bool empty);
  FilterWriter& m_out;
  std::vector<std::pair<std::string, std::string>> m_attributes;
  std::vector<std::string> m_open;
};

}  // namespace Filters
}  // namespace zel
