/*
 * Turns a sequence of calls into XML text written straight to a FilterWriter. A start tag from
 * BeginChild stays without its '>' until a later call shows whether the element has content: a
 * child closes it first, while EndChild makes it an empty element. The stack of open names
 * supplies the end tags, and the depth moves with it to set the indentation.
 */
#include "Filters/XMLElementWriter.h"

#include "Common/XMLUtils.h"
#include "Filters/FilterReader.h"
#include "Filters/FilterWriter.h"

namespace zel {
namespace Filters {

namespace {
constexpr std::size_t kChunkBytes = 4096;
}

XmlWriter::XmlWriter(FilterWriter& writer, bool no_declaration, bool indent)
    : mp_writer(&writer), m_indent(indent) {
  if (!no_declaration) mp_writer->WriteString("<?xml version=\"1.0\" encoding=\"UTF-8\"?>");
}

void XmlWriter::AddAttribute(StringRef name, StringRef value) {
  // The value goes in before the name because WriteStartTag reads the list backwards: after a and
  // then b it holds a's value, a, b's value, b, and b is written first.
  m_attributes.push_back(XmlEscapeAttribute(value.ToStdString()));
  m_attributes.push_back(XmlEscape(name));
}

void XmlWriter::LineBreak() {
  if (!m_indent) return;
  mp_writer->WriteUChar('\n');
  for (Int32 i = 0; i < m_depth; ++i) mp_writer->WriteUChar('\t');
}

void XmlWriter::CloseStartTag() {
  if (m_start_tag_open) {
    mp_writer->WriteUChar('>');
    m_start_tag_open = false;
  }
}

void XmlWriter::WriteStartTag(const std::string& name) {
  mp_writer->WriteUChar('<');
  mp_writer->WriteBytes(name);
  for (std::size_t i = m_attributes.size(); i >= 2; i -= 2) {
    mp_writer->WriteUChar(' ');
    mp_writer->WriteBytes(m_attributes[i - 1]);
    mp_writer->WriteString("=\"");
    mp_writer->WriteBytes(m_attributes[i - 2]);
    mp_writer->WriteUChar('"');
  }
  m_attributes.clear();
}

XmlWriter& XmlWriter::BeginChild(StringRef name) {
  std::string escaped = XmlEscape(name);
  // The parent's '>' has to come before the line break, or the indentation would land inside its
  // tag.
  CloseStartTag();
  LineBreak();
  WriteStartTag(escaped);
  m_open.push_back(std::move(escaped));
  // Raised after the line break, so the outermost element gets no tab and its child gets one.
  ++m_depth;
  m_start_tag_open = true;
  return *this;
}

void XmlWriter::EndChild() {
  if (m_open.empty()) return;
  // Lowered before the line break so that the end tag lines up with its start tag.
  --m_depth;
  if (m_start_tag_open) {
    mp_writer->WriteString(" />");
  } else {
    LineBreak();
    mp_writer->WriteString("</");
    mp_writer->WriteBytes(m_open.back());
    mp_writer->WriteUChar('>');
  }
  m_open.pop_back();
  m_start_tag_open = false;
}

void XmlWriter::EndAll() {
  // Only the innermost element can still have an unfinished start tag; the ones around it have a
  // child and need a full end tag.
  if (!m_open.empty()) EndChild();
  while (!m_open.empty()) {
    --m_depth;
    LineBreak();
    mp_writer->WriteString("</");
    mp_writer->WriteBytes(m_open.back());
    mp_writer->WriteUChar('>');
    m_open.pop_back();
  }
}

void XmlWriter::CreateChild(StringRef name, StringRef text, bool escape) {
  const std::string escaped = XmlEscape(name);
  CloseStartTag();
  LineBreak();
  WriteStartTag(escaped);
  mp_writer->WriteUChar('>');
  if (escape) {
    mp_writer->WriteBytes(XmlEscape(text));
  } else {
    mp_writer->WriteBytes(text);
  }
  mp_writer->WriteString("</");
  mp_writer->WriteBytes(escaped);
  mp_writer->WriteUChar('>');
}

void XmlWriter::CreateChild(StringRef name, FilterReader& reader, bool hex, bool escape) {
  const std::string escaped = XmlEscape(name);
  CloseStartTag();
  LineBreak();
  WriteStartTag(escaped);
  // The name stays off the stack, so a later EndChild closes the parent.
  mp_writer->WriteUChar('>');
  std::vector<char> chunk(kChunkBytes);
  for (;;) {
    const std::size_t n = reader.Read(chunk.data(), chunk.size());
    if (n == 0) break;
    if (hex) {
      mp_writer->WriteHex(chunk.data(), n);
    } else if (escape) {
      mp_writer->WriteBytes(XmlEscape(StringRef(chunk.data(), static_cast<UInt32>(n))));
    } else {
      mp_writer->WriteBuffer(chunk.data(), n);
    }
  }
  mp_writer->WriteString("</");
  mp_writer->WriteBytes(escaped);
  mp_writer->WriteUChar('>');
}

}  // namespace Filters
}  // namespace zel
