// Helpers on a document's file used around saving: recognising the file
// (also inside a stitched file), mapping it, refreshing the mapping after
// the file changed, copying it out, and clearing the save marks.
#include <cstring>
#include <limits>

#include "Filters/FilterWriter.h"
#include "Filters/MappedFile.h"
#include "Filters/MultipleFilterAdaptor.h"
#include "SDF/Indirect.h"
#include "SDF/ObjParser.h"
#include "SDF/SDFDocImpl.h"

namespace zel {
namespace SDF {

// In a stitched file the members are what counts: each of them matches, the adaptor itself does
// not. Without a file only null matches.
bool SDFDocImpl::IsFileFilter(const Filters::Filter* f) {
  Filters::Filter* file = GetFile();
  if (!file) return f == nullptr;
  if (std::strcmp(file->GetName(), "MultipleFilterAdaptor") == 0) {
    auto* adaptor = static_cast<Filters::MultipleFilterAdaptor*>(file);
    for (UInt32 i = 0; i < adaptor->GetFilterCount(); ++i)
      if (adaptor->GetMemberFilter(i) == f) return true;
    return false;
  }
  return f == file;
}

Filters::Filter::Ptr SDFDocImpl::OpenMappedFile(const std::string& path) {
  return std::make_unique<Filters::MappedFile>(path);
}

Filters::Filter* SDFDocImpl::FindMappedFile(Filters::Filter* f) {
  if (!f) return nullptr;
  // The name stands in for a type check before the cast. Only the front member of a stitched file
  // is considered, so a mapped file further back is not found.
  if (std::strcmp(f->GetName(), "MultipleFilterAdaptor") == 0)
    f = static_cast<Filters::MultipleFilterAdaptor*>(f)->Front();
  return f && std::strcmp(f->GetName(), "MappedFile") == 0 ? f : nullptr;
}

// Does nothing unless the file, or the front member of a stitched one, is a mapped file.
void SDFDocImpl::RemapFile() {
  auto* mapped = static_cast<Filters::MappedFile*>(FindMappedFile(GetFile()));
  if (!mapped) return;
  mapped->ReleaseMappings();
  // The size known before the change no longer holds, so the largest Int64 takes its place.
  mapped->SetFileSize(std::numeric_limits<Int64>::max());
  GetFile()->Seek(0, Filters::e_begin);
  // The parser gets its input again after the rewind, and it gets the whole file, not just the
  // mapped member.
  if (m_obj_parser) m_obj_parser->SetInput(GetFile());
}

void SDFDocImpl::CopyFileTo(Filters::Filter& out) {
  Filters::Filter* file = GetFile();
  ZEL_VERIFY(file != nullptr, "The document has no file to copy");
  // Reading goes through a separate iterator where the filter offers one; otherwise the file
  // itself is rewound and read, which moves its position.
  Filters::Filter::Ptr it = file->CreateInputIterator();
  Filters::Filter& from = it ? *it : *file;
  from.Seek(0, Filters::e_begin);
  Filters::FilterReader reader(from);
  Filters::FilterWriter writer(out);
  writer.WriteFilter(reader, 0);
  writer.Flush();
}

void SDFDocImpl::ClearSaveMarks() {
  const UInt64 n = m_xref.size();
  // Table slots may be empty, so each is tested before its mark is cleared.
  for (UInt64 i = 0; i < n; ++i)
    if (Indirect* e = *m_xref.GetEntry(i)) e->SetMark(false);
}

}  // namespace SDF
}  // namespace zel
