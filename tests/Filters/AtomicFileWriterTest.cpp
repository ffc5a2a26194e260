// The temporary-file writer: unique names beside the target, no link ever
// followed (at the temporary name or the target), a target replaced only
// by a whole file.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <set>
#include <stdexcept>
#include <string>

#include "Common/Exception.h"
#include "Filters/AtomicFileWriter.h"
#include "Filters/FilterWriter.h"
#include "support/TempDir.h"

using namespace zel;
using namespace zel::Filters;
using zel::testing_support::TempDir;
namespace fs = std::filesystem;

namespace {

// Sink() is what opens the writer's file, so the file exists from this call on. The flush pushes
// the bytes out of the FilterWriter, but the AtomicFileWriter stays open: each test then picks
// Close, Discard or plain destruction.
void WriteAll(AtomicFileWriter& out, const std::string& bytes) {
  FilterWriter w(out.Sink());
  w.WriteBuffer(bytes.data(), bytes.size());
  w.Flush();
}

// Lists one level only, folders included, so a leftover temporary file shows up as an extra name.
// The set makes the comparison independent of directory order.
std::set<std::string> Entries(const std::string& folder) {
  std::set<std::string> names;
  for (const auto& e : fs::directory_iterator(folder)) names.insert(e.path().filename().string());
  return names;
}

}  // namespace

TEST(AtomicFileWriter, ReplacesTheTargetWithAWholeFileAndLeavesNothingElse) {
  TempDir dir;
  dir.Write("page.svg", "old contents");
  AtomicFileWriter out(dir.File("page.svg"));
  WriteAll(out, "new");
  // Until the close the target keeps what it had; the bytes sit in a file
  // of their own, beside the target, with the target's extension.
  EXPECT_EQ(TempDir::Read(dir.File("page.svg")), "old contents");
  // Taken before Close, while the bytes still sit under the temporary name. The parent folder
  // matters because a rename cannot cross file systems.
  const std::string temp = out.GetTempPath();
  EXPECT_EQ(fs::path(temp).parent_path(), fs::path(dir.Path()));
  EXPECT_EQ(fs::path(temp).extension(), ".svg");
  EXPECT_NE(fs::path(temp).filename(), "page.svg");
  EXPECT_TRUE(out.Close());
  EXPECT_EQ(TempDir::Read(dir.File("page.svg")), "new");
  EXPECT_EQ(Entries(dir.Path()), std::set<std::string>{"page.svg"});
}

TEST(AtomicFileWriter, ModeIsReadableByAllLessTheUmask) {
  TempDir dir;
  // The mask belongs to the whole process, so it is put back before the ASSERT below, which leaves
  // the test on failure.
  const mode_t old_mask = ::umask(027);
  {
    AtomicFileWriter out(dir.File("a.css"));
    WriteAll(out, "x");
    EXPECT_TRUE(out.Close());
  }
  ::umask(old_mask);
  struct stat st;
  ASSERT_EQ(::stat(dir.File("a.css").c_str(), &st), 0);
  // Mask 027 clears the group's write bit and every bit for others: 0666 or 0644 both come out as
  // 0640. A private 0600 temporary file moved into place unchanged would fail here.
  EXPECT_EQ(st.st_mode & 0777, 0640u);
}

TEST(AtomicFileWriter, LinksPlantedAtAnyNameAreNeverWrittenThrough) {
  // Links at the old fixed temporary name and at the target itself, both
  // pointing outside the output folder.
  TempDir outside, dir;
  const std::string victim = outside.Write("victim", "precious");
  const std::string target = dir.File("doc_1.svg");
  fs::create_symlink(victim, target + ".part");
  fs::create_symlink(victim, target);
  // This link's destination does not exist, so a create that followed it would make "absent" in
  // the outside folder. The listing of that folder below would show it.
  fs::create_symlink(outside.File("absent"), dir.File("dangling.png"));
  for (const std::string& name : {target, dir.File("dangling.png")}) {
    AtomicFileWriter out(name);
    WriteAll(out, "<svg/>");
    EXPECT_TRUE(out.Close());
    // is_symlink looks at the name itself, not at what it points to: the link must have been
    // replaced by a regular file.
    EXPECT_FALSE(fs::is_symlink(name));
    EXPECT_EQ(TempDir::Read(name), "<svg/>");
  }
  EXPECT_EQ(TempDir::Read(victim), "precious");
  EXPECT_EQ(Entries(outside.Path()), std::set<std::string>{"victim"});
  EXPECT_TRUE(fs::is_symlink(target + ".part"));
}

TEST(AtomicFileWriter, WritersOfOneTargetNeverShareATemporaryFile) {
  TempDir dir;
  const std::string target = dir.File("same.xml");
  AtomicFileWriter first(target), second(target);
  WriteAll(first, "first writer");
  WriteAll(second, "second");
  EXPECT_NE(first.GetTempPath(), second.GetTempPath());
  // Closed in the reverse order of opening, so the surviving content tells the last close apart
  // from the last open.
  EXPECT_TRUE(second.Close());
  EXPECT_TRUE(first.Close());
  // The last one to close wins, whole.
  EXPECT_EQ(TempDir::Read(target), "first writer");
  EXPECT_EQ(Entries(dir.Path()), std::set<std::string>{"same.xml"});
}

TEST(AtomicFileWriter, DiscardAndUnwindingKeepTheTarget) {
  TempDir dir;
  const std::string target = dir.Write("keep.otf", "kept");
  {
    AtomicFileWriter out(target);
    WriteAll(out, "lost");
    out.Discard();
    // After a discard there is nothing left to put in place, and Close reports that by returning
    // false rather than by throwing.
    EXPECT_FALSE(out.Close());
  }
  try {
    AtomicFileWriter out(target);
    WriteAll(out, "cut short");
    // The writer is destroyed by stack unwinding here, which must act as a discard. The same
    // destructor on a normal scope exit, further down, must act as a close.
    throw std::runtime_error("failure while writing");
  } catch (const std::runtime_error&) {
  }
  EXPECT_EQ(TempDir::Read(target), "kept");
  {
    // Destroyed while open and without a failure: closed, as if Close ran.
    AtomicFileWriter out(target);
    WriteAll(out, "closed by its end");
  }
  EXPECT_EQ(TempDir::Read(target), "closed by its end");
  EXPECT_EQ(Entries(dir.Path()), std::set<std::string>{"keep.otf"});
}

TEST(AtomicFileWriter, ANeverOpenedWriterCreatesNothing) {
  TempDir dir;
  {
    AtomicFileWriter out(dir.File("none.svg"));
    // Sink() was never called, so no file was opened, and both Close and the destructor must leave
    // the folder empty.
    EXPECT_FALSE(out.IsOpen());
    EXPECT_FALSE(out.Close());
  }
  EXPECT_TRUE(Entries(dir.Path()).empty());
}

TEST(AtomicFileWriter, AMissingFolderFailsWithTheTargetsName) {
  TempDir dir;
  // Built outside the try block: construction must not touch the missing folder, and only the
  // Sink() call may throw.
  AtomicFileWriter out(dir.File("no/such/folder/x.svg"));
  try {
    out.Sink();
    FAIL() << "no exception";
  } catch (const Common::Exception& e) {
    EXPECT_NE(std::string(e.GetMessage()).find("x.svg"), std::string::npos) << e.GetMessage();
  }
}

TEST(AtomicFileWriter, NamesThatAreNotUtf8AreKeptAsBytes) {
  TempDir dir;
  // 0xE9 opens a multi-byte sequence in UTF-8, but a space follows it, so the name is invalid
  // there. The space also ends the hex escape.
  const std::string target = dir.File("caf\xE9 #1.svg");
  AtomicFileWriter out(target);
  WriteAll(out, "bytes");
  EXPECT_TRUE(out.Close());
  EXPECT_EQ(TempDir::Read(target), "bytes");
}

TEST(AtomicFileWriter, GzipSinkWritesOneWholeMember) {
  TempDir dir;
  AtomicFileWriter out(dir.File("p.svgz"), true);
  WriteAll(out, std::string(1000, 'a'));
  EXPECT_TRUE(out.Close());
  const std::string bytes = TempDir::Read(dir.File("p.svgz"));
  // A gzip member has at least a 10-byte header and an 8-byte trailer. The ASSERT also guards the
  // indexing below.
  ASSERT_GE(bytes.size(), 18u);
  EXPECT_EQ(static_cast<unsigned char>(bytes[0]), 0x1F);
  EXPECT_EQ(static_cast<unsigned char>(bytes[1]), 0x8B);
  // The trailer ends with the input length, least significant byte first.
  EXPECT_EQ(bytes.substr(bytes.size() - 4), std::string("\xE8\x03\0\0", 4));
}

TEST(AtomicFileWriter, AFolderAtTheTargetStaysAndTheCloseFails) {
  TempDir dir;
  fs::create_directory(dir.File("doc.xml"));
  dir.Write("doc.xml/inside", "kept");
  AtomicFileWriter out(dir.File("doc.xml"));
  WriteAll(out, "<doc/>");
  // A file cannot be renamed onto a folder. The failure comes back as false, and the listing below
  // shows that the temporary file is removed as well.
  EXPECT_FALSE(out.Close());
  EXPECT_EQ(TempDir::Read(dir.File("doc.xml/inside")), "kept");
  EXPECT_EQ(Entries(dir.Path()), std::set<std::string>{"doc.xml"});
}

TEST(AtomicFileWriter, AFreeNameIsCreatedInPlaceATakenOneIsReplaced) {
  TempDir dir;
  fs::create_directory(dir.File("elsewhere"));
  const std::string victim = dir.Write("elsewhere/victim", "untouched");
  dir.Write("taken.svg", "old");
  fs::create_symlink(victim, dir.File("link.svg"));
  struct Case {
    const char* name;
    bool in_place;
  } const cases[] = {{"free.svg", true}, {"taken.svg", false}, {"link.svg", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string target = dir.File(c.name);
    AtomicFileWriter out(target, false, AtomicFileWriter::e_create_when_free);
    WriteAll(out, std::string("new ") + c.name);
    // Asked only after WriteAll, since the choice between the two ways is made when the file is
    // opened. A link counts as a taken name.
    EXPECT_EQ(out.CreatedInPlace(), c.in_place);
    // When created in place there is no separate temporary file, so both paths are the same.
    EXPECT_EQ(out.GetTempPath() == target, c.in_place);
    EXPECT_TRUE(out.Close());
    EXPECT_FALSE(fs::is_symlink(target));
    EXPECT_EQ(TempDir::Read(target), std::string("new ") + c.name);
  }
  EXPECT_EQ(TempDir::Read(victim), "untouched");
  EXPECT_EQ(Entries(dir.Path()), (std::set<std::string>{"elsewhere", "free.svg", "link.svg", "taken.svg"}));
}

TEST(AtomicFileWriter, AFileCreatedInPlaceGoesWhenDiscardedUnlessReplacedMeanwhile) {
  TempDir dir;
  const std::string target = dir.File("page.svg");
  {
    AtomicFileWriter out(target, false, AtomicFileWriter::e_create_when_free);
    WriteAll(out, "half");
    out.Discard();
  }
  try {
    AtomicFileWriter out(target, false, AtomicFileWriter::e_create_when_free);
    WriteAll(out, "cut short");
    throw std::runtime_error("failure while writing");
  } catch (const std::runtime_error&) {
  }
  // Neither the explicit discard nor the unwinding may leave the half-written file under the
  // target's name.
  EXPECT_TRUE(Entries(dir.Path()).empty());
  // A second writer finds the name taken and renames its whole file onto
  // it; the first one's discard then leaves that file alone.
  AtomicFileWriter first(target, false, AtomicFileWriter::e_create_when_free);
  WriteAll(first, "first");
  ASSERT_TRUE(first.CreatedInPlace());
  AtomicFileWriter second(target, false, AtomicFileWriter::e_create_when_free);
  WriteAll(second, "second, whole");
  EXPECT_FALSE(second.CreatedInPlace());
  EXPECT_TRUE(second.Close());
  // The name now belongs to the second writer's file. Removing by path alone would delete it, so
  // the discard has to tell its own file from another one under the same name.
  first.Discard();
  EXPECT_EQ(TempDir::Read(target), "second, whole");
  EXPECT_EQ(Entries(dir.Path()), std::set<std::string>{"page.svg"});
}
