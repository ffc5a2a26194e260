// Languages of locale tags, and the month and day names the date-time
// formatter writes for them.
#pragma once

#include <string>
#include <vector>

#include "Common/BasicTypes.h"
#include "Common/StringRef.h"

namespace zel {
namespace Common {

// The language of a tag such as "de-CH", "en_US" or "zh-tw" as an index 0 to
// 35 (0 for a language it does not know). The tag is lower-cased code point
// by code point; the language is its first two characters and the region
// its fourth and fifth, read only from a tag of exactly five characters.
// Never fails: bytes that are no UTF-8 count as characters of their own.
UInt32 GetLanguageIndex(StringRef tag) noexcept;

struct MonthDayNames {
  std::vector<std::string> m_months;        // 12, January first
  std::vector<std::string> m_months_short;  // 12
  std::vector<std::string> m_days;          // 7, Sunday first
  std::vector<std::string> m_days_short;    // 7
};

// The names of a language index; English for indexes without names of their
// own (and above 35).
MonthDayNames GetMonthDayNames(UInt32 language_index);
// The same, without a copy: the table lives as long as the program.
const MonthDayNames& GetMonthDayNamesRef(UInt32 language_index);

}  // namespace Common
}  // namespace zel
