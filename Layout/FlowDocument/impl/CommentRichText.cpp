/*
 * Collects the runs of a comment in two parallel forms and sends both in one text signal. Each run
 * goes through the XML writer into a memory filter and is appended to m_plain as well, so the two
 * texts stay in step. Finish has to come after the last run; ExportCommentSignal calls it itself
 * while filling the JSON.
 */
#include "Layout/FlowDocument/impl/CommentRichText.h"

#include <cstdio>

#include "Common/StringStream.h"
#include "Filters/FilterWriter.h"
#include "Filters/MemoryFilter.h"
#include "Filters/XMLElementWriter.h"
#include "Layout/FlowDocument/FlowContract.h"

namespace zel {
namespace Layout {

namespace {

std::string ColorText(UInt32 argb) {
  // Red and blue exchanged, then the bytes from the lowest: rr gg bb (aa).
  const UInt32 r = (argb >> 16) & 0xFF, g = (argb >> 8) & 0xFF, b = argb & 0xFF, a = argb >> 24;
  char buffer[16];
  // An opaque colour leaves its alpha out: 0xFF336699 gives 336699, while 0x80336699 gives
  // 33669980.
  if (a == 255) {
    std::snprintf(buffer, sizeof buffer, "%02x%02x%02x", r, g, b);
  } else {
    std::snprintf(buffer, sizeof buffer, "%02x%02x%02x%02x", r, g, b, a);
  }
  return buffer;
}

}  // namespace

std::string CommentSpanStyle(const CommentRunStyle& style) {
  std::string out = "color:#" + ColorText(style.color);
  out += ";font-family:'";
  for (char c : style.family) {
    // The cast keeps bytes from 0x80 up: where char is signed they would compare as negative, and
    // non-ASCII family names would lose their letters.
    if (c == ';' || c == '"' || c == '\'' || c == '{' || c == '}' || c == '\\' ||
        static_cast<unsigned char>(c) < 0x20)
      continue;
    out += c;
  }
  out += "'";
  char size[32];
  std::snprintf(size, sizeof size, "%g", style.size);
  out += ";font-size:";
  out += size;
  if (style.bold) out += ";font-weight:bold";
  if (style.underline != 0) out += ";text-decoration:word";
  if (style.italic) out += ";font-style:italic";
  return out;
}

CommentRichTextWriter::CommentRichTextWriter()
    : m_filter(std::make_unique<Filters::MemoryFilter>(kInitialCapacity, false)),
      m_writer(std::make_unique<Filters::FilterWriter>(*m_filter)),
      m_xml(std::make_unique<Filters::XmlWriter>(*m_writer, true, false)) {
  // Both elements stay open until Finish; later paragraphs are line-break spans inside this same
  // p.
  m_xml->BeginChild(StringRef("body"));
  m_xml->BeginChild(StringRef("p"));
}

// Defined here because the header only declares the filter types, and unique_ptr needs them
// complete to delete them.
CommentRichTextWriter::~CommentRichTextWriter() = default;

void CommentRichTextWriter::Span(const std::string* style, const std::string& text) {
  if (style) m_xml->AddAttribute(StringRef("style"), StringRef(*style));
  m_xml->CreateChild(StringRef("span"), StringRef(text), true);
}

void CommentRichTextWriter::BeginParagraph() {
  if (!m_first_paragraph) {
    Span(nullptr, "\n");
    m_plain += "\n";
  }
  m_first_paragraph = false;
}

void CommentRichTextWriter::AddRun(const std::string& utf8, const CommentRunStyle& style) {
  const std::string css = CommentSpanStyle(style);
  Span(&css, utf8);
  m_plain += utf8;
}

// The first call closes the document and copies it; later calls answer the same string, so runs
// added in between reach only the plain text.
const std::string& CommentRichTextWriter::Finish() {
  if (!m_finished) {
    m_xml->EndAll();
    // Flushed before the buffer is read, so that nothing the writer still holds is missing from
    // the copy.
    m_writer->Flush();
    const Byte* bytes = m_filter->GetBufferStart();
    m_xhtml.assign(reinterpret_cast<const char*>(bytes), static_cast<std::size_t>(m_filter->Count()));
  }
  m_finished = true;
  return m_xhtml;
}

bool ExportCommentSignal(const Common::WorkerVar& properties, CommentRichTextWriter& writer,
                         iContentHandler& output) {
  if (!properties.AsDict()) return false;
  Common::WorkerVar json(Common::WorkerVar::kDict);
  json.CopyDict(properties);  // the caller's value stays as it was
  json.SetItem("rich_text", writer.Finish());
  json.SetItem("plain_text", writer.PlainText());
  FlexStringStream<512> stream;
  const StringRef body = json.WriteJson(stream);
  const std::string text = "{{comment}}" + std::string(body.Data(), body.size());
  output.OnTextSignal(TextView(text.data(), static_cast<UInt32>(text.size())));
  return true;
}

}  // namespace Layout
}  // namespace zel
