// Number labels: an integer written as the text of a list label or a page
// field (decimal, Roman, letters, ideographic, Arabic letters, or words in
// English, German, French or Spanish). Stateless free functions over
// constant tables; nothing fails. Results are UTF-8.
#pragma once

#include <string>

#include "Common/BasicTypes.h"
#include "Common/StringRef.h"

namespace zel {
namespace Layout {

enum NumberFormat : UInt8 {
  eNumberFormatInvalid = 0,
  Decimal = 1,
  LowerRoman = 2,
  UpperRoman = 3,
  LowerLetter = 4,
  UpperLetter = 5,
  Ordinal = 6,
  OrdinalText = 7,
  ChineseCounting = 8,
  ChineseCountingThousand = 9,
  CardinalText = 10,
  DecimalZero = 11,
  DecimalDoubleZero = 12,
  DecimalTripleZero = 13,
  DecimalQuadrupleZero = 14,
  ArabicAlpha = 15,
  ArabicAbjad = 16,
};

// Labels whose length grows with the value (Roman numerals, letters, Arabic
// letters) fall back to decimal digits once they would repeat a symbol more
// than this many times, so a hostile list start cannot make huge texts.
inline constexpr UInt32 kMaxLabelRepeat = 1000;

// `format` codes above 16 give an empty text ("-" alone for a negative
// value). `language` is a tag such as "fr" or "fr-CA"; only the part before
// the first '-' counts, compared case-sensitively with "es", "fr", "de".
std::string FormatNumber(Int32 value, UInt8 format, StringRef language);

// A page field's number: the field's own format when it is not 0, else the
// default format; always with English words.
std::string FormatSignalNumber(UInt8 field_format, Int32 value, UInt8 default_format);

namespace number_labels {
// The pieces of FormatNumber, on the magnitude of the value.
std::string FormatPaddedDecimal(UInt32 value, UInt32 width);
std::string FormatRoman(UInt32 value, bool lower);
std::string FormatLetters(UInt32 value, char first_letter);
std::string FormatOrdinalSuffix(UInt32 value);
std::string CardinalWords(UInt32 value, StringRef language);
std::string OrdinalWords(UInt32 value, StringRef language);
std::string ChineseCountingText(UInt32 value);
std::string ChineseCountingThousandText(UInt32 value);
std::string EnglishCardinal(UInt32 value);
std::string EnglishOrdinal(UInt32 value);
std::string GermanCardinal(UInt32 value);
std::string GermanOrdinal(UInt32 value);
std::string FrenchCardinal(UInt32 value, bool capitalise, bool for_ordinal);
std::string FrenchOrdinal(UInt32 value);
std::string SpanishCardinal(UInt32 value);
std::string SpanishOrdinal(UInt32 value);
std::string CapitalizeFirst(std::string text);
}  // namespace number_labels

}  // namespace Layout
}  // namespace zel
