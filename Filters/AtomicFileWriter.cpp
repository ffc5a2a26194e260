#include "Filters/AtomicFileWriter.h"

#include <cstdio>

#include "Common/FileSystem.h"

namespace zel {
namespace Filters {

AtomicFileWriter::AtomicFileWriter(std::string target, std::string temp_path)
    : m_target(std::move(target)), m_temp(temp_path.empty() ? m_target + ".part" : std::move(temp_path)) {}

AtomicFileWriter::~AtomicFileWriter() {
  if (mp_file) {
    try {
      Close();
    } catch (...) {
      Discard();
    }
  }
}

StdFile& AtomicFileWriter::File() {
  if (!mp_file) mp_file = std::make_unique<StdFile>(m_temp, StdFile::e_write_mode, 65536);
  return *mp_file;
}

bool AtomicFileWriter::Close() {
  if (!mp_file) return false;
  mp_file->Flush();
  mp_file.reset();
  if (Common::RenamePath(m_temp, m_target)) return true;
  std::remove(m_temp.c_str());
  return false;
}

void AtomicFileWriter::Discard() noexcept {
  mp_file.reset();
  std::remove(m_temp.c_str());
}

}  // namespace Filters
}  // namespace zel
