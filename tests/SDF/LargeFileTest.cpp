// A PDF file of more than 4 GB: a 32-bit build refuses it before reading
// it, a 64-bit build reads objects and a cross-reference table that lie
// past 4 GB without truncating their offsets.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <memory>
#include <string>

#include "support/TempDir.h"
#include "support/Thrown.h"
#include "Filters/MappedFile.h"
#include "SDF/Indirect.h"
#include "SDF/Obj.h"
#include "SDF/Objects.h"
#include "SDF/SDFDoc.h"

namespace zel {
namespace SDF {
namespace {

using testing_support::TempDir;
using testing_support::ThrownMessage;

constexpr UInt64 kFar = (UInt64{1} << 32) + 4096;  // where the second part starts

// Writes the file sparsely: catalog and page tree at the start, then a run
// of zero bytes (white space to the parser) up to kFar, then the page and
// the table. Gives an empty text when the file system cannot hold it.
std::string WriteLargePdf(const TempDir& dir) {
  const std::string path = dir.File("large.pdf");
  const std::string head =
      "%PDF-1.4\n"
      "1 0 obj\n<< /Type /Catalog /Pages 2 0 R >>\nendobj\n"
      "2 0 obj\n<< /Type /Pages /Kids [3 0 R] /Count 1 >>\nendobj\n";
  const UInt64 offset2 = head.find("2 0 obj");
  const std::string page = "3 0 obj\n<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 144] >>\nendobj\n";
  const UInt64 xref_at = kFar + page.size();
  char table[512];
  std::snprintf(table, sizeof table,
                "xref\n0 4\n0000000000 65535 f \n%010llu 00000 n \n%010llu 00000 n \n%010llu 00000 n \n"
                "trailer\n<< /Size 4 /Root 1 0 R >>\nstartxref\n%llu\n%%%%EOF\n",
                9ull, static_cast<unsigned long long>(offset2), static_cast<unsigned long long>(kFar),
                static_cast<unsigned long long>(xref_at));
  const std::string tail = page + table;

  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  if (fd < 0) return {};
  const bool written =
      ::pwrite(fd, head.data(), head.size(), 0) == static_cast<ssize_t>(head.size()) &&
      ::pwrite(fd, tail.data(), tail.size(), static_cast<off_t>(kFar)) == static_cast<ssize_t>(tail.size());
  struct stat st {};
  const bool sparse = ::fstat(fd, &st) == 0 && UInt64(st.st_blocks) * 512 < (UInt64{64} << 20);
  ::close(fd);
  if (!written || !sparse) {
    ::unlink(path.c_str());
    return {};
  }
  return path;
}

TEST(LargeFile, MoreThanFourGigabytes) {
  static_assert(sizeof(off_t) == 8, "file offsets must be 64-bit in every build");
  TempDir dir;
  const std::string path = WriteLargePdf(dir);
  if (path.empty()) GTEST_SKIP() << "the temporary folder cannot hold a sparse file of more than 4 GB";

  auto open = [&] {
    Filters::Filter::Ptr f = std::make_unique<Filters::MappedFile>(path);
    return std::make_unique<SDFDoc>(f);
  };
  if (sizeof(void*) < 8) {
    EXPECT_EQ(ThrownMessage(open), "The 32-bit Zentok SDK does not support PDF files larger than 4GB");
    return;
  }
  std::unique_ptr<SDFDoc> doc = open();
  EXPECT_FALSE(doc->IsRepaired());
  Obj* kids = doc->GetRoot()->FindObj("Pages")->FindObj("Kids");
  ASSERT_NE(kids, nullptr);
  Obj* page = kids->GetAt(0);
  ASSERT_NE(page, nullptr);
  EXPECT_STREQ(page->FindObj("Type")->GetName(), "Page");
  EXPECT_DOUBLE_EQ(page->FindObj("MediaBox")->GetAt(3)->GetNumber(), 144);
}

}  // namespace
}  // namespace SDF
}  // namespace zel
