// The format code compiler: literal texts are moved into a table first,
// then each of up to four sections is classed (general, text, date-time,
// number) and turned into steps of the format machine.
#include <cmath>

#include "Common/DataFormatterInternal.h"

namespace zel {
namespace Common {

using namespace formatter_detail;

namespace {

using Variables = DataFormatter::FuncVariables;
using Step = DataFormatter::Step;
using StepList = DataFormatter::StepList;
using SharedStepList = DataFormatter::SharedStepList;

// Literal texts one code may hold. Each placeholder is one character longer
// than the one before, so the placeholders of n literals take n^2/2 bytes;
// far more literals than any real code has would make that a memory bomb.
constexpr size_t kMostLiterals = 1000;

// Every pattern is built once; the decimal separator is "." in every
// formatter.
struct CompilerPatterns {
  // Holds an escaped point, so patterns joined with it match a literal "." and not any character.
  // It must stay the first member: members are initialised in order of declaration, and later
  // patterns read it and utf8_char.
  std::string d = EscapeForRegex(".");
  // One whole UTF-8 character, its length told by the lead byte. Without it, an escape or a "_"
  // before a multi-byte character would take the first byte and leave the rest behind as broken
  // text.
  std::string utf8_char = "(?:[\\x00-\\x7F]|[\\xC0-\\xDF].|[\\xE0-\\xEF]..|[\\xF0-\\xF7]...)";
  boost::regex tokenise = MakeRegex("\"([^\"]+)\"|\\\\([\\x00-\\x7F]|[\\xC0-\\xDF].|[\\xE0-\\xEF]..|[\\xF0-\\xF7]...)|(_" +
                                    utf8_char + ")|(\\*" + utf8_char + ")");
  boost::regex quoted = MakeRegex("\"([^\"]+)\"");
  boost::regex escaped = MakeRegex("\\\\(.*)");
  boost::regex underscore = MakeRegex("(_.*)");
  // CompileSection asks only whether such a bracket is present, as in "[>=100]"; the operator and
  // the number are not read from the match.
  boost::regex condition = MakeRegex("\\[((?:>|>=|<|<=|=|<>))([0-9" + d + "]+?)]");
  boost::regex colour = MakeRegex("\\[(Red|Green|White|Blue|Magenta|Yellow|Cyan|Black)]", true);
  // Matches a bracket to be dropped. The lookahead spares those holding nothing but a run of "$",
  // "d", "h", "m" or "s", so the placeholder "[$$]" and the elapsed "[hh]" survive while "[$-409]"
  // goes.
  boost::regex other_brackets = MakeRegex("(\\[((?!((\\$*?)|(d*?)|(h*?)|(m*?)|(s*?))]).*?)])");
  boost::regex general = MakeRegex("General", true);
  boost::regex date_time = MakeRegex("h|m|s|y|d", true);
  boost::regex number = MakeRegex("#|\\?|0");
  // "0.00E+00" gives "0", "00" and "00". Without a point, as in "##0E+0", the second group stays
  // unmatched, which CompileExponentialCode checks for.
  boost::regex exponent = MakeRegex("(.*?)(?:" + d + "(.*?))?e(?:\\+|\\-)(.*)", true);
  boost::regex fraction = MakeRegex("(.*?[?#0])\\/([#?0-9].*)");
  boost::regex decimal = MakeRegex("(.*?)" + d + "(.*)");
  boost::regex decimal_after_letter = MakeRegex("(.*?[[:alpha:]])" + d + "(.*)");
  boost::regex decimal_after_other = MakeRegex("(.*?[^[:alpha:]])" + d + "(.*)");
  // The commas must follow a slot and have no further slot after them up to the end of the text,
  // so a grouping comma as in "#,##0" does not match.
  boost::regex scale = MakeRegex("(0|#|\\?)(,+)([^0?#]*)$");
};

// The function-local static is built on the first call, and C++ guarantees that this happens once
// even when threads race for it.
const CompilerPatterns& Patterns() {
  static const CompilerPatterns patterns;
  return patterns;
}

using Match = boost::match_results<std::string::const_iterator>;

// Quick tests that a pattern cannot match at all. A search that fails
// tries every start position, and the lazy patterns then cost the square
// of the text's length; these tests are exact, so they change no result.
bool IsLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

bool MayHaveExponent(const std::string& s) {
  // Written as i + 1 < size because size() - 1 would wrap round on an empty string.
  for (size_t i = 0; i + 1 < s.size(); ++i)
    if ((s[i] == 'e' || s[i] == 'E') && (s[i + 1] == '+' || s[i + 1] == '-')) return true;
  return false;
}

bool MayHaveFraction(const std::string& s) {
  for (size_t i = 1; i + 1 < s.size(); ++i) {
    const char after = s[i + 1];
    if (s[i] == '/' && IsSlot(s[i - 1]) && (after == '#' || after == '?' || IsAsciiDigit(after))) return true;
  }
  return false;
}

// With letter set, looks for a point right after an ASCII letter; otherwise for one right after
// any other character. A point at the very start counts as neither, since nothing stands before
// it.
bool HasPointAfter(const std::string& s, bool letter) {
  for (size_t i = 1; i < s.size(); ++i)
    if (s[i] == '.' && IsLetter(s[i - 1]) == letter) return true;
  return false;
}

bool MayHaveBracket(const std::string& s) {
  // Looking at the first "[" is enough: if no "]" follows it, none follows a later "[" either.
  const size_t open = s.find('[');
  return open != std::string::npos && s.find(']', open + 1) != std::string::npos;
}

Step Op(DataFormatter::Operation operation) { return Step(operation); }

Step Push(Variables record) { return Step(std::make_shared<Variables>(std::move(record))); }

// Moves the list behind a pointer to const, so finished steps can be shared but no longer changed
// through it.
SharedStepList Share(StepList steps) { return std::make_shared<const StepList>(std::move(steps)); }

// The two lists must be different objects, because vector::insert may not take its range from the
// vector it grows.
void Append(StepList& to, const StepList& from) { to.insert(to.end(), from.begin(), from.end()); }

StepList NewList() {
  StepList steps;
  steps.reserve(4);
  return steps;
}

// Commas and other text between the slots do not count: "#,##0" gives 4.
Int64 CountDigitPlaceholders(const std::string& text) {
  Int64 count = 0;
  for (char c : text)
    if (IsSlot(c)) ++count;
  return count;
}

// Removes the commas that scale (those after the last digit slot) and
// multiplies the factor by 1000 for each.
void ScaleThousands(std::string& text, double& factor) {
  Match m;
  if (text.find(',') == std::string::npos || !boost::regex_search(text, m, Patterns().scale)) return;
  // For "#,##0,," the match holds two commas, so the factor grows by 1000000 and the text becomes
  // "#,##0".
  factor *= std::pow(1000.0, static_cast<double>(m.length(2)));
  // The match points into text, so the new string is put together in full before the assignment
  // replaces what it points at.
  text = m.prefix().str() + m[1].str() + m[3].str();
}

StepList CompileExponentialCode(const Match& m) {
  Variables v;
  std::string integer = m[1].str();
  // A code such as ".00E+00" has no integer part; it gets one "#" slot and a count of 1.
  if (integer.empty()) {
    integer = "#";
    v.m_int1 = 1;
  } else {
    v.m_int1 = CountDigitPlaceholders(integer);
  }
  const std::string fraction = m[2].matched ? m[2].str() : std::string();
  v.m_int2 = CountDigitPlaceholders(fraction);
  v.m_str1 = std::move(integer);
  v.m_str2 = fraction;
  v.m_str3 = m[3].str();
  StepList steps = NewList();
  steps.push_back(Push(std::move(v)));
  steps.push_back(Op(FormatAsNumberExponential));
  steps.push_back(Op(AssignResultValue));
  return steps;
}

StepList CompileFractionCode(const Match& m) {
  std::string numerator = m[1].length() != 0 ? m[1].str() : std::string("#");
  std::string denominator = m[2].length() != 0 ? m[2].str() : std::string("#");
  std::string whole;
  const size_t space = numerator.find(' ');
  if (space != std::string::npos) {
    whole = numerator.substr(0, space);
    // Erases up to the space but not the space itself, which stays at the front of the numerator
    // as the gap after the whole part.
    numerator.erase(0, space);
  }
  Variables v;
  v.m_str1 = std::move(whole);
  v.m_str2 = std::move(numerator);
  v.m_str3 = std::move(denominator);
  StepList steps = NewList();
  steps.push_back(Push(std::move(v)));
  steps.push_back(Op(FormatAsNumberFractial));
  steps.push_back(Op(AssignResultValue));
  return steps;
}

StepList CompileDecimalCode(const Match& m) {
  std::string integer = m[1].length() != 0 ? m[1].str() : std::string("0");
  const std::string fraction = m[2].matched ? m[2].str() : std::string();
  StepList steps = NewList();
  double factor = 1.0;
  // Only the integer part is searched for scaling commas. "0,.00" gives the integer text "0" and
  // the factor 1000.
  ScaleThousands(integer, factor);
  // The exact comparison is sound: the factor is either the untouched 1.0 or multiplied by 1000 at
  // least once. The division goes in ahead of the formatting step, which must work on the scaled
  // value.
  if (factor != 1.0) {
    Variables divide;
    divide.m_double = factor;
    steps.push_back(Push(std::move(divide)));
    steps.push_back(Op(DivideNByFactor));
  }
  Variables v;
  v.m_int1 = CountDigitPlaceholders(fraction);
  v.m_str1 = std::move(integer);
  v.m_str2 = fraction;
  steps.push_back(Push(std::move(v)));
  steps.push_back(Op(FormatAsNumberDecimal));
  steps.push_back(Op(AssignResultValue));
  return steps;
}

StepList CompileIntegerCode(const std::string& text) {
  Variables v;
  v.m_str1 = text;
  StepList steps = NewList();
  steps.push_back(Push(std::move(v)));
  steps.push_back(Op(RoundNAndAssignResultValue));
  return steps;
}

// Tries the forms from the most to the least specific: exponent, fraction, decimal, integer. The
// order matters, since "0.00E+00" also holds a point and would otherwise be taken for a decimal
// code.
StepList CompileNumberCode(const std::string& text, bool negative) {
  const CompilerPatterns& p = Patterns();
  StepList codes = NewList();
  // Must be the first step, so that everything after it sees the value without its sign. In
  // "0;(0)" the second section then shows -5 as (5).
  if (negative) codes.push_back(Op(AbsN));
  Match m;
  if (MayHaveExponent(text) && boost::regex_search(text, m, p.exponent)) {
    Append(codes, CompileExponentialCode(m));
  } else {
    if (text.find('%') != std::string::npos) {
      Variables percent;
      // Dividing by 0.01 multiplies by 100, so 0.25 is shown as 25 beside the "%".
      percent.m_double = 0.01;
      codes.push_back(Push(std::move(percent)));
      codes.push_back(Op(DivideNByFactor));
    }
    // A point after a letter belongs to a word and not to the number. "No. 0.00" is therefore
    // split at its second point, into "No. 0" and "00", while "No.0" has no other point and
    // becomes an integer code.
    Match any_point;
    Match point_after_other;
    if (MayHaveFraction(text) && boost::regex_search(text, m, p.fraction)) {
      Append(codes, CompileFractionCode(m));
    } else if (text.find('.') != std::string::npos && boost::regex_search(text, any_point, p.decimal) &&
               !(HasPointAfter(text, true) && boost::regex_search(text, p.decimal_after_letter))) {
      Append(codes, CompileDecimalCode(any_point));
    } else if (HasPointAfter(text, false) && boost::regex_search(text, point_after_other, p.decimal_after_other)) {
      Append(codes, CompileDecimalCode(point_after_other));
    } else {
      Append(codes, CompileIntegerCode(text));
    }
  }
  // The steps gathered so far do not run straight from this list: they travel in m_codes of a
  // record pushed for FinalNumberCode, after CheckNumericValue.
  StepList steps = NewList();
  steps.push_back(Op(CheckNumericValue));
  Variables v;
  v.m_codes = Share(std::move(codes));
  steps.push_back(Push(std::move(v)));
  steps.push_back(Op(FinalNumberCode));
  return steps;
}

// The section text goes in whole. FormatAsDateTimeNormal reads it from m_str1 of the top record
// and splits it there, when a value is formatted.
StepList CompileDateTimeCode(const std::string& text) {
  Variables v;
  v.m_str1 = text;
  StepList steps = NewList();
  steps.push_back(Push(std::move(v)));
  steps.push_back(Op(FormatAsDateTimeNormal));
  steps.push_back(Op(AssignResultValue));
  return steps;
}

StepList CompileTextCode(const std::string& text) {
  Variables v;
  v.m_str1 = text;
  StepList steps = NewList();
  steps.push_back(Push(std::move(v)));
  steps.push_back(Op(ReplaceText));
  steps.push_back(Op(AssignResultValue));
  return steps;
}

StepList CompileGeneralCode() {
  Variables v;
  // Passes false even when General stands in the second section, so no AbsN is added.
  v.m_switch1 = Share(CompileNumberCode("#,##0.00", false));
  v.m_switch2 = Share(CompileDateTimeCode("[d]"));
  StepList steps = NewList();
  steps.push_back(Op(SwitchOnValueType));
  steps.push_back(Push(std::move(v)));
  steps.push_back(Op(FinalGeneralCode));
  return steps;
}

// The index must be below the count. A null result means that position alone decides nothing;
// CompileSection may still set a condition from the kind of section.
DataFormatter::Operation PositionalCondition(size_t index, size_t count) {
  switch (count) {
    case 2:
      return index == 0 ? Condition2 : Condition3;
    case 3:
    case 4: {
      constexpr DataFormatter::Operation kConditions[4] = {Condition1, Condition3, Condition4, nullptr};
      return kConditions[index];
    }
    default:
      return nullptr;
  }
}

StepList CompileSection(std::string text, size_t index, size_t count) {
  const CompilerPatterns& p = Patterns();
  DataFormatter::Operation condition = nullptr;
  bool negative = false;
  const bool has_condition = text.find('[') != std::string::npos && boost::regex_search(text, p.condition);
  // An explicit condition switches off both effects of position: the condition by index and the
  // AbsN of the second section.
  if (!has_condition) {
    condition = PositionalCondition(index, count);
    negative = index == 1;
  }

  StepList body = NewList();
  Match m;
  if (text.find('[') != std::string::npos && boost::regex_search(text, m, p.colour)) {
    Variables colour;
    // Copied before the next line, since the match points into text, which is about to be
    // replaced. The first colour wins, but all colour brackets are removed.
    colour.m_str1 = m[1].str();
    text = boost::regex_replace(text, p.colour, "");
    body.push_back(Push(std::move(colour)));
    body.push_back(Op(AssignResultColor));
  }
  // Has to come after the colour is read, because it would remove "[Red]" too, and before the
  // tests below, where a letter such as "d" inside a bracket would make the section a date.
  if (MayHaveBracket(text)) text = boost::regex_replace(text, p.other_brackets, "");

  Variables shown;
  shown.m_str1 = text;
  body.push_back(Push(std::move(shown)));
  body.push_back(Op(AssignResultValueAndPattrern));

  // The order of the tests decides mixed codes: "ss.000" holds digit slots but must be a date, so
  // dates come before numbers. Quoted words cannot mislead here, as Tokenise has already turned 0
  // "days" into 0 [$].
  if (boost::regex_search(text, p.general)) {
    Append(body, CompileGeneralCode());
  } else if (text.find('@') != std::string::npos) {
    Append(body, CompileTextCode(text));
  } else if (boost::regex_search(text, p.date_time)) {
    Append(body, CompileDateTimeCode(text));
    // Replaces the condition taken from the position, whichever it was.
    condition = Condition6;
  } else if (boost::regex_search(text, p.number)) {
    Append(body, CompileNumberCode(text, negative));
    // Reached by a single number section, by the fourth of four, and by one with a condition in
    // brackets.
    if (condition == nullptr) condition = Condition4;
  }
  body.push_back(Op(MakeResult));

  Variables section;
  section.m_codes = Share(std::move(body));
  if (condition != nullptr) section.m_condition = Step(condition);
  StepList steps = NewList();
  steps.push_back(Push(std::move(section)));
  steps.push_back(Op(FinalSectionCode));
  return steps;
}

// Literal texts (quoted runs, escaped characters, "_" spaces) move into the
// table and leave placeholders "[$]", "[$$]", ...; "*" fills disappear.
std::string Tokenise(const std::string& code, DataFormatter::LiteralTable& literals) {
  const CompilerPatterns& p = Patterns();
  std::string out;
  out.reserve(code.size());
  auto at = code.begin();
  boost::sregex_iterator it(code.begin(), code.end(), p.tokenise);
  for (const boost::sregex_iterator end; it != end; ++it) {
    const auto& m = *it;
    out.append(at, m[0].first);
    // Moved on before the kind of match is known, so that the continue below drops a "*" fill from
    // the output.
    at = m[0].second;
    const std::string matched = m[0].str();
    Match inner;
    std::string literal;
    if (boost::regex_search(matched, inner, p.quoted)) {
      literal = inner[1].str();
    } else if (boost::regex_search(matched, inner, p.escaped)) {
      literal = inner[1].str();
    } else if (boost::regex_search(matched, inner, p.underscore)) {
      literal = " ";
    } else {
      continue;
    }
    // Tested before the push, so the table holds at most 1000 entries.
    if (literals.size() >= kMostLiterals) {
      throw Exception("literals.size() < kMostLiterals", __LINE__, kSourceFile, "Compile",
                      "Format code holds more than %u literal texts", static_cast<unsigned>(kMostLiterals));
    }
    literals.push_back(std::move(literal));
    out.push_back('[');
    // Depends on the push above: the entry at index i gets i + 1 dollar signs, so the first
    // literal is "[$]".
    out.append(literals.size(), '$');
    out.push_back(']');
  }
  out.append(at, code.end());
  return out;
}

}  // namespace

DataFormatter::CompiledFormat CompileFormatCode(StringRef code) {
  auto literals = std::make_shared<DataFormatter::LiteralTable>();
  // Must run before the split into sections, so that a semicolon inside quotes is in the table by
  // then and separates nothing. The numbering of literals runs on through all sections.
  const std::string text = Tokenise(code.ToStdString(), *literals);

  constexpr size_t kMostSections = 4;
  std::vector<std::string> sections;
  size_t from = 0;
  // Stops after the fourth section, so in "a;b;c;d;e" the "e" is dropped. An empty code still
  // gives one empty section, and "0;" gives two, the second empty.
  while (sections.size() < kMostSections) {
    const size_t semicolon = text.find(';', from);
    if (semicolon == std::string::npos) {
      sections.push_back(text.substr(from));
      break;
    }
    sections.push_back(text.substr(from, semicolon - from));
    from = semicolon + 1;
  }

  StepList steps;
  // CompileSection returns two steps, the section record and FinalSectionCode.
  steps.reserve(sections.size() * 2);
  for (size_t i = 0; i < sections.size(); ++i) Append(steps, CompileSection(sections[i], i, sections.size()));
  return DataFormatter::CompiledFormat{std::move(literals), Share(std::move(steps))};
}

}  // namespace Common
}  // namespace zel
