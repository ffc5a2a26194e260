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
  Column& CopyFrom(const Column& other) noexcept {
    return SetPercentageWidth(other.GetPercentageWidth())
        .SetWidth(other.GetWidth())
        .SetSeparator(other.GetSeparator())
        .SetSpaceAfter(other.GetSpaceAfter());
  }
  double GetPercentageWidth() const noexcept { return m_percentage_width; }
  Column& SetPercentageWidth(double v) noexcept { m_percentage_width = v; return *this; }
  double GetWidth() const noexcept { return m_width; }
  Column& SetWidth(double points) noexcept { m_width = points; return *this; }
  bool GetSeparator() const noexcept { return m_separator; }
  Column& SetSeparator(bool on) noexcept { m_separator = on; return *this; }
  double GetSpaceAfter() const noexcept { return m_space_after; }
  Column& SetSpaceAfter(double points) noexcept { m_space_after = points; return *this; }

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
  StringRef GetFormat() const { return m_format.View(); }
  // The start is kept as the first number; the index is one less (a
  // record of zeros reads -1).
  void SetStartIndex(Int32 index) noexcept { m_start = static_cast<Int32>(static_cast<UInt32>(index) + 1u); }
  Int32 GetStartIndex() const noexcept { return static_cast<Int32>(static_cast<UInt32>(m_start) - 1u); }
  void SetIndent(Int32 units) noexcept { m_indent = units; }
  Int32 GetIndent() const noexcept { return m_indent; }
  void SetCountBy(Int32 n) noexcept { m_value_181 = n; }
  Int32 GetCountBy() const noexcept { return m_value_181; }
  void SetLineNumberingMode(Int32 mode) noexcept { m_mode = mode; }
  Int32 GetLineNumberingMode() const noexcept { return m_mode; }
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
  void SetNumberingStart(Int32 n) noexcept { m_start = n; }
  Int32 GetNumberingStart() const noexcept { return m_start; }
  void SetNumberFormat(Int32 code) noexcept { m_format = static_cast<UInt8>(code); }
  UInt8 GetNumberFormat() const noexcept { return m_format; }
  // 3 restarts the numbers in every section.
  void SetRestartMode(Int32 mode) noexcept { m_mode = mode; }
  Int32 GetRestartMode() const noexcept { return m_mode; }
  void SetNotePosition(Int32 code) noexcept { m_position = code; }
  Int32 GetNotePosition() const noexcept { return m_position; }

  UInt8 m_endnote = 0;
  Int32 m_start = 1;
  UInt8 m_format = 1;
  Int32 m_mode = 0;
  Int32 m_position = 2;
};

}  // namespace Layout
}  // namespace zel
