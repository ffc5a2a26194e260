// The calendar of the date-time formatter: serial day numbers (days since
// 1899-12-30, time of day as the fraction) split into date and clock.
#pragma once

#include "Common/BasicTypes.h"

namespace zel {
namespace Common {

struct SerialDateParts {
  UInt32 day_number = 0;  // Julian day number; 2415019 for 1899-12-30
  double hour = 0;        // 0..24 (24 for a time just before midnight)
  double minute = 0;
  double second = 0;
  Int32 year = 0;
  UInt32 month = 0;    // 1..12
  UInt32 day = 0;      // 1..31
  UInt32 weekday = 0;  // 0 Sunday .. 6 Saturday
};

// Splits a count of microseconds since 1899-12-30 00:00 into date and whole
// seconds (rounded, half a second going down). A negative count or a date
// after the year 10000 throws std::out_of_range "Year is out of valid
// range: 1400..10000".
SerialDateParts SplitSerialDate(Int64 microseconds);

// The proleptic Gregorian date `days` days after 1899-12-30.
void SerialDayToDate(UInt64 days, Int64& year, UInt32& month, UInt32& day) noexcept;

}  // namespace Common
}  // namespace zel
