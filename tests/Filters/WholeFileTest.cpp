#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <vector>

#include "Common/Exception.h"
#include "Filters/FilterReader.h"
#include "Filters/StdFile.h"
#include "Filters/WholeFile.h"
#include "support/TempDir.h"

namespace zel {
namespace Filters {
namespace {

using testing_support::TempDir;

std::string Digits(size_t n) {
  std::string s;
  for (size_t i = 0; i < n; ++i) s += static_cast<char>('a' + i % 26);
  return s;
}

// Runs one script of reads and seeks on a filter and writes down what it
// sees: positions, window sizes, bytes and failures.
std::string Observe(Filter& f, const std::function<void(Filter&, std::string&)>& script) {
  std::string seen;
  try {
    script(f, seen);
  } catch (const Common::Exception& e) {
    seen += " fails: " + std::string(e.GetMessage()).substr(0, 16);
  }
  return seen;
}

void Note(Filter& f, std::string& seen) {
  seen += " @" + std::to_string(f.Tell()) + "/" + std::to_string(f.Size());
}

void ReadSome(Filter& f, std::string& seen, size_t n) {
  FilterReader r(f);
  std::string buf(n, '\0');
  buf.resize(r.Read(buf.data(), n));
  r.Commit();
  seen += " [" + buf + "]";
  Note(f, seen);
}

// The views of a WholeFile read as those of a read-only StdFile with the
// same buffer do, seek for seek and window for window.
TEST(WholeFileTest, ReadsAsABufferedFileDoes) {
  TempDir dir;
  const std::string path = dir.Write("in.pdf", Digits(100));
  struct Case {
    const char* name;
    std::function<void(Filter&, std::string&)> script;
  } cases[] = {
      {"whole file in windows", [](Filter& f, std::string& s) { for (int i = 0; i < 6; ++i) ReadSome(f, s, 19); }},
      {"seek inside the window keeps the limit",
       [](Filter& f, std::string& s) {
         f.SetStreamLength(20);
         Note(f, s);
         f.Seek(10, e_begin);
         ReadSome(f, s, 30);
       }},
      {"seek outside the window",
       [](Filter& f, std::string& s) {
         ReadSome(f, s, 5);
         f.Seek(70, e_begin);
         ReadSome(f, s, 40);
         f.Seek(-10, e_cur);
         ReadSome(f, s, 4);
         f.Seek(-3, e_end);
         ReadSome(f, s, 9);
       }},
      {"the limit stays across seeks",
       [](Filter& f, std::string& s) {
         f.SetStreamLength(12);
         ReadSome(f, s, 5);
         f.Seek(50, e_begin);
         ReadSome(f, s, 30);
       }},
      {"past the end reads nothing", [](Filter& f, std::string& s) {
         f.Seek(500, e_begin);
         ReadSome(f, s, 5);
         f.Seek(10, e_end);
         ReadSome(f, s, 5);
       }},
      {"before the start fails", [](Filter& f, std::string& s) { f.Seek(-1, e_begin); }},
      {"before the start from the end fails", [](Filter& f, std::string& s) { f.Seek(-101, e_end); }},
      {"an iterator starts where its filter stands",
       [](Filter& f, std::string& s) {
         ReadSome(f, s, 7);
         f.SetStreamLength(30);
         Filter::Ptr it = f.CreateInputIterator();
         ReadSome(*it, s, 50);
         ReadSome(f, s, 3);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    StdFile file(path, StdFile::e_read_mode, 16);
    Filter::Ptr whole = WholeFile::Open(path, 16);
    ASSERT_STREQ(whole->GetName(), "WholeFile");
    EXPECT_EQ(Observe(*whole, c.script), Observe(file, c.script));
  }
}

TEST(WholeFileTest, OpenKeepsTheFileNameAndFallsBackOnWhatItCannotHold) {
  TempDir dir;
  const std::string path = dir.Write("in.pdf", Digits(10));
  Filter::Ptr whole = WholeFile::Open(path, 64);
  EXPECT_STREQ(whole->GetName(), "WholeFile");
  EXPECT_EQ(whole->GetFilePath().ConvertToUtf8(), StdFile(path, StdFile::e_read_mode, 64).GetFileName());
  EXPECT_EQ(whole->CreateInputIterator()->GetFilePath().ConvertToUtf8(), whole->GetFilePath().ConvertToUtf8());
  // An empty file is read as before.
  EXPECT_STREQ(WholeFile::Open(dir.Write("empty.pdf", ""), 64)->GetName(), "StdFile");
  // What is no regular file fails before it is opened: a named pipe would
  // block the open until a writer comes, /dev/zero would never end.
  ASSERT_EQ(::mkfifo(dir.File("pipe.pdf").c_str(), 0600), 0);
  ASSERT_EQ(::symlink("/dev/zero", dir.File("zero.pdf").c_str()), 0);
  for (const std::string& odd : {dir.File("pipe.pdf"), dir.File("zero.pdf"), std::string("/dev/null"), dir.Path()}) {
    std::string message;
    try {
      WholeFile::Open(odd, 64);
    } catch (const Common::Exception& e) {
      message = e.GetMessage();
    }
    EXPECT_EQ(message, "Not a regular file: " + odd);
  }
  // A file that cannot be opened fails as a StdFile does.
  std::string theirs, ours;
  try {
    StdFile(dir.File("missing.pdf"), StdFile::e_read_mode, 64);
  } catch (const Common::Exception& e) {
    theirs = e.GetMessage();
  }
  try {
    WholeFile::Open(dir.File("missing.pdf"), 64);
  } catch (const Common::Exception& e) {
    ours = e.GetMessage();
  }
  EXPECT_FALSE(theirs.empty());
  EXPECT_EQ(ours, theirs);
}

}  // namespace
}  // namespace Filters
}  // namespace zel
