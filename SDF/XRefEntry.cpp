/*
 * Formats the entry in a local buffer one byte larger than the entry, because snprintf adds a
 * terminating zero that the caller's 20 bytes cannot hold, then copies just the 20 characters.
 */
#include "SDF/XRefEntry.h"

#include <cstdio>
#include <cstring>

#include "Common/Exception.h"

namespace zel {
namespace SDF {

void WriteXRefEntry(char out[kXRefEntrySize], UInt64 offset, UInt32 gen, bool in_use) {
  ZEL_VERIFY(offset <= kMaxClassicXRefOffset, "Offset %llu does not fit a cross-reference table entry",
             static_cast<unsigned long long>(offset));
  char line[kXRefEntrySize + 1];
  std::snprintf(line, sizeof line, "%010llu %05u %c\r\n", static_cast<unsigned long long>(offset), gen & 0xFFFF,
                in_use ? 'n' : 'f');
  std::memcpy(out, line, kXRefEntrySize);
}

}  // namespace SDF
}  // namespace zel
