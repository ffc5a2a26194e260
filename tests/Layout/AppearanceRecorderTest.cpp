// The appearance content recorder: which annotations and streams it admits,
// and what reset and release leave.
#include <gtest/gtest.h>

#include <string>

#include "Layout/FlowDocument/AppearanceRecorder.h"
#include "PDF/Annot.h"
#include "SDF/Objects.h"
#include "SDF/SDFDoc.h"

namespace zel {
namespace Layout {
namespace {

// Each row builds a fresh annotation from its subtype and flag value and asks two recorders about
// it. The mode kIgnoreFlags lifts the flag test only: a Square with flag 1, 2, 8 or 16 becomes
// admitted, while Squiggly or Stamp stays refused even with flags 0. Flags 4 and 32 block nothing
// in either mode.
TEST(AppearanceRecorder, AdmitsTheDrawnTypesWithoutHidingFlags) {
  SDF::SDFDoc doc;
  SDF::Obj* stream = doc.CreateIndirectStream(StringRef("0 0 10 10 re f"));
  SDF::Obj* dict_only = doc.CreateIndirectDict();
  const struct {
    const char* subtype;
    Int32 flags;
    bool admitted;
    bool ignoring_flags;  // with the mode's flag bit
  } cases[] = {
      {"Line", 0, true, true},        {"Square", 0, true, true},     {"Circle", 0, true, true},
      {"Polygon", 0, true, true},     {"PolyLine", 0, true, true},   {"Highlight", 0, true, true},
      {"Underline", 0, true, true},   {"StrikeOut", 0, true, true},  {"Caret", 0, true, true},
      {"Ink", 0, true, true},         {"Widget", 0, true, true},     {"Squiggly", 0, false, false},
      {"Text", 0, false, false},      {"FreeText", 0, false, false}, {"Stamp", 0, false, false},
      {"Link", 0, false, false},      {"Popup", 0, false, false},    {"Nonsense", 0, false, false},
      // Invisible 1, hidden 2, print 4, no-zoom 8, no-rotate 16, no-view 32.
      {"Square", 1, false, true},     {"Square", 2, false, true},    {"Square", 8, false, true},
      {"Square", 16, false, true},    {"Square", 4, true, true},     {"Square", 32, true, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.subtype) + " flags " + std::to_string(c.flags));
    SDF::Obj* dict = doc.CreateIndirectDict();
    dict->PutNew<SDF::Name>("Subtype", c.subtype);
    dict->PutNew<SDF::Number>("F", c.flags);
    const PDF::Annot annot(dict);
    // Both recorders see the same annotation and stream, so a differing answer can only come from
    // the mode.
    AppearanceRecorder plain, ignoring(AppearanceRecorder::kIgnoreFlags);
    EXPECT_EQ(plain.Admits(annot, stream), c.admitted);
    EXPECT_EQ(ignoring.Admits(annot, stream), c.ignoring_flags);
    // Only a stream is recorded.
    EXPECT_FALSE(ignoring.Admits(annot, nullptr));
    EXPECT_FALSE(ignoring.Admits(annot, dict_only));
  }
  // An annotation made without a dictionary is refused although the stream is valid.
  EXPECT_FALSE(AppearanceRecorder().Admits(PDF::Annot(), stream));
}

// The steps build on each other: fill the members, reset, release, then reset once more. Each
// check relies on the state left by the step before it.
TEST(AppearanceRecorder, ResetEmptiesAndReleaseDrops) {
  AppearanceRecorder r;
  ASSERT_NE(r.Content(), nullptr);
  r.FirstNumbers() = {1, 2};
  r.SecondNumbers() = {3};
  r.List() = {7};
  r.Counters() = {4, 5};
  // Gives the buffer something drawn, so that the zero DrawnCount after the reset proves it was
  // emptied.
  r.Content()->LineRelative(10, 10);
  r.Reset();
  EXPECT_TRUE(r.FirstNumbers().empty());
  EXPECT_EQ(r.SecondNumbers().size(), 1u);  // kept by a reset
  EXPECT_TRUE(r.List().empty());
  // Both entries are read after the reset, so Reset must leave two counters in place and set them
  // to zero.
  EXPECT_EQ(r.Counters()[0] + r.Counters()[1], 0u);
  EXPECT_EQ(r.Content()->DrawnCount(), 0u);
  r.Release();
  EXPECT_EQ(r.Content(), nullptr);
  EXPECT_TRUE(r.SecondNumbers().empty());
  // A reset after a release makes a new buffer.
  r.Reset();
  EXPECT_NE(r.Content(), nullptr);
}

}  // namespace
}  // namespace Layout
}  // namespace zel
