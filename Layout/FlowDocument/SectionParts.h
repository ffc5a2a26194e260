// The value records a section carries: text columns, line numbering and
// footnote or endnote properties. Each takes its settings by key and
// serializes itself under the same keys.
#pragma once

#include "Common/StackBackedString.h"
#include "Layout/FlowDocument/FlowContract.h"

namespace zel {
namespace Layout {

class Column : public iSettableProperties {
 public:
  Column() noexcept = default;
  Column(const Column&) = default;
  Column& operator=(const Column&) = default;
  virtual ~Column();
  bool SetProperty(PropertyKey key, const PropertyValue& value, UInt32 index) override;
  // Zero fields are left out unless flags bit 0x1 is given.
  void Serialize(iTreeSerializer& serializer, UInt32 flags) const;

  double m_percentage_width = 0;  // a fraction of the text width
  double m_width = 0;
  bool m_separator = false;
  double m_space_after = 0;
};

class LineNumbering : public iSettableProperties {
 public:
  LineNumbering() : m_format("{{#}}:") {}
  LineNumbering(const LineNumbering&) = delete;
  LineNumbering& operator=(const LineNumbering&) = delete;
  virtual ~LineNumbering();
  bool SetProperty(PropertyKey key, const PropertyValue& value, UInt32 index) override;
  void SetFormat(const StringRef& format) { m_format = format; }
  StringRef Format() const { return m_format.View(); }
  void CopyFrom(const LineNumbering& other);
  void Serialize(iTreeSerializer& serializer, UInt32 flags) const;

  StyleHandle m_text_style;
  Int32 m_value_181 = 1;
  Int32 m_start = 1;
  Int32 m_indent = 720;
  Int32 m_mode = 0;

 private:
  StackBackedString<16> m_format;
};

class FootnoteEndnoteProperties : public iSettableProperties {
 public:
  explicit FootnoteEndnoteProperties(bool endnotes) noexcept;
  virtual ~FootnoteEndnoteProperties();
  bool SetProperty(PropertyKey key, const PropertyValue& value, UInt32 index) override;
  void CopyFrom(const FootnoteEndnoteProperties& other) noexcept;
  void Serialize(iTreeSerializer& serializer, UInt32 flags) const;

  UInt8 m_endnote = 0;
  Int32 m_start = 1;
  UInt8 m_format = 1;
  Int32 m_mode = 0;
  Int32 m_position = 2;
};

}  // namespace Layout
}  // namespace zel
