/*
 * Checks the text that FormatNumber gives for a number, a format and a language tag, and the
 * choice of format in FormatSignalNumber. Most tests are a local table handed to CheckCases, which
 * compares the entries one by one and goes on after a failure. The tables cover digits, Roman
 * numerals, letters, counting words in four languages and ideographs. Much of the attention goes
 * to the borders where a format gives up and falls back to English words or plain digits.
 */
#include "Layout/FlowDocument/NumberLabels.h"

#include <climits>

#include <gtest/gtest.h>

namespace zel {
namespace Layout {
namespace {

// One row of a table. An empty language gives English words, and formats that do not write words
// are listed with an empty one.
struct LabelCase {
  Int32 value;
  UInt8 format;
  const char* language;
  const char* expected;
};

// The count is passed separately because the array decays to a pointer here; callers take it with
// std::size.
void CheckCases(const LabelCase* cases, std::size_t count) {
  for (std::size_t i = 0; i < count; ++i) {
    const LabelCase& c = cases[i];
    // The format is an eight-bit integer, which a stream would print as a character, hence the
    // conversion to int.
    SCOPED_TRACE(testing::Message() << "value " << c.value << " format " << int(c.format)
                                    << " language '" << c.language << "'");
    EXPECT_EQ(FormatNumber(c.value, c.format, StringRef(c.language)), c.expected);
  }
}

// A format code that is not known gives no digits at all, but the sign is still written: -4 with
// code 200 yields "-". The zero-padded formats set a least width, so 27 is "27" in the two-digit
// form and "00027" in the five-digit one.
TEST(NumberLabels, FormatsTheTableExamples) {
  static const LabelCase kCases[] = {
      {4, eNumberFormatInvalid, "", ""},   {27, eNumberFormatInvalid, "", ""},
      {4, Decimal, "", "4"},               {27, Decimal, "", "27"},
      {4, LowerRoman, "", "iv"},           {27, LowerRoman, "", "xxvii"},
      {4, UpperRoman, "", "IV"},           {27, UpperRoman, "", "XXVII"},
      {4, LowerLetter, "", "d"},           {27, LowerLetter, "", "aa"},
      {4, UpperLetter, "", "D"},           {27, UpperLetter, "", "AA"},
      {4, Ordinal, "", "4th"},             {27, Ordinal, "", "27th"},
      {4, OrdinalText, "", "Fourth"},      {27, OrdinalText, "", "Twenty-seventh"},
      {4, ChineseCounting, "", "四"},      {27, ChineseCounting, "", "二十七"},
      {4, ChineseCountingThousand, "", "四"}, {27, ChineseCountingThousand, "", "二十七"},
      {4, CardinalText, "", "Four"},       {27, CardinalText, "", "Twenty-seven"},
      {4, DecimalZero, "", "04"},          {27, DecimalZero, "", "27"},
      {4, DecimalDoubleZero, "", "004"},   {27, DecimalDoubleZero, "", "027"},
      {4, DecimalTripleZero, "", "0004"},  {27, DecimalTripleZero, "", "0027"},
      {4, DecimalQuadrupleZero, "", "00004"}, {27, DecimalQuadrupleZero, "", "00027"},
      {4, ArabicAlpha, "", "\u062B"},      {27, ArabicAlpha, "", "\u0648"},
      {4, ArabicAbjad, "", "\u062F"},      {27, ArabicAbjad, "", "\u0638"},
      {4, 17, "", ""},                     {-4, 200, "", "-"},
  };
  CheckCases(kCases, std::size(kCases));
}

// Zero has no Roman, letter or word form and gives an empty label, while decimal and ordinal
// digits do show it. Letters repeat instead of counting on: 28 is "bb", and 53 is "aaa" because 52
// / 26 + 1 = 3 copies of letter 52 % 26 = 0. The ordinals from 11 to 13 take "th" also after a
// hundred, so 111 is "111th" but 101 is "101st". Arabic letters start over at 29, with a
// zero-width non-joiner between the copies.
TEST(NumberLabels, ZeroNegativesAndUnboundedCodes) {
  static const LabelCase kCases[] = {
      {0, Decimal, "", "0"},
      {0, DecimalZero, "", "00"},
      {0, LowerRoman, "", ""},
      {0, UpperLetter, "", ""},
      {0, Ordinal, "", "0th"},
      {0, CardinalText, "", ""},
      {0, CardinalText, "fr", ""},
      {0, CardinalText, "de", ""},
      {0, CardinalText, "es", ""},
      {0, OrdinalText, "de", ""},
      {0, OrdinalText, "fr", ""},
      {-5, LowerRoman, "", "-v"},
      {-1, UpperLetter, "", "-A"},
      {26, LowerLetter, "", "z"},
      {28, LowerLetter, "", "bb"},
      {52, LowerLetter, "", "zz"},
      {53, LowerLetter, "", "aaa"},
      {3999, UpperRoman, "", "MMMCMXCIX"},
      {4000, UpperRoman, "", "MMMM"},
      {11, Ordinal, "", "11th"},
      {12, Ordinal, "", "12th"},
      {13, Ordinal, "", "13th"},
      {111, Ordinal, "", "111th"},
      {101, Ordinal, "", "101st"},
      {22, Ordinal, "", "22nd"},
      {23, Ordinal, "", "23rd"},
      {1, ArabicAlpha, "", "\u0623"},
      {28, ArabicAlpha, "", "\u064A"},
      {29, ArabicAlpha, "", "\u0623\u200C\u0623"},
      // The most negative value keeps its magnitude.
      {INT_MIN, Decimal, "", "-2147483648"},
      {INT_MIN, Ordinal, "", "-2147483648th"},
      // Growing labels turn decimal above the repeat cap.
      {INT_MAX, LowerLetter, "", "2147483647"},
      {INT_MAX, UpperRoman, "", "2147483647"},
      {INT_MIN, ArabicAbjad, "", "-2147483648"},
      {INT_MAX, DecimalQuadrupleZero, "", "2147483647"},
  };
  CheckCases(kCases, std::size(kCases));
}

TEST(NumberLabels, RepeatedLabelsStopAtTheCap) {
  // The largest number that still fits: its label is "z" repeated exactly kMaxLabelRepeat times.
  const UInt32 last_letters = kMaxLabelRepeat * 26;
  EXPECT_EQ(FormatNumber(static_cast<Int32>(last_letters), LowerLetter, "").size(), kMaxLabelRepeat);
  // One more would need one copy above the cap, so the label turns into plain digits.
  EXPECT_EQ(FormatNumber(static_cast<Int32>(last_letters + 1), LowerLetter, ""),
            std::to_string(last_letters + 1));
  // Roman numerals have no sign above M, so thousands pile up as repeated M, and the same cap
  // applies to them.
  const std::string roman = FormatNumber(static_cast<Int32>(kMaxLabelRepeat * 1000), UpperRoman, "");
  EXPECT_EQ(roman, std::string(kMaxLabelRepeat, 'M'));
  EXPECT_EQ(FormatNumber(static_cast<Int32>((kMaxLabelRepeat + 1) * 1000), UpperRoman, ""),
            std::to_string((kMaxLabelRepeat + 1) * 1000));
}

// Only the first word has a capital, and a hyphen joins just tens and units. In an ordinal the
// last word alone changes, as in "One thousand one hundredth". The smallest Int32 ends in
// "forty-eight", one more than the largest, so its magnitude must not be computed by negating it
// as an Int32.
TEST(NumberLabels, EnglishWords) {
  static const LabelCase kCases[] = {
      {7, CardinalText, "", "Seven"},
      {42, CardinalText, "", "Forty-two"},
      {115, CardinalText, "", "One hundred fifteen"},
      {1005, CardinalText, "", "One thousand five"},
      {12345, CardinalText, "", "Twelve thousand three hundred forty-five"},
      {21, OrdinalText, "", "Twenty-first"},
      {100, OrdinalText, "", "One hundredth"},
      {1000, OrdinalText, "", "One thousandth"},
      {1100, OrdinalText, "", "One thousand one hundredth"},
      {30, OrdinalText, "", "Thirtieth"},
      // Thousands counts past nineteen and larger scales are written out.
      {20000, CardinalText, "", "Twenty thousand"},
      {999999, CardinalText, "", "Nine hundred ninety-nine thousand nine hundred ninety-nine"},
      {1000001, CardinalText, "", "One million one"},
      {INT_MAX, CardinalText, "",
       "Two billion one hundred forty-seven million four hundred eighty-three thousand six "
       "hundred forty-seven"},
      {INT_MIN, CardinalText, "",
       "-Two billion one hundred forty-seven million four hundred eighty-three thousand six "
       "hundred forty-eight"},
      {120000, OrdinalText, "", "One hundred twenty thousandth"},
      {2000000, OrdinalText, "", "Two millionth"},
      {1000042, OrdinalText, "", "One million forty-second"},
  };
  CheckCases(kCases, std::size(kCases));
}

// A language counts when the tag is its two lower-case letters, alone or followed by a hyphen:
// "fr-CA" is French, while "FR" and "fra" fall back to English. Numbers above a language's range
// fall back to English as well. That border is 1000000 for the cardinals here and for German
// ordinals, but 1000 for Spanish ordinals.
TEST(NumberLabels, LanguageTagsAndRangeSwitches) {
  static const LabelCase kCases[] = {
      {2, CardinalText, "fr-CA", "Deux"},
      {2, CardinalText, "FR", "Two"},
      {2, CardinalText, "fra", "Two"},
      {2, CardinalText, "", "Two"},
      {1000000, CardinalText, "fr", "Un million"},
      {1000000, CardinalText, "de", "eine Million"},
      {1000000, CardinalText, "es", "un millón"},
      {1000001, CardinalText, "fr", "One million one"},
      {1000001, CardinalText, "de", "One million one"},
      {1000001, CardinalText, "es-MX", "One million one"},
      {1000, OrdinalText, "es", "milésimo"},
      {1001, OrdinalText, "es", "One thousand first"},
      {1000000, OrdinalText, "de", "millionste"},
      {1000001, OrdinalText, "de", "One million first"},
  };
  CheckCases(kCases, std::size(kCases));
}

// Words are written together with the unit before the ten, and without a capital. One is "eins" at
// the end but "ein" inside a word, as in "einundzwanzig" and "einhunderteintausend". Ordinals add
// "te" below 20 and "ste" from 20 on, decided by the last part: 2003 ends in "dritte". The round
// 100 and 1000 lose their leading "ein" in the ordinal.
TEST(NumberLabels, GermanWords) {
  static const LabelCase kCases[] = {
      {1, CardinalText, "de", "eins"},
      {21, CardinalText, "de", "einundzwanzig"},
      {30, CardinalText, "de", "dreißig"},
      {100, CardinalText, "de", "einhundert"},
      {101, CardinalText, "de", "einhunderteins"},
      {999, CardinalText, "de", "neunhundertneunundneunzig"},
      {1000, CardinalText, "de", "eintausend"},
      {2019, CardinalText, "de", "zweitausendneunzehn"},
      {21000, CardinalText, "de-AT", "einundzwanzigtausend"},
      {101000, CardinalText, "de", "einhunderteintausend"},
      {345678, CardinalText, "de", "dreihundertfünfundvierzigtausendsechshundertachtundsiebzig"},
      {1, OrdinalText, "de", "erste"},
      {2, OrdinalText, "de", "zweite"},
      {3, OrdinalText, "de", "dritte"},
      {7, OrdinalText, "de", "siebte"},
      {8, OrdinalText, "de", "achte"},
      {12, OrdinalText, "de", "zwölfte"},
      {20, OrdinalText, "de", "zwanzigste"},
      {21, OrdinalText, "de", "einundzwanzigste"},
      {100, OrdinalText, "de", "hundertste"},
      {101, OrdinalText, "de", "einhunderterste"},
      {200, OrdinalText, "de", "zweihundertste"},
      {1000, OrdinalText, "de", "tausendste"},
      {2003, OrdinalText, "de", "zweitausenddritte"},
  };
  CheckCases(kCases, std::size(kCases));
}

// The plural "s" of "Quatre-vingts" and "Deux cents" stands only when nothing follows, so 81 and
// 201 lose it, and so do the ordinals of 80 and 200. 21 and 71 take "et", but 81 and 91 do not.
// "Premier" is used for 1 alone; 21 ends in "unième". The stem changes in "Cinquième" and
// "Neuvième".
TEST(NumberLabels, FrenchWords) {
  static const LabelCase kCases[] = {
      {1, CardinalText, "fr", "Un"},
      {17, CardinalText, "fr", "Dix-sept"},
      {21, CardinalText, "fr", "Vingt et un"},
      {72, CardinalText, "fr", "Soixante-douze"},
      {97, CardinalText, "fr", "Quatre-vingt-dix-sept"},
      {80, CardinalText, "fr", "Quatre-vingts"},
      {81, CardinalText, "fr", "Quatre-vingt-un"},
      {91, CardinalText, "fr", "Quatre-vingt-onze"},
      {71, CardinalText, "fr", "Soixante et onze"},
      {100, CardinalText, "fr", "Cent"},
      {200, CardinalText, "fr", "Deux cents"},
      {201, CardinalText, "fr", "Deux cent un"},
      {1000, CardinalText, "fr", "Mille"},
      {2000, CardinalText, "fr", "Deux mille"},
      {1, OrdinalText, "fr", "Premier"},
      {5, OrdinalText, "fr", "Cinquième"},
      {9, OrdinalText, "fr", "Neuvième"},
      {19, OrdinalText, "fr", "Dix-neuvième"},
      {21, OrdinalText, "fr", "Vingt et unième"},
      {71, OrdinalText, "fr", "Soixante et onzième"},
      {75, OrdinalText, "fr", "Soixante-quinzième"},
      {80, OrdinalText, "fr", "Quatre-vingtième"},
      {99, OrdinalText, "fr", "Quatre-vingt-dix-neuvième"},
      {200, OrdinalText, "fr", "Deux centième"},
      {1000, OrdinalText, "fr", "Millième"},
  };
  CheckCases(kCases, std::size(kCases));
}

// 100 alone is "Cien" and becomes "Ciento" when something follows. "Uno" is shortened before
// "mil", which gives "Veintiún mil" and "Treinta y un mil", and 1000 itself has no "un". 500 and
// 700 have stems of their own. In ordinals each part is an ordinal word, so 999 takes three of
// them.
TEST(NumberLabels, SpanishWords) {
  static const LabelCase kCases[] = {
      {1, CardinalText, "es", "Uno"},
      {16, CardinalText, "es", "Dieciséis"},
      {31, CardinalText, "es", "Treinta y uno"},
      {100, CardinalText, "es", "Cien"},
      {101, CardinalText, "es", "Ciento uno"},
      {400, CardinalText, "es", "Cuatrocientos"},
      {555, CardinalText, "es", "Quinientos cincuenta y cinco"},
      {600, CardinalText, "es", "Seiscientos"},
      {700, CardinalText, "es", "Setecientos"},
      {1000, CardinalText, "es", "Mil"},
      {2001, CardinalText, "es", "Dos mil uno"},
      {21000, CardinalText, "es", "Veintiún mil"},
      {31000, CardinalText, "es", "Treinta y un mil"},
      {101000, CardinalText, "es", "Ciento un mil"},
      {121000, CardinalText, "es", "Ciento veintiún mil"},
      {1, OrdinalText, "es", "Primero"},
      {11, OrdinalText, "es", "Undécimo"},
      {21, OrdinalText, "es", "Vigésimo primero"},
      {700, OrdinalText, "es", "Septingentésimo"},
      {999, OrdinalText, "es", "Noningentésimo nonagésimo noveno"},
  };
  CheckCases(kCases, std::size(kCases));
}

// The first format uses tens for small numbers but spells 105 and 2024 digit by digit. The second
// names hundreds and thousands, writes one zero for a gap inside the number and none at the end:
// 1010 has it, 1200 does not. The leading one is dropped in 10 and 15 but kept in 110. The zero
// signs of the two formats are different characters. From 10000 on both give plain digits.
TEST(NumberLabels, IdeographicCounting) {
  static const LabelCase kCases[] = {
      {10, ChineseCounting, "", "十"},
      {15, ChineseCounting, "", "十五"},
      {20, ChineseCounting, "", "二十"},
      {105, ChineseCounting, "", "一○五"},
      {2024, ChineseCounting, "", "二○二四"},
      {10000, ChineseCounting, "", "10000"},
      {10, ChineseCountingThousand, "", "十"},
      {15, ChineseCountingThousand, "", "十五"},
      {100, ChineseCountingThousand, "", "一百"},
      {101, ChineseCountingThousand, "", "一百〇一"},
      {110, ChineseCountingThousand, "", "一百一十"},
      {1000, ChineseCountingThousand, "", "一千"},
      {1010, ChineseCountingThousand, "", "一千〇一十"},
      {1101, ChineseCountingThousand, "", "一千一百〇一"},
      {1200, ChineseCountingThousand, "", "一千二百"},
      {9999, ChineseCountingThousand, "", "九千九百九十九"},
      {10000, ChineseCountingThousand, "", "10000"},
  };
  CheckCases(kCases, std::size(kCases));
}

// The first argument is the field's own format and the last the default, which steps in when the
// first is 0: 9 then becomes "i", the ninth letter. There is no language argument, and words come
// out in English.
TEST(NumberLabels, SignalNumbersUseTheFieldFormatElseTheDefault) {
  EXPECT_EQ(FormatSignalNumber(UpperRoman, 9, Decimal), "IX");
  EXPECT_EQ(FormatSignalNumber(0, 9, LowerLetter), "i");
  EXPECT_EQ(FormatSignalNumber(CardinalText, 3, Decimal), "Three");
}

}  // namespace
}  // namespace Layout
}  // namespace zel
