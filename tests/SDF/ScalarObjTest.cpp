#include <gtest/gtest.h>

#include <string>

#include "Common/Exception.h"
#include "SDF/Objects.h"
#include "SDF/SDFDoc.h"
#include "SDF/SDFDocImpl.h"
#include "SDFTestUtil.h"

using namespace zel;
using namespace zel::SDF;

TEST(ObjInterface, InapplicableOperationThrowsFixedText) {
  Name name("Foo");
  try {
    name.GetNumber();
    FAIL() << "no exception";
  } catch (const Common::Exception& e) {
    EXPECT_STREQ(e.GetMessage(), "GetNumber() can't be invoked on Obj of this type.");
    EXPECT_STREQ(e.GetCondition(), "false");
    EXPECT_STREQ(e.GetFunction(), "IllegalFunctionException");
    EXPECT_EQ(e.GetLine(), 930);
  }
}
