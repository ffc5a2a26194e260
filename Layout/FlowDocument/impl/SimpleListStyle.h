// List styles: an ordered set of levels, each with its numbering (ordered
// flag, number format, start, restart level), the label format that mixes
// texts with the numbers of this and shallower levels, the separator, the
// label paragraph style and legacy spacing; the label formatting, the
// derivation of missing levels, default bullets and the level counter.
#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "Common/BasicTypes.h"
#include "Common/StringRef.h"
#include "Layout/FlowDocument/FlowContract.h"

namespace zel {
namespace Layout {

class iTreeSerializer;

struct LegacySpacingInfo final : public iSettableProperties {
  bool SetProperty(PropertyKey key, const PropertyValue& value, UInt32 index) override;
  bool present = false;
  double space = 0;   // points
  double indent = 0;  // points
};

class SimpleListStyleLevel final : public iListStyle::iLevel {
 public:
  explicit SimpleListStyleLevel(Int32 level_index);
  SimpleListStyleLevel(const SimpleListStyleLevel& other);
  SimpleListStyleLevel& operator=(const SimpleListStyleLevel& other);
  ~SimpleListStyleLevel() override;

  bool SetProperty(PropertyKey key, const PropertyValue& value, UInt32 index) override;
  iSettableProperties* GetPropertySet(PropertyKey key, UInt32 index) override;

  bool IsOrdered() const override { return m_ordered; }
  void SetOrdered(bool v) { m_ordered = v; }
  UInt8 GetNumberFormat() const override { return m_number_format; }
  void SetNumberFormat(UInt8 v) { m_number_format = v; }
  bool GetLegalNumFormat() const override { return m_legal; }
  void SetLegalNumFormat(bool v) { m_legal = v; }
  Int32 GetNumberingStart() const override { return m_numbering_start; }
  void SetNumberingStart(Int32 v) { m_numbering_start = v; }
  Int32 GetRestartLevel() const override { return m_restart_level; }
  void SetRestartLevel(Int32 v) { m_restart_level = v; }
  UInt8 GetJustification() const { return m_justification; }
  void SetJustification(UInt8 v) { m_justification = v; }
  Int32 GetLevelIndex() const { return m_level_index; }

  Int32 AppendPart(Int32 level, const std::string& text);
  void ClearParts() { m_parts.clear(); }
  const std::vector<ListFormatPart>& GetParts() const override { return m_parts; }
  // Replaces the parts by those of the text ("{0}." gives (0, ".")); a brace
  // text that is not a whole number ends the parsing.
  void SetFormat(StringRef text);
  std::string GetFormat() const;

  const std::string& GetSeparator() const override { return m_separator; }
  void SetSeparator(StringRef text) { m_separator.assign(text.Data(), text.size()); }

  const void* GetPictureBullet() const { return m_picture_bullet; }
  void SetPictureBullet(const void* image) { m_picture_bullet = image; }

  StyleHandle GetLabelStyleHandle() const override { return m_label_style; }
  // Takes a reference on the new handle and releases the old one.
  void SetLabelStyleHandle(const StyleHandle& handle);

  LegacySpacingInfo& GetLegacySpacing() { return m_legacy; }
  const LegacySpacingInfo& GetLegacySpacing() const { return m_legacy; }
  void SetLegacySpacing(const LegacySpacingInfo& other);

  // Flag 1 complete mode (defaults written, absent values as null); flag 8
  // names the picture bullet by its registration number.
  void Serialize(iTreeSerializer& serializer, UInt32 flags) const;

 private:
  std::vector<ListFormatPart> m_parts;
  std::string m_separator = "\t";
  const void* m_picture_bullet = nullptr;
  StyleHandle m_label_style;
  LegacySpacingInfo m_legacy;
  Int32 m_level_index;
  Int32 m_numbering_start = 1;
  Int32 m_restart_level;
  UInt8 m_number_format = 1;
  UInt8 m_justification = 1;
  bool m_ordered = false;
  bool m_legal = false;
};

class SimpleListStyle final : public iListStyle {
 public:
  // Levels past this bound are refused (a level number from data).
  static constexpr UInt32 kMaxLevels = 64;

  SimpleListStyle() = default;
  SimpleListStyle(const SimpleListStyle& other) { CopyFrom(other); }
  ~SimpleListStyle() override;

  iSettableProperties* GetPropertySet(PropertyKey key, UInt32 index) override;
  UInt32 GetLevelCount() const override { return static_cast<UInt32>(m_levels.size()); }
  // Appends levels up to the index; past kMaxLevels LayoutAssertException.
  SimpleListStyleLevel& MutableLevel(UInt32 index) override;
  // LayoutAssertException for an index at or past the level count.
  const SimpleListStyleLevel& GetLevel(UInt32 index) const override;
  void CopyFrom(const iListStyle& other) override;
  // "Levels": an array of the levels, each an object of its own.
  void Serialize(iTreeSerializer& serializer, UInt32 flags) const;

  std::vector<std::unique_ptr<SimpleListStyleLevel>>& Levels() { return m_levels; }

 private:
  std::vector<std::unique_ptr<SimpleListStyleLevel>> m_levels;
};

// Makes the style have levels 0 to `level`, new ones derived from the old
// (label styles through the manager when both levels have one).
void EnsureLevels(SimpleListStyle& style, UInt32 level, iStyleManager* manager);

// The label of an item at `level` of `style` from the counter values of
// levels 0 to counters.size() - 1, in the locale's language.
std::string FormatLabel(const iListStyle& style, UInt32 level, const std::vector<Int32>& counters,
                        StringRef locale);

// Bullets for the unordered levels without a format; label styles for
// them use `first_item_style` (may be null) and the bullet fonts.
void ApplyDefaultBullets(SimpleListStyle& style, iStyleManager* manager, const iParagraphStyle* first_item_style);

// Sets the marker of a level from a CSS list-style-type value: a bullet
// text, a quoted literal, a numbering ("lower-roman" gives code 2 and the
// format "{level}."), nothing for "none"; unknown values count as "decimal".
void ApplyCssListStyleType(SimpleListStyleLevel& level, StringRef value);

// The per-level counters of one numbering pass over a list.
class ListCounter {
 public:
  // Counts an item at `level` (restart: numbering restarts at it).
  void Count(const iListStyle& style, UInt32 level, bool restart);
  // Count, then the label from the counters of levels 0 to `level`.
  std::string CountAndLabel(const iListStyle& style, UInt32 level, bool restart, StringRef locale);
  struct Entry {
    Int32 value = 0;
    bool started = false;
  };
  const std::vector<Entry>& Entries() const { return m_entries; }

 private:
  std::vector<Entry> m_entries;
};

// Numbering with tracked changes: a "new" count (after the changes) and an
// "old" one (before them). Inserted paragraphs (change kinds 1 and 4) count
// in the new numbering only and are marked 1; deleted ones (kinds 2 and 3)
// in the old only, show the old label, keep it as the previous label and
// are marked 2; unchanged ones count in both.
class TrackedChangesListCounter {
 public:
  struct Label {
    std::string text;
    std::string previous;
    UInt8 mark = 0;
  };
  Label CountAndLabel(const iListStyle& style, UInt32 level, bool restart, StringRef locale, Int32 change_kind);
  // One item of a paragraph: its style, level and restart flag.
  struct ItemSide {
    const iListStyle* style = nullptr;
    UInt32 level = 0;
    bool restart = false;
  };
  // A paragraph whose membership changed in a tracked property change:
  // the item it had before (when in this list) counts in the old
  // numbering, its own item (when in this list) in the new one. Answers
  // the old label (of the earlier item, else the own one) and the new one.
  std::pair<std::string, std::string> CountChangedMembership(const ItemSide* before, const ItemSide* after,
                                                             StringRef locale);
  const ListCounter& NewCounts() const noexcept { return m_new; }
  const ListCounter& OldCounts() const noexcept { return m_old; }

 private:
  ListCounter m_new;
  ListCounter m_old;
};

}  // namespace Layout
}  // namespace zel
