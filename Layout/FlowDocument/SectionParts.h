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
  // The format a new record starts with (a section replaces it).
  static constexpr const char* kInitialFormat = "{{#}}:";

  LineNumbering() : m_format(kInitialFormat) {}
  LineNumbering(const LineNumbering&) = delete;
  LineNumbering& operator=(const LineNumbering&) = delete;
  virtual ~LineNumbering();
  // 3 Style drops the style reference; 131, 134, 141, 172 and 181 set the
  // start, format, indent, mode and count step.
  bool SetProperty(PropertyKey key, const PropertyValue& value, UInt32 index) override;
  // 3 Style: the referenced style's own settings (none without one).
  iSettableProperties* GetPropertySet(PropertyKey key, UInt32 index) override;
  // The numbers' style: the new reference is counted, the old released.
  void SetStyle(const StyleHandle& style);
  const iParagraphStyle* GetStyle() const;
  const StyleHandle& GetStyleRef() const noexcept { return m_style; }
  void SetFormat(const StringRef& format) { m_format = format; }
  StringRef Format() const { return m_format.View(); }
  void CopyFrom(const LineNumbering& other);
  // Values off their defaults (every value with flag 0x1), then the style
  // as a "PStyle" record under key 3.
  void Serialize(iTreeSerializer& serializer, UInt32 flags) const;

  // A paragraph style of the manager; the record holds one count on it.
  StyleHandle m_style;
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
  // Start, format, restart mode and position; the kind stays.
  void CopyFrom(const FootnoteEndnoteProperties& other) noexcept;
  // The number format always; the start and position off their defaults
  // and the restart mode only with flag 0x1 (which writes every value).
  void Serialize(iTreeSerializer& serializer, UInt32 flags) const;
  bool IsEndnote() const noexcept { return m_endnote != 0; }

  UInt8 m_endnote = 0;
  Int32 m_start = 1;
  UInt8 m_format = 1;
  Int32 m_mode = 0;
  Int32 m_position = 2;
};

}  // namespace Layout
}  // namespace zel
