/*
 * Checks that releasing a record closes its descriptor, resets both fields and can be repeated,
 * while the file stays on disk.
 */
#include "Common/DiskFileRecord.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>

namespace zel {
namespace Common {
namespace {

TEST(DiskFileRecord, ReleaseClosesOnceAndKeepsTheFile) {
  std::string name = ::testing::TempDir() + "disk_record_XXXXXX";
  const int fd = ::mkstemp(name.data());
  ASSERT_NE(fd, -1);
  {
    DiskFileRecord record;
    record.fd = fd;
    record.path = name;
    record.Release();
    EXPECT_EQ(record.fd, -1);
    EXPECT_TRUE(record.path.empty());
    // Cleared first so that EBADF can only come from the fcntl call, which shows the descriptor
    // really is closed.
    errno = 0;
    EXPECT_EQ(::fcntl(fd, F_GETFD), -1);
    EXPECT_EQ(errno, EBADF);
    record.Release();  // nothing left to close
  }
  // The record never removes its file.
  EXPECT_EQ(::access(name.c_str(), F_OK), 0);
  ::unlink(name.c_str());
}

}  // namespace
}  // namespace Common
}  // namespace zel
