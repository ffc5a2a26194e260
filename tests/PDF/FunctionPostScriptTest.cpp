// Calculator (type 4) functions: compilation and the stack machine.
#include <climits>
#include <cstring>
#include <memory>
#include <cmath>
#include <vector>

#include "PDF/Function/PostScript.h"
#include "FunctionTestSupport.h"

namespace zel {
namespace PDF {
namespace {

using Funct::PSInstruction;
using test::ThrownMessage;
using test::OneFunction;

// A function of `inputs` inputs in [-1e9, 1e9] and `outputs` outputs in a
// wide Range, running `program`.
struct Calc : OneFunction {
  Calc(const std::string& program, int inputs = 0, int outputs = 1,
       const std::string& range_entry = "")
      : OneFunction(Dict(inputs, outputs, range_entry), program) {}
  static std::string Dict(int inputs, int outputs, const std::string& range_entry) {
    std::string d = "/FunctionType 4 /Domain [";
    for (int i = 0; i < inputs; ++i) d += "-1000000000 1000000000 ";
    d += "] /Range ";
    if (!range_entry.empty()) return d + range_entry;
    d += "[";
    for (int i = 0; i < outputs; ++i) d += "-1000000000000 1000000000000 ";
    return d + "]";
  }
  const Funct::PostScript& Impl() const { return *static_cast<const Funct::PostScript*>(fn.GetImpl()); }
  std::vector<double> Run(std::vector<double> in = {}) const { return fn.Eval(in); }
};

std::string Compile(const std::string& program) {
  return ThrownMessage([&] { Calc c(program); });
}

TEST(PostScriptCompileTest, ProgramsCompileToJumps) {
  {
    Calc c("{ 2 mul dup 1 gt { pop 1 } if }", 1);
    const auto& p = c.Impl().GetProgram();
    ASSERT_EQ(p.size(), 9u);
    const UInt8 codes[] = {PSInstruction::e_expression, PSInstruction::e_push, PSInstruction::e_mul,
                           PSInstruction::e_dup, PSInstruction::e_push, PSInstruction::e_gt,
                           PSInstruction::e_if, PSInstruction::e_pop, PSInstruction::e_push};
    for (size_t i = 0; i < p.size(); ++i) EXPECT_EQ(p[i].instruct_id, codes[i]) << i;
    EXPECT_EQ(p[0].operand, 8);
    EXPECT_EQ(p[6].operand, 9);
  }
  {
    Calc c("{ true { 1 } { 2 } ifelse }");
    const auto& p = c.Impl().GetProgram();
    ASSERT_EQ(p.size(), 6u);
    EXPECT_EQ(p[0].operand, 5);
    EXPECT_EQ(p[1].instruct_id, PSInstruction::e_true);
    EXPECT_EQ(p[2].instruct_id, PSInstruction::e_ifelse);
    EXPECT_EQ(p[2].operand, 4);
    EXPECT_EQ(p[4].instruct_id, PSInstruction::e_expression);
    EXPECT_EQ(p[4].operand, 5);
    EXPECT_EQ(p[5].operand, 2);
  }
}

TEST(PostScriptCompileTest, Faults) {
  struct Case {
    std::string program;
    const char* message;
  } cases[] = {
      {"", "Invalid PostScript function"},
      {"3 { 1 add }", "Invalid PostScript function"},
      {"add", "Invalid PostScript function"},
      {"{ 1 { 2 } }", "Invalid PostScript function. if/ifelse statements don't match the procedure brackets."},
      {"{ 1 Add }", "Unknown operator: Add encountered in a PostScript function"},
      {"{ /x 1 add }", "Invalid operand to a PostScript function"},
      {"{ [1] pop }", "Invalid operand to a PostScript function"},
      {"{ 1 ) }", "')' is not matched"},
      // The outermost header taken by "if" or "ifelse" leaves none open.
      {"{ if }", "Invalid PostScript function. if/ifelse statements don't match the procedure brackets."},
      {"{ { 1 } ifelse }", "Invalid PostScript function. if/ifelse statements don't match the procedure brackets."},
      {"{ ifelse }", "Invalid PostScript function"},
      {"{ 1 } if", "Invalid PostScript function. if/ifelse statements don't match the procedure brackets."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.program);
    EXPECT_EQ(Compile(c.program), c.message);
  }
  EXPECT_EQ(ThrownMessage([] { OneFunction f("/FunctionType 4 /Domain [0 1]", std::string("{ }")); }),
            "PostScript function is missing the range");
}

TEST(PostScriptCompileTest, CacheFromEightyOneInstructions) {
  std::string body80 = "{";
  for (int i = 0; i < 79; ++i) body80 += " 1";
  Calc eighty(body80 + " }");
  EXPECT_EQ(eighty.Impl().GetProgram().size(), 80u);
  EXPECT_EQ(eighty.Impl().GetCache(), nullptr);
  Calc eighty_one(body80 + " 1 }");
  EXPECT_EQ(eighty_one.Impl().GetProgram().size(), 81u);
  EXPECT_NE(eighty_one.Impl().GetCache(), nullptr);
  EXPECT_EQ(eighty_one.Run()[0], 1);
  EXPECT_EQ(eighty_one.Run()[0], 1);
  EXPECT_EQ(eighty_one.Impl().GetCache()->GetEntryCount(), 1u);
}

// Each program runs with no inputs and leaves its results on the stack.
struct Run {
  const char* program;
  std::vector<double> expected;
};

void ExpectRuns(const std::vector<Run>& runs) {
  for (const Run& r : runs) {
    SCOPED_TRACE(r.program);
    Calc c(std::string("{ ") + r.program + " }", 0, static_cast<int>(r.expected.size()));
    const std::vector<double> out = c.Run();
    ASSERT_EQ(out.size(), r.expected.size());
    for (size_t j = 0; j < out.size(); ++j) EXPECT_NEAR(out[j], r.expected[j], 1e-9) << "output " << j;
  }
}

TEST(PostScriptExecuteTest, Arithmetic) {
  ExpectRuns({
      {"-3 abs", {3}}, {"2 abs", {2}},
      {"1 2 add", {3}}, {"5 2 sub", {3}}, {"1.5 4 mul", {6}},
      {"7 2 div", {3.5}}, {"1 0 div", {1}},  // division by zero keeps the dividend
      {"7 2 idiv", {3}}, {"-7 2 idiv", {-3}}, {"1 0 idiv", {1}},
      {"7 3 mod", {1}}, {"-7 3 mod", {-1}}, {"1 0 mod", {1}},
      {"3 neg", {-3}},
      {"1.2 ceiling", {2}}, {"-1.2 ceiling", {-1}}, {"1.8 floor", {1}}, {"-1.2 floor", {-2}},
      {"2.5 round", {3}}, {"-2.5 round", {-3}}, {"2.4 round", {2}},
      {"2.7 truncate", {2}}, {"-2.7 truncate", {-2}},
      {"2.7 cvi", {2}}, {"-2.7 cvi", {-2}}, {"2 cvr", {2}},
      {"4 sqrt", {2}}, {"-1 sqrt", {-1}},
      {"2 10 exp", {1024}}, {"4 0.5 exp", {2}},
      {"100 log", {2}}, {"0 ln", {0}}, {"-5 log", {-5}}, {"1 ln", {0}},
      {"90 sin", {1}}, {"0 cos", {1}}, {"180 cos", {-1}},
      {"1 0 atan", {90}}, {"0 -1 atan", {180}}, {"-1 0 atan", {270}}, {"1 1 atan", {45}}, {"0 0 atan", {0}},
  });
}

TEST(PostScriptExecuteTest, IntegerEdges) {
  ExpectRuns({
      {"1 3 bitshift", {8}}, {"8 -3 bitshift", {1}}, {"5 0 bitshift", {5}},
      {"1 32 bitshift", {0}}, {"1 40 bitshift", {0}}, {"-1 -32 bitshift", {0}},
      {"1 31 bitshift", {INT_MIN}}, {"-1 -1 bitshift", {INT_MAX}},  // a 32-bit pattern, zeros shifted in
      {"100000000000000000000 0 bitshift", {INT_MAX}},                                // conversions saturate
      {"100000000000000000000 cvi", {INT_MAX}}, {"-100000000000000000000 cvi", {INT_MIN}},
      {"-2147483648 -1 idiv", {2147483648.0}}, {"-2147483648 -1 mod", {0}},
      {"0 not", {-1}}, {"5 not", {-6}},
      {"12 10 and", {8}}, {"12 10 or", {14}}, {"12 10 xor", {6}},
  });
}

TEST(PostScriptExecuteTest, BooleansAndComparisons) {
  // Booleans come out as their values (0), so tests turn them into numbers.
  ExpectRuns({
      {"1 1 eq { 1 } { 0 } ifelse", {1}}, {"1 2 eq { 1 } { 0 } ifelse", {0}},
      {"1 2 ne { 1 } { 0 } ifelse", {1}},
      {"true true eq { 1 } { 0 } ifelse", {1}}, {"false true eq { 1 } { 0 } ifelse", {0}},
      {"2 1 gt { 1 } { 0 } ifelse", {1}}, {"1 1 ge { 1 } { 0 } ifelse", {1}},
      {"1 2 lt { 1 } { 0 } ifelse", {1}}, {"2 2 le { 1 } { 0 } ifelse", {1}},
      {"2 1 lt { 1 } { 0 } ifelse", {0}},
      {"true false and { 1 } { 0 } ifelse", {0}}, {"true false or { 1 } { 0 } ifelse", {1}},
      {"true true xor { 1 } { 0 } ifelse", {0}}, {"false not { 1 } { 0 } ifelse", {1}},
      // Mixed logical operands use truth values (a non-zero number is true).
      {"true 2 and { 1 } { 0 } ifelse", {1}}, {"0.5 false or { 1 } { 0 } ifelse", {1}},
      // A number as condition: "if" enters the body, "ifelse" takes the else body.
      {"0 { 5 } if", {5}}, {"1 { 5 } { 6 } ifelse", {6}},
      {"false { 5 } if 7", {7}},
      // Nested conditionals.
      {"true { false { 1 } { true { 2 } { 3 } ifelse } ifelse } { 4 } ifelse", {2}},
  });
}

TEST(PostScriptExecuteTest, StackOperators) {
  ExpectRuns({
      {"1 2 3 3 1 roll", {3, 1, 2}},
      {"1 2 3 3 -1 roll", {2, 3, 1}},
      {"1 2 3 3 3 roll", {1, 2, 3}},
      {"1 2 3 3 -2147483648 roll", {3, 1, 2}},  // 2^31 = 2 (mod 3),
      {"1 2 3 0 5 roll", {1, 2, 3}},
      {"1 2 exch", {2, 1}},
      {"1 2 dup", {1, 2, 2}},
      {"1 2 3 2 copy", {1, 2, 3, 2, 3}}, {"1 2 0 copy", {1, 2}},
      {"1 2 3 0 index", {1, 2, 3, 3}}, {"1 2 3 2 index", {1, 2, 3, 1}},
      {"1 2 pop", {1}}, {"pop pop 4", {4}},
  });
}

TEST(PostScriptExecuteTest, InputsOutputsAndRange) {
  Calc doubled("{ 2 mul }", 1, 1, "[0 1]");
  EXPECT_DOUBLE_EQ(doubled.Run({0.3})[0], 0.6);
  EXPECT_DOUBLE_EQ(doubled.Run({0.8})[0], 1);
  // Inputs are pushed first to last and are not clipped to the Domain.
  Calc diff("{ sub }", 2, 1);
  EXPECT_DOUBLE_EQ(diff.Run({5, 2})[0], 3);
  EXPECT_DOUBLE_EQ(diff.Run({5e12, 0})[0], 1e12);  // clipped to the Range only
  // Too few results: the missing outputs are 0, clipped to the Range.
  Calc empty("{ pop }", 1, 2, "[0.5 1 -1 1]");
  EXPECT_EQ(empty.Run({3}), (std::vector<double>{0.5, 0}));
  Calc one("{ }", 1, 2, "[0 9 0 9]");
  EXPECT_EQ(one.Run({3}), (std::vector<double>{0, 3}));
  // Not-a-number results become the Range minimum.
  Calc nan_result("{ -1 0.5 exp }", 0, 1, "[0.25 1]");
  EXPECT_EQ(nan_result.Run()[0], 0.25);
}

TEST(PostScriptExecuteTest, StackFaults) {
  struct Case {
    std::string program;
    const char* condition;
  } cases[] = {
      {"abs", "!exec_stack.empty()"},      {"{ } if", "!exec_stack.empty()"},
      {"1 add", "exec_stack.size()>=2"},   {"1 roll", "exec_stack.size()>=2"},
      {"1 exch", "stack_sz>=2"},           {"true and", "sz>=2"},
      {"1 2 3 index", "i1<stack_sz"},      {"1 -1 index", "i1<stack_sz"},
      {"1 2 3 2 roll", "i1>=0 && i1<=stack_sz"}, {"1 -1 2 roll", "i1>=0 && i1<=stack_sz"},
      {"1 2 copy", "i1<=stack_sz && i1+stack_sz<101"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.program);
    Calc calc("{ " + c.program + " }");
    EXPECT_EQ(test::ThrownCondition([&] { calc.Run(); }), c.condition);
    EXPECT_EQ(ThrownMessage([&] { calc.Run(); }), "");
  }
  std::string hundred;
  for (int i = 0; i < 100; ++i) hundred += "1 ";
  Calc full("{ " + hundred + "1 copy }");
  EXPECT_EQ(test::ThrownCondition([&] { full.Run(); }), "i1<=stack_sz && i1+stack_sz<101");
  Calc ninety_nine("{ " + hundred + "pop 1 copy }", 0, 1);
  EXPECT_EQ(ninety_nine.Run()[0], 1);
}

TEST(PostScriptExecuteTest, AFailedRunLeavesNothingForTheNext) {
  // The first run stops with items on the stack; the next run of another
  // function sees only its own (its missing output is 0, not a left-over).
  Calc failing("{ 5 6 7 add add add add }", 1, 1);
  Calc one("{ }", 1, 2, "[0 99 0 99]");
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    EXPECT_EQ(test::ThrownCondition([&] { failing.Run({1}); }), "exec_stack.size()>=2");
    EXPECT_EQ(one.Run({3}), (std::vector<double>{0, 3}));
  }
}

TEST(PostScriptExecuteTest, DeepIfElseNestingIsRefused) {
  std::string program = "{ ";
  const int depth = 200;
  for (int i = 0; i < depth; ++i) program += "true { ";
  program += "1";
  for (int i = 0; i < depth; ++i) program += " } { 0 } ifelse";
  program += " }";
  Calc deep(program);
  EXPECT_EQ(ThrownMessage([&] { deep.Run(); }), "PostScript function nests too deeply");
  // Nesting within the limit runs.
  std::string shallow = "{ ";
  for (int i = 0; i < 50; ++i) shallow += "true { ";
  shallow += "1";
  for (int i = 0; i < 50; ++i) shallow += " } { 0 } ifelse";
  Calc fine(shallow + " }");
  EXPECT_EQ(fine.Run()[0], 1);
}

TEST(PostScriptExecuteTest, CachedProgramRefusesFaultsEveryTime) {
  // A long program whose fault depends on the input: a failed run must not
  // leave zeros behind for the next evaluation of the same input.
  std::string program = "{ dup 0 gt { pop 1 add } if";
  for (int i = 0; i < 80; ++i) program += " 0 add";
  Calc c(program + " }", 1);
  ASSERT_NE(c.Impl().GetCache(), nullptr);
  EXPECT_EQ(test::ThrownCondition([&] { c.Run({1}); }), "exec_stack.size()>=2");
  EXPECT_EQ(test::ThrownCondition([&] { c.Run({1}); }), "exec_stack.size()>=2");
  EXPECT_EQ(c.Run({-2})[0], -2);
}

// Random programs of every operator, with nested if and ifelse bodies and
// counted copy, index and roll, mostly balanced so that their depths can
// be proved. Each runs on the proved path (when proved) and on the general
// stack machine; outputs must agree to the bit and faults to the condition.
class ProgramMaker {
 public:
  explicit ProgramMaker(unsigned seed) : m_state(seed * 2654435761u + 1) {}

  std::string Make(int inputs) {
    int depth = inputs;
    std::string text = "{ " + Sequence(depth, 0) + "}";
    return text;
  }

 private:
  unsigned Next() {
    m_state ^= m_state << 13;
    m_state ^= m_state >> 17;
    m_state ^= m_state << 5;
    return m_state;
  }
  int Below(int n) { return static_cast<int>(Next() % static_cast<unsigned>(n)); }
  std::string Number() {
    static const char* const numbers[] = {"0", "1", "2", "3", "-1", "0.5", "-2.5", "7", "90", "1e300", "-0"};
    return numbers[Below(11)];
  }
  // Items until `depth` changed as they do; a body is padded back to the
  // depth it must leave, except now and then, to make unprovable programs.
  std::string Sequence(int& depth, int nesting) {
    std::string out;
    const int count = 1 + Below(nesting > 2 ? 3 : 7);
    for (int i = 0; i < count; ++i) out += Item(depth, nesting);
    return out;
  }
  std::string PadTo(int& depth, int want) {
    std::string out;
    if (Below(16) == 0) return out;
    for (; depth > want; --depth) out += "pop ";
    for (; depth < want; ++depth) out += Number() + " ";
    return out;
  }
  std::string Item(int& depth, int nesting) {
    static const char* const one[] = {"abs", "ceiling", "cos", "cvi", "floor", "ln", "log", "neg", "not",
                                      "round", "sin", "sqrt", "truncate", "cvr", "dup"};
    static const char* const two[] = {"add", "atan", "div", "exp", "idiv", "mod", "mul", "sub", "bitshift",
                                      "eq", "ne", "ge", "gt", "le", "lt", "and", "or", "xor", "exch"};
    const int kind = Below(20);
    if (kind < 4 || depth == 0) {
      ++depth;
      const int b = Below(8);
      return b == 0 ? "true " : b == 1 ? "false " : Number() + " ";
    }
    if (kind < 8) {
      const char* op = one[Below(15)];
      if (std::string(op) == "dup") ++depth;
      return std::string(op) + " ";
    }
    if (kind < 13) {
      if (depth < 2 && Below(8) != 0) return "1 add ";  // sometimes a fault
      const char* op = two[Below(19)];
      if (std::string(op) != "exch") --depth;
      return std::string(op) + " ";
    }
    if (kind == 13) {
      --depth;
      if (depth < 0) depth = 0;
      return "pop ";
    }
    if (kind == 14) {
      const int k = Below(depth + 2) - (Below(6) == 0 ? 1 : 0);
      if (k > 0 && k <= depth) depth += k;
      return std::to_string(k) + " copy ";
    }
    if (kind == 15) {
      const int k = Below(depth + 1);
      if (k < depth) ++depth;
      return std::to_string(k) + " index ";
    }
    if (kind == 16) {
      const int k = Below(depth + 1);
      // A shift that is not pushed as a number now and then.
      const std::string j = Below(4) == 0 ? "1 add" : std::to_string(Below(7) - 3);
      return std::to_string(k) + " " + j + " roll ";
    }
    if (nesting > 4) return "cvr ";
    // An if or ifelse on a condition made here.
    std::string out = Below(2) ? "dup 0 gt " : "";
    if (!out.empty()) ++depth;  // the dup, then gt consumes one with the pushed 0
    const int after = depth - 1;
    if (kind < 18) {
      int body = after;
      std::string text = Sequence(body, nesting + 1);
      text += PadTo(body, after);
      depth = after;
      return out + "{ " + text + "} if ";
    }
    int then_depth = after, else_depth = after;
    std::string then_text = Sequence(then_depth, nesting + 1);
    std::string else_text = Sequence(else_depth, nesting + 1);
    then_text += PadTo(then_depth, else_depth);
    depth = else_depth;
    return out + "{ " + then_text + "} { " + else_text + "} ifelse ";
  }

  unsigned m_state;
};

TEST(PostScriptExecuteTest, ProvedRunsMatchTheCheckedMachine) {
  const double inputs[][3] = {{0, 0, 0},       {1, 2, 3},        {-1, 0.5, 7},        {2.5, -2.5, 1e9},
                              {90, 45, -180},  {1e300, -1e300, 0}, {-0.0, 3, -3},    {7, 7, 7},
                              {std::nan(""), 1, 2}, {INFINITY, -INFINITY, 1}};
  int proved = 0, unproved = 0, faults = 0, batches = 0;
  for (unsigned seed = 1; seed <= 1500; ++seed) {
    ProgramMaker maker(seed);
    const int in_count = static_cast<int>(seed % 4);
    const std::string program = maker.Make(in_count);
    const int out_count = 1 + static_cast<int>(seed % 3);
    SCOPED_TRACE(program);
    std::unique_ptr<Calc> calc;
    ThrownMessage([&] { calc = std::make_unique<Calc>(program, in_count, out_count); });
    ASSERT_TRUE(calc) << "every made program compiles";
    const auto& impl = calc->Impl();
    // A long program's cache may answer for nearby inputs.
    if (impl.GetCache()) continue;
    (impl.IsProved() ? proved : unproved)++;
    // A batch of 70 points (more than one run of the batch path): the
    // inputs three numbers apart, whatever the function reads of them.
    if (impl.IsProved()) {
      constexpr UInt32 kPoints = 70;
      std::vector<double> points, batch(static_cast<size_t>(kPoints) * (out_count + 1), -7);
      for (UInt32 p = 0; p < kPoints; ++p) points.insert(points.end(), inputs[(p * 7) % 10], inputs[(p * 7) % 10] + 3);
      impl.EvalMany(points.data(), 3, kPoints, batch.data(), static_cast<UInt32>(out_count + 1));
      ++batches;
      for (UInt32 p = 0; p < kPoints; ++p) {
        std::vector<double> checked(out_count, -7);
        impl.ComputeChecked(points.data() + 3 * p, checked.data());
        ASSERT_EQ(0, std::memcmp(batch.data() + p * (out_count + 1), checked.data(), sizeof(double) * out_count))
            << "point " << p;
        ASSERT_EQ(batch[p * (out_count + 1) + out_count], -7) << "the gap after the outputs is left alone";
      }
    }
    for (const auto& in : inputs) {
      std::vector<double> fast(out_count, -7), checked(out_count, -7);
      const std::string fast_fault = test::ThrownCondition([&] { fast = calc->Run({in, in + in_count}); });
      const std::string checked_fault = test::ThrownCondition([&] { impl.ComputeChecked(in, checked.data()); });
      ASSERT_EQ(fast_fault, checked_fault);
      if (impl.IsProved()) ASSERT_EQ(fast_fault, testing_support::kNoException);
      if (fast_fault != testing_support::kNoException) {
        ++faults;
        continue;
      }
      ASSERT_EQ(0, std::memcmp(fast.data(), checked.data(), sizeof(double) * out_count));
    }
  }
  // The table must reach both paths, and faults.
  EXPECT_GT(proved, 600);
  EXPECT_GT(unproved, 100);
  EXPECT_GT(faults, 100);
  EXPECT_GT(batches, 600);
}

TEST(PostScriptExecuteTest, WhatIsProved) {
  struct Case {
    const char* program;
    int inputs;
    bool proved;
  } cases[] = {
      {"{ 0.5 sub exch 0.5 sub dup mul exch dup mul add sqrt 2 sqrt mul }", 2, true},
      {"{ 2 copy add 90 mul sin dup mul 3 1 roll 180 mul sin dup mul exch 180 mul sin dup mul 3 1 roll exch }", 2,
       true},
      {"{ dup 0.5 gt { 1 sub } { 2 mul } ifelse }", 1, true},
      {"{ dup 0 lt { pop 0 } if }", 1, true},
      {"{ add }", 1, false},                      // too few items
      {"{ dup 0 gt { pop } if }", 1, false},      // the two ways leave other depths
      {"{ 1 { 2 } { 3 4 } ifelse }", 0, false},   // so do these
      {"{ dup cvi index }", 3, false},            // a count not pushed as a number
      {"{ 3 copy }", 2, false},                   // more than the stack holds
      {"{ exch roll }", 4, false},                // a roll over a count not pushed
      {"{ 2 3 roll }", 1, false},                 // over more items than there are
      {"{ 3 exch roll }", 4, true},               // a shift not pushed is fine
      {"{ 3 2 1 add roll }", 4, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.program);
    Calc calc(c.program, c.inputs, 1);
    EXPECT_EQ(calc.Impl().IsProved(), c.proved);
  }
  // A stack that would outgrow the fixed store is run by the checked machine.
  std::string deep = "{";
  for (int i = 0; i < 127; ++i) deep += " dup";
  Calc fits(deep + " }", 1, 1);
  EXPECT_TRUE(fits.Impl().IsProved());
  Calc too_deep(deep + " dup }", 1, 1);
  EXPECT_FALSE(too_deep.Impl().IsProved());
  EXPECT_EQ(too_deep.Run({4})[0], 4);
}

}  // namespace
}  // namespace PDF
}  // namespace zel

namespace zel {
namespace PDF {
namespace {

TEST(PostScriptIsInt2Opr, TopTwoWholeNumbers) {
  using Funct::PostScript;
  const auto item = [](UInt8 id, double v) {
    PSInstruction i;
    i.instruct_id = id;
    i.operand = v;
    return i;
  };
  const PSInstruction num3 = item(PSInstruction::e_push, 3);
  struct Case {
    const char* what;
    std::vector<PSInstruction> items;
    bool expected;
  };
  const Case cases[] = {
      {"3 4", {num3, item(PSInstruction::e_push, 4)}, true},
      {"3 4.5", {num3, item(PSInstruction::e_push, 4.5)}, false},
      {"4.5 3", {item(PSInstruction::e_push, 4.5), num3}, false},
      {"true 3", {item(PSInstruction::e_true, 0), num3}, false},
      {"3 false", {num3, item(PSInstruction::e_false, 0)}, false},
      {"-7 0", {item(PSInstruction::e_push, -7), item(PSInstruction::e_push, 0)}, true},
      {"beyond 32 bits", {num3, item(PSInstruction::e_push, 4294967296.0)}, false},
      // Only the two topmost items count.
      {"1.5 3 4", {item(PSInstruction::e_push, 1.5), num3, item(PSInstruction::e_push, 4)}, true},
  };
  for (const Case& c : cases) {
    PostScript::Stack stack;
    for (const PSInstruction& i : c.items) stack.PushBack(i);
    EXPECT_EQ(PostScript::IsInt2Opr(stack), c.expected) << c.what;
  }
  PostScript::Stack one;
  one.PushBack(num3);
  EXPECT_EQ(testing_support::ThrownCondition([&] { PostScript::IsInt2Opr(one); }), "sz>=2");
}

}  // namespace
}  // namespace PDF
}  // namespace zel
