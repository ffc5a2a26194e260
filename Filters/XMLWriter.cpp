/*
 * Writes nested XML elements to a FilterWriter with no line breaks or indentation. Attributes are
 * collected until the next start tag, whether of an open or an empty element, and are used up
 * there. Opening an element pushes its name and closing one takes it back for the end tag, so
 * elements end in the reverse order of opening.
 */
#include "Filters/XMLWriter.h"

#include "Common/Exception.h"
#include "Common/XMLUtils.h"
#include "Filters/FilterReader.h"
#include "Filters/FilterWriter.h"

namespace zel {
namespace Filters {

// A null value is kept as an empty one, since a std::string cannot be built from a null pointer.
void XMLWriter::SetAttribute(const char* name, const char* value) { m_attributes.emplace_back(name, value ? value : ""); }

void XMLWriter::WriteStartTag(const char* name, bool empty) {
  m_out.WriteUChar('<');
  m_out.WriteString(name);
  for (const auto& [key, value] : m_attributes) {
    m_out.WriteUChar(' ');
    m_out.WriteString(key.c_str());
    m_out.WriteString("=\"");
    const std::string escaped = XmlEscapeAttribute(value);
    m_out.WriteBuffer(escaped.data(), escaped.size());
    m_out.WriteUChar('"');
  }
  // Emptied so that the next element does not repeat these attributes.
  m_attributes.clear();
  m_out.WriteString(empty ? "/>" : ">");
}

void XMLWriter::OpenElement(const char* name) {
  WriteStartTag(name, false);
  m_open.emplace_back(name);
}

void XMLWriter::CloseElement() {
  ZEL_VERIFY(!m_open.empty(), "No XML element is open");
  m_out.WriteString("</");
  m_out.WriteString(m_open.back().c_str());
  m_out.WriteUChar('>');
  m_open.pop_back();
}

void XMLWriter::WriteEmptyElement(const char* name) { WriteStartTag(name, true); }

void XMLWriter::WriteElement(const char* name, Filter& content, bool hex) {
  OpenElement(name);
  FilterReader reader(content);
  Byte chunk[4096];
  for (;;) {
    const std::size_t n = reader.Read(chunk, sizeof(chunk));
    if (n == 0) break;
    if (hex) {
      static const char kDigits[] = "0123456789ABCDEF";
      // Two digits per byte, so a full chunk of 4096 bytes fills 8192; 0x3F gives 3 from its high
      // half, then F from its low half.
      char buf[2 * sizeof(chunk)];
      for (std::size_t i = 0; i < n; ++i) {
        buf[2 * i] = kDigits[chunk[i] >> 4];
        buf[2 * i + 1] = kDigits[chunk[i] & 15];
      }
      m_out.WriteBuffer(buf, 2 * n);
    } else {
      const std::string escaped = XmlEscape(StringRef(reinterpret_cast<const char*>(chunk), static_cast<UInt32>(n)));
      m_out.WriteBuffer(escaped.data(), escaped.size());
    }
  }
  CloseElement();
}

}  // namespace Filters
}  // namespace zel
