/*
 * Builds tint transform functions and checks them by running their program text instead of
 * comparing it with a fixed string. Each case fills a record with colorants and an optional Lab to
 * CMYK conversion, then CreateTintTransformFunction writes the text and the function object.
 * Evaluate runs that text with the tints as the starting stack, and what remains must be the four
 * CMYK values.
 */
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "Filters/FilterReader.h"
#include "SDF/TintTransform.h"
#include "SDFTestUtil.h"
#include "SvcTestDocs.h"

using namespace zel;
using namespace zel::SDF;
using zel::SDF::test::WriteToString;

namespace {
// Runs the operators a tint program uses on a stack that starts with `in`.
std::vector<double> Evaluate(const std::string& program, std::vector<double> stack) {
  // Drops the enclosing braces, so the program must be at least two characters long.
  std::string body = program.substr(1, program.size() - 2);
  std::istringstream tokens(body);
  std::string t;
  auto pop = [&] {
    double v = stack.back();
    stack.pop_back();
    return v;
  };
  while (tokens >> t) {
    if (t == "index") {
      // The operand is popped before the lookup, so "0 index" copies the top. On a stack of a b,
      // "1 index" reads position 2 - 1 - 1 = 0 and pushes a.
      const auto d = static_cast<std::size_t>(pop());
      stack.push_back(stack[stack.size() - 1 - d]);
    } else if (t == "mul") {
      const double b = pop();
      stack.back() *= b;
    } else if (t == "add") {
      const double b = pop();
      stack.back() += b;
    } else if (t == "pop") {
      pop();
    } else if (t == "roll") {
      // The shift lies on top of the count, so it has to be popped first.
      const int j = static_cast<int>(pop());
      const auto n = static_cast<std::size_t>(pop());
      std::vector<double> top(stack.end() - static_cast<long>(n), stack.end());
      for (std::size_t k = 0; k < n; ++k) {
        // Adding n brings a negative shift into range before the final modulo. For a b c with n =
        // 3 and j = -1, a moves to place 2, b to 0 and c to 1, which gives b c a.
        stack[stack.size() - n + ((k + n + static_cast<std::size_t>(j % static_cast<int>(n) + n)) % n)] = top[k];
      }
    } else {
      // Anything else has to be a number; stod throws on an operator that is not handled here,
      // which fails the test.
      stack.push_back(std::stod(t));
    }
  }
  return stack;
}
}  // namespace

TEST(TintTransform, ProgramSumsScaledColorants) {
  const double first[3] = {1, 0, 0};
  const double second[3] = {2, 0, 0};
  struct Case {
    const char* name;
    std::vector<const double*> colorants;
    bool transform;
    std::vector<double> tints;
    std::vector<double> cmyk;
  };
  // In the first case C is 1 * 0.1 and K is 0.5 * 1. Colorants without colour feed their tints
  // straight into the channel at their position, so 0.25 and 0.75 become C and M. A fifth one has
  // no channel left and adds nothing.
  const Case cases[] = {
      {"two colorants", {first, second}, true, {1, 0.5}, {0.1, 0, 0, 0.5}},
      {"no transform", {first, second}, false, {1, 0.5}, {0, 0, 0, 0}},
      {"process colorants without colour", {nullptr, nullptr}, false, {0.25, 0.75}, {0.25, 0.75, 0, 0}},
      {"nothing contributes", {first, second, first, second, nullptr}, false, {1, 1, 1, 1, 1}, {0, 0, 0, 0}},
      {"fifth colorant without colour", {first, second, first, second, nullptr}, true, {0, 0, 0, 1, 1}, {0, 0, 0, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RefCountedPtr<SDFDoc> doc(new SDFDoc());
    TintFunctionRecord rec;
    rec.m_colorants = c.colorants;
    // Starts as the number of tints on the stack; the call updates it to the number of values its
    // program leaves.
    rec.m_depth = static_cast<Int32>(c.colorants.size());
    if (c.transform) {
      // L / 100 tells the colorants apart: 0.01 is the first, 0.02 the second.
      rec.m_lab_to_cmyk = [](const double lab[3], double cmyk[4]) {
        const bool is_first = lab[0] < 0.015;
        cmyk[0] = is_first ? 0.1 : 0;
        cmyk[1] = 0;
        cmyk[2] = 0;
        cmyk[3] = is_first ? 0 : 1;
      };
    }
    Indirect* fn = CreateTintTransformFunction(*doc, rec);
    EXPECT_EQ(rec.m_depth, 4);  // c m y k are left
    EXPECT_EQ(rec.m_text.front(), '{');
    EXPECT_NE(rec.m_text[rec.m_text.size() - 2], ' ');
    std::vector<double> out = Evaluate(rec.m_text, c.tints);
    // A tint the program failed to drop would show up as a fifth value.
    ASSERT_EQ(out.size(), 4u) << rec.m_text;
    for (int i = 0; i < 4; ++i) EXPECT_NEAR(out[i], c.cmyk[i], 1e-9) << rec.m_text;
    EXPECT_EQ(fn->FindObj(Name("FunctionType"))->GetNumber(), 4);
    // Two bounds for each input colorant.
    EXPECT_EQ(fn->FindObj(Name("Domain"))->Size(), 2 * c.colorants.size());
    EXPECT_EQ(WriteToString(*fn->FindObj(Name("Range"))), "[0 1 0 1 0 1 0 1]");
  }
}
