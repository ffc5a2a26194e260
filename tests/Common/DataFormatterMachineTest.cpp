// The format machine's steps on hand-made stacks.
#include <gtest/gtest.h>

#include <boost/regex.hpp>

#include <functional>
#include <random>
#include <string>

#include "Common/DataFormatter.h"
#include "Common/DataFormatterSteps.h"
#include "Common/Exception.h"

namespace zel {
namespace Common {
namespace {

using Variables = DataFormatter::FuncVariables;

// A formatter whose variable stack holds a value record of `value`.
void Start(DataFormatter& f, const std::string& value, UInt32 kind = 1) {
  while (!f.m_return_stack.empty()) f.m_return_stack.pop();
  // Both stacks are emptied so that a case cannot see entries left by an earlier one on the same
  // formatter. The record pushed below becomes the bottom entry, which the steps read and write.
  f.m_variable_stack.clear();
  Variables record;
  record.m_value = value;
  record.m_type = kind;
  PushVariables(f, record);
}

// An operand record with nothing but its first string set, for steps that take a single text.
Variables Str1(const std::string& text) {
  Variables v;
  v.m_str1 = text;
  return v;
}

// Runs a step that should break a precondition and returns the function name with the failed
// condition. Exceptions of other types pass through and fail the test.
std::string ConditionFailure(const std::function<void(DataFormatter&)>& step, DataFormatter& f) {
  try {
    step(f);
  } catch (const Exception& e) {
    EXPECT_STREQ(e.GetCondition(), e.GetMessage());
    EXPECT_STREQ("DataFormatter", e.GetFileName());
    return std::string(e.GetFunction()) + ": " + e.GetMessage();
  }
  // Returned when the step ran through, so the caller's comparison fails with a readable text.
  return "no failure";
}

TEST(FormatterMachine, PreconditionTexts) {
  DataFormatter f;
  // The expected texts contain the source expressions of the checks. Renaming a member or
  // reordering a condition in a step therefore changes them too.
  const struct {
    void (*step)(DataFormatter&);
    const char* text;
  } cases[] = {
      {MakeResult, "MakeResult: object.m_variable_stack.size() == 1"},
      {AssignResultValue,
       "AssignResultValue: !object.m_return_stack.empty() && object.m_return_stack.top().m_string && "
       "object.m_variable_stack.size() >= 1"},
      {AssignResultValueAndPattrern,
       "AssignResultValueAndPattrern: object.m_variable_stack.size() > 1 && object.m_variable_stack.back().m_str1"},
      {ReplaceText, "ReplaceText: object.m_variable_stack.size() > 1 && object.m_variable_stack.back().m_str1"},
      {DivideNByFactor,
       "DivideNByFactor: object.m_variable_stack.size() > 1 && object.m_variable_stack.back().m_double"},
      {FinalSectionCode,
       "FinalSectionCode: object.m_variable_stack.size() > 1 && object.m_variable_stack.back().m_codes"},
      {FinalNumberCode,
       "FinalNumberCode: !object.m_return_stack.empty() && object.m_return_stack.top().m_bool && "
       "object.m_variable_stack.size() > 1 && object.m_variable_stack.back().m_codes"},
      {FinalGeneralCode,
       "FinalGeneralCode: object.m_variable_stack.back().m_switch1 && object.m_variable_stack.back().m_switch2"},
      {RoundNAndAssignResultValue,
       "RoundNAndAssignResultValue: object.m_variable_stack.size() > 1 && "
       "object.m_variable_stack.back().m_str1"},
      {FormatAsNumberDecimal,
       "FormatAsNumberDecimal: object.m_variable_stack.size() > 1 && object.m_variable_stack.back().m_int1 && "
       "object.m_variable_stack.back().m_str1 && object.m_variable_stack.back().m_str2"},
      {FormatAsNumberFractial,
       "FormatAsNumberFractial: object.m_variable_stack.size() > 1 && object.m_variable_stack.back().m_str1 && "
       "object.m_variable_stack.back().m_str2 && object.m_variable_stack.back().m_str3"},
      {FormatAsNumberExponential,
       "FormatAsNumberExponential: variables.m_str1 && variables.m_str2 && variables.m_str3"},
      {FormatAsDateTimeNormal,
       "FormatAsDateTimeNormal: object.m_variable_stack.size() > 1 && object.m_variable_stack.back().m_str1"},
  };
  // The empty second record satisfies the size checks, so the steps that want operands fail on the
  // missing ones instead.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    Start(f, "1");
    Variables empty;
    PushVariables(f, empty);
    // MakeResult needs exactly one entry; the others need operands.
    EXPECT_EQ(c.text, ConditionFailure(c.step, f));
    // Nothing was popped.
    EXPECT_EQ(2u, f.m_variable_stack.size());
  }
  Start(f, "1");
  EXPECT_EQ("AbsN: object.m_variable_stack.size() > 0", ([&] {
              // AbsN needs just the value record, so the stack is emptied to make it fail. It
              // stays empty for the Condition1 check that follows.
              f.m_variable_stack.clear();
              return ConditionFailure(AbsN, f);
            }()));
  EXPECT_EQ("Condition1: object.m_variable_stack.size() >= 1", ConditionFailure(Condition1, f));

  Start(f, "1");
  // The exponential step checks in stages: stack size, then its three strings, then its two
  // integers. Setting the strings alone gets past the second stage and shows the third; the
  // single-entry case after it shows the first.
  Variables only_strings = Str1("0");
  only_strings.m_str2 = "00";
  only_strings.m_str3 = "00";
  PushVariables(f, only_strings);
  EXPECT_EQ("FormatAsNumberExponential: variables.m_int1 && variables.m_int2",
            ConditionFailure(FormatAsNumberExponential, f));
  Start(f, "1");
  EXPECT_EQ("FormatAsNumberExponential: object.m_variable_stack.size() > 1",
            ConditionFailure(FormatAsNumberExponential, f));
  // Relies on the failed call above having popped nothing: one record is still there, one fewer
  // than this step needs.
  EXPECT_EQ("AssignResultColor: object.m_variable_stack.size() > 1", ConditionFailure(AssignResultColor, f));
}

// Conditions 1, 2 and 3 compare the value with zero as greater, at least and less. The number must
// run to the end of the text, so "5 " fails them while " 5" passes. Kind 2 and nan fail all three.
TEST(FormatterMachine, ConditionsReadTheWholeText) {
  DataFormatter f;
  const struct {
    const char* value;
    UInt32 kind;
    bool above, at_least, below;
  } cases[] = {
      {"5", 1, true, true, false},     {"0", 1, false, true, false},   {"-0", 1, false, true, false},
      {"-2", 1, false, false, true},   {" 5", 1, true, true, false},   {"5 ", 1, false, false, false},
      {"nan", 1, false, false, false}, {"5", 2, false, false, false},  {"abc", 1, false, false, false},
      {"-inf", 1, false, false, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value);
    using Check = std::pair<void (*)(DataFormatter&), bool>;
    for (const auto& [step, expected] : {Check{Condition1, c.above}, Check{Condition2, c.at_least},
                                         Check{Condition3, c.below}}) {
      // A condition pushes its answer and leaves older ones in place, so each check starts from
      // fresh stacks.
      Start(f, c.value, c.kind);
      step(f);
      ASSERT_EQ(1u, f.m_return_stack.size());
      EXPECT_EQ(expected, f.m_return_stack.top().m_bool.value());
    }
  }
  Start(f, "abc", 1);
  Condition4(f);
  EXPECT_TRUE(*f.m_return_stack.top().m_bool);
  // Runs on top of the answer from Condition4. If it pushed nothing, the top would still be true
  // and the next line would fail.
  Condition6(f);
  EXPECT_FALSE(*f.m_return_stack.top().m_bool);
  // The number check trims spaces and throws for texts.
  Start(f, "5 ", 1);
  // False here means the value is a number. Unlike the conditions above, this check accepts the
  // trailing space.
  CheckNumericValue(f);
  EXPECT_FALSE(*f.m_return_stack.top().m_bool);
  Start(f, "abc", 1);
  EXPECT_THROW(CheckNumericValue(f), Exception);
  // The throw comes before a result is pushed, so no half-made answer remains.
  EXPECT_TRUE(f.m_return_stack.empty());
}

TEST(FormatterMachine, ColourNames) {
  DataFormatter f;
  const struct {
    // Names match in any letter case and need not fill the text: "BlueRed" takes blue. Colours
    // hold alpha in the top byte, here always 0xFF, followed by red, green and blue.
    const char* name;
    std::optional<UInt32> colour;
  } cases[] = {
      {"Red", 0xFFFF0000u},    {"BLACK", 0xFF000000u},  {"green", 0xFF00FF00u}, {"White", 0xFFFFFFFFu},
      {"Blue", 0xFF0000FFu},   {"Magenta", 0xFFFF00FFu}, {"yellow", 0xFFFFFF00u}, {"Cyan", 0xFF00FFFFu},
      {"BlueRed", 0xFF0000FFu}, {"blackred", 0xFF000000u}, {"Purple", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Start(f, "1");
    PushVariables(f, Str1(c.name));
    AssignResultColor(f);
    // The operand is popped even for an unknown name, whose colour stays unset.
    EXPECT_EQ(1u, f.m_variable_stack.size());
    EXPECT_EQ(c.colour, f.m_variable_stack.front()->m_color);
  }
}

TEST(FormatterMachine, TextAndValueSteps) {
  DataFormatter f;
  Start(f, "x");
  PushVariables(f, Str1("Total: @ (@)"));
  ReplaceText(f);
  EXPECT_EQ("Total: x (x)", *f.m_return_stack.top().m_string);
  // The value and the section text are both taken literally. If either served as a regex
  // replacement, "$1" or "\1" would be expanded as a group reference.
  Start(f, "$1");
  PushVariables(f, Str1("@ and \\1"));
  ReplaceText(f);
  EXPECT_EQ("$1 and \\1", *f.m_return_stack.top().m_string);

  // A changed value is written back as plain digits, so "-1e20" loses its exponent and " -7 " its
  // spaces. "-0" is not below zero and keeps its text.
  const struct {
    const char* in;
    const char* out;
  } abs_cases[] = {{"-0.5", "0.5"}, {"12", "12"}, {"-0", "-0"}, {" -7 ", "7"}, {"-1e20", "100000000000000000000"}};
  for (const auto& c : abs_cases) {
    SCOPED_TRACE(c.in);
    Start(f, c.in);
    AbsN(f);
    EXPECT_EQ(c.out, f.m_variable_stack.front()->m_value);
  }

  Start(f, "0.125");
  Variables percent;
  // The step divides, so a percentage is stored as 0.01: 0.125 / 0.01 is 12.5.
  percent.m_double = 0.01;
  PushVariables(f, percent);
  DivideNByFactor(f);
  EXPECT_EQ("12.5", f.m_variable_stack.front()->m_value);
  EXPECT_EQ(1u, f.m_variable_stack.size());

  // Halves round away from zero. A negative number that rounds to nothing keeps its sign, "-0.4"
  // to "-0", whereas an input of "-0" gives "0".
  const struct {
    const char* in;
    const char* out;
  } round_cases[] = {{"2.5", "3"}, {"-2.5", "-3"}, {"-0.4", "-0"}, {"0.4", "0"}, {"-0", "0"}};
  for (const auto& c : round_cases) {
    SCOPED_TRACE(c.in);
    Start(f, c.in);
    PushVariables(f, Str1("0"));
    RoundNAndAssignResultValue(f);
    EXPECT_EQ(c.out, f.m_variable_stack.front()->m_result);
    // The rounded text replaces the value as well as the result, so a later step continues from
    // the rounded number.
    EXPECT_EQ(c.out, f.m_variable_stack.front()->m_value);
    EXPECT_TRUE(f.m_return_stack.empty());
  }
}

TEST(FormatterMachine, RestoreLiteralsTable) {
  // The number of dollars is a position counted from 1: "[$]" takes the first literal. "[$$]" is
  // past the end of this one-entry table and gives a bare "$".
  const DataFormatter::LiteralTable one = {"lit"};
  const struct {
    const char* in;
    const char* out;
  } cases[] = {
      {"[$]", "lit"},         {"[$$]", "$"},          {"[]", "[]"},          {"[h]", "[h]"},
      {"a[$]b[$]c", "alitblitc"}, {"[[$]", "[[$]"},   {"[$][", "lit["},      {"[$x]", "[$x]"},
      {"[$", "[$"},           {"]$[", "]$["},         {"[a]]", "[a]]"},      {"no brackets", "no brackets"},
      {"[\n][$]", "[\n]lit"}, {"[$$$][x", "$[x"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.in);
    EXPECT_EQ(c.out, RestoreLiterals(c.in, &one));
  }
  // With no table at all a placeholder gives the same "$" as one past the end.
  EXPECT_EQ("$", RestoreLiterals("[$]", nullptr));
}

// The scan by hand gives what the pattern replacement it stands for gives.
TEST(FormatterMachine, RestoreLiteralsMatchesThePattern) {
  // The third literal looks like a placeholder itself, which shows that inserted text is not
  // scanned again.
  const DataFormatter::LiteralTable table = {"one", "two", "[$]"};
  const boost::regex placeholder("\\[(?:(\\$*?)|(.*?))\\]", boost::regex::perl);
  auto reference = [&](const std::string& text) {
    std::string out;
    auto at = text.begin();
    for (boost::sregex_iterator it(text.begin(), text.end(), placeholder), end; it != end; ++it) {
      const auto& m = *it;
      out.append(at, m[0].first);
      at = m[0].second;
      // In "[]" the first group matches with length zero. It names no literal, so the length test
      // sends it to the branch that copies the match.
      if (m[1].matched && m[1].length() > 0) {
        const size_t c = static_cast<size_t>(m[1].length());
        out += c <= table.size() ? table[c - 1] : std::string("$");
      } else {
        out += m[0].str();
      }
    }
    out.append(at, text.end());
    return out;
  };
  // The dollar is listed twice to make placeholders more frequent. The newline and the null byte
  // check that neither ends the scan.
  const char alphabet[] = {'[', ']', '$', '$', 'a', '\n', '\0'};
  std::mt19937 random(5);
  for (int round = 0; round < 5000; ++round) {
    std::string text;
    const int length = static_cast<int>(random() % 12);
    for (int i = 0; i < length; ++i) text.push_back(alphabet[random() % sizeof alphabet]);
    SCOPED_TRACE(text);
    EXPECT_EQ(reference(text), RestoreLiterals(text, &table));
  }
}

TEST(FormatterMachine, SealAndWrappers) {
  DataFormatter f;
  Start(f, "-3");
  // A sealed record ignores every step but the push and the general wrapper.
  f.MutableBottom().m_done = true;
  // The push still works on a sealed record. With two entries MakeResult would normally throw, so
  // its silence shows that the seal is tested before the preconditions.
  PushVariables(f, Str1("x"));
  MakeResult(f);
  AbsN(f);
  AssignResultValueAndPattrern(f);
  Condition1(f);
  EXPECT_EQ(2u, f.m_variable_stack.size());
  EXPECT_EQ("-3", f.m_variable_stack.front()->m_value);
  EXPECT_TRUE(f.m_return_stack.empty());

  // The general wrapper with nothing on the return stack leaves its operands.
  Start(f, "1");
  Variables general;
  // Both step lists must be present to pass the wrapper's precondition, though they may be empty.
  general.m_switch1 = std::make_shared<const DataFormatter::StepList>();
  general.m_switch2 = std::make_shared<const DataFormatter::StepList>();
  PushVariables(f, general);
  FinalGeneralCode(f);
  EXPECT_EQ(2u, f.m_variable_stack.size());

  // Upper-case branch of the number wrapper: ASCII letters only.
  Start(f, "abc \xC3\xA4");
  DataFormatter::ReturnValue yes;
  // True selects the upper-case branch. The code list is not needed there but must still be set,
  // because the precondition asks for it.
  yes.m_bool = true;
  f.m_return_stack.push(yes);
  Variables codes;
  codes.m_codes = std::make_shared<const DataFormatter::StepList>();
  PushVariables(f, codes);
  FinalNumberCode(f);
  // The two bytes of the non-ASCII letter come through unchanged; altering them one at a time
  // could break the UTF-8 sequence.
  EXPECT_EQ("ABC \xC3\xA4", f.m_variable_stack.front()->m_result);
  EXPECT_TRUE(f.m_return_stack.empty());
  EXPECT_EQ(1u, f.m_variable_stack.size());

  // A step without a target.
  EXPECT_THROW(DataFormatter::Step()(f), std::bad_function_call);
}

TEST(FormatterMachine, APushActsAsACopy) {
  DataFormatter f;
  auto record = std::make_shared<Variables>();
  record->m_value = "-4";
  record->m_type = 1;
  // The step holds a shared pointer to the record. Pushing it must not let later steps write into
  // that record, or a second run of the same step list would begin with the first run's changes.
  const DataFormatter::Step push(record);
  f.m_variable_stack.clear();
  push(f);
  AbsN(f);
  EXPECT_EQ("4", f.m_variable_stack.front()->m_value);
  // The step's own record is unchanged: a second run starts from it again.
  EXPECT_EQ("-4", record->m_value);
  // AbsN left "4" on the stack, so it is cleared to make sure the next front entry comes from the
  // second push.
  f.m_variable_stack.clear();
  push(f);
  EXPECT_EQ("-4", f.m_variable_stack.front()->m_value);
}

TEST(FormatterMachine, SectionsLeaveTheirConditionsOnTheReturnStack) {
  DataFormatter f;
  // '0;-0' with -3: section 0's false condition stays under section 1's.
  const FormatResult r = f.Format("-3", 1, "0;-0", "");
  EXPECT_EQ("-3", r.text);
  // The pattern returned is that of the section chosen, not the whole code.
  EXPECT_EQ("-0", r.pattern);
  // Two entries are the two conditions: false from section 0 below, true from section 1 on top.
  ASSERT_EQ(2u, f.m_return_stack.size());
  EXPECT_TRUE(*f.m_return_stack.top().m_bool);
  // After section 0 seals, section 1 still pushes its operands, which stay.
  f.Format("3", 1, "0;-0", "");
  // The value record and the operands of section 1 remain, since the sealed record keeps the
  // section's steps from popping them.
  EXPECT_EQ(2u, f.m_variable_stack.size());
  // "5 " fails the number conditions but passes the number check.
  EXPECT_EQ("", f.Format("5 ", 1, "0;-0", "").text);
  // A code with a single section places no sign condition on the value, so the number check
  // decides and the trailing space is dropped.
  EXPECT_EQ("5", f.Format("5 ", 1, "0", "").text);
}

}  // namespace
}  // namespace Common
}  // namespace zel
