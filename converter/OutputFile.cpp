/*
 * Binds a writer to the sink of an atomically replaced file and ends it once, by Commit or
 * Discard. m_done records that end, so the destructor's Discard does nothing after a finished
 * Commit.
 */
#include "converter/OutputFile.h"

#include "Common/Exception.h"
#include "Filters/StdFile.h"

namespace zel {
namespace dravik {

OutputFile::OutputFile(const std::string& path, bool gzip)
    : m_file(path, gzip, Filters::AtomicFileWriter::e_create_when_free) {
  m_writer.AttachFilter(m_file.Sink());
}

OutputFile::~OutputFile() { Discard(); }

void OutputFile::WriteBlock(const Byte* data, UInt64 n) {
  if (n == 0) return;
  Filters::StdFile& file = m_file.File();
  if (&m_file.Sink() != &file) {
    m_writer.WriteBuffer(data, static_cast<std::size_t>(n));
    return;
  }
  // The writer's window lies in the file's buffer: hand it back first.
  m_writer.Commit();
  file.WriteThrough(data, n);
}

UInt64 OutputFile::BytesWritten() {
  m_writer.Flush();
  return m_file.Sink().Count();
}

void OutputFile::Commit() {
  // Must precede detaching, while the writer still has its sink. If it throws, m_done is still
  // false and the destructor discards the file.
  m_writer.FlushAll();
  m_writer.AttachFilter(nullptr);
  m_done = true;
  const bool renamed = m_file.Close();
  ZEL_VERIFY(renamed, "Unable to write the file %s", Path().c_str());
}

void OutputFile::Discard() noexcept {
  if (m_done) return;
  m_done = true;
  m_writer.AttachFilter(nullptr);
  m_file.Discard();
}

}  // namespace dravik
}  // namespace zel
