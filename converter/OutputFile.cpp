#include "converter/OutputFile.h"

#include <cstdio>

#include "Common/Exception.h"
#include "Filters/GZIPEncode.h"

namespace zel {
namespace dravik {

OutputFile::OutputFile(const std::string& path, bool gzip) : m_path(path), m_temp_path(path + ".part") {
  mp_file = std::make_unique<Filters::StdFile>(m_temp_path, Filters::StdFile::e_write_mode, kBufferBytes);
  if (gzip) mp_file = std::make_unique<Filters::GZIPEncode>(std::move(mp_file));
  m_writer.AttachFilter(*mp_file);
}

OutputFile::~OutputFile() {
  if (m_committed) return;
  m_writer.AttachFilter(nullptr);
  mp_file.reset();
  std::remove(m_temp_path.c_str());
}

void OutputFile::Commit() {
  m_writer.FlushAll();
  m_writer.AttachFilter(nullptr);
  // A gzip encoder finishes its member when it goes, then the file closes.
  mp_file.reset();
  const bool renamed = std::rename(m_temp_path.c_str(), m_path.c_str()) == 0;
  ZEL_VERIFY(renamed, "Unable to write the file %s", m_path.c_str());
  m_committed = true;
}

}  // namespace dravik
}  // namespace zel
