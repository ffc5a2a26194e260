// Dates and times of DataFormatter: the calendar split, the range of serial
// values, and the date-time step against a plain two-pass rendering.
#include <gtest/gtest.h>

#include <boost/algorithm/string/predicate.hpp>
#include <boost/regex.hpp>

#include <chrono>
#include <cmath>
#include <limits>
#include <random>
#include <stdexcept>
#include <string>

#include "Common/DataFormatter.h"
#include "Common/DataFormatterDateTime.h"
#include "Common/DataFormatterLocale.h"
#include "Common/DataFormatterSteps.h"

namespace zel {
namespace Common {
namespace {

// The argument counts microseconds from midnight of 1899-12-30, so 0 must give that Saturday:
// weekday counts from Sunday as 0, and day_number is the Julian day number, 2415019.
TEST(FormatterCalendar, SplitSerialDate) {
  const SerialDateParts epoch = SplitSerialDate(0);
  EXPECT_EQ(1899, epoch.year);
  EXPECT_EQ(12u, epoch.month);
  EXPECT_EQ(30u, epoch.day);
  EXPECT_EQ(6u, epoch.weekday);
  EXPECT_EQ(2415019u, epoch.day_number);
  EXPECT_EQ(0.0, epoch.hour);

  // Microseconds in one day, 24 * 60 * 60 * 1000000; the cases below build their arguments as
  // whole days plus a remainder.
  const Int64 day = 86400000000;
  // Exactly half a second goes down, more goes up.
  EXPECT_EQ(0.0, SplitSerialDate(500000).second);
  EXPECT_EQ(1.0, SplitSerialDate(500001).second);
  // Less than half a second before midnight: 24:00:00 of the same date.
  const SerialDateParts late = SplitSerialDate(day - 400000);
  // 86399.6 seconds round to 86400. The carry stops at the hour field, which reads 24 while the
  // date stays on the 30th, so callers must accept an hour of 24.
  EXPECT_EQ(24.0, late.hour);
  EXPECT_EQ(0.0, late.minute);
  EXPECT_EQ(30u, late.day);

  // 45000 days lead to Wednesday 2023-03-15, and the remaining 45296 seconds are 12 * 3600 + 34 *
  // 60 + 56.
  const SerialDateParts march = SplitSerialDate(45000 * day + 45296000000);
  EXPECT_EQ(2023, march.year);
  EXPECT_EQ(3u, march.month);
  EXPECT_EQ(15u, march.day);
  EXPECT_EQ(3u, march.weekday);
  EXPECT_EQ(12.0, march.hour);
  EXPECT_EQ(34.0, march.minute);
  EXPECT_EQ(56.0, march.second);

  // The range includes its last day. Serial 2958465 is 9999-12-31, and year 10000 is a leap year,
  // so 366 more days reach 2958831. The next day throws, as does a single microsecond before the
  // epoch.
  const SerialDateParts last = SplitSerialDate(2958831 * day);
  EXPECT_EQ(10000, last.year);
  EXPECT_EQ(12u, last.month);
  EXPECT_EQ(31u, last.day);
  EXPECT_THROW(SplitSerialDate(2958832 * day), std::out_of_range);
  EXPECT_THROW(SplitSerialDate(-1), std::out_of_range);
}

// The day arithmetic against the standard library's civil calendar.
TEST(FormatterCalendar, DaysAgreeWithTheStandardCalendar) {
  using namespace std::chrono;
  const sys_days epoch = sys_days(year(1899) / December / 30);
  // Steps by single days up to 1500, which covers the end of February 1900, a common year: 60 is
  // February 28 and 61 is March 1. After that it jumps 997 days; 997 leaves 3 when divided by 7,
  // so successive samples also fall on different weekdays.
  for (UInt64 n = 0; n <= 2958831; n += (n < 1500 ? 1 : 997)) {
    const year_month_day expected(epoch + days(static_cast<int>(n)));
    Int64 y = 0;
    UInt32 m = 0;
    UInt32 d = 0;
    SerialDayToDate(n, y, m, d);
    ASSERT_EQ(static_cast<int>(expected.year()), y) << n;
    ASSERT_EQ(static_cast<unsigned>(expected.month()), m) << n;
    ASSERT_EQ(static_cast<unsigned>(expected.day()), d) << n;
    const weekday wd(epoch + days(static_cast<int>(n)));
    // c_encoding counts Sunday as 0 up to Saturday as 6, the same numbering as the weekday field.
    ASSERT_EQ(wd.c_encoding(), SplitSerialDate(static_cast<Int64>(n) * 86400000000).weekday) << n;
  }
}

TEST(FormatterCalendar, ValuesOutsideTheCalendarFailAtOnce) {
  DataFormatter f;
  // Several of these cannot be turned into microseconds at all: 1e10 days are 8.64e20, past the
  // Int64 maximum of about 9.22e18. Converting such a double, an infinity or a nan to an integer
  // is undefined, so the range has to be checked on the double first.
  const char* bad[] = {"-1", "-1.5", "2958832", "1e10", "-1e10", "1e300", "-1e308",
                       "inf", "-inf", "nan", "1e400"};
  for (const char* value : bad) {
    SCOPED_TRACE(value);
    try {
      f.Format(value, 2, "yyyy-mm-dd hh:mm:ss", "");
      // Reached when Format returns normally. Without it a value that formats would pass the loop
      // unnoticed, because the message is compared in the handler.
      ADD_FAILURE() << "no error";
    } catch (const std::out_of_range& e) {
      EXPECT_STREQ("Year is out of valid range: 1400..10000", e.what());
    }
    // Elapsed brackets take the same road.
    EXPECT_THROW(f.Format(value, 2, "[h]:mm:ss", ""), std::out_of_range);
  }
  // Tiny negative values that round to the first microsecond still format.
  EXPECT_EQ("1899-12-30 00:00:00", f.Format("-1e-12", 2, "yyyy-mm-dd hh:mm:ss", "").text);
  // The smallest positive double; it rounds to microsecond 0 and shows the epoch.
  EXPECT_EQ("1899-12-30", f.Format("5e-324", 2, "yyyy-mm-dd", "").text);
  // The last day formats up to its end: 0.99998 * 86400 is 86398.27 seconds, which rounds down to
  // 23:59:58.
  EXPECT_EQ("10000-12-31 23:59:58", f.Format("2958831.99998", 2, "yyyy-mm-dd hh:mm:ss", "").text);
}

TEST(FormatterDateTime, MinutesCanChangeHowTheTextSplits) {
  // "ss.mms": the minutes land after "ss.", so "05" continues a
  // fractional-seconds token while "15" does not.
  DataFormatter f;
  // Serial values count days, so one minute is 1/1440. std::to_string keeps six decimals, giving
  // 0.003472 or 299.98 seconds, and rounding to the second restores exactly five minutes.
  const double five = 5.0 / 1440;
  const double fifteen = 15.0 / 1440;
  // The first pass turns "ss.mms" into "ss.05s". The second reads "ss.0" as seconds with one
  // decimal, "00.0", copies the 5 and renders the last s as 0. With fifteen minutes the text is
  // "ss.15s", where no zero follows the point, so "ss" stands alone.
  EXPECT_EQ("00.050", f.Format(std::to_string(five), 2, "ss.mms", "").text);
  EXPECT_EQ("00.150", f.Format(std::to_string(fifteen), 2, "ss.mms", "").text);
  // The escaped h is literal text and does not join the next h into an "hh" token, so the hour
  // stays unpadded.
  EXPECT_EQ("h0:05", f.Format(std::to_string(five), 2, "\\hh:mm", "").text);
}

// The date-time step written out plainly from its definition: two pattern
// passes over the section text on every call.
class PlainDateTime {
 public:
  // Gives the expected text for one section. The first pass writes minutes into the format as
  // digits, and the second replaces the remaining tokens. The order matters: an m still present
  // after the first pass means a month.
  std::string Render(const DataFormatter& f, const std::string& section, const std::string& value_text,
                     const std::string& locale) {
    const ParsedNumber parsed = ParseDouble(value_text);
    if (!parsed.ok) return value_text;
    const double v = parsed.value;
    // Adding 0.5 and taking the floor rounds to the nearest microsecond, with halves going up for
    // negative values too.
    const SerialDateParts parts = SplitSerialDate(static_cast<Int64>(std::floor(86400.0 * v * 1000000.0 + 0.5)));
    std::string format = section;
    // The bracket forms must be looked for before the replacement below strips them to plain h, m
    // and s.
    const bool eh = boost::regex_search(format, Re("\\[(h+)\\]"));
    const bool em = boost::regex_search(format, Re("\\[m+\\]"));
    const bool es = boost::regex_search(format, Re("\\[s+\\]"));
    Int64 hours = static_cast<Int64>(parts.hour);
    double minutes = parts.minute;
    double seconds = parts.second;
    if (eh || em || es) {
      format = boost::regex_replace(format, Re("\\[(h+|m+|s+)\\]"), "$1");
      // Elapsed milliseconds since the epoch, not since midnight. A value of 1.5 gives 129600000,
      // so "[h]" shows 36 where the clock hour is 12.
      const double total = std::floor(24.0 * v * 60 * 60 * 1000 + 0.5);
      if (eh) hours = static_cast<Int64>(std::floor(total / 3600000.0));
      if (em) minutes = std::floor(total / 60000.0);
      // Unlike hours and minutes, elapsed seconds keep their milliseconds, so "[s].000" has a
      // fraction to show.
      if (es) seconds = total / 1000.0;
    }
    bool twelve = false;
    // Rewrites one match of the first pass. The AM/PM mark becomes "[]", since the m in "am/pm"
    // would otherwise be read as a month by the second pass.
    auto minute_text = [&](const boost::smatch& m) -> std::string {
      const std::string s = m[0].str();
      boost::smatch g;
      if (boost::regex_search(s, g, Re("((?:am\\/pm)|(?:a\\/p))", true))) {
        twelve = true;
        return "[]";
      }
      const std::string padded = FillDigitSlots(f, "00", "", 0, kFormatAutomaticPrecision, minutes);
      const std::string plain = NumberToText(minutes);
      // The tests follow the order of the alternation below, with the double m before the single
      // one. For "h:mm" at five past, the kept group is "h:" and the result "h:05"; trying the
      // single m first would give "h:5" and leave an m behind as a month.
      if (boost::regex_search(s, g, Re("(h[^ydsap]*?)mm", true))) return g[1].str() + padded;
      if (boost::regex_search(s, g, Re("mm([^ydh]*?s)", true))) return padded + g[1].str();
      if (boost::regex_search(s, g, Re("(h[^ydsap]*?)m", true))) return g[1].str() + plain;
      if (boost::regex_search(s, g, Re("m([^ydh]*?s)", true))) return plain + g[1].str();
      return std::string();
    };
    format = boost::regex_replace(
        format,
        Re("((?:am\\/pm)|(?:a\\/p))|(?:(h[^ydsap]*?)mm)|(?:mm([^ydh]*?s))|(?:(h[^ydsap]*?)m)|(?:m([^ydh]*?s))", true),
        minute_text);

    // An empty locale uses table 0, the English names; any other goes through the language lookup.
    const MonthDayNames& names = locale.empty() ? english_ : GetMonthDayNamesRef(GetLanguageIndex(locale));
    Int64 clock = hours;
    // Folds to a 12-hour clock: 13 becomes 1, 0 becomes 12, and 12 stays.
    if (twelve) clock = clock > 12 ? clock - 12 : (clock == 0 ? 12 : clock);
    auto pad = [&](double x) { return FillDigitSlots(f, "00", "", 0, kFormatAutomaticPrecision, x); };
    auto token = [&](const std::string& t) -> std::string {
      boost::smatch g;
      if (boost::regex_search(t, g, Re("(s+)\\.(0+)", true))) {
        // The zeros after the point set the number of decimals and the run of s the whole-number
        // slots, so "ss.00" asks for two of each.
        return FormatDecimalText(f, NumberToText(seconds), static_cast<UInt32>(g.length(2)),
                                 std::string(static_cast<size_t>(g.length(1)), '0'), g[2].str());
      }
      auto is = [&](const char* form) { return boost::iequals(t, std::string(form)); };
      if (is("ss")) return pad(std::floor(seconds + 0.5));
      if (is("s")) return NumberToText(std::floor(seconds + 0.5));
      if (is("hh")) return pad(static_cast<double>(clock));
      if (is("h")) return NumberToText(static_cast<double>(clock));
      if (is("dddd")) return names.m_days[parts.weekday];
      if (is("ddd")) return names.m_days_short[parts.weekday];
      if (is("dd")) return pad(parts.day);
      if (is("d")) return NumberToText(parts.day);
      // The one-letter month comes from the English table whatever the locale. Cutting one byte is
      // enough for its ASCII names.
      if (is("mmmmm")) return english_.m_months_short[parts.month - 1].substr(0, 1);
      if (is("mmmm")) return names.m_months[parts.month - 1];
      if (is("mmm")) return names.m_months_short[parts.month - 1];
      if (is("mm")) return pad(parts.month);
      if (is("m")) return NumberToText(parts.month);
      if (is("yyyy")) return NumberToText(parts.year);
      if (is("yy")) return NumberToText(parts.year).substr(2);
      // Tests the unfolded hours, because after folding 13 would be 1 and look like morning.
      if (t.find("[]") != std::string::npos) return hours > 11 ? "PM" : "AM";
      return std::string();
    };
    std::string out;
    auto at = format.cbegin();
    // Longer tokens come before their own prefixes, since the first alternative that matches wins:
    // with "d" ahead of "dddd" a weekday name would come out as four day numbers. Seconds with
    // decimals precede "ss" for the same reason.
    const boost::regex tokens = Re(
        "(s+\\.0+)|(ss)|(s)|(hh)|(h)|(dddd)|(ddd)|(dd)|(d)|(mmmmm)|(mmmm)|(mmm)|(mm)|(m)|(yyyy)|(yy)|(\\[\\])", true);
    // Text between two matches is copied unchanged, as is the tail after the last one.
    for (boost::sregex_iterator it(format.cbegin(), format.cend(), tokens), end; it != end; ++it) {
      out.append(at, (*it)[0].first);
      out += token((*it)[0].str());
      at = (*it)[0].second;
    }
    out.append(at, format.cend());
    return out;
  }

 private:
  static boost::regex Re(const std::string& pattern, bool icase = false) {
    return boost::regex(pattern, icase ? boost::regex::perl | boost::regex::icase : boost::regex::perl);
  }
  const MonthDayNames english_ = GetMonthDayNames(0);
};

TEST(FormatterDateTime, AgreesWithThePlainTwoPassRendering) {
  const char* pieces[] = {"h",   "hh",  "m",  "mm",  "mmm", "mmmm", "mmmmm", "s",    "ss",   "d",    "dd",
                          "ddd", "dddd", "y", "yy",  "yyyy", "AM/PM", "a/p", "[h]",  "[mm]", "[ss]", ".",
                          "0",   ".00", ":",  " ",   "/",    "-",     "H",   "M",    "S",    "x",    "[",
                          "]",   "[]",  "Y",  "D",   "am/pm", "s.0", "hm",   "ms"};
  const char* locales[] = {"", "de-DE", "zh-TW", "fr", "xx"};
  // The fixed seed repeats the same sections and values on each run, so a failure can be
  // reproduced from its trace.
  std::mt19937_64 random(3);
  PlainDateTime plain;
  DataFormatter f;
  for (int round = 0; round < 4000; ++round) {
    std::string section;
    const int count = 1 + static_cast<int>(random() % 6);
    for (int i = 0; i < count; ++i) section += pieces[random() % (sizeof pieces / sizeof pieces[0])];
    const double day = static_cast<double>(random() % 80000);
    // Quarter seconds reach the half-second tie as well as both sides of it.
    const double second = static_cast<double>(random() % 86400) + (random() % 4) * 0.25;
    const double value = day + second / 86400.0 + (round % 9 == 0 ? 3.0 : 0.0);
    char text[64];
    // Both renderings parse this same text, so digits lost in printing cannot make them differ.
    std::snprintf(text, sizeof text, "%.12f", value);
    const std::string locale = locales[random() % (sizeof locales / sizeof locales[0])];
    SCOPED_TRACE("'" + section + "' " + text + " '" + locale + "'");

    while (!f.m_return_stack.empty()) f.m_return_stack.pop();
    f.m_variable_stack.clear();
    // The step is called directly, not through Format, so the test sets the locale and builds the
    // stack itself: the value record at the bottom, the operands with the section text above it.
    f.m_locale = locale;
    DataFormatter::FuncVariables record;
    record.m_value = text;
    record.m_type = 2;
    PushVariables(f, record);
    DataFormatter::FuncVariables operands;
    operands.m_str1 = section;
    PushVariables(f, operands);
    FormatAsDateTimeNormal(f);
    // The step pops its operands and leaves one result. These are ASSERTs because the next line
    // reads the top of the return stack, which must not be empty.
    ASSERT_EQ(1u, f.m_variable_stack.size());
    ASSERT_EQ(1u, f.m_return_stack.size());
    EXPECT_EQ(plain.Render(f, section, text, locale), *f.m_return_stack.top().m_string);
  }
}

}  // namespace
}  // namespace Common
}  // namespace zel
