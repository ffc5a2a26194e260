// The format machine: running step lists, the section conditions and
// wrappers, and the steps that move texts, colours and literals into the
// result.
#include <cmath>

#include "Common/DataFormatterInternal.h"

namespace zel {
namespace Common {

using namespace formatter_detail;

namespace {

// The value read for a condition: only a kind-1 value whose whole text is a
// number (leading white space allowed) takes part.
bool ConditionValue(const DataFormatter& f, double& x) {
  const auto& bottom = Bottom(f);
  if (bottom.m_type != kFormatKindNumber) return false;
  // A text that is no number makes the condition false instead of throwing an exception;
  // CheckNumericValue throws for the same text.
  x = 0.0;
  return StringRef(bottom.m_value).ToDouble(x);
}

// Pushes one bool on the return stack, which FinalSectionCode reads to decide whether its body
// runs. Test supplies both the check and the step name that a failed precondition reports. For the
// number "-5", Condition3 pushes true while Condition1 and Condition2 push false; for a value of
// another kind all three push false.
template <typename Test>
void PushCondition(DataFormatter& f, Test test) {
  // The seal is tested before the precondition, so a step that comes after MakeResult returns
  // quietly whatever the stacks hold.
  if (IsSealed(f)) return;
  if (!(f.m_variable_stack.size() >= 1)) ThrowPrecondition("object.m_variable_stack.size() >= 1", test.name);
  double x = 0.0;
  PushBool(f, test(f, x));
}

struct GreaterThanZero {
  const char* name = "Condition1";
  bool operator()(const DataFormatter& f, double& x) const { return ConditionValue(f, x) && x > 0; }
};
// Differs from Condition1 at zero alone: "0" passes here and fails there.
struct AtLeastZero {
  const char* name = "Condition2";
  bool operator()(const DataFormatter& f, double& x) const { return ConditionValue(f, x) && x >= 0; }
};
struct BelowZero {
  const char* name = "Condition3";
  bool operator()(const DataFormatter& f, double& x) const { return ConditionValue(f, x) && x < 0; }
};
struct IsNumberKind {
  const char* name = "Condition4";
  bool operator()(const DataFormatter& f, double&) const { return Bottom(f).m_type == kFormatKindNumber; }
};
struct IsDateTimeKind {
  const char* name = "Condition6";
  bool operator()(const DataFormatter& f, double&) const { return Bottom(f).m_type == kFormatKindDateTime; }
};

// The colour names of colour brackets, in the order they are tried.
struct ColourEntry {
  boost::regex pattern;
  UInt32 argb;
};

// Built on the first call and shared afterwards. The order of the entries matters, because
// AssignResultColor lets a later match replace an earlier one.
const std::vector<ColourEntry>& ColourTable() {
  static const std::vector<ColourEntry> table = [] {
    const struct {
      const char* name;
      UInt32 argb;
    } names[] = {{"red", 0xFFFF0000u},     {"green", 0xFF00FF00u},  {"white", 0xFFFFFFFFu},
                 {"blue", 0xFF0000FFu},    {"magenta", 0xFFFF00FFu}, {"yellow", 0xFFFFFF00u},
                 {"cyan", 0xFF00FFFFu},    {"black", 0xFF000000u}};
    std::vector<ColourEntry> t;
    for (const auto& n : names) t.push_back({MakeRegex(n.name, true), n.argb});
    return t;
  }();
  return table;
}

}  // namespace

void PushVariables(DataFormatter& f, DataFormatter::FuncVariables record) {
  f.m_variable_stack.push_back(std::make_shared<DataFormatter::FuncVariables>(std::move(record)));
}

// Does not look at the seal between steps; the steps do that themselves. The caller must keep the
// list alive during the run, since a step may pop the record that owns it. An exception ends the
// run, and the work of earlier steps stays.
void RunSteps(DataFormatter& f, const DataFormatter::StepList& steps) {
  for (const auto& step : steps) step(f);
}

void Condition1(DataFormatter& f) { PushCondition(f, GreaterThanZero()); }
void Condition2(DataFormatter& f) { PushCondition(f, AtLeastZero()); }
void Condition3(DataFormatter& f) { PushCondition(f, BelowZero()); }
void Condition4(DataFormatter& f) { PushCondition(f, IsNumberKind()); }
void Condition6(DataFormatter& f) { PushCondition(f, IsDateTimeKind()); }

// Pushes one entry even when there is no record; both flags then stay unset. FinalGeneralCode
// reads the flags to choose between its two step lists and pops the entry.
void SwitchOnValueType(DataFormatter& f) {
  if (IsSealed(f)) return;
  DataFormatter::ReturnValue r;
  if (!f.m_variable_stack.empty()) {
    const UInt32 kind = Bottom(f).m_type;
    if (kind == kFormatKindNumber) r.m_is_number = true;
    if (kind == kFormatKindDateTime) r.m_is_date_time = true;
  }
  f.m_return_stack.push(std::move(r));
}

void CheckNumericValue(DataFormatter& f) {
  if (IsSealed(f)) return;
  if (f.m_variable_stack.empty()) ThrowPrecondition("object.m_variable_stack.size() >= 1", "CheckNumericValue");
  // Called only for its exception on a text that is no number; the parsed value is dropped.
  StringToDouble(Bottom(f).m_value);
  // FinalNumberCode runs its step list on false and writes the value in upper case on true.
  PushBool(f, false);
}

void FinalSectionCode(DataFormatter& f) {
  if (IsSealed(f)) return;
  if (!(f.m_variable_stack.size() > 1 && Top(f).m_codes)) {
    ThrowPrecondition("object.m_variable_stack.size() > 1 && object.m_variable_stack.back().m_codes",
                      "FinalSectionCode");
  }
  // The body is held before its entry is popped.
  const DataFormatter::SharedStepList body = *Top(f).m_codes;
  if (Top(f).m_condition) {
    // Copied, so the call stays valid even if the condition changes the variable stack that owns
    // it.
    const DataFormatter::Step condition = *Top(f).m_condition;
    condition(f);
    if (!(!f.m_return_stack.empty() && f.m_return_stack.top().m_bool)) {
      ThrowPrecondition("!object.m_return_stack.empty() && object.m_return_stack.top().m_bool",
                        "FinalSectionCode");
    }
    // Both branches drop the section's record before the body runs, and a false condition drops it
    // too. The body's steps take the top record as their operands, and MakeResult accepts only a
    // stack of exactly one record.
    f.m_variable_stack.pop_back();
    // The condition's entry stays on the return stack under the body's.
    if (!*f.m_return_stack.top().m_bool) return;
  } else {
    f.m_variable_stack.pop_back();
  }
  if (body) RunSteps(f, *body);
}

void FinalGeneralCode(DataFormatter& f) {
  if (!(!f.m_variable_stack.empty() && Top(f).m_switch1 && Top(f).m_switch2)) {
    ThrowPrecondition("object.m_variable_stack.back().m_switch1 && object.m_variable_stack.back().m_switch2",
                      "FinalGeneralCode");
  }
  // Without an entry from SwitchOnValueType there is nothing to choose by; the step then ends with
  // its record still on the variable stack.
  if (f.m_return_stack.empty()) return;
  // Both lists are held by shared pointer, as the steps they contain may pop the record they came
  // from.
  const DataFormatter::SharedStepList numbers = *Top(f).m_switch1;
  const DataFormatter::SharedStepList dates = *Top(f).m_switch2;
  if (f.m_return_stack.top().m_is_number && numbers) RunSteps(f, *numbers);
  // The return stack is looked at afresh, because the number steps may have pushed or popped
  // entries.
  if (!f.m_return_stack.empty() && f.m_return_stack.top().m_is_date_time && dates) RunSteps(f, *dates);
  if (!f.m_return_stack.empty()) f.m_return_stack.pop();
  if (!f.m_variable_stack.empty()) f.m_variable_stack.pop_back();
}

void FinalNumberCode(DataFormatter& f) {
  if (IsSealed(f)) return;
  if (!(!f.m_return_stack.empty() && f.m_return_stack.top().m_bool && f.m_variable_stack.size() > 1 &&
        Top(f).m_codes)) {
    ThrowPrecondition(
        "!object.m_return_stack.empty() && object.m_return_stack.top().m_bool && "
        "object.m_variable_stack.size() > 1 && object.m_variable_stack.back().m_codes",
        "FinalNumberCode");
  }
  // The list and the flag are taken out first, since both of their owners are popped before the
  // steps run.
  const DataFormatter::SharedStepList codes = *Top(f).m_codes;
  const bool upper_case = *f.m_return_stack.top().m_bool;
  f.m_variable_stack.pop_back();
  f.m_return_stack.pop();
  if (!upper_case) {
    if (codes) RunSteps(f, *codes);
    return;
  }
  auto& bottom = f.MutableBottom();
  bottom.m_result = bottom.m_value;
  for (char& c : bottom.m_result) c = AsciiUpper(c);
}

void AssignResultValue(DataFormatter& f) {
  if (IsSealed(f)) return;
  if (!(!f.m_return_stack.empty() && f.m_return_stack.top().m_string && f.m_variable_stack.size() >= 1)) {
    ThrowPrecondition(
        "!object.m_return_stack.empty() && object.m_return_stack.top().m_string && "
        "object.m_variable_stack.size() >= 1",
        "AssignResultValue");
  }
  // Writes to the bottom record and needs no record of its own, so RoundNAndAssignResultValue can
  // call it while its operands are still on top.
  f.MutableBottom().m_result = std::move(*f.m_return_stack.top().m_string);
  f.m_return_stack.pop();
}

void AssignResultValueAndPattrern(DataFormatter& f) {
  if (IsSealed(f)) return;
  if (!(f.m_variable_stack.size() > 1 && Top(f).m_str1)) {
    ThrowPrecondition("object.m_variable_stack.size() > 1 && object.m_variable_stack.back().m_str1",
                      "AssignResultValueAndPattrern");
  }
  // A reference into the top record, so the pop has to come last. The size check guarantees that
  // top and bottom are different records.
  const std::string& text = *Top(f).m_str1;
  auto& bottom = f.MutableBottom();
  bottom.m_result = text;
  bottom.m_pattern = text;
  f.m_variable_stack.pop_back();
}

void AssignResultColor(DataFormatter& f) {
  if (IsSealed(f)) return;
  if (!(f.m_variable_stack.size() > 1)) ThrowPrecondition("object.m_variable_stack.size() > 1", "AssignResultColor");
  const std::string name = Top(f).m_str1.value_or(std::string());
  std::optional<UInt32> colour;
  // When several patterns match, the later table entry wins: if both red and blue match, the
  // colour is 0xFF0000FF. When none matches, as for a record without a name, the colour set before
  // is kept.
  for (const auto& entry : ColourTable()) {
    if (boost::regex_search(name, entry.pattern)) {
      colour = entry.argb;
      if (entry.argb == 0xFF000000u) break;
    }
  }
  if (colour) f.MutableBottom().m_color = colour;
  f.m_variable_stack.pop_back();
}

void ReplaceText(DataFormatter& f) {
  if (IsSealed(f)) return;
  if (!(f.m_variable_stack.size() > 1 && Top(f).m_str1)) {
    ThrowPrecondition("object.m_variable_stack.size() > 1 && object.m_variable_stack.back().m_str1",
                      "ReplaceText");
  }
  const std::string& text = *Top(f).m_str1;
  const std::string& value = Bottom(f).m_value;
  std::string out;
  out.reserve(text.size());
  // Each "@" takes the whole value: "<@>" with the value "abc" gives "<abc>". An "@" inside the
  // value is not expanded again, because only the pattern text is scanned.
  for (char c : text) {
    if (c == '@') {
      out += value;
    } else {
      out.push_back(c);
    }
  }
  PushString(f, std::move(out));
  f.m_variable_stack.pop_back();
}

// Rewrites the value itself, so later steps read the absolute number. The text is normalised on
// the way: "-12.50" becomes "12.5".
void AbsN(DataFormatter& f) {
  if (IsSealed(f)) return;
  if (!(f.m_variable_stack.size() > 0)) ThrowPrecondition("object.m_variable_stack.size() > 0", "AbsN");
  const double x = StringToDouble(Bottom(f).m_value);
  // A negative zero is not below zero and keeps its sign.
  f.MutableBottom().m_value = NumberToText(x < 0 ? -x : x);
}

void DivideNByFactor(DataFormatter& f) {
  if (IsSealed(f)) return;
  if (!(f.m_variable_stack.size() > 1 && Top(f).m_double)) {
    ThrowPrecondition("object.m_variable_stack.size() > 1 && object.m_variable_stack.back().m_double",
                      "DivideNByFactor");
  }
  // Both operands are read before the value is overwritten and the record popped. The value "1500"
  // with the divisor 1000 becomes "1.5".
  const double x = StringToDouble(Bottom(f).m_value);
  const double divisor = *Top(f).m_double;
  f.MutableBottom().m_value = NumberToText(x / divisor);
  f.m_variable_stack.pop_back();
}

void MakeResult(DataFormatter& f) {
  if (IsSealed(f)) return;
  if (!(f.m_variable_stack.size() == 1)) ThrowPrecondition("object.m_variable_stack.size() == 1", "MakeResult");
  auto& bottom = f.MutableBottom();
  const DataFormatter::LiteralTable* table = bottom.m_literals.get();
  bottom.m_result = RestoreLiterals(bottom.m_result, table);
  bottom.m_pattern = RestoreLiterals(bottom.m_pattern, table);
  // Set last, so an exception while the literals are restored leaves the record unsealed.
  bottom.m_done = true;
}

// Inserted literals are not scanned again, so a literal that itself contains "[$]" stays as it is.
// With the table {"x", "y"}, "a[$$]b" becomes "ayb"; without a table it becomes "a$b".
std::string RestoreLiterals(StringRef text, const DataFormatter::LiteralTable* table) {
  // Each "[" starts either a run of dollar signs closed by "]" (a
  // placeholder, or "[]" kept), or any text up to the next "]" (kept);
  // without a later "]" it is an ordinary character.
  const UInt32 n = text.size();
  UInt32 open = text.FindChar('[');
  if (open == StringRef::npos) return text.ToStdString();
  std::string out;
  out.reserve(n);
  UInt32 i = 0;
  while (open != StringRef::npos) {
    out.append(text.Data() + i, open - i);
    UInt32 j = open + 1;
    while (j < n && text[j] == '$') ++j;
    if (j < n && text[j] == ']') {
      const UInt32 dollars = j - open - 1;
      if (dollars == 0) {
        out += "[]";
      } else if (table != nullptr && dollars <= table->size()) {
        out += (*table)[dollars - 1];
      } else {
        out.push_back('$');
      }
      i = j + 1;
    } else {
      // The run reaches to the first "]", whatever stands between: "[a[$]" is copied whole and its
      // inner "[$]" is not replaced.
      const UInt32 close = text.FindChar(']', open + 1);
      if (close == StringRef::npos) {
        // Leaves the unclosed "[" and all that follows to the final append.
        i = open;
        break;
      }
      out.append(text.Data() + open, close - open + 1);
      i = close + 1;
    }
    open = text.FindChar('[', i);
  }
  out.append(text.Data() + i, n - i);
  return out;
}

}  // namespace Common
}  // namespace zel
