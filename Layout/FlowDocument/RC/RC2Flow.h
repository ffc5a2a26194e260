// The rich text of a free-text or redaction annotation as a flow document:
// the RC entry (an XHTML body whose elements carry CSS-like "style"
// attributes) or, without usable rich text, the plain contents, with the
// defaults that the annotation's DA and DS strings, font descriptor,
// quadding and opacity give. The document is built at construction; a
// rich text that is not well-formed XML throws "XML Parsing error" and
// leaves nothing behind. No external entity, DTD file or URL is ever read.
#pragma once

#include <memory>
#include <string>

#include "Common/BasicTypes.h"
#include "Common/StringRef.h"

namespace zel {
namespace Layout {

class SimpleFlowDocument;
class SimplePaginationOptions;

// What the annotation code fills in from the annotation; read only here.
struct TextAppearanceDescriptor {
  std::string default_style;  // DS: CSS declarations, empty when none
  std::string da_font_name;   // font resource name of DA
  double font_size = 12;      // points
  double char_spacing = 0;    // Tc, points; used when above 0
  double leading = 0;         // TL, points; used when above 0
  double horizontal_scaling = 0;  // Tz, percent; used when above 0
  bool use_da_color = false;
  bool use_da_font = false;
  bool use_da_size = false;
  bool has_font_descriptor = false;
  std::string descriptor_family;
  std::string descriptor_font_name;
  Int32 descriptor_weight = 400;
  bool descriptor_italic = false;
  UInt32 color = 0xFF000000u;  // only the low 24 bits are used
  std::string contents;        // the plain contents
  Int32 quadding = -1;         // 0 left, 1 centred, 2 right, -1 not given
  double opacity = 1.0;
  bool caller_flag = false;
};

// How flow-document sources hand out their document.
class iFlowDocumentProvider {
 public:
  virtual ~iFlowDocumentProvider() = default;
  virtual SimpleFlowDocument* GetDocument() = 0;
  virtual const SimpleFlowDocument* GetConstDocument() const = 0;
  // The document as the flow document it is; the engine has one document
  // class, so this is the document itself.
  virtual SimpleFlowDocument* GetFlowDocument() = 0;
  virtual bool IsReady() const = 0;
  virtual void Refresh() = 0;
  // The document's own options, asked of the document (null without one).
  virtual SimplePaginationOptions* GetDocumentOptions() = 0;
};

class RCToFlowImpl;

class RC2Flow final : public iFlowDocumentProvider {
 public:
  RC2Flow(const StringRef& rich_text, const TextAppearanceDescriptor& descriptor);
  ~RC2Flow() override;
  RC2Flow(const RC2Flow&) = delete;
  RC2Flow& operator=(const RC2Flow&) = delete;

  SimpleFlowDocument* GetDocument() override;
  const SimpleFlowDocument* GetConstDocument() const override;
  SimpleFlowDocument* GetFlowDocument() override;
  // The document lives as long as the reader; this share keeps it longer.
  std::shared_ptr<SimpleFlowDocument> SharedDocument() const;
  bool IsReady() const override;
  void Refresh() override;
  SimplePaginationOptions* GetDocumentOptions() override;

  // Whether a vertical alignment of "center" was applied.
  bool IsVerticallyCentred() const;
  // False once the text was put into a vertical-alignment box.
  bool StartsAtTop() const;

 private:
  std::unique_ptr<RCToFlowImpl> m_impl;
};

}  // namespace Layout
}  // namespace zel
