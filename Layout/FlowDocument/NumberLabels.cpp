/*
 * Turns a number into label text: padded digits, Roman numerals, repeated letters, ordinals, words
 * in four languages or ideographs. FormatNumber takes off the sign and picks a formatter by the
 * format code; the word formats then choose a language in CardinalWords or OrdinalWords, with
 * English as the fallback. The word builders work from the largest scale down through helpers for
 * the parts below a hundred or a thousand, and German and French ordinals are made by changing the
 * end of the cardinal. The text is UTF-8, so cuts at the end of a word count bytes, not letters.
 * Constant tables are the only data the functions share.
 */
#include "Layout/FlowDocument/NumberLabels.h"

#include <cstdio>

namespace zel {
namespace Layout {
namespace number_labels {
namespace {

// Indexed by the number itself up to nineteen, where English has separate words; larger numbers
// join a tens word and a unit.
const char* const kEnglishUnits[20] = {
    "",        "one",     "two",       "three",    "four",     "five",    "six",
    "seven",   "eight",   "nine",      "ten",      "eleven",   "twelve",  "thirteen",
    "fourteen", "fifteen", "sixteen",  "seventeen", "eighteen", "nineteen"};
const char* const kEnglishTens[10] = {"",      "ten",   "twenty",  "thirty", "forty",
                                      "fifty", "sixty", "seventy", "eighty", "ninety"};
// Only the last word of an English ordinal changes, so this table and the round tens below cover
// the endings under a hundred: 42 is kEnglishTens[4], a hyphen and kEnglishOrdinals[2].
const char* const kEnglishOrdinals[20] = {
    "",           "first",      "second",      "third",      "fourth",
    "fifth",      "sixth",      "seventh",     "eighth",     "ninth",
    "tenth",      "eleventh",   "twelfth",     "thirteenth", "fourteenth",
    "fifteenth",  "sixteenth",  "seventeenth", "eighteenth", "nineteenth"};
const char* const kEnglishTensOrdinals[10] = {"",          "tenth",     "twentieth", "thirtieth",
                                              "fortieth",  "fiftieth",  "sixtieth",  "seventieth",
                                              "eightieth", "ninetieth"};

// One is stored in its full form "eins"; the builders write "ein" themselves where another part
// follows.
const char* const kGermanUnits[10] = {"",      "eins",   "zwei",   "drei", "vier",
                                      "fünf", "sechs", "sieben", "acht", "neun"};
const char* const kGermanTeens[10] = {"zehn",      "elf",      "zwölf",    "dreizehn",
                                      "vierzehn",  "fünfzehn", "sechzehn", "siebzehn",
                                      "achtzehn",  "neunzehn"};
const char* const kGermanTens[10] = {"",        "",        "zwanzig", "dreißig", "vierzig",
                                     "fünfzig", "sechzig", "siebzig", "achtzig", "neunzig"};

const char* const kFrenchUnits[20] = {
    "",       "un",     "deux",   "trois",    "quatre",   "cinq",     "six",
    "sept",   "huit",   "neuf",   "dix",      "onze",     "douze",    "treize",
    "quatorze", "quinze", "seize", "dix-sept", "dix-huit", "dix-neuf"};
// The entries for 70, 80 and 90 are complete words that FrenchCardinal cuts back before it adds a
// unit: "soixante-dix" to "soixante", "quatre-vingts" to "quatre-vingt".
const char* const kFrenchTens[10] = {"",          "",         "vingt",        "trente",
                                     "quarante",  "cinquante", "soixante",    "soixante-dix",
                                     "quatre-vingts", "quatre-vingt-dix"};

// Runs to 29 because Spanish writes these as single words; from 31 on they are put together, as in
// "treinta y uno".
const char* const kSpanishUnits[30] = {
    "",            "uno",          "dos",         "tres",        "cuatro",     "cinco",
    "seis",        "siete",        "ocho",        "nueve",       "diez",       "once",
    "doce",        "trece",        "catorce",     "quince",      "dieciséis", "diecisiete",
    "dieciocho",   "diecinueve",   "veinte",      "veintiuno",   "veintidós", "veintitrés",
    "veinticuatro", "veinticinco", "veintiséis", "veintisiete", "veintiocho", "veintinueve"};
const char* const kSpanishTens[10] = {"",          "diez",     "veinte",  "treinta", "cuarenta",
                                      "cincuenta", "sesenta", "setenta", "ochenta", "noventa"};
// One hundred is the bare "cien". SpanishBelowThousand adds "to" when tens or units follow, which
// gives "ciento uno" for 101.
const char* const kSpanishHundreds[10] = {"",           "cien",        "doscientos",
                                          "trescientos", "cuatrocientos", "quinientos",
                                          "seiscientos", "setecientos",   "ochocientos",
                                          "novecientos"};
const char* const kSpanishOrdinals[20] = {
    "",               "primero",        "segundo",       "tercero",       "cuarto",
    "quinto",         "sexto",          "séptimo",      "octavo",        "noveno",
    "décimo",        "undécimo",      "duodécimo",    "decimotercero", "decimocuarto",
    "decimoquinto",   "decimosexto",    "decimoséptimo", "decimoctavo",  "decimonoveno"};
const char* const kSpanishTensOrdinals[10] = {
    "",              "décimo",       "vigésimo",   "trigésimo", "cuadragésimo",
    "quincuagésimo", "sexagésimo",   "septuagésimo", "octogésimo", "nonagésimo"};
const char* const kSpanishHundredsOrdinals[10] = {
    "",               "centésimo",       "ducentésimo",  "tricentésimo",
    "cuadringentésimo", "quingentésimo", "sexcentésimo", "septingentésimo",
    "octingentésimo", "noningentésimo"};

// Slot 0 is a null code point, not a character: AppendDigit writes nothing for it and
// AppendDigitsOrZero writes kCountingZero instead.
const char32_t kIdeographDigits[10] = {0,      0x4E00, 0x4E8C, 0x4E09, 0x56DB,
                                       0x4E94, 0x516D, 0x4E03, 0x516B, 0x4E5D};
constexpr char32_t kIdeographTen = 0x5341;
constexpr char32_t kIdeographHundred = 0x767E;
constexpr char32_t kIdeographThousand = 0x5343;
// The two Chinese formats mark an empty place with different characters: this one in the
// digit-by-digit form, kSkippedPlace in the thousand form.
constexpr char32_t kCountingZero = 0x25CB;
constexpr char32_t kSkippedPlace = 0x3007;

// This table and the next hold the same 28 letters in different orders. FormatNumber passes the
// length as a literal 28, so a change of size has to be made there too.
const char32_t kArabicAlpha[28] = {0x0623, 0x0628, 0x062A, 0x062B, 0x062C, 0x062D, 0x062E,
                                   0x062F, 0x0630, 0x0631, 0x0632, 0x0633, 0x0634, 0x0635,
                                   0x0636, 0x0637, 0x0638, 0x0639, 0x063A, 0x0641, 0x0642,
                                   0x0643, 0x0644, 0x0645, 0x0646, 0x0647, 0x0648, 0x064A};
const char32_t kArabicAbjad[28] = {0x0623, 0x0628, 0x062C, 0x062F, 0x0647, 0x0648, 0x0632,
                                   0x062D, 0x0637, 0x064A, 0x0643, 0x0644, 0x0645, 0x0646,
                                   0x0633, 0x0639, 0x0641, 0x0635, 0x0642, 0x0631, 0x0634,
                                   0x062A, 0x062B, 0x062E, 0x0630, 0x0636, 0x0638, 0x063A};

// Expects a Unicode code point; its size picks one to four bytes. 0x4E00 takes the three-byte
// branch and becomes E4 B8 80.
void AppendUtf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

std::string DecimalText(UInt32 value) { return FormatPaddedDecimal(value, 1); }

bool EndsWith(const std::string& text, const char* suffix) {
  // The length test has to come before the comparison, since size() - n would wrap for a text
  // shorter than the suffix.
  const std::string::size_type n = std::char_traits<char>::length(suffix);
  return text.size() >= n && text.compare(text.size() - n, n, suffix) == 0;
}

// The language part of a tag: the bytes before its first '-'.
StringRef LanguageOf(StringRef tag) {
  // "de-AT" gives "de"; a tag without a dash is its own language part.
  const UInt32 dash = tag.FindChar('-');
  return dash == StringRef::npos ? tag : StringRef(tag.Data(), dash);
}

std::string RepeatedLetterText(UInt32 value, const char32_t* alphabet, UInt32 count) {
  // Also keeps value - 1 below from wrapping.
  if (value == 0) return std::string();
  // Counts rounds through the alphabet. With 28 letters, 28 is still in the first round (27 / 28 +
  // 1 = 1) and 29 is the first letter written twice.
  const UInt32 repeat = (value - 1) / count + 1;
  if (repeat > kMaxLabelRepeat) return DecimalText(value);
  std::string out;
  for (UInt32 i = 0; i < repeat; ++i) {
    // A zero-width non-joiner between the copies, without which Arabic letters would be drawn
    // joined to each other.
    if (i != 0) AppendUtf8(out, 0x200C);
    AppendUtf8(out, alphabet[(value - 1) % count]);
  }
  return out;
}

// English words of 1..999.
void AppendEnglishBelowThousand(std::string& out, UInt32 x) {
  // 342 gives "three hundred forty-two". Zero adds nothing, so EnglishCardinal(0) is an empty
  // string.
  const UInt32 h = x / 100;
  const UInt32 r = x % 100;
  if (h > 0) {
    out += kEnglishUnits[h];
    out += " hundred";
    if (r > 0) out += ' ';
  }
  if (r == 0) return;
  if (r < 20) {
    out += kEnglishUnits[r];
  } else {
    out += kEnglishTens[r / 10];
    if (r % 10 != 0) {
      out += '-';
      out += kEnglishUnits[r % 10];
    }
  }
}

// The name brings its own leading space, so it can follow the count directly.
struct EnglishScale {
  UInt32 value;
  const char* name;
};
// Largest first: a later entry sees just the remainder the earlier one left, which keeps its count
// below 1000 as AppendEnglishBelowThousand needs.
const EnglishScale kEnglishScales[3] = {
    {1000000000u, " billion"}, {1000000u, " million"}, {1000u, " thousand"}};

// German words of 0..99, 0..999 and 0..999999.
std::string GermanBelowHundred(UInt32 n) {
  if (n < 10) return kGermanUnits[n];
  if (n < 20) return kGermanTeens[n - 10];
  std::string out;
  // German puts the unit before the ten: 42 is "zwei", "und", "vierzig".
  const UInt32 u = n % 10;
  if (u > 0) {
    // One before "und" is "ein": einundzwanzig.
    out += u == 1 ? "ein" : kGermanUnits[u];
    out += "und";
  }
  out += kGermanTens[n / 10];
  return out;
}

std::string GermanBelowThousand(UInt32 n) {
  if (n < 100) return GermanBelowHundred(n);
  const UInt32 h = n / 100;
  // Hundreds are written without a space and with "ein" for one: 142 is
  // "einhundertzweiundvierzig".
  std::string out = h == 1 ? "ein" : kGermanUnits[h];
  out += "hundert";
  if (n % 100 != 0) out += GermanBelowHundred(n % 100);
  return out;
}

std::string GermanBelowMillion(UInt32 n) {
  if (n < 1000) return GermanBelowThousand(n);
  // `k` must stay below 1000 for GermanBelowThousand, which is why GermanCardinal takes a million
  // and more elsewhere.
  const UInt32 k = n / 1000;
  std::string out;
  if (k == 1) {
    out = "ein";
  } else {
    out = GermanBelowThousand(k);
    // A count ending in one is "ein" before tausend: hunderteintausend.
    if (EndsWith(out, "eins")) out.pop_back();
  }
  out += "tausend";
  if (n % 1000 != 0) out += GermanBelowThousand(n % 1000);
  return out;
}

// Prepares the last word for the "ième" that FrenchOrdinal adds: "cinq" becomes "cinqu" and "neuf"
// becomes "neuv". `number` is the value of that last word, so 19 stands for "dix-neuf" in 79 as
// well.
void AdjustFrenchOrdinalWord(std::string& text, UInt32 number) {
  if (number == 5) {
    text += 'u';
  } else if ((number == 9 || number == 19) && !text.empty()) {
    text.back() = 'v';
  }
}

// Spanish words of 0..999; with apocope a final one is "un" (veintiún,
// treinta y un), as before "mil".
std::string SpanishBelowThousand(UInt32 x, bool apocope) {
  std::string out;
  const UInt32 h = x / 100;
  const UInt32 r = x % 100;
  if (h > 0) {
    out += kSpanishHundreds[h];
    if (h == 1 && r > 0) out += "to";
    if (r > 0) out += ' ';
  }
  if (r == 0) return out;
  if (r < 30) {
    if (apocope && r == 1) {
      out += "un";
    } else if (apocope && r == 21) {
      // Written out because the short form takes an accent, so cutting the "o" off "veintiuno"
      // would not be enough.
      out += "veintiún";
    } else {
      out += kSpanishUnits[r];
    }
  } else {
    out += kSpanishTens[r / 10];
    if (r % 10 != 0) {
      out += " y ";
      out += apocope && r % 10 == 1 ? "un" : kSpanishUnits[r % 10];
    }
  }
  return out;
}

// Starts at the highest place and writes one character per place: 105 with three places runs the
// divisor through 100, 10 and 1 and gives 一○五.
void AppendDigitsOrZero(std::string& out, UInt32 value, UInt32 places) {
  UInt32 divisor = 1;
  for (UInt32 i = 1; i < places; ++i) divisor *= 10;
  for (; divisor != 0; divisor /= 10) {
    const UInt32 d = (value / divisor) % 10;
    AppendUtf8(out, d == 0 ? kCountingZero : kIdeographDigits[d]);
  }
}

// Zero writes nothing, which lets callers pass a units digit untested: 20 comes out as 二十.
void AppendDigit(std::string& out, UInt32 d) {
  if (d != 0) AppendUtf8(out, kIdeographDigits[d]);
}

// Tens and units of 10..99 in the thousand style: 十五, 二十七.
void AppendThousandStyleTens(std::string& out, UInt32 r) {
  // The one of 10 to 19 is left out when the number stands alone, so 15 is 十五.
  if (r >= 20) AppendDigit(out, r / 10);
  AppendUtf8(out, kIdeographTen);
  AppendDigit(out, r % 10);
}

// 1..999 in the thousand style, with a skipped place written as 〇.
void AppendThousandStyleHundreds(std::string& out, UInt32 x) {
  const UInt32 h = x / 100;
  const UInt32 r = x % 100;
  AppendDigit(out, h);
  AppendUtf8(out, kIdeographHundred);
  if (r == 0) return;
  if (r < 10) {
    AppendUtf8(out, kSkippedPlace);
    AppendDigit(out, r);
  } else {
    // After a hundred the one before ten is written, unlike in AppendThousandStyleTens: 115 is
    // 一百一十五.
    AppendDigit(out, r / 10);
    AppendUtf8(out, kIdeographTen);
    AppendDigit(out, r % 10);
  }
}

}  // namespace

// Works on the first byte and changes ASCII letters alone, so a multi-byte first letter is left as
// it is.
std::string CapitalizeFirst(std::string text) {
  if (!text.empty() && text[0] >= 'a' && text[0] <= 'z') text[0] = static_cast<char>(text[0] - 'a' + 'A');
  return text;
}

// `width` is a minimum, not a limit: 7 at width 3 is "007", 1234 at width 3 is "1234". With the
// width held to 9 and ten digits at most in a 32-bit value, the buffer cannot overflow.
std::string FormatPaddedDecimal(UInt32 value, UInt32 width) {
  if (width > 9) width = 9;
  char buffer[24];
  const int n = std::snprintf(buffer, sizeof(buffer), "%0*u", static_cast<int>(width), value);
  return std::string(buffer, n > 0 ? static_cast<std::size_t>(n) : 0);
}

std::string FormatRoman(UInt32 value, bool lower) {
  static const struct {
    UInt32 value;
    const char* letters;
  } kPairs[13] = {{1000, "M"}, {900, "CM"}, {500, "D"}, {400, "CD"}, {100, "C"},
                  {90, "XC"},  {50, "L"},   {40, "XL"}, {10, "X"},   {9, "IX"},
                  {5, "V"},    {4, "IV"},   {1, "I"}};
  // Thousands are the one part with no natural bound, since each adds another "M"; past the limit
  // the label turns into plain digits.
  if (value / 1000 > kMaxLabelRepeat) return DecimalText(value);
  std::string out;
  // The pairs must run from large to small with the subtractive forms among them: 1994 takes M,
  // CM, XC and IV. Zero takes none and gives an empty string.
  for (const auto& pair : kPairs) {
    while (value >= pair.value) {
      out += pair.letters;
      value -= pair.value;
    }
  }
  if (lower) {
    for (char& c : out) c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

// Letters repeat instead of counting on as in a spreadsheet: 26 is "z", 27 is "aa" and 28 is "bb".
// Zero gives an empty string, and too many repeats give digits.
std::string FormatLetters(UInt32 value, char first_letter) {
  if (value == 0) return std::string();
  const UInt32 repeat = (value - 1) / 26 + 1;
  if (repeat > kMaxLabelRepeat) return DecimalText(value);
  return std::string(repeat, static_cast<char>(first_letter + (value - 1) % 26));
}

std::string FormatOrdinalSuffix(UInt32 value) {
  std::string out = DecimalText(value);
  const UInt32 hundreds_rest = value % 100;
  // Has to come before the test of the last digit: 112 is "112th" while 122 is "122nd".
  if (hundreds_rest >= 11 && hundreds_rest <= 13) return out + "th";
  switch (value % 10) {
    case 1: return out + "st";
    case 2: return out + "nd";
    case 3: return out + "rd";
    default: return out + "th";
  }
}

// Writes the billions, millions and thousands of `n` and leaves the rest
// below a thousand in it; true when nothing is left (the words end with a
// scale name).
static bool AppendEnglishScales(std::string& out, UInt32& n) {
  for (const EnglishScale& scale : kEnglishScales) {
    // At most 4 for the billions of a 32-bit value, and below 1000 for the other scales.
    const UInt32 count = n / scale.value;
    if (count == 0) continue;
    AppendEnglishBelowThousand(out, count);
    out += scale.name;
    n %= scale.value;
    // Returning before the space keeps the text free of a trailing one. 2500000 ends here as "two
    // million five hundred thousand"; 2500001 goes on with a space and n = 1.
    if (n == 0) return true;
    out += ' ';
  }
  return false;
}

std::string EnglishCardinal(UInt32 n) {
  std::string out;
  if (AppendEnglishScales(out, n)) return CapitalizeFirst(std::move(out));
  AppendEnglishBelowThousand(out, n);
  return CapitalizeFirst(std::move(out));
}

std::string EnglishOrdinal(UInt32 n) {
  std::string out;
  // A text that ends with a scale name just takes "th": 2000 is "Two thousandth". Otherwise the
  // last word itself is replaced by its ordinal, as in "One hundred twenty-first".
  if (AppendEnglishScales(out, n)) return CapitalizeFirst(out + "th");
  const UInt32 h = n / 100;
  const UInt32 r = n % 100;
  if (h > 0) {
    out += kEnglishUnits[h];
    if (r == 0) return CapitalizeFirst(out + " hundredth");
    out += " hundred ";
  }
  if (r > 0) {
    if (r < 20) {
      out += kEnglishOrdinals[r];
    } else if (r % 10 == 0) {
      out += kEnglishTensOrdinals[r / 10];
    } else {
      out += kEnglishTens[r / 10];
      out += '-';
      out += kEnglishOrdinals[r % 10];
    }
  }
  return CapitalizeFirst(std::move(out));
}

// Covers German up to one million; anything larger is answered in English words.
std::string GermanCardinal(UInt32 n) {
  if (n == 1000000) return "eine Million";
  if (n > 1000000) return EnglishCardinal(n);
  return GermanBelowMillion(n);
}

// Changes the end of the cardinal by the last two digits. OrdinalWords calls this up to one
// million, so the English fallback of GermanCardinal is not reached from there.
std::string GermanOrdinal(UInt32 n) {
  std::string out = GermanCardinal(n);
  // Whole-text comparisons, so just the round numbers lose their "ein": 100 is "hundertste", but
  // 1100 stays "eintausendeinhundertste".
  if (out == "einhundert") return "hundertste";
  if (out == "eintausend") return "tausendste";
  if (out == "eine Million") return "millionste";
  const UInt32 last = n % 100;
  if (last >= 1 && last <= 19) {
    // The last word is a unit or a teen: erste, dritte, siebte, achte, zwölfte.
    if (last == 1) {
      // Cuts off "eins"; the cases below cut "drei" and "sieben". These words are plain ASCII, so
      // the byte counts equal the letters: 301 goes from "dreihunderteins" to "dreihunderterste".
      out.resize(out.size() - 4);
      return out + "erste";
    }
    if (last == 3) {
      out.resize(out.size() - 4);
      return out + "dritte";
    }
    if (last == 7) {
      out.resize(out.size() - 6);
      return out + "siebte";
    }
    if (last == 8) return out + "e";
    return out + "te";
  }
  // Tens, hundreds and thousands take "ste": zwanzigste, zweihundertste.
  if (n == 0) return out + "te";
  return out + "ste";
}

// With `for_ordinal` the result is a stem for FrenchOrdinal, not a finished word. The inner calls
// pass `capitalise` as false so that a capital appears at the start alone, and the part that ends
// the number is the one that gets `for_ordinal`.
std::string FrenchCardinal(UInt32 n, bool capitalise, bool for_ordinal) {
  if (n == 0) return std::string();
  if (n == 1000000) return "Un million";
  std::string out;
  if (n < 20) {
    out = kFrenchUnits[n];
    if (for_ordinal) AdjustFrenchOrdinalWord(out, n);
  } else if (n < 100) {
    const UInt32 t = n / 10;
    const UInt32 u = n % 10;
    out = kFrenchTens[t];
    if (u == 0) {
      // Eighty keeps its final "s" as a cardinal and loses it in "quatre-vingtième".
      if (t == 8 && for_ordinal) out.pop_back();
    } else if (t == 7 || t == 9) {
      // 70 and 90 count on through the teens, so the "-dix" goes and a teen follows: 71 is
      // "soixante et onze", 75 is "soixante-quinze" from kFrenchUnits[15], 91 is
      // "quatre-vingt-onze".
      out.resize(out.rfind('-'));
      if (u == 1) {
        out += t == 7 ? " et onze" : "-onze";
      } else {
        out += '-';
        out += kFrenchUnits[10 + u];
      }
      // The last word is a teen here, so its own value is passed: 79 ends in "dix-neuf" and needs
      // the rule for 19.
      if (for_ordinal) AdjustFrenchOrdinalWord(out, 10 + u);
    } else if (t == 8) {
      // The "s" of "quatre-vingts" goes before a unit: 81 is "quatre-vingt-un", without the "et"
      // of 21.
      out.pop_back();
      out += '-';
      out += kFrenchUnits[u];
      if (for_ordinal) AdjustFrenchOrdinalWord(out, u);
    } else {
      if (u == 1) {
        out += " et un";
      } else {
        out += '-';
        out += kFrenchUnits[u];
      }
      if (for_ordinal) AdjustFrenchOrdinalWord(out, u);
    }
  } else if (n < 1000) {
    const UInt32 h = n / 100;
    const UInt32 r = n % 100;
    out = h == 1 ? "cent" : FrenchCardinal(h, false, false) + " cent";
    if (r == 0) {
      // The plural "s" is written when nothing follows: 200 is "deux cents", 201 is "deux cent
      // un", and the ordinal stem "deux cent" leads to "deux centième".
      if (h != 1 && !for_ordinal) out += 's';
    } else {
      out += ' ';
      out += FrenchCardinal(r, false, for_ordinal);
    }
  } else {
    const UInt32 k = n / 1000;
    const UInt32 m = n % 1000;
    out = k == 1 ? "mille" : FrenchCardinal(k, false, false) + " mille";
    if (m > 0) {
      out += ' ';
      out += FrenchCardinal(m, false, for_ordinal);
    }
    // From a thousand on the text is capitalised whatever `capitalise` says; the inner calls stay
    // below 1000 for numbers under a million.
    return CapitalizeFirst(std::move(out));
  }
  return capitalise ? CapitalizeFirst(std::move(out)) : out;
}

std::string FrenchOrdinal(UInt32 n) {
  if (n == 1) return "Premier";
  std::string out = FrenchCardinal(n, true, true);
  // A final "e" gives way to the suffix: "Quatre" becomes "Quatrième" and "Mille" becomes
  // "Millième".
  if (!out.empty() && out.back() == 'e') out.pop_back();
  return out + "ième";
}

std::string SpanishCardinal(UInt32 n) {
  if (n == 1000000) return "un millón";
  const UInt32 k = n / 1000;
  const UInt32 rest = n % 1000;
  std::string out;
  // One thousand is "mil" without a count; from two on the count stands before it.
  if (k == 1) {
    out = "mil";
  } else if (k >= 2) {
    // The count comes before "mil", so it takes the short form of one: 21000 is "Veintiún mil" and
    // 31001 is "Treinta y un mil uno".
    out = SpanishBelowThousand(k, true) + " mil";
  }
  if (k == 0 || rest != 0) {
    if (k > 0) out += ' ';
    out += SpanishBelowThousand(rest, false);
  }
  return CapitalizeFirst(std::move(out));
}

// Each place has its own ordinal word: 125 is "Centésimo vigésimo quinto". The hundreds table ends
// at nine hundred, so `n` must not pass 1000, which OrdinalWords sees to.
std::string SpanishOrdinal(UInt32 n) {
  if (n == 1000) return "milésimo";
  const UInt32 h = n / 100;
  const UInt32 r = n % 100;
  std::string out;
  if (h > 0) {
    out += kSpanishHundredsOrdinals[h];
    if (r > 0) out += ' ';
  }
  if (r > 0) {
    if (r < 20) {
      out += kSpanishOrdinals[r];
    } else {
      out += kSpanishTensOrdinals[r / 10];
      if (r % 10 != 0) {
        out += ' ';
        out += kSpanishOrdinals[r % 10];
      }
    }
  }
  return CapitalizeFirst(std::move(out));
}

std::string CardinalWords(UInt32 value, StringRef language) {
  if (value == 0) return std::string();
  const StringRef lang = LanguageOf(language);
  // The Spanish, French and German words are used up to one million; larger values and other
  // languages come out in English.
  if (value <= 1000000) {
    if (lang == StringRef("es")) return SpanishCardinal(value);
    if (lang == StringRef("fr")) return FrenchCardinal(value, true, false);
    if (lang == StringRef("de")) return GermanCardinal(value);
  }
  return EnglishCardinal(value);
}

std::string OrdinalWords(UInt32 value, StringRef language) {
  // Zero has no words, neither cardinal nor ordinal.
  if (value == 0) return std::string();
  const StringRef lang = LanguageOf(language);
  // Each language has its own limit, 1000 for Spanish and a million for the other two; beyond it
  // the words are English.
  if (lang == StringRef("es") && value <= 1000) return SpanishOrdinal(value);
  if (lang == StringRef("fr") && value <= 1000000) return FrenchOrdinal(value);
  if (lang == StringRef("de") && value <= 1000000) return GermanOrdinal(value);
  return EnglishOrdinal(value);
}

std::string ChineseCountingText(UInt32 value) {
  // Zero and numbers of five digits or more are written in ordinary digits.
  if (value == 0 || value >= 10000) return DecimalText(value);
  std::string out;
  if (value < 10) {
    AppendDigit(out, value);
  } else if (value < 20) {
    AppendUtf8(out, kIdeographTen);
    AppendDigit(out, value % 10);
  } else if (value < 100) {
    AppendDigit(out, value / 10);
    AppendUtf8(out, kIdeographTen);
    AppendDigit(out, value % 10);
  } else {
    // From 100 on the number is spelled digit by digit without place characters: 1050 is 一○五○,
    // while 50 is 五十.
    AppendDigitsOrZero(out, value, value < 1000 ? 3 : 4);
  }
  return out;
}

// Writes a character for each place that is filled, unlike ChineseCountingText from 100 on: 1115
// is 一千一百一十五. The range is the same, 1 to 9999, with ordinary digits outside it.
std::string ChineseCountingThousandText(UInt32 value) {
  if (value == 0 || value >= 10000) return DecimalText(value);
  std::string out;
  if (value < 10) {
    AppendDigit(out, value);
  } else if (value < 100) {
    AppendThousandStyleTens(out, value);
  } else if (value < 1000) {
    AppendThousandStyleHundreds(out, value);
  } else {
    const UInt32 k = value / 1000;
    const UInt32 m = value % 1000;
    AppendDigit(out, k);
    AppendUtf8(out, kIdeographThousand);
    if (m == 0) return out;
    // One mark stands for a gap of one or two places: 1005 is 一千〇五 and 1015 is 一千〇一十五.
    if (m < 10) {
      AppendUtf8(out, kSkippedPlace);
      AppendDigit(out, m);
    } else if (m < 100) {
      AppendUtf8(out, kSkippedPlace);
      AppendDigit(out, m / 10);
      AppendUtf8(out, kIdeographTen);
      AppendDigit(out, m % 10);
    } else {
      AppendThousandStyleHundreds(out, m);
    }
  }
  return out;
}

}  // namespace number_labels

// The sign is written first and the formatter sees the magnitude alone: -3 in upper Roman is
// "-III". Zero is empty in the Roman, letter and word formats and "0" in the decimal ones.
std::string FormatNumber(Int32 value, UInt8 format, StringRef language) {
  using namespace number_labels;
  std::string out;
  // The magnitude as unsigned, so the most negative value has one too.
  UInt32 n = static_cast<UInt32>(value);
  if (value < 0) {
    out = "-";
    n = 0u - n;
  }
  switch (format) {
    case Decimal: out += FormatPaddedDecimal(n, 1); break;
    // The width counts digits and not the sign, so 5 is "05" and -5 is "-05".
    case DecimalZero: out += FormatPaddedDecimal(n, 2); break;
    case DecimalDoubleZero: out += FormatPaddedDecimal(n, 3); break;
    case DecimalTripleZero: out += FormatPaddedDecimal(n, 4); break;
    case DecimalQuadrupleZero: out += FormatPaddedDecimal(n, 5); break;
    case LowerRoman: out += FormatRoman(n, true); break;
    case UpperRoman: out += FormatRoman(n, false); break;
    case LowerLetter: out += FormatLetters(n, 'a'); break;
    case UpperLetter: out += FormatLetters(n, 'A'); break;
    case Ordinal: out += FormatOrdinalSuffix(n); break;
    case OrdinalText: out += OrdinalWords(n, language); break;
    case CardinalText: out += CardinalWords(n, language); break;
    case ChineseCounting: out += ChineseCountingText(n); break;
    case ChineseCountingThousand: out += ChineseCountingThousandText(n); break;
    case ArabicAlpha: out += RepeatedLetterText(n, kArabicAlpha, 28); break;
    case ArabicAbjad: out += RepeatedLetterText(n, kArabicAbjad, 28); break;
    // A format code without a case adds no text; nothing is reported to the caller.
    default: break;
  }
  return out;
}

// A `field_format` of 0 stands for no choice and gives way to the default. No language is passed
// on.
std::string FormatSignalNumber(UInt8 field_format, Int32 value, UInt8 default_format) {
  return FormatNumber(value, field_format != 0 ? field_format : default_format, StringRef());
}

}  // namespace Layout
}  // namespace zel
