// DataFormatter through its public road: value, kind, code and locale in,
// text, pattern and colour out.
#include <gtest/gtest.h>

#include <clocale>
#include <optional>
#include <stdexcept>
#include <string>

#include "Common/DataFormatter.h"
#include "Common/DataFormatterLocale.h"
#include "Common/Exception.h"

namespace zel {
namespace Common {
namespace {

constexpr UInt32 kRed = 0xFFFF0000u;
constexpr UInt32 kBlue = 0xFF0000FFu;

struct Case {
  const char* value;
  UInt32 kind;
  const char* code;
  const char* locale;
  const char* text;
  const char* pattern = nullptr;  // nullptr: not checked
  std::optional<UInt32> colour = std::nullopt;
};

void Check(const Case* begin, const Case* end) {
  for (const Case* c = begin; c != end; ++c) {
    SCOPED_TRACE(std::string("value '") + c->value + "' kind " + std::to_string(c->kind) + " code '" + c->code +
                 "' locale '" + c->locale + "'");
    DataFormatter f;
    const FormatResult r = f.Format(c->value, c->kind, c->code, c->locale);
    EXPECT_EQ(c->text, r.text);
    if (c->pattern != nullptr) {
      EXPECT_EQ(c->pattern, r.pattern);
    }
    EXPECT_EQ(c->colour, r.color);
  }
}

template <size_t N>
void Check(const Case (&cases)[N]) {
  Check(cases, cases + N);
}

class DataFormatterTest : public ::testing::Test {
 protected:
  void SetUp() override { std::setlocale(LC_ALL, "C"); }
};

TEST_F(DataFormatterTest, WorkedRunAndTheCallersDateCode) {
  const Case cases[] = {
      {"-1234.5", 1, "#,##0.00;[Red]-#,##0.00", "", "-1,234.50", "-#,##0.00", kRed},
      {"1234.5", 1, "#,##0.00;[Red]-#,##0.00", "", "1,234.50", "#,##0.00"},
      // The flow document's PDF date: the zone is written as the code has it.
      {"45000.5", 2, ":YYYYMMDDHHmmSS-07'00'", "", ":20230315120000-07'00'", ":YYYYMMDDHHmmSS-07'00'"},
  };
  Check(cases);
}

TEST_F(DataFormatterTest, PassThroughAndEmptyCode) {
  const Case cases[] = {
      {"not a number", 1, "general", "", "not a number", ""},
      {"not a number", 1, "GENERAL", "", "not a number", ""},
      {"not a number", 5, "@", "", "not a number", ""},
      {"x", 1, "", "", "x", ""},
      {"x", 2, "", "", "x", ""},
      // Only the whole code passes through, and only for kinds 1 and 5.
      {"45000", 2, "General", "", "[15]", "General"},
      {"1234.5", 1, "General;General", "", "1,234.50", "General"},
      // A kind-5 value meets three sections that all test for numbers.
      {"x", 5, "0;0;0", "", "", ""},
      {"x", 7, "0", "", "", ""},
  };
  Check(cases);
}

TEST_F(DataFormatterTest, TheCacheKeepsOneProgramPerCode) {
  DataFormatter f;
  EXPECT_EQ("1.23E+04", f.Format("12345", 1, "0.00E+00", "").text);
  EXPECT_EQ("9.88E-01", f.Format("0.9876", 1, "0.00E+00", "").text);
  EXPECT_EQ(1u, f.GetCacheSize());
  // Codes that differ only in case are two entries with the same behaviour.
  EXPECT_EQ("1.23E+04", f.Format("12345", 1, "0.00e+00", "").text);
  EXPECT_EQ(2u, f.GetCacheSize());
  // Pass-through and empty codes compile nothing.
  f.Format("1", 1, "General", "");
  f.Format("1", 1, "", "");
  EXPECT_EQ(2u, f.GetCacheSize());
}

TEST_F(DataFormatterTest, ACallAfterAFailingOneStartsClean) {
  DataFormatter f;
  try {
    f.Format("abc", 1, "#,##0.00", "");
    FAIL() << "a number section took a text";
  } catch (const Exception& e) {
    EXPECT_STREQ("Cannot convert from string to double", e.GetMessage());
    EXPECT_STREQ("StringToDouble", e.GetFunction());
  }
  // The failed call left its entries on the stacks.
  EXPECT_FALSE(f.m_variable_stack.empty());
  const FormatResult r = f.Format("-1234.5", 1, "#,##0.00;[Red]-#,##0.00", "");
  EXPECT_EQ("-1,234.50", r.text);
  EXPECT_EQ(std::optional<UInt32>(kRed), r.color);
  // The value record is the bottom entry again; the two condition entries
  // stay on the return stack until the next call.
  EXPECT_EQ(1u, f.m_variable_stack.size());
  EXPECT_EQ(2u, f.m_return_stack.size());
  EXPECT_EQ("1.00", f.Format("1", 1, "0.00", "").text);
}

TEST_F(DataFormatterTest, ErrorsReachTheCaller) {
  DataFormatter f;
  EXPECT_THROW(f.Format(" 12 x", 1, "0.0", ""), Exception);
  try {
    f.Format("2958832", 2, "yyyy-mm-dd", "");
    FAIL();
  } catch (const std::out_of_range& e) {
    EXPECT_STREQ("Year is out of valid range: 1400..10000", e.what());
  }
  // Text sections and date sections take any text.
  EXPECT_EQ("(x)", f.Format("x", 1, "(@)", "").text);
  // Under number conditions a text selects no section and raises nothing.
  EXPECT_EQ("", f.Format("abc", 1, "#,##0.00;[Red]-#,##0.00", "").text);
  EXPECT_EQ("abc", f.Format("abc", 2, "yyyy-mm-dd", "").text);
}

TEST_F(DataFormatterTest, DigitSlotsGroupingAndOverflow) {
  const Case cases[] = {
      {"1234567", 1, "#,##0", "", "1,234,567", "#,##0"},
      {"-1234", 1, "#,##0", "", "-1,234", "#,##0"},
      {"0", 1, "#,##0", "", "0", "#,##0"},
      {"0", 1, "#,###", "", "", "#,###"},
      {"0.4", 1, "#", "", "", "#"},
      {"-0.4", 1, "0", "", "-0", "0"},
      {"2.5", 1, "0", "", "3", "0"},
      {"-2.5", 1, "0", "", "-3", "0"},
      {"42", 1, "00000", "", "00042", "00000"},
      {"42", 1, "???", "", " 42", "???"},
      {"12345", 1, "0", "", "12345", "0"},
      {"12345", 1, "(#)", "", "(12345)", "(#)"},
      {"-5", 1, "000", "", "0-5", "000"},
      {"1e20", 1, "#,##0", "", "100,000,000,000,000,000,000", "#,##0"},
      {"12345678901234567890", 1, "#,##0", "", "12,345,678,901,234,600,000", "#,##0"},
      {"inf", 1, "0", "", "inf", "0"},
      {"2.99999999999", 1, "0.0", "", "3.0", "0.0"},
      // "0,0,0": the second separator follows a slot taken by the first match.
      {"12345", 1, "0,0,0", "", "12,34,5", "0,0,0"},
      // A placeholder written in the code names the second literal; this
      // code has none, so it reads "$".
      {"1234", 1, "[$$]#,##0", "", "$1,234", "$#,##0"},
      {"1234.5", 1, "#,##0.00", "", "1,234.50", "#,##0.00"},
      {"1.5", 1, "0.0#", "", "1.50", "0.0#"},
      {"12", 1, "0.", "", "12.", "0."},
      {"-0.004", 1, "0.00", "", "-0.00", "0.00"},
  };
  Check(cases);
}

TEST_F(DataFormatterTest, FractionsAndScientificNotation) {
  const Case cases[] = {
      {"1.5", 1, "# ?/?", "", "1 1/2", "# ?/?"},
      {"0.3", 1, "# ?/?", "", " 2/7"},
      {"3", 1, "# ?/?", "", "3 "},
      {"0", 1, "# ?/?", "", " "},
      {"1.3", 1, "# ?/?", "", "1 1/3"},
      {"1.99", 1, "# ?/?", "", "2 "},
      {"-1.99", 1, "# ?/?", "", "-2 "},
      {"-1.5", 1, "# ?/?", "", "-1 1/2"},
      {"2.004", 1, "# ?/?", "", "2 "},
      // Between -1 and 0 the numerator carries the sign.
      {"-0.5", 1, "# ?/?", "", " -1/2"},
      {"-0.25", 1, "0 ?/?", "", "0 -1/4"},
      {"-1.5", 1, "?/?", "", "-3/2"},
      {"0", 1, "?/?", "", "0/1"},
      {"1.3", 1, "# ?/8", "", "1 2/8"},
      {"0.5", 1, "# ?/16", "", " 8/16"},
      {"0.333", 1, "# ?\?/?\?", "", "  1/ 3"},
      {"12345", 1, "0.00E+00", "", "1.23E+04", "0.00E+00"},
      {"0.005", 1, "0.00E+00", "", "5.00E-03"},
      {"9.9996", 1, "0.00E+00", "", "1.00E+01"},
      {"-12345", 1, "0.00E+00", "", "-1.23E+04"},
      {"0", 1, "0.00E+00", "", "0.00E+00"},
      {"1", 1, "0.00E+00", "", "1.00E+00"},
      {"100", 1, "0.00E+00", "", "1.00E+02"},
      {"0.0001", 1, "0.00E+00", "", "1.00E-04"},
      {"15", 1, "0E+0", "", "2E+1"},
      {"12345", 1, "##0.0E+0", "", "12.3E+3"},
      {"0.5", 1, "##0.0E+0", "", "500.0E-3"},
      // The mantissa rounds as printf does (ties to even), unlike "0.0".
      {"1250", 1, "0.0E+00", "", "1.2E+03"},
      {"1.25", 1, "0.0", "", "1.3"},
      {"12345", 1, "0.00e-00", "", "1.23E+04"},
  };
  Check(cases);
}

TEST_F(DataFormatterTest, SectionsLiteralsAndBrackets) {
  const Case cases[] = {
      {"-5", 1, "0;;0", "", "", ""},
      {"5", 1, "0;;0", "", "5", "0"},
      {"x", 5, "0;0;0;\"four\";\"five\"", "", "four", "four"},
      {"1.5", 1, "0.00 \\h", "", "1.50 h", "0.00 h"},
      {"1.5", 1, "0.00 h", "", "", ""},
      {"1.5", 2, "0.00 h", "", "0.00 12", "0.00 h"},
      {"5", 1, "0\\;0", "", "0;5", "0;0"},
      {"5", 1, "0\";\"0", "", "0;5", "0;0"},
      {"5", 1, "0_)", "", "5 ", "0 "},
      {"5", 1, "0*-", "", "5", "0"},
      {"5", 1, "[RED]0", "", "5", "0", kRed},
      {"5", 1, "[red]0", "", "5", "0", kRed},
      {"5", 1, "[Red][Blue]0", "", "5", "0", kRed},
      {"5", 1, "[Blue]0;[Red]0", "", "5", "0", kBlue},
      {"3", 1, "[<-5]0", "", "3", "0"},
      {"-3", 1, "[<-5]0", "", "-3", "0"},
      {"1234", 1, "[$-409]#,##0", "", "1,234", "#,##0"},
      {"0.125", 1, "0%", "", "13%", "0%"},
      {"0.125", 1, "0%%", "", "13%%", "0%%"},
      {"0.125", 1, "0.0%", "", "12.5%", "0.0%"},
      {"1234567", 1, "#,##0,.0", "", "1,234.6", "#,##0,.0"},
      {"1234567", 1, "#,##0,", "", "1,234,567,", "#,##0,"},
      {"12345", 1, "0.00E00", "", "12345.00E00", "0.00E00"},
      {"1.5", 1, ".00", "", "1.50", ".00"},
      {"5", 1, "General;@", "", "5.00", "General"},
      {"-5", 1, "General;@", "", "-5", "@"},
      {"abc", 1, "General;@", "", "", ""},
      {"-5", 1, "[>100]0.00;0", "", "-5.00", "0.00"},
      {"5", 1, "\"No.\" 0", "", "No. 5", "No. 0"},
      {"2.5", 1, "No. 0", "", "No. 3", "No. 0"},
      // A letter before the only point: not a decimal point.
      {"1234.5", 1, "#,##0 Nr.", "", "1,235 Nr.", "#,##0 Nr."},
      {"x", 1, "\"a\"@\"b\"", "", "axb", "a@b"},
      // A value text that looks like a placeholder is read as one too.
      {"[$]", 5, "@\"!\"", "", "!!", "@!"},
  };
  Check(cases);
}

TEST_F(DataFormatterTest, DatesAndTimes) {
  const Case cases[] = {
      {"45000", 2, "yyyy-mm-dd", "", "2023-03-15", "yyyy-mm-dd"},
      {"45000", 2, "dddd, mmmm d, yyyy", "", "Wednesday, March 15, 2023"},
      {"45000", 2, "m/d/yy", "", "3/15/23"},
      {"45000", 2, "ddd dd mmm", "", "Wed 15 Mar"},
      {"0.5", 2, "hh:mm:ss", "", "12:00:00"},
      {"0.75", 2, "h:mm AM/PM", "", "6:00 PM"},
      {"0", 2, "h AM/PM", "", "12 AM"},
      {"0.75", 2, "h:mm a/p", "", "6:00 PM"},
      {"1.5", 2, "[h]:mm", "", "36:00", "[h]:mm"},
      {"1.5", 2, "[mm]:ss", "", "2160:00"},
      {"1.5", 2, "h:mm", "", "12:00"},
      {"0.999999", 2, "hh:mm:ss", "", "24:00:00"},
      {"0.999999", 2, "yyyy-mm-dd", "", "1899-12-30"},
      {"0.41667361111111111", 2, "hh:mm:ss", "", "10:00:01"},
      {"0.41667361111111111", 2, "hh:mm:ss.00", "", "10:00:01.00"},
      {"0.000017361111111111112", 2, "[ss].000", "", "01.500"},
      {"45000.5", 2, "YYYY-MM-DD HH:MM:SS", "", "2023-03-15 12:00:00"},
      {"45000.75", 2, "HH:MM:SS.0", "", "18:00:00.0"},
      {"45000", 2, "mmmmm", "", "M"},
      {"45000", 2, "mmmmm", "de-DE", "M"},
      {"abc", 2, "yyyy-mm-dd", "", "abc"},
      {"1", 2, "yyyy-mm-dd", "", "1899-12-31"},
      {"60", 2, "yyyy-mm-dd", "", "1900-02-28"},
      {"61", 2, "yyyy-mm-dd", "", "1900-03-01"},
      {"2958831", 2, "yyyy-mm-dd", "", "10000-12-31"},
      {"2958831", 2, "yy", "", "000"},
      {"45000", 2, "yyyyy", "", "2023y"},
      {"45000", 2, "[d]", "", "[15]"},
      // "[H]" is no elapsed bracket: the compiler drops it, and "mm" with no
      // hours before it is the month. "[h]" acts on hours only.
      {"1.5", 2, "[H]:mm", "", ":12", ":mm"},
      {"1.5", 2, "[h]:mm:ss", "", "36:00:00"},
      {"1.75", 2, "[h] AM/PM", "", "30 PM"},
      // "m" right after hours, or right before seconds, is minutes.
      {"45000.5104166667", 2, "mm/dd hh:mm", "", "03/15 12:15"},
      {"45000.5104166667", 2, "m:ss", "", "15:00"},
      // Kind 1 values do not reach date sections.
      {"45000", 1, "yyyy", "", "", ""},
  };
  Check(cases);
}

TEST_F(DataFormatterTest, NamesFollowTheLocale) {
  // 45000 is Wednesday 2023-03-15; 44997 the Sunday before.
  const Case cases[] = {
      {"45000", 2, "mmmm mmm", "de-DE", "März Mrz"},
      {"45000", 2, "mmmm mmm", "de-CH", "März Mär"},
      {"45000", 2, "mmmm", "DE", "März"},
      {"45000", 2, "mmmm", "de-CH-1996", "März"},
      {"44997", 2, "ddd", "zh-TW", "週日"},
      {"44997", 2, "ddd", "zh-CN", "周日"},
      {"45000", 2, "dddd", "ru", "Среда"},
      {"45001", 2, "dddd", "ru", "Четверг"},
      {"45003", 2, "dddd", "ru", "Суббота"},
      {"45000", 2, "dddd", "nn", "Wednesday"},
      {"45000", 2, "dddd", "nn-NO", "onsdag"},
      {"45000", 2, "mmmm", "ca", "March"},
      {"45000", 2, "mmmm", "ca-ES", "març"},
      {"45000", 2, "mmmm dddd", "en-US", "March Wednesday"},
      {"45000", 2, "mmmm dddd", "ja-JP", "March Wednesday"},
      {"45000", 2, "mmmm dddd", "ar", "March Wednesday"},
      {"45000", 2, "mmmm dddd", "xx", "March Wednesday"},
      {"45000", 2, "mmmm dddd", "x", "March Wednesday"},
      {"45000", 2, "ddd", "da", "ons."},
      {"45000", 2, "mmm", "hu", "márc"},
  };
  Check(cases);
}

TEST(LanguageIndex, Tags) {
  const struct {
    const char* tag;
    UInt32 index;
  } cases[] = {
      {"de-CH", 27}, {"DE_ch", 27}, {"de", 8},      {"de-AT", 8},     {"en", 32},    {"en-US", 32},
      {"en-GB", 33}, {"en-UK", 33}, {"en-CA", 34},  {"en-AU", 5},     {"en-CH", 25}, {"en-US-x", 32},
      {"zh-TW", 35}, {"zh-CN", 2},  {"zh_tw", 35},  {"zh", 2},        {"fr-CH", 26}, {"it-CH", 28},
      {"rm-CH", 29}, {"rm", 0},     {"ca-ES", 23},  {"ca", 0},        {"nn-NO", 18}, {"nn", 0},
      {"nb", 17},    {"in", 12},    {"id-ID", 12},  {"fi", 6},        {"lt", 16},    {"vi", 31},
      {"th", 30},    {"sv-SE", 24}, {"es", 22},     {"pt-BR", 20},    {"pl", 19},    {"ko", 15},
      {"ja", 14},    {"hu", 11},    {"hi", 10},     {"he", 9},        {"fr", 7},     {"da", 3},
      {"nl", 4},     {"ar", 1},     {"ru", 21},     {"it", 13},       {"xx", 0},     {"d", 0},
      {"", 0},       {"es-CH", 22}, {"de-ES", 8},
      // Lower-casing maps code points: U+0130 becomes "i", the Kelvin sign "k".
      {"\xC4\xB0" "d", 12},       {"\xE2\x84\xAA" "o", 15},
      // Characters, not bytes, place the region.
      {"de-\xC3\x9C" "h", 8},     {"\xC3\xA9" "n-US", 0},
      // Bytes that are no UTF-8 are characters of their own.
      {"\xFF" "de", 0},           {"de\xFF" "ch", 27},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.tag);
    EXPECT_EQ(c.index, GetLanguageIndex(c.tag));
  }
}

TEST(MonthDayNames, EveryRowIsWhole) {
  for (UInt32 i = 0; i < 40; ++i) {
    SCOPED_TRACE(i);
    const MonthDayNames names = GetMonthDayNames(i);
    EXPECT_EQ(12u, names.m_months.size());
    EXPECT_EQ(12u, names.m_months_short.size());
    EXPECT_EQ(7u, names.m_days.size());
    EXPECT_EQ(7u, names.m_days_short.size());
  }
  EXPECT_EQ("January", GetMonthDayNames(99).m_months[0]);
  EXPECT_EQ("tir", GetMonthDayNames(3).m_days_short[2]);
  EXPECT_EQ("tir", GetMonthDayNames(17).m_days_short[2]);
  EXPECT_EQ("ene", GetMonthDayNames(4).m_months_short[0]);
  EXPECT_EQ(GetMonthDayNames(12).m_days_short[3], GetMonthDayNames(12).m_days_short[4]);
  EXPECT_EQ("Марта", GetMonthDayNames(21).m_months[2]);
  EXPECT_EQ(GetMonthDayNames(7).m_months, GetMonthDayNames(26).m_months);
  EXPECT_EQ(GetMonthDayNames(2).m_days, GetMonthDayNames(35).m_days);
}

TEST(EscapeForRegex, SpecialCharacters) {
  EXPECT_EQ("\\.", EscapeForRegex("."));
  EXPECT_EQ(",", EscapeForRegex(","));
  EXPECT_EQ("\\$\\'\\(\\)\\*\\+\\.\\?\\[\\]\\^\\{\\|\\}", EscapeForRegex("$'()*+.?[]^{|}"));
  EXPECT_EQ("\\-", EscapeForRegex("\\-"));
}

}  // namespace
}  // namespace Common
}  // namespace zel
