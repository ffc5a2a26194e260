/*
 * Saves a document through a temporary file beside the destination, which is renamed over it once
 * complete. The constructor creates the temporary, OpenWriter writes to it by path, and Commit
 * puts it in place. Until the rename succeeds the old file stays as it was, and the destructor
 * removes a temporary that was neither committed nor marked to be kept.
 */
#include "SDF/SaveTarget.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include "Common/Exception.h"
#include "Filters/StdFile.h"

namespace zel {
namespace SDF {

const char kSaveFileErrorPrefix[] =
    "An error occurred while trying to save the file.\n\tThe file might be locked, corrupt, or "
    "unavailable.\nDetailed error:\n\t";
const char kSaveBufferErrorPrefix[] = "An error occurred while trying to save to memory buffer.\nDetailed error:\n\t";

// The func argument names the caller in the exception, while file and line are those of this
// helper.
void ThrowSaveError(const char* func, const char* prefix, const std::string& reason) {
  throw Common::Exception("false", __LINE__, __FILE__, func, (std::string(prefix) + reason).c_str(),
                          Common::Exception::Code(0));
}

SaveTarget::SaveTarget(const std::string& destination) : m_destination(destination) {
  ZEL_VERIFY(!destination.empty(), "Cannot save to empty path");
  const std::size_t slash = destination.rfind('/');
  const std::string folder = slash == std::string::npos ? std::string(".") : destination.substr(0, slash + 1);
  const std::string name = slash == std::string::npos ? destination : destination.substr(slash + 1);
  // The temporary shares the destination's folder because rename cannot cross file systems:
  // "out/a.pdf" gives "out/.a.pdf.saving-XXXXXX".
  std::string pattern = (slash == std::string::npos ? std::string() : folder) + "." + name + ".saving-XXXXXX";
  // mkstemp overwrites the X's in place, so it needs a writable, NUL-terminated copy.
  std::vector<char> buf(pattern.begin(), pattern.end());
  buf.push_back('\0');
  const int fd = ::mkstemp(buf.data());
  ZEL_VERIFY(fd >= 0, "Access to %s was denied (%s)", destination.c_str(), std::strerror(errno));
  m_path = buf.data();
  // The new file takes the permissions of the one it replaces, or those a
  // newly created file would get.
  struct stat st {};
  mode_t mode;
  if (::stat(destination.c_str(), &st) == 0) {
    // Keeps the permission, setuid, setgid and sticky bits and drops the file type.
    mode = st.st_mode & 07777;
  } else {
    // The mask can only be read by setting it, so it is put back at once. A mask of 022 gives
    // 0644, in place of mkstemp's 0600.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    mode = 0666 & ~mask;
  }
  ::fchmod(fd, mode);
  ::close(fd);
}

SaveTarget::~SaveTarget() {
  if (!m_done && !m_keep && !m_path.empty()) ::unlink(m_path.c_str());
}

Filters::Filter::Ptr SaveTarget::OpenWriter() {
  return std::make_unique<Filters::StdFile>(m_path, Filters::StdFile::e_write_mode, 65536);
}

void SaveTarget::Commit() {
  // The flush comes before the rename so that the final name does not reach the disk ahead of the
  // data.
  const int fd = ::open(m_path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd >= 0) {
    ::fsync(fd);
    ::close(fd);
  }
  if (::rename(m_path.c_str(), m_destination.c_str()) != 0) {
    // Saved first, as building the message may change errno.
    const int err = errno;
    throw Common::Exception("success", __LINE__, __FILE__, "Commit",
                            (std::string("Could not replace ") + m_destination + ": " + std::strerror(err)).c_str(),
                            Common::Exception::Code(0));
  }
  // Set only after the rename; a throw above leaves it false, so the destructor still cleans up.
  m_done = true;
}

}  // namespace SDF
}  // namespace zel
