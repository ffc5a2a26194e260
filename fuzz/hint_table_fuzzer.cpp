// Fuzzes the hint-table reader of linearized files. Parameter bytes: page
// count (word), shared-table offset (word), flags (bit 0 outline table at
// the next word, bit 1 names table at the word after), then the hint data.
// Every page and shared range it answers must lie inside the file length
// it was given.
#include <cstdlib>

#include "FuzzSupport.h"
#include "SDF/HintTableReader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace zel;
  fuzz::Params p(data, size);
  SDF::HintTableLayout layout;
  layout.page_count = p.Word();
  layout.shared_offset = p.Word();
  const uint8_t flags = p.Byte();
  const uint16_t outline = p.Word();
  const uint16_t names = p.Word();
  if (flags & 1) layout.outline_offset = outline;
  if (flags & 2) layout.names_offset = names;
  layout.hint_offset = p.Word();
  layout.hint_length = p.Word();
  layout.file_length = (UInt64{p.Word()} << 8) | p.Byte();
  const size_t used = 16;
  if (size < used) return 0;
  try {
    const SDF::HintTables t = SDF::HintTables::Read(data + used, size - used, layout);
    for (UInt32 i = 0; i < t.GetPages().size(); ++i) {
      try {
        const SDF::FileRange r = t.GetPageRange(i);
        if (layout.file_length && r.start + r.length > layout.file_length) std::abort();
        for (const SDF::FileRange& s : t.GetSharedRanges(i))
          if (layout.file_length && s.start + s.length > layout.file_length) std::abort();
      } catch (const Common::Exception&) {
      }
    }
    try {
      t.GetOutlineRange();
      t.GetNamesRange();
    } catch (const Common::Exception&) {
    }
  } catch (const Common::Exception&) {
  }
  return 0;
}
