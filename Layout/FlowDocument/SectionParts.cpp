/*
 * Stores and writes the settings of text columns, line numbering and notes. Each record takes a
 * value through SetProperty, which answers false for a key it does not handle, and Serialize puts
 * the fields back under the same keys, mostly leaving out those still at their initial values.
 * Line numbering also refers to something outside itself: a paragraph style in a style manager, on
 * which it holds one count from SetStyle until the style is replaced or the record is destroyed.
 */
#include "Layout/FlowDocument/SectionParts.h"

#include "Common/TreeSerializerHooks.h"
#include "Layout/FlowDocument/FrugalStyleManager.h"

namespace zel {
namespace Layout {

Column::~Column() = default;

bool Column::SetProperty(PropertyKey key, const PropertyValue& value, UInt32) {
  switch (key) {
    case Key::PercentageWidth: m_percentage_width = value.AsDouble(); return true;
    case Key::Width: m_width = value.AsDouble(); return true;
    case Key::Separator: m_separator = value.AsBool(); return true;
    case Key::SpaceAfter: m_space_after = value.AsDouble(); return true;
    default: return false;
  }
}

void Column::Serialize(iTreeSerializer& s, UInt32 flags) const {
  const bool all = (flags & SerializeFlags::kDefaults) != 0;
  if (all || m_percentage_width != 0) s.PutDouble(static_cast<Int32>(Key::PercentageWidth), m_percentage_width);
  if (all || m_width != 0) s.PutDouble(static_cast<Int32>(Key::Width), m_width);
  if (all || m_separator) s.PutBool(static_cast<Int32>(Key::Separator), m_separator);
  if (all || m_space_after != 0) s.PutDouble(static_cast<Int32>(Key::SpaceAfter), m_space_after);
}

LineNumbering::~LineNumbering() {
  if (!m_style.IsEmpty()) m_style.manager->ReleaseParagraphStyle(m_style.index);
}

// Setting the same handle again returns before either count moves; an empty handle only releases
// the old style.
void LineNumbering::SetStyle(const StyleHandle& style) {
  if (style == m_style) return;
  if (!style.IsEmpty()) style.manager->AddRefParagraphStyle(style.index);
  if (!m_style.IsEmpty()) m_style.manager->ReleaseParagraphStyle(m_style.index);
  m_style = style;
}

// The style is looked up by its index on each call; the record keeps no pointer to it.
const iParagraphStyle* LineNumbering::GetStyle() const {
  return m_style.IsEmpty() ? nullptr : m_style.manager->GetParagraphStyle(m_style.index);
}

bool LineNumbering::SetProperty(PropertyKey key, const PropertyValue& value, UInt32) {
  switch (key) {
    // The style itself is edited through GetPropertySet(Style); a value
    // set on the key drops the reference.
    case Key::Style: SetStyle(StyleHandle{}); return true;
    case 181: m_value_181 = value.AsInt32(); return true;
    // The key carries the first number itself, not the index: a value of 5 here reads back as 4
    // from GetStartIndex.
    case Key::NumberingStart: m_start = value.AsInt32(); return true;
    case Key::Indent: m_indent = value.AsInt32(); return true;
    case Key::LineNumberingMode: m_mode = value.AsInt32(); return true;
    case Key::Format: m_format = value.AsText(); return true;
    default: return false;
  }
}

// Null for other keys, and for Style while none is set, so a style must be given with SetStyle
// before it can be edited through here.
iSettableProperties* LineNumbering::GetPropertySet(PropertyKey key, UInt32) {
  if (key != Key::Style || m_style.IsEmpty()) return nullptr;
  return m_style.manager->GetParagraphStyle(m_style.index);
}

void LineNumbering::CopyFrom(const LineNumbering& other) {
  if (&other == this) return;
  SetStartIndex(other.GetStartIndex());
  SetIndent(other.GetIndent());
  SetCountBy(other.GetCountBy());
  // Goes through SetStyle so that this record takes its own count; copying the bare handle would
  // have both records release a single one.
  SetStyle(other.m_style);
  SetLineNumberingMode(other.GetLineNumberingMode());
  SetFormat(other.GetFormat());
}

void LineNumbering::Serialize(iTreeSerializer& s, UInt32 flags) const {
  const bool all = (flags & SerializeFlags::kDefaults) != 0;
  // The numbers tested here repeat the initial values in the class. If only one side is changed, a
  // value can be left out that a newly made record does not start with.
  if (all || m_start != 1) s.PutInt32(static_cast<Int32>(Key::NumberingStart), m_start);
  if (all || m_value_181 != 1) s.PutInt32(181, m_value_181);
  if (all || m_indent != 720) s.PutInt32(static_cast<Int32>(Key::Indent), m_indent);
  if (all || m_mode != 0) s.PutInt32(static_cast<Int32>(Key::LineNumberingMode), m_mode);
  // Measured against the format a new record starts with; a section sets
  // "{{#}}" when it makes one, so a section's numbering writes its format.
  if (all || m_format.View() != StringRef(kInitialFormat)) s.PutText(static_cast<Int32>(Key::Format), m_format.View());
  // Without a style nothing is written for the key, even when defaults are asked for.
  if (const iParagraphStyle* style = GetStyle()) SerializeStyleNode(s, "PStyle", static_cast<Int32>(Key::Style), *style);
}

FootnoteEndnoteProperties::FootnoteEndnoteProperties(bool endnotes) noexcept
    : m_endnote(endnotes ? 1 : 0), m_format(endnotes ? 2 : 1), m_position(endnotes ? 1 : 2) {}

FootnoteEndnoteProperties::~FootnoteEndnoteProperties() = default;

bool FootnoteEndnoteProperties::SetProperty(PropertyKey key, const PropertyValue& value, UInt32) {
  switch (key) {
    case Key::NumberingStart: m_start = value.AsInt32(); return true;
    // Kept in one byte, so only the low eight bits of the code survive: 257 is stored as 1.
    case Key::NumberFormat: m_format = static_cast<UInt8>(value.AsInt32()); return true;
    case Key::LineNumberingMode: m_mode = value.AsInt32(); return true;
    case Key::NotePosition: m_position = value.AsInt32(); return true;
    default: return false;
  }
}

void FootnoteEndnoteProperties::CopyFrom(const FootnoteEndnoteProperties& other) noexcept {
  // Whether these are endnote properties is fixed when they are made.
  SetNumberingStart(other.GetNumberingStart());
  SetNumberFormat(other.GetNumberFormat());
  SetRestartMode(other.GetRestartMode());
  SetNotePosition(other.GetNotePosition());
}

void FootnoteEndnoteProperties::Serialize(iTreeSerializer& s, UInt32 flags) const {
  const bool all = (flags & SerializeFlags::kDefaults) != 0;
  if (all || m_start != 1) s.PutInt32(static_cast<Int32>(Key::NumberingStart), m_start);
  s.PutInt32(static_cast<Int32>(Key::NumberFormat), m_format);
  if (all) s.PutInt32(static_cast<Int32>(Key::LineNumberingMode), m_mode);
  // The default depends on the kind: position 1 is left out for endnotes but written for
  // footnotes.
  if (all || m_position != (m_endnote != 0 ? 1 : 2)) s.PutInt32(static_cast<Int32>(Key::NotePosition), m_position);
}

}  // namespace Layout
}  // namespace zel
