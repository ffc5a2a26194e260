// What a document remembers between saves: the flags of the save that made
// its current source, the switches that steer incremental updates, the
// in-memory state dictionary (never written) and the warnings of the last
// save.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "Common/BasicTypes.h"
#include "SDF/Obj.h"

namespace zel {
namespace SDF {

class TempFile;
class SignatureManager;

struct DocSaveState {
  // The flags of the save that produced the current source (0 for a source
  // that was opened, not saved).
  UInt32 source_flags = 0;
  // Incremental update data goes to a temporary file instead of memory.
  bool updates_in_temp_file = false;
  // 2: a collaboration mode in which incremental saves are refused.
  Int32 collaboration_mode = 0;
  // The next save writes every object anew (no byte copy of the source).
  bool force_rewrite = false;
  // Flags of the document that never reach a file ("ZEL_REDACTED" ...).
  ObjPtr internal_state;
  // The file of the memory-relief save, kept while the document reads it.
  std::shared_ptr<TempFile> save_temp;
  // Objects the last save had to replace or leave out, one line each.
  std::vector<std::string> warnings;
  // The signature handlers and the pending signature (made on first use).
  std::shared_ptr<SignatureManager> signatures;
};

}  // namespace SDF
}  // namespace zel
