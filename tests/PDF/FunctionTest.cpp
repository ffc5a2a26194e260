// The function factory and handle, and the identity, exponential and
// stitching kinds.
#include <cmath>

#include "PDF/Function/Exponential.h"
#include "PDF/Function/Stitching.h"
#include "SDF/Name.h"
#include "FunctionTestSupport.h"

namespace zel {
namespace PDF {
namespace {

using test::Eval1;
using test::FunctionDoc;
using test::kNoException;
using test::ThrownMessage;
using test::OneFunction;

// The function is given as a name object rather than a dictionary, and the match ignores letter
// case. Any other name is refused with the message that ConstructionFaults expects for an unknown
// FunctionType.
TEST(FunctionFactoryTest, IdentityNameInAnyCase) {
  for (const char* text : {"identity", "Identity", "IDENTITY"}) {
    SCOPED_TRACE(text);
    SDF::Name name(text);
    Function fn(&name);
    ASSERT_TRUE(fn.IsValid());
    EXPECT_EQ(fn.GetType(), FunctionImpl::e_identity);
    EXPECT_EQ(fn.GetInputCardinality(), 1);
    EXPECT_EQ(fn.GetOutputCardinality(), 1);
    // Nothing is clipped: there is no Domain or Range.
    EXPECT_EQ(Eval1(fn, 7.5), 7.5);
  }
  SDF::Name other("Default");
  EXPECT_EQ(ThrownMessage([&] { Function fn(&other); }), "Unknown function type.");
}

TEST(FunctionFactoryTest, ConstructionFaults) {
  // The exact message tells which check fired: the stitching row has an empty Functions array as
  // well, yet its two-input Domain is what gets reported. Once Range is present it sets the output
  // count, so three pairs there against two entries in C1 is an error. Without Range,
  // ExponentialTest shows the shorter array being padded instead.
  struct Case {
    const char* dict;
    const char* message;
  } cases[] = {
      {"/FunctionType 1 /Domain [0 1]", "Unknown function type."},
      {"/FunctionType 2.5 /Domain [0 1] /N 1", "Unknown function type."},
      {"/Domain [0 1] /N 1", "The dictionary does not contain required key: FunctionType"},
      {"/FunctionType 2 /N 1", "The dictionary does not contain required key: Domain"},
      {"/FunctionType 2 /Domain [0 1]", "The dictionary does not contain required key: N"},
      {"/FunctionType 2 /Domain [0 1 0 1] /N 1", "Exponential function expects a single input."},
      {"/FunctionType 2 /Domain [0 1] /Range [0 1 0 1 0 1] /C1 [1 1] /N 1", "Invalid size of function's C1 array."},
      {"/FunctionType 2 /Domain [0 1] /Range [0 1 0 1] /C0 [0] /N 1", "Invalid size of function's C0 array."},
      {"/FunctionType 3 /Domain [0 1 0 1] /Functions [] /Bounds [] /Encode []",
       "Stitching function expects a single input value"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.dict);
    EXPECT_EQ(ThrownMessage([&] { OneFunction f(c.dict); }), c.message);
  }
}

TEST(FunctionFactoryTest, CardinalityLimits) {
  std::string big_domain = "[", big_range = "[";
  // 2050 zeros are 1025 minimum and maximum pairs, one more than the 1024 that the condition text
  // below allows.
  for (int i = 0; i < 2050; ++i) big_domain += "0 ";
  big_domain += "]";
  big_range = big_domain;
  EXPECT_EQ(ThrownMessage([&] { OneFunction f("/FunctionType 2 /N 1 /Domain " + big_domain); }),
            "Function has invalid number of inputs.");
  // The text of the failing condition is compared too, so rewording that check in the library
  // means changing this string.
  EXPECT_EQ(test::ThrownCondition([&] { OneFunction f("/FunctionType 2 /N 1 /Domain " + big_domain); }),
            "m_input_sz>=0 && m_input_sz<=1024");
  EXPECT_EQ(ThrownMessage([&] { OneFunction f("/FunctionType 2 /N 1 /Domain [0 1] /Range " + big_range); }),
            "Function has invalid number of outputs.");
}

TEST(FunctionHandleTest, EmptyHandleThrows) {
  Function fn;
  EXPECT_FALSE(fn.IsValid());
  EXPECT_EQ(ThrownMessage([&] { fn.GetType(); }), "NULL Function");
  double x = 0, y = 0;
  EXPECT_EQ(ThrownMessage([&] { fn.Eval(&x, &y); }), "NULL Function");
  // The cast selects the constructor that takes an object. A null object gives an empty handle and
  // no exception.
  Function from_null(static_cast<SDF::Obj*>(nullptr));
  EXPECT_FALSE(from_null.IsValid());
}

TEST(FunctionHandleTest, CheckedEvalRejectsShortBuffers) {
  OneFunction f("/FunctionType 2 /Domain [0 1] /C0 [0 0 0] /C1 [1 1 1] /N 1");
  // C0 and C1 have three entries, so the function needs one input and room for three outputs. Two
  // outputs or no input must throw; the full sizes give 0 + 0.5 * (1 - 0) = 0.5 in each output.
  double in[1] = {0.5}, out[3] = {};
  EXPECT_NE(ThrownMessage([&] { f.fn.Eval(in, 1, out, 2); }), kNoException);
  EXPECT_NE(ThrownMessage([&] { f.fn.Eval(in, 0, out, 3); }), kNoException);
  f.fn.Eval(in, 1, out, 3);
  EXPECT_DOUBLE_EQ(out[2], 0.5);
}

TEST(ExponentialTest, Evaluates) {
  // Each output is C0 + x^N * (C1 - C0), with x clipped to Domain before and the result clipped to
  // Range after. For C0 [1 0], C1 [0 1] and x = 0.25 that is 1 - 0.25 = 0.75 and 0 + 0.25 = 0.25.
  // In the last row x^N is infinite while C1 - C0 is 0 for the first output; their product would
  // be NaN, so that output has to be plain C0.
  struct Case {
    const char* dict;
    double x;
    std::vector<double> expected;
  } cases[] = {
      // No C0, C1 or Range: x^N.
      {"/Domain [0 1] /N 2", 0.5, {0.25}},
      {"/Domain [0 1] /N 2", 3, {1}},     // clipped to the Domain first
      {"/Domain [0 1] /N 2", -1, {0}},
      {"/Domain [0 1] /C0 [1 0] /C1 [0 1] /N 1", 0.25, {0.75, 0.25}},
      {"/Domain [0 10] /Range [0 5] /N 1", 8, {5}},  // clipped to the Range
      {"/Domain [0 10] /Range [2 5] /N 1", 0, {2}},
      // Without Range, C0 and C1 of different sizes: n follows C1 and C0
      // takes zeros for what it lacks.
      {"/Domain [0 1] /C0 [0.5] /C1 [1 1] /N 1", 1, {1, 1}},
      {"/Domain [0 1] /C0 [0.5] /C1 [1 1] /N 1", 0, {0.5, 0}},
      // ... and C1 takes ones when it is the shorter.
      {"/Domain [0 1] /C0 [0.5 0.5] /C1 [0] /N 1", 1, {0}},
      // A negative base with a fractional exponent gives C0, not NaN.
      {"/Domain [-1 1] /C0 [0.25] /C1 [1] /N 0.5", -1, {0.25}},
      // Zero to a negative power: infinite, and never NaN where C0 = C1.
      {"/Domain [0 1] /C0 [0.5 0] /C1 [0.5 1] /N -1", 0, {0.5, HUGE_VAL}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.dict);
    OneFunction f(std::string("/FunctionType 2 ") + c.dict);
    EXPECT_EQ(f.fn.GetType(), FunctionImpl::e_exponential);
    // The loop below indexes c.expected by the number of outputs, so a wrong count has to stop the
    // test here.
    ASSERT_EQ(f.fn.GetOutputCardinality(), static_cast<Int32>(c.expected.size()));
    std::vector<double> out = f.fn.Eval(std::vector<double>{c.x});
    // EXPECT_DOUBLE_EQ accepts two equal infinities and fails on NaN, which the last two rows
    // depend on.
    for (size_t j = 0; j < out.size(); ++j) EXPECT_DOUBLE_EQ(out[j], c.expected[j]) << "output " << j;
  }
}

// Two exponential parts, 0 -> 1 on [0, 0.5) and 10 -> 20 on [0.5, 1].
const char* kTwoParts =
    "/FunctionType 3 /Domain [0 1] /Functions [11 0 R 12 0 R] /Bounds [0.5] /Encode [0 1 0 1]";

TEST(StitchingTest, ChoosesSubdomainAndEncodes) {
  FunctionDoc doc;
  doc.Object(10, std::string("<<") + kTwoParts + ">>")
      .Object(11, "<< /FunctionType 2 /Domain [0 1] /C0 [0] /C1 [1] /N 1 >>")
      .Object(12, "<< /FunctionType 2 /Domain [0 1] /C0 [10] /C1 [20] /N 1 >>")
      .Open();
  Function fn(doc.Get(10));
  EXPECT_EQ(fn.GetType(), FunctionImpl::e_stitching);
  EXPECT_EQ(fn.GetOutputCardinality(), 1);
  // Each x is mapped linearly from its subdomain to the Encode pair, here [0 1]: 0.75 lies halfway
  // through [0.5, 1], becomes 0.5, and the second part gives 10 + 0.5 * 10 = 15. 2 and -1 are
  // clipped to the Domain first and give the values at its ends.
  struct Case {
    double x, y;
  } cases[] = {{0, 0}, {0.25, 0.5}, {0.5, 10} /* a bound belongs above */, {0.75, 15}, {1, 20}, {2, 20}, {-1, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.x);
    EXPECT_DOUBLE_EQ(Eval1(fn, c.x), c.y);
  }
}

TEST(StitchingTest, ZeroWidthSubdomainGivesEncodeMinimum) {
  FunctionDoc doc;
  // The equal bounds cut the Domain into [0, 0.5), an empty middle part and [0.5, 1]. The middle
  // Encode pair starts at 0.3, so choosing that part at x = 0.5 could not produce the expected 0.
  doc.Object(10, "<< /FunctionType 3 /Domain [0 1] /Functions [11 0 R 11 0 R 11 0 R] /Bounds [0.5 0.5]"
                 " /Encode [0 1 0.3 0.9 0 1] >>")
      .Object(11, "<< /FunctionType 2 /Domain [0 1] /N 1 >>")
      .Open();
  Function fn(doc.Get(10));
  // x = 0.5 falls into the third part ([0.5, 1]); the second has no width.
  EXPECT_DOUBLE_EQ(Eval1(fn, 0.5), 0);
  // The cast is unchecked and holds only because object 10 has FunctionType 3.
  const auto* impl = static_cast<const Funct::Stitching*>(fn.GetImpl());
  EXPECT_EQ(impl->FindSubdomain(0.49), 0u);
  EXPECT_EQ(impl->FindSubdomain(0.5), 2u);
  // The three parts are one object, so one shared implementation.
  EXPECT_EQ(impl->GetSubFunctions()[0].GetImpl(), impl->GetSubFunctions()[2].GetImpl());
}

TEST(StitchingTest, ConstructionFaults) {
  // Two parts need one bound and four Encode numbers, a pair for each part. Object 13 has two
  // outputs, from C1 [1 1], where object 11 has one, which makes the cardinality row fail.
  struct Case {
    const char* dict;
    const char* message;
  } cases[] = {
      {"/FunctionType 3 /Domain [0 1] /Functions [11 0 R 13 0 R] /Bounds [0.5] /Encode [0 1 0 1]",
       "Stitching functions must have the same cardinality"},
      {"/FunctionType 3 /Domain [0 1] /Functions [11 0 R 12 0 R] /Bounds [] /Encode [0 1 0 1]",
       "Invalid size of Stitching Bounds array"},
      {"/FunctionType 3 /Domain [0 1] /Functions [11 0 R 12 0 R] /Bounds [0.5] /Encode [0 1 0]",
       "Invalid size of Stitching Encode array"},
      {"/FunctionType 3 /Domain [0 1] /Functions [11 0 R 12 0 R] /Encode [0 1 0 1]",
       "The dictionary does not contain required key: Bounds"},
      // A function that holds itself is stopped by the nesting limit.
      {"/FunctionType 3 /Domain [0 1] /Functions [10 0 R] /Bounds [] /Encode [0 1]",
       "Functions are nested too deeply."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.dict);
    FunctionDoc doc;
    doc.Object(10, std::string("<<") + c.dict + ">>")
        .Object(11, "<< /FunctionType 2 /Domain [0 1] /N 1 >>")
        .Object(12, "<< /FunctionType 2 /Domain [0 1] /N 2 >>")
        .Object(13, "<< /FunctionType 2 /Domain [0 1] /C1 [1 1] /N 1 >>")
        .Open();
    EXPECT_EQ(ThrownMessage([&] { Function fn(doc.Get(10)); }), c.message);
  }
}

TEST(StitchingTest, RangeOfOtherSizeStaysInsideTheBuffer) {
  // Range declares one output, the parts give three: only one is written.
  FunctionDoc doc;
  doc.Object(10, "<< /FunctionType 3 /Domain [0 1] /Range [0 1] /Functions [11 0 R] /Bounds [] /Encode [0 1] >>")
      .Object(11, "<< /FunctionType 2 /Domain [0 1] /C0 [0.1 0.2 0.3] /C1 [0.1 0.2 0.3] /N 1 >>")
      .Object(12, "<< /FunctionType 3 /Domain [0 1] /Range [0 1 0 1] /Functions [13 0 R] /Bounds [] /Encode [0 1] >>")
      .Object(13, "<< /FunctionType 2 /Domain [0 1] /C0 [0.5] /C1 [0.5] /N 1 >>")
      .Open();
  Function narrow(doc.Get(10));
  ASSERT_EQ(narrow.GetOutputCardinality(), 1);
  EXPECT_DOUBLE_EQ(Eval1(narrow, 0.5), 0.1);
  // The opposite mismatch: Range declares two outputs and the part gives one, so the missing
  // output reads 0. C0 equals C1 in both parts, which makes their results independent of x.
  Function wide(doc.Get(12));
  ASSERT_EQ(wide.GetOutputCardinality(), 2);
  EXPECT_EQ(wide.Eval(std::vector<double>{0.5}), (std::vector<double>{0.5, 0}));
}

TEST(FunctionHandleTest, OneImplementationPerObject) {
  FunctionDoc doc;
  doc.Object(10, "<< /FunctionType 2 /Domain [0 1] /N 1 >>").Open();
  Function a(doc.Get(10));
  Function b(doc.Get(10));
  EXPECT_EQ(a.GetImpl(), b.GetImpl());
  // c is copied before a and b are emptied, so it still carries the first implementation's pointer
  // for the comparison with d.
  Function c = a;
  a = Function();
  b = Function();
  // The cache keeps the implementation even without handles.
  Function d(doc.Get(10));
  EXPECT_EQ(c.GetImpl(), d.GetImpl());
  EXPECT_EQ(d.GetDoc(), &doc.Get(10)->GetDoc()[0]);
}

TEST(FunctionHandleTest, FunctionWithoutDocumentIsOwnedByItsHandles) {
  SDF::Name name("identity");
  // Without a document, two handles made from one name get separate implementations, and copying a
  // handle is what shares one.
  Function a(&name);
  Function b(&name);
  EXPECT_NE(a.GetImpl(), b.GetImpl());
  Function copy = a;
  EXPECT_EQ(copy.GetImpl(), a.GetImpl());
  a = Function();
  EXPECT_EQ(Eval1(copy, 3), 3);  // still alive through the copy
}

}  // namespace
}  // namespace PDF
}  // namespace zel
