#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "SDF/Indirect.h"
#include "SDF/Name.h"
#include "SDF/Obj.h"
#include "SDF/SDFDoc.h"
#include "qzd/QZOptionalContent.h"
#include "support/PdfBuilder.h"

using namespace zel;

namespace {

// A document whose objects 10 on are the given bodies.
struct Doc {
  std::string bytes;
  std::unique_ptr<SDF::SDFDoc> doc;
  explicit Doc(const std::vector<std::string>& bodies) {
    testing_support::PdfBuilder b;
    b.Object(1, "<< /Type /Catalog /Pages 2 0 R >>");
    b.Object(2, "<< /Type /Pages /Kids [] /Count 0 >>");
    for (size_t i = 0; i < bodies.size(); ++i) b.Object(static_cast<int>(10 + i), bodies[i]);
    bytes = b.FinishClassic("/Root 1 0 R");
    doc = std::make_unique<SDF::SDFDoc>(bytes.data(), bytes.size());
  }
  SDF::Obj* Get(int n) { return doc->GetObj(n); }
};

}  // namespace

TEST(OptionalContent, MembershipPolicies) {
  const std::string on = "<< /Type /OCG /Name (on) >>", off = "<< /Type /OCG /Name (off) /State false >>";
  const struct {
    const char* ocmd;
    Int32 visible;
  } cases[] = {
      {"<< /Type /OCMD /OCGs [10 0 R 11 0 R] >>", 1},
      {"<< /Type /OCMD /OCGs [10 0 R 11 0 R] /P /AllOn >>", 0},
      {"<< /Type /OCMD /OCGs [10 0 R 11 0 R] /P /AnyOff >>", 1},
      {"<< /Type /OCMD /OCGs [10 0 R 11 0 R] /P /AllOff >>", 0},
      {"<< /Type /OCMD /OCGs [] /P /AllOn >>", 1},
      {"<< /Type /OCMD /OCGs [] /P /AllOff >>", 1},
      {"<< /Type /OCMD /OCGs [] /P /AnyOn >>", 0},
      {"<< /Type /OCMD /OCGs [] /P /AnyOff >>", 0},
      {"<< /Type /OCMD /OCGs [10 0 R] /P /Sometimes >>", 0},
      {"<< /Type /OCMD >>", 0},
      {"<< /Type /OCMD /OCGs 11 0 R /P /AllOff >>", 1},
      {"<< /Type /OCMD /OCGs 12 0 R >>", 0},  // contains itself
      {"<< /Type /Other >>", 1},
      {"<< /Name (no type) >>", 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.ocmd);
    Doc d({on, off, c.ocmd});
    EXPECT_EQ(qzOCIsVisible(d.Get(12)), c.visible);
  }
  EXPECT_EQ(qzOCIsVisible(nullptr), 1);
}

TEST(OptionalContent, ParentChains) {
  const struct {
    std::vector<std::string> objs;
    Int32 visible;
  } cases[] = {
      {{"<< /Type /OCG /State false /Parent 11 0 R >>", "<< /Type /OCG >>"}, 0},
      {{"<< /Type /OCG /Parent 11 0 R >>", "<< /Type /OCG /State false >>"}, 0},
      {{"<< /Type /OCG /Parent 11 0 R >>", "<< /Type /OCG >>"}, 1},
      // Cycles through other dictionaries end the walk as visible.
      {{"<< /Type /OCG /Parent 11 0 R >>", "<< /Type /OCG /Parent 12 0 R >>", "<< /Type /OCG /Parent 10 0 R >>"}, 1},
      {{"<< /Type /OCG /Parent 11 0 R >>", "<< /Type /OCMD /OCGs [] /Parent 10 0 R >>"}, 0},
  };
  for (const auto& c : cases) {
    Doc d(c.objs);
    EXPECT_EQ(qzOCIsVisibleInParents(d.Get(10)), c.visible) << c.objs[0];
  }
  // A dictionary whose Parent is itself loses the entry.
  Doc self({"<< /Type /OCG /Parent 10 0 R >>"});
  EXPECT_EQ(qzOCIsVisibleInParents(self.Get(10)), 1);
  EXPECT_EQ(self.Get(10)->Resolve()->FindObj(SDF::Name("Parent")), nullptr);
}
