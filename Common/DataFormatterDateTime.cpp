// Dates and times of the format machine: the calendar split of a serial
// value, elapsed-time brackets, the month-or-minute rule of "m", and the
// date-time tokens.
#include "Common/DataFormatterDateTime.h"

#include <cmath>
#include <stdexcept>

#include "Common/DataFormatterInternal.h"
#include "Common/DataFormatterLocale.h"

namespace zel {
namespace Common {

using namespace formatter_detail;

namespace {

constexpr const char* kYearRangeError = "Year is out of valid range: 1400..10000";
constexpr Int64 kLastYear = 10000;
constexpr UInt64 kMicrosecondsPerDay = 86400000000ull;
// Serial values outside this range cannot give a date the calendar takes;
// they fail before any arithmetic that could overflow.
constexpr double kFirstSerial = -1.0;
// This serial is the first day of the year 10001. The bound only keeps the arithmetic in range, at
// about 2.6e17 microseconds in an Int64; the exact limit on the year is tested in SplitSerialDate.
constexpr double kLastSerial = 2958832.0;

[[noreturn]] void ThrowYearRange() { throw std::out_of_range(kYearRangeError); }

}  // namespace

// Day 0 is 1899-12-30. Traced: n = 109511 gives 0 cycles, 2 centuries, 24 four-year groups and 3
// years, so 1899, with 304 days left; 304 falls in the month starting at 275, which gives December
// 30.
void SerialDayToDate(UInt64 days, Int64& year, UInt32& month, UInt32& day) noexcept {
  // Counted from 1600-03-01: years that begin in March end with the leap
  // day, so every cycle ends with its longest piece.
  constexpr UInt64 kFrom1600March = 109511;  // days from 1600-03-01 to 1899-12-30
  // Days from March 1 to the start of each month, with March at index 0 and February at index 11.
  // The length of February is not needed, since nothing follows it.
  constexpr UInt32 kMonthStarts[12] = {0, 31, 61, 92, 122, 153, 184, 214, 245, 275, 306, 337};
  UInt64 n = days + kFrom1600March;
  const UInt64 cycles = n / 146097;
  n %= 146097;
  UInt64 centuries = n / 36524;
  // The last day of a 400-year cycle, a February 29, has n = 146096, which divides to 4 whole
  // centuries. Capping at 3 keeps it in the last century instead of opening a fifth.
  if (centuries > 3) centuries = 3;
  n -= centuries * 36524;
  const UInt64 quads = n / 1461;
  n %= 1461;
  UInt64 years = n / 365;
  // The same cap for the leap day that ends a four-year group: 1460 / 365 is 4, but the day still
  // belongs to the fourth year.
  if (years > 3) years = 3;
  n -= years * 365;
  year = static_cast<Int64>(1600 + 400 * cycles + 100 * centuries + 4 * quads + years);
  // Searches down from February and must stop, since the first entry is 0.
  UInt32 m = 11;
  while (kMonthStarts[m] > n) --m;
  day = static_cast<UInt32>(n - kMonthStarts[m] + 1);
  month = m + 3;
  // January and February come out as 13 and 14. They close a year that began in March, so they
  // belong to the next calendar year.
  if (month > 12) {
    month -= 12;
    ++year;
  }
}

// Takes microseconds since the start of 1899-12-30 and throws out_of_range for a negative count or
// a year above 10000.
SerialDateParts SplitSerialDate(Int64 microseconds) {
  if (microseconds < 0) ThrowYearRange();
  const UInt64 count = static_cast<UInt64>(microseconds);
  const UInt64 days = count / kMicrosecondsPerDay;
  const UInt64 rest = count % kMicrosecondsPerDay;
  // Rounds to whole seconds; exactly half a second stays down, so 1500000 microseconds give 1
  // second and 1500001 give 2.
  const UInt64 seconds = rest / 1000000 + (rest % 1000000 > 500000 ? 1 : 0);
  SerialDateParts parts;
  parts.hour = static_cast<double>(seconds / 3600);
  parts.minute = static_cast<double>(seconds % 3600 / 60);
  parts.second = static_cast<double>(seconds % 60);
  Int64 year = 0;
  SerialDayToDate(days, year, parts.month, parts.day);
  // Can only be tested after the calendar split, since the year is not known before it. It also
  // comes before the cast to Int32.
  if (year > kLastYear) ThrowYearRange();
  parts.year = static_cast<Int32>(year);
  // A running count of days without months or years: 2415019 for serial day 0, 2451545 for serial
  // day 36526.
  parts.day_number = static_cast<UInt32>(2415019 + days);
  // 1899-12-30 was a Saturday.
  parts.weekday = static_cast<UInt32>((6 + days) % 7);
  return parts;
}

// What one date-time section becomes before any value is seen: the
// elapsed brackets it holds, whether it shows AM/PM, and its text after
// the first pass, as literal pieces, tokens and minute insertions.
enum class DateItemKind {
  kLiteral,
  // The two minute kinds come only from the first pass. The second pass reads any "m" still left
  // as a month.
  kMinutesPadded,
  kMinutesPlain,
  kFractionalSeconds,
  kSeconds2,
  kSeconds1,
  kHours2,
  kHours1,
  kDayName,
  kDayNameShort,
  kDay2,
  kDay1,
  kMonthLetter,
  kMonthName,
  kMonthNameShort,
  kMonth2,
  kMonth1,
  kYear4,
  kYear2,
  // Made from the "[]" marker that the first pass leaves in place of the AM/PM text.
  kAmPm,
  kNothing,
};

// Only the fields of its own kind are filled: text for a literal, the two counts for fractional
// seconds.
struct DateItem {
  DateItemKind kind = DateItemKind::kLiteral;
  std::string text;      // literal text
  UInt32 seconds = 0;    // "s" count of a fractional-seconds token
  UInt32 decimals = 0;   // its "0" count
};

struct DateTimePlan {
  // Each flag makes FormatAsDateTimeNormal replace that one part of the clock time with the total
  // since serial 0.
  bool elapsed_hours = false;
  bool elapsed_minutes = false;
  bool elapsed_seconds = false;
  bool twelve_hour = false;
  // The first pass: literal pieces and minute insertions.
  std::vector<DateItem> first_pass;
  // The second pass over the literal pieces, when the minutes cannot change
  // how the text around them splits into tokens (see BuildDateTimePlan).
  bool tokens_fixed = false;
  // Filled only when tokens_fixed is set; otherwise first_pass has to be used.
  std::vector<DateItem> items;
};

namespace {

struct DatePatterns {
  boost::regex elapsed_hours = MakeRegex("\\[(h+)\\]");
  boost::regex elapsed_minutes = MakeRegex("\\[m+\\]");
  boost::regex elapsed_seconds = MakeRegex("\\[s+\\]");
  boost::regex elapsed_any = MakeRegex("\\[(h+|m+|s+)\\]");
  // Finds the places where "m" means minutes: after an hour or before seconds. "hh:mm" matches,
  // while "dd/mm/yyyy" does not and keeps its month. The "mm" forms stand before the "m" forms so
  // that two letters are taken as padded minutes.
  boost::regex first_pass = MakeRegex(
      "((?:am\\/pm)|(?:a\\/p))|(?:(h[^ydsap]*?)mm)|(?:mm([^ydh]*?s))|(?:(h[^ydsap]*?)m)|(?:m([^ydh]*?s))", true);
  boost::regex am_pm = MakeRegex("((?:am\\/pm)|(?:a\\/p))", true);
  boost::regex hour_minutes = MakeRegex("(h[^ydsap]*?)mm", true);
  boost::regex minutes_seconds = MakeRegex("mm([^ydh]*?s)", true);
  boost::regex hour_minute = MakeRegex("(h[^ydsap]*?)m", true);
  boost::regex minute_seconds = MakeRegex("m([^ydh]*?s)", true);
  // At one position the first alternative that fits wins, so longer runs must stand before shorter
  // ones; with "d" ahead of "dddd", a day name would become four day numbers.
  boost::regex tokens = MakeRegex(
      "(s+\\.0+)|(ss)|(s)|(hh)|(h)|(dddd)|(ddd)|(dd)|(d)|(mmmmm)|(mmmm)|(mmm)|(mm)|(m)|(yyyy)|(yy)|(\\[\\])", true);
  boost::regex fractional_seconds = MakeRegex("(s+)\\.(0+)", true);
};

// Built once: the patterns do not depend on the formatter.
const DatePatterns& Patterns() {
  static const DatePatterns patterns;
  return patterns;
}

void AppendLiteral(std::vector<DateItem>& items, const char* begin, const char* end) {
  // Keeps empty literals out of the list. BuildDateTimePlan relies on this when it calls back() on
  // the text of a literal.
  if (begin == end) return;
  // Joins neighbouring literals, so that a token whose letters arrive in two pieces is still found
  // whole by the second pass.
  if (!items.empty() && items.back().kind == DateItemKind::kLiteral) {
    items.back().text.append(begin, end);
    return;
  }
  DateItem item;
  item.text.assign(begin, end);
  items.push_back(std::move(item));
}

void AppendKind(std::vector<DateItem>& items, DateItemKind kind) {
  DateItem item;
  item.kind = kind;
  items.push_back(std::move(item));
}

// What the minute formatter makes of one match of the first pass.
void MinuteReplacement(StringRef match, DateTimePlan& plan, std::vector<DateItem>& out) {
  // The match is searched again to learn which alternative produced it, so the tests follow the
  // order of the alternatives in first_pass.
  const DatePatterns& p = Patterns();
  boost::match_results<const char*> m;
  if (boost::regex_search(match.begin(), match.end(), m, p.am_pm)) {
    plan.twelve_hour = true;
    // The marker holds no letters. Left as it was, the "M" of "AM/PM" would be read as a month by
    // the second pass.
    static const char kMarker[] = "[]";
    AppendLiteral(out, kMarker, kMarker + 2);
  } else if (boost::regex_search(match.begin(), match.end(), m, p.hour_minutes)) {
    // Only the minutes are settled here. The "hh:" in front of them goes back as literal text, and
    // the second pass turns it into hours.
    AppendLiteral(out, m[1].first, m[1].second);
    AppendKind(out, DateItemKind::kMinutesPadded);
  } else if (boost::regex_search(match.begin(), match.end(), m, p.minutes_seconds)) {
    AppendKind(out, DateItemKind::kMinutesPadded);
    AppendLiteral(out, m[1].first, m[1].second);
  } else if (boost::regex_search(match.begin(), match.end(), m, p.hour_minute)) {
    AppendLiteral(out, m[1].first, m[1].second);
    AppendKind(out, DateItemKind::kMinutesPlain);
  } else if (boost::regex_search(match.begin(), match.end(), m, p.minute_seconds)) {
    AppendKind(out, DateItemKind::kMinutesPlain);
    AppendLiteral(out, m[1].first, m[1].second);
  }
}

DateItem ClassifyToken(StringRef token) {
  DateItem item;
  boost::match_results<const char*> m;
  // Tested before the fixed forms, which have no entry with a point. "ss.00" gives 2 seconds
  // letters and 2 decimals.
  if (boost::regex_search(token.begin(), token.end(), m, Patterns().fractional_seconds)) {
    item.kind = DateItemKind::kFractionalSeconds;
    item.seconds = static_cast<UInt32>(m.length(1));
    item.decimals = static_cast<UInt32>(m.length(2));
    return item;
  }
  static const struct {
    const char* form;
    DateItemKind kind;
  } kForms[] = {{"ss", DateItemKind::kSeconds2},       {"s", DateItemKind::kSeconds1},
                {"hh", DateItemKind::kHours2},         {"h", DateItemKind::kHours1},
                {"dddd", DateItemKind::kDayName},      {"ddd", DateItemKind::kDayNameShort},
                {"dd", DateItemKind::kDay2},           {"d", DateItemKind::kDay1},
                {"mmmmm", DateItemKind::kMonthLetter}, {"mmmm", DateItemKind::kMonthName},
                {"mmm", DateItemKind::kMonthNameShort}, {"mm", DateItemKind::kMonth2},
                {"m", DateItemKind::kMonth1},          {"yyyy", DateItemKind::kYear4},
                {"yy", DateItemKind::kYear2}};
  for (const auto& form : kForms) {
    // The whole token is compared, not a prefix, so the order of the table does not matter. "mm"
    // can stand for the month here because the minutes have already been taken out.
    if (EqualsAsciiIgnoreCase(token, form.form)) {
      item.kind = form.kind;
      return item;
    }
  }
  item.kind = token.Contains(StringRef("[]")) ? DateItemKind::kAmPm : DateItemKind::kNothing;
  return item;
}

// Whether the first pass can match at all: it needs an AM/PM marker, an
// "h" with an "m" after it, or an "m" with an "s" after it.
bool MayHoldMinutesOrMarker(const std::string& text) {
  // Errs on the side of true: "h d m" passes although the patterns allow no "d" between hour and
  // minute. That costs one useless search, while a wrong false would turn minutes into months.
  bool hour = false;
  bool minute = false;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = AsciiLower(text[i]);
    if (c == 'a' && i + 2 < text.size() && text[i + 1] == '/' && AsciiLower(text[i + 2]) == 'p') return true;
    if (c == 'a' && i + 4 < text.size() && AsciiLower(text[i + 1]) == 'm' && text[i + 2] == '/') return true;
    if (c == 'm' && hour) return true;
    if (c == 's' && minute) return true;
    if (c == 'h') hour = true;
    if (c == 'm') minute = true;
  }
  return false;
}

// The second pass: literal text and tokens, left to right.
void SplitTokens(StringRef text, std::vector<DateItem>& out) {
  // The items keep copies of the literal text and no pointers into it, so the text need not
  // outlive the call.
  const char* at = text.begin();
  boost::regex_iterator<const char*> it(text.begin(), text.end(), Patterns().tokens);
  for (const boost::regex_iterator<const char*> end; it != end; ++it) {
    const auto& m = *it;
    AppendLiteral(out, at, m[0].first);
    out.push_back(ClassifyToken(StringRef(m[0].first, m[0].second)));
    at = m[0].second;
  }
  AppendLiteral(out, at, text.end());
}

}  // namespace

namespace formatter_detail {

// The plan depends on the section text alone, not on the value or the locale, which is why PlanFor
// can keep it under that text.
std::shared_ptr<const DateTimePlan> BuildDateTimePlan(StringRef section) {
  const DatePatterns& p = Patterns();
  auto plan = std::make_shared<DateTimePlan>();
  std::string format = section.ToStdString();
  // The three flags must be read before the brackets are removed below, because nothing else tells
  // "[h]" from "h".
  plan->elapsed_hours = boost::regex_search(format, p.elapsed_hours);
  plan->elapsed_minutes = boost::regex_search(format, p.elapsed_minutes);
  plan->elapsed_seconds = boost::regex_search(format, p.elapsed_seconds);
  if (plan->elapsed_hours || plan->elapsed_minutes || plan->elapsed_seconds) {
    // Keeps the letters: "[h]:mm" becomes "h:mm", so the first pass finds an hour before the "mm"
    // and takes it for minutes.
    format = boost::regex_replace(format, p.elapsed_any, "$1");
  }

  // From here on format must not change, since the iterator and both pointers look into its
  // buffer.
  const char* at = format.data();
  const char* const end = format.data() + format.size();
  // A failing search of the first pass costs the square of the length of
  // long letter runs; texts that cannot match skip it (the iterator
  // searches as it is made).
  boost::regex_iterator<const char*> it;
  if (MayHoldMinutesOrMarker(format)) it = boost::regex_iterator<const char*>(at, end, p.first_pass);
  for (const boost::regex_iterator<const char*> last; it != last; ++it) {
    const auto& m = *it;
    AppendLiteral(plan->first_pass, at, m[0].first);
    MinuteReplacement(StringRef(m[0].first, m[0].second), *plan, plan->first_pass);
    at = m[0].second;
  }
  AppendLiteral(plan->first_pass, at, end);

  // Minute digits split no token apart and start none, except where they
  // could continue a fractional-seconds token ("s." or "s.0" before them):
  // there, and next to another insertion, the tokens are found anew on
  // every call.
  plan->tokens_fixed = true;
  for (size_t i = 0; i < plan->first_pass.size(); ++i) {
    const DateItem& item = plan->first_pass[i];
    // An insertion at the very start has nothing before it that its digits could join.
    if (item.kind == DateItemKind::kLiteral || i == 0) continue;
    const DateItem& before = plan->first_pass[i - 1];
    // In "ss.mm:ss" the minutes follow "ss."; written as 05 they give "ss.05", where "ss.0" is a
    // fractional-seconds token that the code itself does not contain.
    if (before.kind != DateItemKind::kLiteral || before.text.back() == '.' || before.text.back() == '0') {
      plan->tokens_fixed = false;
      break;
    }
  }
  if (plan->tokens_fixed) {
    for (const DateItem& item : plan->first_pass) {
      if (item.kind == DateItemKind::kLiteral) {
        // Each literal is split on its own, and the minute insertions between them pass through as
        // they are.
        SplitTokens(item.text, plan->items);
      } else {
        plan->items.push_back(item);
      }
    }
  }
  return plan;
}

}  // namespace formatter_detail

namespace {

// The lists are not owned: they belong to the formatter or to the locale's row, and the pointers
// are meant for one call.
struct NameLists {
  const std::vector<std::string>* months;
  const std::vector<std::string>* months_short;
  const std::vector<std::string>* days;
  const std::vector<std::string>* days_short;
};

// What one call renders. With elapsed brackets hours, minutes and seconds hold totals, so hours
// may exceed 23 and seconds may have a fraction.
struct DateTokenValues {
  const DataFormatter& formatter;
  Int64 year;
  UInt32 month;
  UInt32 day;
  UInt32 weekday;
  Int64 hours;
  double minutes;
  double seconds;
  bool twelve_hour;
  NameLists names;
};

std::string Padded(const DataFormatter& f, double value) {
  return FillDigitSlots(f, "00", StringRef(), 0, kFormatAutomaticPrecision, value);
}

// A null list or an index beyond its end gives an empty name, so a formatter with no names set
// prints nothing there. The empty string is static because a reference to it is returned.
const std::string& NameAt(const std::vector<std::string>* list, size_t index) {
  static const std::string kEmpty;
  return list != nullptr && index < list->size() ? (*list)[index] : kEmpty;
}

void RenderItem(const DateItem& item, const DateTokenValues& v, std::string& out) {
  const DataFormatter& f = v.formatter;
  // On a 12-hour clock 0 becomes 12, 12 stays and 13 becomes 1.
  auto clock_hour = [&]() {
    Int64 h = v.hours;
    if (v.twelve_hour) {
      if (h > 12) {
        h -= 12;
      } else if (h == 0) {
        h = 12;
      }
    }
    return static_cast<double>(h);
  };
  switch (item.kind) {
    case DateItemKind::kLiteral:
      out += item.text;
      break;
    case DateItemKind::kMinutesPadded:
      out += Padded(f, v.minutes);
      break;
    case DateItemKind::kMinutesPlain:
      out += NumberToText(v.minutes);
      break;
    case DateItemKind::kFractionalSeconds:
      // The count of "s" sets the integer slots and the count of "0" the decimals: "ss.00" passes
      // "00", "00" and 2.
      out += FormatDecimalText(f, NumberToText(v.seconds), item.decimals, std::string(item.seconds, '0'),
                               std::string(item.decimals, '0'));
      break;
    case DateItemKind::kSeconds2:
      // Rounding matters for elapsed seconds, which may carry a fraction: 90.5 becomes 91. Clock
      // seconds are whole already.
      out += Padded(f, std::floor(v.seconds + 0.5));
      break;
    case DateItemKind::kSeconds1:
      out += NumberToText(std::floor(v.seconds + 0.5));
      break;
    case DateItemKind::kHours2:
      out += Padded(f, clock_hour());
      break;
    case DateItemKind::kHours1:
      out += NumberToText(clock_hour());
      break;
    case DateItemKind::kDayName:
      // Weekday 0 is Sunday, as serial day 1 shows: (6 + 1) % 7 = 0. The lists of day names must
      // start with Sunday to fit.
      out += NameAt(v.names.days, v.weekday);
      break;
    case DateItemKind::kDayNameShort:
      out += NameAt(v.names.days_short, v.weekday);
      break;
    case DateItemKind::kDay2:
      out += Padded(f, v.day);
      break;
    case DateItemKind::kDay1:
      out += NumberToText(v.day);
      break;
    case DateItemKind::kMonthLetter: {
      // English under every locale.
      static const char* const kShort[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                             "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
      out.push_back(kShort[(v.month - 1) % 12][0]);
      break;
    }
    case DateItemKind::kMonthName:
      // Months count from 1 and the list from 0.
      out += NameAt(v.names.months, v.month - 1);
      break;
    case DateItemKind::kMonthNameShort:
      out += NameAt(v.names.months_short, v.month - 1);
      break;
    case DateItemKind::kMonth2:
      out += Padded(f, v.month);
      break;
    case DateItemKind::kMonth1:
      out += NumberToText(v.month);
      break;
    case DateItemKind::kYear4:
      out += NumberToText(static_cast<double>(v.year));
      break;
    case DateItemKind::kYear2: {
      const std::string year = NumberToText(static_cast<double>(v.year));
      // Drops the first two characters, so 1999 is shown as "99".
      if (year.size() > 2) out.append(year, 2, std::string::npos);
      break;
    }
    case DateItemKind::kAmPm:
      // Reads the stored hours and not clock_hour, which has already folded 13 into 1. Noon gives
      // PM and midnight AM.
      out += v.hours > 11 ? "PM" : "AM";
      break;
    case DateItemKind::kNothing:
      break;
  }
}

// Builds the plan for a section on first use and keeps it in the formatter. The map is changed
// without a lock, so calls on one formatter must not overlap. The returned pointer shares
// ownership of the plan.
std::shared_ptr<const DateTimePlan> PlanFor(DataFormatter& f, const std::string& section) {
  auto found = f.m_date_plans.find(std::string_view(section));
  if (found != f.m_date_plans.end()) return found->second;
  auto plan = BuildDateTimePlan(section);
  f.m_date_plans.emplace(section, plan);
  return plan;
}

}  // namespace

// Expects the value in the bottom record and the section text in the top one. On success it pushes
// the finished text and pops the top record; AssignResultValue is the step compiled to follow it.
void FormatAsDateTimeNormal(DataFormatter& f) {
  if (IsSealed(f)) return;
  // More than one record is required, so that the top, which is popped at the end, is not the
  // bottom one holding the value.
  if (!(f.m_variable_stack.size() > 1 && Top(f).m_str1)) {
    ThrowPrecondition("object.m_variable_stack.size() > 1 && object.m_variable_stack.back().m_str1",
                      "FormatAsDateTimeNormal");
  }
  const ParsedNumber parsed = ParseDouble(Bottom(f).m_value);
  if (!parsed.ok) {
    // A value that does not parse as a number is passed on unchanged as text, and the record is
    // popped just as on success.
    PushString(f, Bottom(f).m_value);
    f.m_variable_stack.pop_back();
    return;
  }
  const double v = parsed.value;
  // Written as a negated range so that NaN fails too. It must precede the cast below, because
  // converting a double that does not fit an Int64 is undefined.
  if (!(v >= kFirstSerial && v <= kLastSerial)) ThrowYearRange();
  // Rounds to the nearest microsecond, which absorbs the small error of a binary fraction of a
  // day. 1.5 gives 129600000000, which is noon on 1899-12-31.
  const Int64 microseconds = static_cast<Int64>(std::floor(86400.0 * v * 1000000.0 + 0.5));
  const SerialDateParts parts = SplitSerialDate(microseconds);
  const std::shared_ptr<const DateTimePlan> plan = PlanFor(f, *Top(f).m_str1);

  Int64 hours = static_cast<Int64>(parts.hour);
  double minutes = parts.minute;
  double seconds = parts.second;
  if (plan->elapsed_hours || plan->elapsed_minutes || plan->elapsed_seconds) {
    // The total in milliseconds, rounded before the divisions below. For 1.25 it is 108000000, so
    // "[h]:mm" shows 30 hours and 0 minutes, and "[m]" shows 1800.
    const double total = std::floor(24.0 * v * 60 * 60 * 1000 + 0.5);
    if (plan->elapsed_hours) hours = static_cast<Int64>(std::floor(total / 3600000.0));
    if (plan->elapsed_minutes) minutes = std::floor(total / 60000.0);
    // Not floored, unlike the hours and minutes, so that "[s].00" can show the fraction.
    if (plan->elapsed_seconds) seconds = total / 1000.0;
  }

  NameLists names{&f.m_months, &f.m_months_short, &f.m_days, &f.m_days_short};
  // A locale takes the place of all four name lists of the formatter; the two sources are not
  // mixed.
  if (!f.m_locale.empty()) {
    const MonthDayNames& row = GetMonthDayNamesRef(GetLanguageIndex(f.m_locale));
    names = NameLists{&row.m_months, &row.m_months_short, &row.m_days, &row.m_days_short};
  }
  const DateTokenValues values{f,       parts.year, parts.month, parts.day,         parts.weekday,
                               hours,   minutes,    seconds,     plan->twelve_hour, names};

  std::string out;
  if (plan->tokens_fixed) {
    // The usual tokens were found when the plan was built, so no pattern is run here for the
    // value.
    for (const DateItem& item : plan->items) RenderItem(item, values, out);
  } else {
    // The minutes are written first and the tokens found in the whole text.
    std::string rewritten;
    // This first rendering writes the literals as they are and the minutes as digits. Splitting
    // the result then lets those digits join an "ss." before them.
    for (const DateItem& item : plan->first_pass) RenderItem(item, values, rewritten);
    std::vector<DateItem> items;
    SplitTokens(rewritten, items);
    for (const DateItem& item : items) RenderItem(item, values, out);
  }
  // The section text in the top record is no longer needed by now, as the plan holds its own
  // copies, so the record can be popped.
  PushString(f, std::move(out));
  f.m_variable_stack.pop_back();
}

}  // namespace Common
}  // namespace zel
