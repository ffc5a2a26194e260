// The functions of ICU opened at run time answer as the ones the linker
// binds: each entry of the table is checked against the function of the
// same name (a swapped or mistyped name would give another answer), and
// the library is looked up only once.
#include <gtest/gtest.h>

#include <unicode/ubidi.h>
#include <unicode/uchar.h>
#include <unicode/ucnv.h>
#include <unicode/uscript.h>
#include <unicode/ustring.h>

#include <string>
#include <vector>

#include "icu/IcuLibrary.h"

using zel::ICU::Icu;

TEST(IcuLibrary, CharacterPropertiesMatchTheLinkedFunctions) {
  const UChar32 points[] = {'a', 'Z', '5', ' ', '\t', 0x00A0, 0x0130, 0x0391, 0x05D0, 0x0627, 0x0660,
                            0x200F, 0x2028, 0x3000, 0x4E00, 0xFF21, 0x1D400, 0x10FFFF, -1};
  for (const UChar32 c : points) {
    SCOPED_TRACE(c);
    EXPECT_EQ(Icu().is_alpha(c), u_isalpha(c));
    EXPECT_EQ(Icu().is_digit(c), u_isdigit(c));
    EXPECT_EQ(Icu().is_whitespace(c), u_isWhitespace(c));
    EXPECT_EQ(Icu().to_lower(c), u_tolower(c));
    EXPECT_EQ(Icu().char_direction(c), u_charDirection(c));
    UErrorCode a = U_ZERO_ERROR, b = U_ZERO_ERROR;
    EXPECT_EQ(Icu().get_script(c, &a), uscript_getScript(c, &b));
    EXPECT_EQ(a, b);
  }
  for (const UErrorCode e : {U_ZERO_ERROR, U_BUFFER_OVERFLOW_ERROR, U_ILLEGAL_ARGUMENT_ERROR})
    EXPECT_STREQ(Icu().error_name(e), u_errorName(e));
  EXPECT_EQ(&Icu(), &Icu());
}

TEST(IcuLibrary, StringsConvertersAndBidiMatchTheLinkedFunctions) {
  const std::string utf8 = "abc \xD7\x90\xD7\x91 12 \xD8\xA7\xD9\x84 \xF0\x9D\x90\x80";
  UErrorCode status = U_ZERO_ERROR;
  std::vector<UChar> units(64);
  int32_t n = 0;
  Icu().str_from_utf8(units.data(), 64, &n, utf8.data(), static_cast<int32_t>(utf8.size()), &status);
  ASSERT_TRUE(U_SUCCESS(status));
  std::vector<UChar> direct(64);
  int32_t m = 0;
  status = U_ZERO_ERROR;
  u_strFromUTF8(direct.data(), 64, &m, utf8.data(), static_cast<int32_t>(utf8.size()), &status);
  ASSERT_EQ(n, m);
  EXPECT_TRUE(std::equal(units.begin(), units.begin() + n, direct.begin()));
  char back[64];
  int32_t k = 0;
  status = U_ZERO_ERROR;
  Icu().str_to_utf8(back, 64, &k, units.data(), n, &status);
  EXPECT_EQ(std::string(back, static_cast<size_t>(k)), utf8);

  // Bidirectional runs of the mixed text, through the table and directly.
  auto runs = [&](bool table) {
    status = U_ZERO_ERROR;
    UBiDi* bidi = table ? Icu().bidi_open() : ubidi_open();
    table ? Icu().bidi_set_para(bidi, units.data(), n, 0, nullptr, &status)
          : ubidi_setPara(bidi, units.data(), n, 0, nullptr, &status);
    const int32_t count = table ? Icu().bidi_count_runs(bidi, &status) : ubidi_countRuns(bidi, &status);
    std::vector<int32_t> out;
    for (int32_t i = 0; i < count; ++i) {
      int32_t start = 0, length = 0;
      const UBiDiDirection d = table ? Icu().bidi_get_visual_run(bidi, i, &start, &length)
                                     : ubidi_getVisualRun(bidi, i, &start, &length);
      out.insert(out.end(), {start, length, static_cast<int32_t>(d)});
    }
    table ? Icu().bidi_close(bidi) : ubidi_close(bidi);
    return out;
  };
  const std::vector<int32_t> through_table = runs(true);
  EXPECT_GT(through_table.size(), 3u);
  EXPECT_EQ(through_table, runs(false));

  // An encoding converter opened through the table converts as one opened directly.
  status = U_ZERO_ERROR;
  UConverter* conv = Icu().cnv_open("ISO-8859-7", &status);
  ASSERT_TRUE(U_SUCCESS(status));
  const UChar greek[] = {0x0391, 0x03B2, 'x', 0};
  char bytes[8] = {};
  const int32_t len = Icu().cnv_from_uchars(conv, bytes, sizeof bytes, greek, 3, &status);
  EXPECT_EQ(std::string(bytes, static_cast<size_t>(len)), "\xC1\xE2x");
  UChar round[8] = {};
  status = U_ZERO_ERROR;
  EXPECT_EQ(Icu().cnv_to_uchars(conv, round, 8, bytes, len, &status), 3);
  EXPECT_EQ(round[0], 0x0391);
  Icu().cnv_close(conv);
}
