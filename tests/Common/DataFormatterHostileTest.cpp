// DataFormatter on codes and values no real document holds: each call ends
// with a result or one of the formatter's errors.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "Common/DataFormatter.h"
#include "Common/Exception.h"

namespace zel {
namespace Common {
namespace {

// The outcome of one call: its text, or the kind of error it raised.
std::string Outcome(DataFormatter& f, const std::string& value, UInt32 kind, const std::string& code) {
  try {
    return f.Format(value, kind, code, "").text;
  } catch (const Exception& e) {
    return std::string("error: ") + e.GetMessage();
  } catch (const std::out_of_range& e) {
    return std::string("range: ") + e.what();
  } catch (const std::runtime_error& e) {
    // The regular-expression engine's resource limits.
    return std::string("regex: ") + e.what();
  }
}

std::string Repeat(const std::string& piece, size_t bytes) {
  std::string out;
  while (out.size() + piece.size() <= bytes) out += piece;
  return out;
}

TEST(FormatterHostile, LongCodes) {
  constexpr size_t k64 = 64 * 1024;
  DataFormatter f;
  EXPECT_EQ("1235", Outcome(f, "1234.5", 1, std::string(k64, '#')));
  EXPECT_EQ(std::string(k64, '"'), Outcome(f, "1234.5", 1, std::string(k64, '"')));
  EXPECT_EQ(std::string(k64, '['), Outcome(f, "1234.5", 1, std::string(k64, '[')));
  EXPECT_EQ("", Outcome(f, "1234.5", 1, std::string(k64, ';')));
  EXPECT_EQ("", Outcome(f, "x", 5, "@" + std::string(k64, ';')));
  const std::string fractions = Repeat("0/", k64);
  const std::string improper = Outcome(f, "1234.5", 1, fractions);
  EXPECT_EQ("2469/", improper.substr(0, 5));
  EXPECT_EQ(5 + fractions.size() - 2, improper.size());
  // Fraction digits longer than the number reader takes count as zeros.
  EXPECT_EQ("1." + std::string(k64, '0'), Outcome(f, "1.5", 1, "0." + std::string(k64, '0')));
  EXPECT_EQ("1.50", Outcome(f, "1.5", 1, "0." + std::string(2, '0')));
  EXPECT_EQ(std::string(k64, '.'), Outcome(f, "2.5", 1, std::string(k64, '.')));
  // A step of 65536 digits has no power of ten: nothing is scaled.
  EXPECT_EQ("2E+0", Outcome(f, "2.5", 1, std::string(k64, '#') + "E+0"));
  for (const char* piece : {"[", "h", "m", "s.", "[h]", "\"a", "mm:ss ", "0,", "e-", "%", "[$]", "*"}) {
    SCOPED_TRACE(piece);
    const std::string code = Repeat(piece, 16 * 1024);
    Outcome(f, "45000.25", 2, code);
    Outcome(f, "1234.5", 1, code);
  }
}

TEST(FormatterHostile, ExtremeValues) {
  DataFormatter f;
  std::string digits;
  for (int i = 0; i < 400; ++i) digits.push_back(static_cast<char>('1' + i % 9));
  const char* codes[] = {"#,##0.00", "0.00E+00", "# ?/?", "?/?", "0%", "0", "General", "# ?\?/?\?"};
  const std::string values[] = {"1e308", "-1e308", "inf", "-inf", "nan", "5e-324", "-5e-324", digits,
                                "-" + digits, "0." + std::string(398, '0') + "1"};
  for (const char* code : codes) {
    for (const auto& value : values) {
      SCOPED_TRACE(std::string(code) + " " + value.substr(0, 20));
      const std::string out = Outcome(f, value, 1, code);
      EXPECT_EQ(std::string::npos, out.find("error")) << out;
    }
  }
  EXPECT_EQ("inf", Outcome(f, digits, 1, "0"));
  EXPECT_EQ("1.00E+308", Outcome(f, "1e308", 1, "0.00E+00"));
  EXPECT_EQ("4.94E-324", Outcome(f, "5e-324", 1, "0.00E+00"));
  EXPECT_EQ("-1.00E+308", Outcome(f, "-1e308", 1, "0.00E+00"));
  // Whole parts and numerators beyond 64 bits.
  EXPECT_EQ("100000000000000000000 ", Outcome(f, "1e20", 1, "# ?/?"));
  EXPECT_EQ("-100000000000000000000 ", Outcome(f, "-1e20", 1, "# ?/?"));
  EXPECT_EQ("100000000000000000000/1", Outcome(f, "1e20", 1, "?/?"));
  EXPECT_EQ("20000000000000000000/2", Outcome(f, "1e19", 1, "?/2"));
  EXPECT_EQ("18000000000000000000/2", Outcome(f, "9e18", 1, "?/2"));
}

TEST(FormatterHostile, DenominatorSlots) {
  DataFormatter f;
  auto trimmed = [](std::string s) {
    std::string out;
    for (char c : s)
      if (c != ' ') out.push_back(c);
    return out;
  };
  // 15 slots: the search for 1e-14 walks about 10^14 mediants one by one.
  const std::string fifteen = "# " + std::string(15, '?') + "/" + std::string(15, '?');
  EXPECT_EQ("1/100000000000000", trimmed(Outcome(f, "1e-14", 1, fifteen)));
  // 30 slots search as 19 do.
  const std::string thirty = "# " + std::string(30, '?') + "/" + std::string(30, '?');
  const std::string nineteen = "# " + std::string(30, '?') + "/" + std::string(19, '?');
  for (const char* value : {"0.3", "0.333", "3.14159265358979", "1e-14", "0.9999999", "2.5", "1e-300"}) {
    SCOPED_TRACE(value);
    EXPECT_EQ(trimmed(Outcome(f, value, 1, nineteen)), trimmed(Outcome(f, value, 1, thirty)));
  }
  EXPECT_EQ("3/10", trimmed(Outcome(f, "0.3", 1, thirty)));
  EXPECT_EQ("3/10", trimmed(Outcome(f, "0.3", 1, std::string(30, '?') + "/" + std::string(30, '?'))));
}

TEST(FormatterHostile, SerialsOutsideTheCalendar) {
  DataFormatter f;
  for (const char* value : {"2958832", "3e6", "1e18", "1e300", "-0.5", "-1", "-1e18", "inf", "nan"}) {
    SCOPED_TRACE(value);
    EXPECT_EQ("range: Year is out of valid range: 1400..10000", Outcome(f, value, 2, "yyyy-mm-dd"));
    EXPECT_EQ("range: Year is out of valid range: 1400..10000", Outcome(f, value, 2, "[h]:mm:ss.000"));
    EXPECT_EQ("range: Year is out of valid range: 1400..10000", Outcome(f, value, 2, "General"));
  }
}

TEST(FormatterHostile, ACodeThatFailsToCompileLeavesNoProgram) {
  DataFormatter f;
  // Each escaped character is a literal with a longer placeholder than the
  // last; the compiler refuses codes with more than it can hold.
  const std::string many = Repeat("\\a", 2 * 1001);
  const std::string outcome = Outcome(f, "1", 1, many);
  EXPECT_EQ("error: Format code holds more than 1000 literal texts", outcome);
  EXPECT_EQ(0u, f.GetCacheSize());
  // The same code fails again rather than running half a program.
  EXPECT_EQ(outcome, Outcome(f, "1", 1, many));
  EXPECT_EQ(0u, f.GetCacheSize());
  EXPECT_EQ(Repeat("a", 1000), Outcome(f, "1", 1, Repeat("\\a", 2 * 1000)));
  EXPECT_EQ(1u, f.GetCacheSize());
}

}  // namespace
}  // namespace Common
}  // namespace zel
