// Builds small documents holding colour-space objects for the colour tests,
// and switches colour management for a test's duration.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "CMS/CMSBase.h"
#include "Common/ColorPt.h"
#include "Common/Exception.h"
#include "PDF/ColorSpace.h"
#include "SDF/Indirect.h"
#include "SDF/SDFDoc.h"
#include "support/PdfBuilder.h"
#include "support/Thrown.h"

namespace zel {
namespace PDF {
namespace test {

using testing_support::kNoException;
using testing_support::ThrownFunction;
using testing_support::ThrownMessage;

// A document with a catalog (objects 1 and 2) and the objects added.
class ColorDoc {
 public:
  explicit ColorDoc(Int32 conformance_level = 0) : m_level(conformance_level) {}
  ColorDoc& Object(int num, const std::string& body) {
    m_builder.Object(num, body);
    return *this;
  }
  // `dict` is the dictionary text without "<<" and ">>".
  ColorDoc& Stream(int num, const std::string& dict, const std::string& data) {
    m_builder.Stream(num, dict, data);
    return *this;
  }
  SDF::SDFDoc& Open() {
    m_builder.Object(1, "<< /Type /Catalog /Pages 2 0 R >>");
    m_builder.Object(2, "<< /Type /Pages /Kids [] /Count 0 >>");
    // The trailer carries an ID, as PDF/A asks, so that a level finds only
    // what a test puts in.
    const std::string bytes = m_builder.FinishClassic("/Root 1 0 R /ID [<01> <01>]");
    m_doc = std::make_unique<SDF::SDFDoc>(bytes.data(), bytes.size(), false, m_level);
    return *m_doc;
  }
  SDF::Obj* Get(int num) const { return m_doc->GetObj(static_cast<UInt32>(num)); }
  SDF::SDFDoc& Doc() const { return *m_doc; }

 private:
  Int32 m_level;
  testing_support::PdfBuilder m_builder;
  std::unique_ptr<SDF::SDFDoc> m_doc;
};

// One colour space as object 10 of its own document; `extra` adds objects
// (numbered from 11) it refers to.
struct OneSpace {
  ColorDoc doc;
  ColorSpace cs;
  explicit OneSpace(const std::string& body, const std::vector<std::string>& extra = {}, Int32 level = 0)
      : doc(level) {
    doc.Object(10, body);
    for (std::size_t i = 0; i < extra.size(); ++i) doc.Object(static_cast<int>(11 + i), extra[i]);
    doc.Open();
    cs = ColorSpace(doc.Get(10));
  }
  ~OneSpace() { cs = ColorSpace(); }
};

// Colour management off (the plain formulas) or on for one test.
class ColorManagementOff : public ::testing::Test {
 protected:
  void SetUp() override { CMS::SetColorManagement(CMS::e_disabled); }
};

class ColorManagementOn : public ::testing::Test {
 protected:
  void SetUp() override { CMS::SetColorManagement(CMS::e_little_cms); }
  void TearDown() override { CMS::SetColorManagement(CMS::e_disabled); }
};

inline void ExpectColor(const ColorPt& c, std::vector<double> want, double tol = 1e-9) {
  for (std::size_t i = 0; i < want.size(); ++i)
    EXPECT_NEAR(c.Get(static_cast<Int32>(i)), want[i], tol) << "component " << i;
}

}  // namespace test
}  // namespace PDF
}  // namespace zel
