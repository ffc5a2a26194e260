// What opening a document records about its file: the header found, the
// kind of cross-reference read, whether it had to be rebuilt, and the
// conformance level with the findings recorded under it.
#pragma once

#include <string>

#include "Common/BasicTypes.h"
#include "Common/IntKeyedRegistry.h"

namespace zel {
namespace SDF {

struct DocParseState {
  std::string header_text;
  // The number of the first object after the header (0 when none).
  UInt32 first_obj_num = 0;
  // The newest cross-reference section is a stream.
  bool xref_stream = false;
  // The table was rebuilt by scanning the file.
  bool repaired = false;
  // False while the file is still arriving (progressive download).
  bool full_access = true;
  // Set once a file has been opened: while a page is drawn
  // (`UnreadableAsNullScope`), an object that cannot be read stands for
  // null, as a reference to an undefined object does.
  bool unreadable_as_null = false;
  // The trailer names an encryption dictionary.
  bool encrypted = false;
  bool xfa_prepared = false;
  // Made empty in memory, not read from a file.
  bool created_in_memory = false;
  // 0 for none; 1-2 PDF/A part 1, 3-5 part 2, 6-8 part 3, 9-11 part 4.
  Int32 conformance_level = 0;
  // The findings recorded under that level, by code.
  Common::IntKeyedRegistry findings;
  std::string file_path;
};

}  // namespace SDF
}  // namespace zel
