/*
 * Tests the exception type together with the macros that throw it, the platform descriptions that
 * go into its text and the printf-style formatting behind its messages. The constructors take the
 * failed condition, line, path, function and message, and build one multi-line text that what()
 * returns. Expected() rebuilds that layout by hand, so a change to any label or to the spacing
 * must be made there too. The macro checks then confirm that the condition and function come from
 * the place of the call.
 */
#include <gtest/gtest.h>

#include <limits>
#include <sstream>
#include <string>

#include "Common/Exception.h"
#include "Common/StringPrintf.h"

namespace zel::Common {
namespace {

// Version and architecture are asked from the library, so they match any build, whereas the
// platform is fixed as Linux.
std::string Expected(const std::string& msg, const std::string& cond, const std::string& file,
                     const std::string& func, const std::string& line) {
  return "Exception: \n\t Message: " + msg + "\n\t Conditional expression: " + cond +
         "\n\t Version      : " + GetVersionText() + "\n\t Platform     : Linux" +
         "\n\t Architecture : " + GetArchitectureName() + "\n\t Filename     : " + file +
         "\n\t Function     : " + func + "\n\t Linenumber   : " + line + "\n";
}

TEST(Exception, DefaultConstructed) {
  Exception e;
  EXPECT_STREQ("", e.what());
  EXPECT_EQ(0, e.GetLine());
  // A default exception has code -1, unlike one built from a format, whose code is 0.
  EXPECT_EQ(-1, e.GetCode());
  EXPECT_STREQ("unspecified", e.GetTypeName());
}

TEST(Exception, FullTextAndFields) {
  // Wrapping the number in Exception::Code marks it as the error code. A bare value in that place
  // would be an argument for formatting the message.
  Exception e("allocated_array == 0", 42, "/src/Common/AlignedBuffer.cpp",
              "Allocate(UInt32 num_bytes)", "Bad Allocation", Exception::Code(64));
  EXPECT_EQ(Expected("Bad Allocation", "allocated_array == 0", "AlignedBuffer.cpp",
                     "Allocate(UInt32 num_bytes)", "42"),
            e.what());
  EXPECT_STREQ("Bad Allocation", e.GetMessage());
  EXPECT_STREQ("allocated_array == 0", e.GetCondition());
  EXPECT_EQ(64, e.GetCode());
  EXPECT_EQ(e.GetFullText(), std::string(e.what()));
  std::ostringstream os;
  os << e;
  EXPECT_EQ(e.GetFullText(), os.str());
}

TEST(Exception, PathCut) {
  // Both separators count and the last one decides: in dir/sub\name.ext the cut falls after the
  // backslash. A path that ends in a separator gives an empty name.
  struct Case {
    const char* path;
    const char* file;
  } cases[] = {
      {"dir/sub\\name.ext", "name.ext"},
      {"dir\\sub/name.ext", "name.ext"},
      {"plain.cpp", "plain.cpp"},
      {"dir/", ""},
      {"", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    Exception e("c", 1, c.path, "f", "m", Exception::Code(0));
    EXPECT_STREQ(c.file, e.GetFileName());
  }
  Exception trailing("c", 1, "dir/", "f", "m", Exception::Code(0));
  // With an empty file name the label line stays, ending in its colon and blank, and the function
  // line follows directly.
  EXPECT_NE(std::string::npos,
            std::string(trailing.what()).find("\n\t Filename     : \n\t Function"));
}

TEST(Exception, LineNumbersAsWritten) {
  // No line number gets special treatment; -1 and the largest Int32 are written in plain decimal.
  for (Int32 line : {-1, 0, 2147483647}) {
    Exception e("c", line, "f.cpp", "f", "m", Exception::Code(0));
    EXPECT_NE(std::string::npos,
              std::string(e.what()).find("Linenumber   : " + std::to_string(line) + "\n"));
  }
}

TEST(Exception, FormattingConstructor) {
  Exception e("x > 1", 7, "a/b.cpp", "Fn", "value %d of %s", 3, "three");
  EXPECT_STREQ("value 3 of three", e.GetMessage());
  EXPECT_EQ(0, e.GetCode());
  // Long enough that a message cut to a modest fixed buffer would fail the comparison.
  std::string big(5000, 'q');
  Exception b("c", 1, "f", "g", "%s!", big.c_str());
  EXPECT_EQ(big + "!", b.GetMessage());
}

TEST(Exception, CopyKeepsEverything) {
  Exception e("c", 9, "x/y.cpp", "F", "m", Exception::Code(5));
  Exception copy(e);
  EXPECT_STREQ(e.what(), copy.what());
  EXPECT_EQ(9, copy.GetLine());
  EXPECT_EQ(5, copy.GetCode());
}

TEST(Exception, ChecksThrowWithSourceText) {
  // The macro records the condition as it is spelled here, "v == 2", and not its value. Since it
  // expands inside a lambda, the function name it records is "operator()".
  auto fail = [](int v) { ZEL_VERIFY(v == 2, "got %d", v); };
  try {
    fail(1);
    FAIL();
  } catch (const Exception& e) {
    EXPECT_STREQ("v == 2", e.GetCondition());
    EXPECT_STREQ("got 1", e.GetMessage());
    EXPECT_STREQ("ExceptionTest.cpp", e.GetFileName());
    EXPECT_STREQ("operator()", e.GetFunction());
  }
  EXPECT_NO_THROW(fail(2));
  try {
    // This form takes the line, file and function from the caller. The file is still cut after its
    // last slash, even without an extension.
    ZEL_VERIFY_AT(false, 85, "Filters/ExtBufInputFilter", "Seek", "seek failed");
  } catch (const Exception& e) {
    EXPECT_EQ(85, e.GetLine());
    EXPECT_STREQ("ExtBufInputFilter", e.GetFileName());
  }
  EXPECT_THROW(ZEL_VERIFY_T(BadAllocException, 1 == 0, "Bad Allocation"), BadAllocException);
  BadAllocException ba("c", 1, "f", "g", "Bad Allocation");
  EXPECT_STREQ("BadAllocException", ba.GetTypeName());
  // A failed soft assertion returns to the caller; had it thrown, the test would end here.
  ZEL_SOFT_ASSERT(false, "reported and ignored");
  // The reporting function has to accept null for every text and 0 for the line.
  OnSoftAssertion(nullptr, 0, nullptr, nullptr, nullptr);
}

TEST(Platform, Description) {
  EXPECT_STREQ("Linux", GetPlatformName());
  EXPECT_EQ(6, GetPlatformId());
  // The ids 2 and 1 correspond to AMD64 and x86 in the table below.
  EXPECT_EQ(sizeof(void*) == 8 ? 2u : 1u, GetArchitecture());
  if (sizeof(void*) == 8) {
    EXPECT_EQ(1u, HasSSE2());
  }
  struct Case {
    UInt32 arch;
    const char* name;
  } cases[] = {{1, "x86"}, {2, "AMD64"}, {4, "Arm"}, {8, "Emscripten"},
               {0, "unknown Arch"}, {3, "unknown Arch"}, {16, "unknown Arch"}};
  // Names are found by exact id. 3 combines the ids 1 and 2 but has no name of its own.
  for (const auto& c : cases) EXPECT_STREQ(c.name, ArchitectureNameOf(c.arch));
}

TEST(StringPrintf, Formats) {
  EXPECT_EQ("a 3 b", StringPrintf("a %d b", 3));
  EXPECT_EQ("no conversions", StringPrintf("no conversions"));
  // The text goes through formatting even without arguments, so a literal percent sign must be
  // doubled.
  EXPECT_EQ("100%", StringPrintf("100%%"));
  std::string big(4000, 'z');
  EXPECT_EQ(big, StringPrintf("%s", big.c_str()));
  EXPECT_EQ("1.5 ff", StringPrintf("%g %x", 1.5, 255));
}

// A damaged file's number reaches messages as it is: the most negative
// integers format as themselves (the sanitizer builds stopped on them).
TEST(StringPrintf, MostNegativeIntegers) {
  EXPECT_EQ("-2147483648", StringPrintf("%d", std::numeric_limits<int>::min()));
  EXPECT_EQ("-9223372036854775808",
            StringPrintf("%lld", std::numeric_limits<long long>::min()));
  char buffer[32];
  // The result counts the minus sign and ten digits but not the terminating zero.
  EXPECT_EQ(11, FormatIntoBuffer(buffer, sizeof buffer, "%d", std::numeric_limits<int>::min()));
  EXPECT_STREQ("-2147483648", buffer);
}

}  // namespace
}  // namespace zel::Common
