/*
 * Runs StdFile against real files in a temporary folder that each test makes for itself. Data goes
 * through a FilterReader or FilterWriter into the filter's buffer and from there to a C stream, so
 * there are several positions to keep apart: that of the reader or writer, the logical one that
 * the filter's Tell reports, and that of the stream itself. Commit brings the filter up to date
 * with its reader or writer, and Flush also gets the bytes into the file. Buffers are kept small
 * so that the data crosses their edges. Later tests cover the helpers that move a whole file to or
 * from memory.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <functional>
#include <string>

#include "Common/Exception.h"
#include "Common/UString.h"
#include "Filters/FilterReader.h"
#include "Filters/FilterWriter.h"
#include "Filters/StdFile.h"
#include "support/TempDir.h"

namespace zel {
namespace Filters {
namespace {

using testing_support::TempDir;

// Reads from where the filter stands, not from the start of the file. A reader used on the same
// filter before must have committed its progress.
std::string ReadRest(Filter& f) {
  FilterReader r(f);
  std::vector<Byte> v;
  r.ReadAll(v);
  return std::string(v.begin(), v.end());
}

// Returns a copy, so the message and the other texts can be examined after the handler has ended.
// If f does not throw, the test is marked as failed and goes on with an empty exception.
Common::Exception Caught(const std::function<void()>& f) {
  try {
    f();
  } catch (const Common::Exception& e) {
    return e;
  }
  ADD_FAILURE() << "no exception";
  return Common::Exception();
}

// The byte at offset i is the digit i % 10, so a lost, repeated or shifted byte changes the text:
// Digits(12) is "012345678901".
std::string Digits(size_t n) {
  std::string s;
  for (size_t i = 0; i < n; ++i) s += static_cast<char>('0' + i % 10);
  return s;
}

TEST(StdFileTest, WriteThenReadBackThroughSmallBuffers) {
  TempDir dir;
  const std::string path = dir.File("out.bin");
  const std::string text = Digits(1000);
  {
    // 1000 bytes through a 64-byte buffer make 15 full windows and 40 bytes more, which only the
    // flush writes out. The block ends the writer before the file is read back.
    StdFile out(path, StdFile::e_write_mode, 64);
    EXPECT_STREQ(out.GetName(), "StdFile");
    EXPECT_FALSE(out.IsInputFilter());
    FilterWriter w(out);
    w.WriteBytes(text);
    EXPECT_EQ(w.Tell(), 1000);
    w.Flush();
  }
  EXPECT_EQ(TempDir::Read(path), text);

  StdFile in(path, StdFile::e_read_mode, 100);
  EXPECT_TRUE(in.IsInputFilter());
  EXPECT_EQ(in.GetFileName(), path);
  EXPECT_EQ(in.GetTotalSize(), 1000u);
  EXPECT_EQ(ReadRest(in), text);
  EXPECT_EQ(in.Tell(), 1000);
}

TEST(StdFileTest, OpenFailures) {
  TempDir dir;
  const std::string missing = dir.File("missing.pdf");
  Common::Exception e = Caught([&] { StdFile f(missing, StdFile::e_read_mode, 16); });
  EXPECT_EQ(std::string(e.GetMessage()), std::string(std::strerror(ENOENT)) + ": " + missing);
  EXPECT_STREQ(e.GetCondition(), "m_stream != NULL");
  // This is the name of the source that raised the error, not the path of the file that could not
  // be opened; the path is part of the message.
  EXPECT_STREQ(e.GetFileName(), "StdFile");

  // A null pointer is refused like an empty name. The cast gives both entries the type const
  // char*, without which the type of the list could not be deduced.
  for (const char* name : {"", static_cast<const char*>(nullptr)}) {
    e = Caught([&] { StdFile f(name, StdFile::e_read_mode, 16); });
    EXPECT_STREQ(e.GetMessage(), "Filename was not specified");
    EXPECT_STREQ(e.GetCondition(), "!fname.empty() && fname[0] != 0");
  }

  // Append mode reports the system's text alone.
  e = Caught([&] { StdFile f(dir.File("no/such/folder.txt"), StdFile::e_append_mode, 16); });
  EXPECT_STREQ(e.GetMessage(), std::strerror(ENOENT));
}

TEST(StdFileTest, RelativeNamesBecomeAbsolute) {
  TempDir dir;
  dir.Write("rel.txt", "xyz");
  char old_cwd[4096];
  // The working directory belongs to the whole process, so it is saved first and restored at the
  // end; other tests would otherwise run in a folder that may be gone.
  ASSERT_NE(getcwd(old_cwd, sizeof(old_cwd)), nullptr);
  ASSERT_EQ(chdir(dir.Path().c_str()), 0);
  {
    StdFile f("rel.txt", StdFile::e_read_mode, 16);
    // The name is made absolute when the file is opened, so it still names the same file after the
    // working directory changes back.
    EXPECT_EQ(f.GetFileName(), dir.File("rel.txt"));
    EXPECT_EQ(ReadRest(f), "xyz");
  }
  ASSERT_EQ(chdir(old_cwd), 0);
}

TEST(StdFileTest, AppendWritesAtTheEnd) {
  TempDir dir;
  const std::string path = dir.Write("a.txt", "hello");
  StdFile f(path, StdFile::e_append_mode, 8);
  // Position and count start at the length of the existing content, not at 0.
  EXPECT_EQ(f.Tell(), 5);
  EXPECT_EQ(f.Count(), 5u);
  EXPECT_TRUE(f.CanSetReadMode());
  FilterWriter w(f);
  w.WriteString(" world");
  // The seek does not affect where the next bytes land: a C stream opened for appending writes at
  // the end of the file, so "!" follows "world" instead of replacing the 'h'.
  w.Seek(0);
  w.WriteString("!");
  w.Flush();
  EXPECT_EQ(TempDir::Read(path), "hello world!");
}

// Bytes written through go after what the buffer holds and before what the
// writer writes next, and count as written, whether the buffer held a part
// of a window, a whole one or nothing.
TEST(StdFileTest, WriteThroughKeepsTheOrderAndTheCount) {
  const std::string block = Digits(50);
  // With a 16-byte buffer, 21 stands for one full window and 5 bytes of the next.
  for (const size_t before : {size_t{0}, size_t{5}, size_t{16}, size_t{21}}) {
    SCOPED_TRACE(before);
    TempDir dir;
    const std::string path = dir.File("t.bin");
    const std::string head(before, 'h');
    {
      StdFile f(path, StdFile::e_write_mode, 16);
      FilterWriter w(f);
      w.WriteBytes(head);
      // Without the commit the filter would not know of the head bytes the writer has put in its
      // buffer, and the block could not be placed after them.
      w.Commit();
      f.WriteThrough(reinterpret_cast<const Byte*>(block.data()), block.size());
      // Zero bytes from a null pointer are accepted and change neither the order nor the count.
      f.WriteThrough(nullptr, 0);
      EXPECT_EQ(f.Count(), before + block.size());
      EXPECT_EQ(f.Tell(), static_cast<Int64>(before + block.size()));
      w.WriteString("tail");
      w.Flush();
      EXPECT_EQ(f.Count(), before + block.size() + 4);
    }
    EXPECT_EQ(TempDir::Read(path), head + block + "tail");
  }
}

// The seek has to write the six pending bytes at their old place before it moves. "XY" then
// replaces offsets 1 and 2, which gives "aXYdef" and a final position of 3.
TEST(StdFileTest, SeekKeepsPendingOutputAndHonoursTheLogicalPosition) {
  TempDir dir;
  const std::string path = dir.File("s.txt");
  {
    StdFile f(path, StdFile::e_write_mode, 64);
    FilterWriter w(f);
    w.WriteString("abcdef");
    w.Seek(1);  // the six bytes are still in the buffer
    w.WriteString("XY");
    w.Flush();
    EXPECT_EQ(f.Tell(), 3);
  }
  EXPECT_EQ(TempDir::Read(path), "aXYdef");

  StdFile in(path, StdFile::e_read_mode, 64);
  FilterReader r(in);
  EXPECT_EQ(r.Get(), 'a');
  EXPECT_EQ(r.Get(), 'X');
  // Tells the filter that two bytes are used; the relative seek below counts from there.
  r.Commit();
  // Relative to the two bytes read, not to the stream, which read ahead.
  in.Seek(2, e_cur);
  // 2 + 2 = 4. The whole 6-byte file fits in the buffer, so the stream itself may already stand at
  // 6, and counting from there would give 8.
  EXPECT_EQ(in.Tell(), 4);
  EXPECT_EQ(ReadRest(in), "ef");
  // The previous read ran to the end of the file, and seeking must still work after that: 6 - 3 =
  // 3, the offset of 'd'.
  in.Seek(-3, e_end);
  EXPECT_EQ(ReadRest(in), "def");
}

TEST(StdFileTest, FailedSeekLeavesTheFilterUsable) {
  TempDir dir;
  const std::string path = dir.Write("f.txt", "0123456789");
  StdFile f(path, StdFile::e_read_mode, 4);
  // An offset before the start of the file is refused. The position must stay at 0, as the full
  // read at the end shows.
  Common::Exception e = Caught([&] { f.Seek(-5, e_begin); });
  EXPECT_EQ(std::string(e.GetMessage()),
            "File seek failed. " + path + ", size=0, origin=0, offset=-5");
  EXPECT_STREQ(e.GetFunction(), "Seek");
  EXPECT_STREQ(e.GetCondition(), "false");
  EXPECT_EQ(ReadRest(f), "0123456789");
}

TEST(StdFileTest, ReadModeSwitching) {
  TempDir dir;
  const std::string path = dir.Write("rw.txt", "0123456789");
  {
    // A file opened only for writing cannot change direction, unlike one opened with e_rw_mode.
    StdFile w(dir.File("w.txt"), StdFile::e_write_mode, 16);
    EXPECT_FALSE(w.CanSetReadMode());
    Common::Exception e = Caught([&] { w.SetReadMode(true); });
    EXPECT_STREQ(e.GetMessage(), "This file stream cannot switch read/write modes");
    EXPECT_STREQ(e.GetFunction(), "SetReadMode");
  }
  // This mode starts out writing and keeps the existing content: "ab" replaces the first two
  // digits and the other eight remain.
  StdFile f(path, StdFile::e_rw_mode, 16);
  EXPECT_FALSE(f.IsInputFilter());
  FilterWriter w(f);
  w.WriteString("ab");
  // A C stream needs a flush or a seek between writing and reading, so pending output goes out
  // before the switch.
  w.Flush();
  f.SetReadMode(true);
  EXPECT_TRUE(f.IsInputFilter());
  // Reading goes on at the position the writing reached.
  EXPECT_EQ(ReadRest(f), "23456789");
  f.SetReadMode(false);
  EXPECT_FALSE(f.IsInputFilter());
  f.SetReadMode(false);  // no change of direction is fine
}

TEST(StdFileTest, Truncate) {
  TempDir dir;
  const std::string path = dir.Write("t.txt", "abc");
  {
    StdFile in(path, StdFile::e_read_mode, 16);
    Common::Exception e = Caught([&] { in.Truncate(1); });
    EXPECT_STREQ(e.GetMessage(), "Cannot truncate a read-only filter");
    EXPECT_STREQ(e.GetCondition(), "!m_is_input");
  }
  StdFile f(dir.File("t2.bin"), StdFile::e_write_mode, 32);
  FilterWriter w(f);
  w.WriteBytes(Digits(100));
  // 100 bytes fill three 32-byte windows and leave 4 bytes in the buffer, so Truncate meets both
  // written and pending data.
  w.Commit();
  EXPECT_EQ(f.Truncate(10), 10u);
  // The position must not stay beyond the new end, or the next write would leave a gap.
  EXPECT_LE(f.Tell(), 10);
  EXPECT_EQ(TempDir::Read(dir.File("t2.bin")), Digits(10));
  // Truncate can also lengthen a file: the 40 new bytes read as zeros, and the result is the new
  // length.
  EXPECT_EQ(f.Truncate(50), 50u);
  EXPECT_EQ(TempDir::Read(dir.File("t2.bin")), Digits(10) + std::string(40, '\0'));
}

TEST(StdFileTest, StreamLengthLimitsReading) {
  TempDir dir;
  const std::string path = dir.Write("l.txt", "0123456789");
  {
    StdFile f(path, StdFile::e_read_mode, 16);
    f.SetStreamLength(5);
    EXPECT_EQ(ReadRest(f), "01234");
  }
  {
    StdFile f(path, StdFile::e_read_mode, 16);
    // The limit counts bytes read, not a position in the file. Get uses one of the five, the seek
    // skips '1' without using any, and the remaining four are "2345".
    f.SetStreamLength(5);
    FilterReader r(f);
    EXPECT_EQ(r.Get(), '0');
    // A forward seek inside the window skips bytes without spending the limit.
    r.Seek(2);
    EXPECT_EQ(ReadRest(f), "2345");
  }
}

TEST(StdFileTest, InputIterators) {
  TempDir dir;
  const std::string path = dir.Write("i.txt", Digits(300));
  StdFile f(path, StdFile::e_read_mode, 64);
  FilterReader r(f);
  char buf[100];
  ASSERT_EQ(r.Read(buf, 100), 100u);
  // The iterator starts at the filter's position, so the 100 bytes read must be committed before
  // it is made.
  r.Commit();
  Filter::Ptr it = f.CreateInputIterator();
  EXPECT_EQ(it->Tell(), 100);
  EXPECT_EQ(ReadRest(*it), Digits(300).substr(100));
  // The original goes on undisturbed though the stream is shared.
  EXPECT_EQ(ReadRest(f), Digits(300).substr(100));

  // A writer's iterator reads the file again and sees what was flushed.
  StdFile out(dir.File("o.txt"), StdFile::e_write_mode, 64);
  FilterWriter w(out);
  w.WriteString("flushed");
  w.Flush();
  w.WriteString("pending");
  w.Commit();
  Filter::Ptr out_it = out.CreateInputIterator();
  // 7 flushed and 7 pending bytes make a logical position of 14, though the file holds only the
  // first 7. That is why the read from the start ends after "flushed".
  EXPECT_EQ(out_it->Tell(), 14);
  out_it->Seek(0, e_begin);
  EXPECT_EQ(ReadRest(*out_it), "flushed");

  // A wrapped stream without a name cannot be reopened.
  std::FILE* raw = std::tmpfile();
  ASSERT_NE(raw, nullptr);
  {
    StdFile wrapped(raw, "", StdFile::e_write_mode, 16);
    Common::Exception e = Caught([&] { wrapped.CreateInputIterator(); });
    EXPECT_STREQ(e.GetMessage(), "CreateInputIterator is not supported by this filter");
    EXPECT_STREQ(e.GetCondition(), "!m_fname.Empty()");
  }
  // The wrapped stream stays open: the caller closes it.
  EXPECT_EQ(std::fclose(raw), 0);
}

TEST(StdFileTest, WholeFileHelpers) {
  TempDir dir;
  AlignedBuffer buf;
  // The two readers differ in how they report failure: FileIntoBufferChecked throws, while
  // TryFileIntoBuffer returns false.
  Common::Exception e = Caught([&] { FileIntoBufferChecked(dir.File("none").c_str(), buf); });
  EXPECT_STREQ(e.GetMessage(), "file does not exist");
  EXPECT_STREQ(e.GetCondition(), "boost::filesystem::exists(ConvertUStringToPath(filename))");
  EXPECT_FALSE(TryFileIntoBuffer(dir.File("none").c_str(), buf));

  const std::string data = Digits(40000);
  ASSERT_TRUE(WriteBufferToFile(dir.File("w.bin").c_str(), data));
  EXPECT_EQ(TempDir::Read(dir.File("w.bin")), data);
  ASSERT_TRUE(TryFileIntoBuffer(dir.File("w.bin").c_str(), buf));
  // Must stop the test when the sizes differ, since the comparison below reads data.size() bytes
  // from the buffer.
  ASSERT_EQ(buf.Size(), data.size());
  EXPECT_EQ(std::memcmp(buf.Data(), data.data(), data.size()), 0);

  // An empty file replaces the old content with nothing.
  ASSERT_TRUE(WriteBufferToFile(dir.File("empty").c_str(), StringRef()));
  FileIntoBufferChecked(dir.File("empty").c_str(), buf);
  // The buffer held 40000 bytes from the earlier read; loading an empty file must bring its size
  // to 0 and not leave the old data in place.
  EXPECT_EQ(buf.Size(), 0u);

  EXPECT_FALSE(WriteBufferToFile(dir.File("no/such/dir").c_str(), "x"));
  // A folder exists but cannot be read as a file.
  EXPECT_FALSE(TryFileIntoBuffer(dir.Path().c_str(), buf));
}

TEST(StdFileTest, UnicodeFileNames) {
  TempDir dir;
  // The name mixes two-byte and three-byte UTF-8 sequences with a space. No escape is followed by
  // a hex digit, so each one ends after its two digits.
  const std::string utf8 = dir.File("r\xC3\xA9sum\xC3\xA9 \xE6\x96\x87.pdf");
  const UString name{StringRef(utf8)};
  ASSERT_TRUE(WriteBufferToFile(name, "data"));
  EXPECT_EQ(TempDir::Read(utf8), "data");
  AlignedBuffer buf;
  ASSERT_TRUE(TryFileIntoBuffer(name, buf));
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(buf.Data()), buf.Size()), "data");
  FileIntoBufferChecked(name, buf);
  EXPECT_EQ(buf.Size(), 4u);

  StdFile f(name, StdFile::e_read_mode, 16);
  // GetFilePath gives the name as a UString and GetFileName gives the same name as UTF-8 bytes; an
  // iterator has to carry it along.
  EXPECT_TRUE(f.GetFilePath() == name);
  EXPECT_EQ(f.GetFileName(), utf8);
  EXPECT_TRUE(f.CreateInputIterator()->GetFilePath() == name);

  std::FILE* raw = std::tmpfile();
  ASSERT_NE(raw, nullptr);
  {
    // The name given with a wrapped stream is only reported back: the stream is an unnamed
    // temporary file, and the caller still closes it.
    StdFile wrapped(raw, name, StdFile::e_read_mode, 16);
    EXPECT_TRUE(wrapped.GetFilePath() == name);
  }
  std::fclose(raw);
}

// The number in the message is kMaxBufferBytes + 1, so the largest buffer is 4294963200 bytes,
// 4096 short of 2^32.
TEST(StdFileTest, FileTooLargeForABufferIsRefused) {
  TempDir dir;
  const std::string path = dir.Write("sparse.bin", "");
  // A sparse file one byte past the largest buffer: nothing is allocated or read.
  ASSERT_EQ(truncate(path.c_str(), off_t(kMaxBufferBytes) + 1), 0);
  AlignedBuffer buf;
  // Gives the buffer a size of its own, so that the last check can show that a refused file leaves
  // it as it was.
  buf.Allocate(3);
  Common::Exception e = Caught([&] { FileIntoBufferChecked(path.c_str(), buf); });
  EXPECT_STREQ(e.GetMessage(), "file is too large to read into a buffer: 4294963201");
  EXPECT_EQ(buf.Size(), 3u);
}

}  // namespace
}  // namespace Filters
}  // namespace zel
