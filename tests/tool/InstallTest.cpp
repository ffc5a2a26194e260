// `cmake --install` puts the program and its resource data under a prefix
// the user chooses, and the installed program reads that data wherever the
// prefix is.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include <boost/filesystem.hpp>

#include "support/PdfBuilder.h"
#include "support/TempDir.h"

using zel::testing_support::PdfBuilder;
using zel::testing_support::TempDir;
namespace fs = boost::filesystem;

namespace {

// One page filled with a CMYK colour, whose RGB form depends on the CMYK
// profile the program finds.
std::string CmykPage() {
  const std::string content = "0.9 0.2 0.1 0.05 k 10 10 200 200 re f";
  PdfBuilder b;
  b.Object(1, "<< /Type /Catalog /Pages 2 0 R >>");
  b.Object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
  b.Object(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 300] /Contents 4 0 R >>");
  b.Stream(4, "", content);
  return b.FinishClassic("/Root 1 0 R");
}

// Converts doc.pdf of `dir` with `program` into `out` and gives the page.
std::string Convert(const TempDir& dir, const std::string& program, const std::string& out) {
  const std::string cmd = "cd '" + dir.Path() + "' && '" + program + "' -o " + out +
                          " --flatten off --nothumbs doc.pdf >/dev/null 2>&1 </dev/null";
  EXPECT_EQ(std::system(cmd.c_str()), 0) << cmd;
  return TempDir::Read(dir.File(out + "/doc.svg"));
}

}  // namespace

TEST(Install, ProgramAndResourceDataGoUnderThePrefix) {
  if (!fs::exists(ZEL_DEFAULT_CMYK_PROFILE)) GTEST_SKIP() << "no default CMYK profile on this system";
  TempDir dir;
  const std::string prefix = dir.File("prefix with blank");
  const std::string install = std::string("'") + ZEL_CMAKE_COMMAND + "' --install '" + ZEL_BUILD_DIR +
                              "' --prefix '" + prefix + "' >/dev/null 2>&1";
  ASSERT_EQ(std::system(install.c_str()), 0);
  const std::string program = prefix + "/bin/dravik";
  const std::string profile = prefix + "/share/dravik/DefaultCMYK.icc";
  ASSERT_TRUE(fs::exists(program));
  ASSERT_TRUE(fs::exists(profile));
  EXPECT_EQ(fs::file_size(profile), fs::file_size(ZEL_DEFAULT_CMYK_PROFILE));

  dir.Write("doc.pdf", CmykPage());
  const std::string built = Convert(dir, DRAVIK_PROGRAM, "built");
  const std::string installed = Convert(dir, program, "installed");
  ASSERT_FALSE(built.empty());
  EXPECT_EQ(installed, built);

  // The installed program reads the profile of its own share folder: one
  // that is no CMYK profile leaves it without one, and the colour changes.
  const std::string rgb = fs::path(ZEL_DEFAULT_CMYK_PROFILE).parent_path().string() + "/default_rgb.icc";
  if (!fs::exists(rgb)) return;
  fs::copy_file(rgb, profile, fs::copy_options::overwrite_existing);
  const std::string unprofiled = Convert(dir, program, "unprofiled");
  ASSERT_FALSE(unprofiled.empty());
  EXPECT_NE(unprofiled, built);
}
