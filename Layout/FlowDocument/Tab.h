// A tab stop: position (1/40 pt), alignment, leader text and the mark of a
// list item's indentation tab. Paragraph styles keep sorted lists of them.
#pragma once

#include <string>

#include "Common/BasicTypes.h"
#include "Common/StringRef.h"
#include "Layout/FlowDocument/StylePrelude.h"

namespace zel {
namespace Layout {

class iTreeSerializer;

struct Tab : public iSettableProperties {
 public:
  enum Alignment : Int32 {
    eTabDirectionInvalid = 0,
    TabDirectionLeft = 1,
    TabDirectionRight = 2,
    TabDirectionCenter = 3,
    TabDirectionDecimal = 4,
  };

  Tab() = default;
  Tab(const Tab& other) { Assign(other); }
  Tab& operator=(const Tab& other) {
    Assign(other);
    return *this;
  }
  virtual ~Tab();

  // Keys 108 FillString (text), 109 Position and 110 Alignment (numbers,
  // truncated), 111 IsListIndentTab (boolean); another kind gives empty, 0
  // or false.
  bool SetProperty(PropertyKey key, const PropertyValue& value, UInt32 index) override;

  virtual void CopyFrom(const Tab& other);
  // Fill text bytes, alignment, position and list mark; the extra flag
  // byte does not take part.
  virtual bool Equals(const Tab& other) const;
  // Bit 0 of flags also writes the defaults; Position is always written.
  virtual void Serialize(iTreeSerializer& out, UInt32 flags) const;

  // The leader text; the tab stop keeps its own copy of the bytes, so the
  // view stays valid until the fill text changes.
  virtual StringRef GetFillString() const { return StringRef(m_fill); }
  virtual Tab& SetFillString(const StringRef& fill);
  virtual Int32 GetPosition() const { return m_position; }
  virtual Tab& SetPosition(Int32 position);
  virtual Int32 GetAlignment() const { return m_alignment; }
  virtual Tab& SetAlignment(Int32 alignment);
  virtual bool IsListIndentTab() const { return m_list_indent; }
  virtual Tab& SetListIndentTab(bool on);

  UInt8 GetExtraFlag() const noexcept { return m_extra; }
  void SetExtraFlag(UInt8 v) noexcept { m_extra = v; }

  void Assign(const Tab& other);

 private:
  std::string m_fill;
  Int32 m_alignment = TabDirectionLeft;
  Int32 m_position = 0;
  bool m_list_indent = false;
  UInt8 m_extra = 0;
};

// The first stop of a list sorted by position that lies beyond x, or null.
const Tab* TabStopAfter(const Tab* tabs, UInt32 count, Int32 x) noexcept;

// Sorts by position, ascending.
void SortTabsByPosition(Tab* tabs, UInt32 count);

}  // namespace Layout
}  // namespace zel
