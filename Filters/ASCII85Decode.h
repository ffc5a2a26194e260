// Decodes ASCII base-85 text (groups of five characters, "z" for four zero
// bytes, "~>" at the end). A missing or broken end marker is reported to the
// soft check and the data ends normally.
#pragma once

#include "Filters/ReaderFilter.h"

namespace zel {
namespace Filters {

class ASCII85Decode : public ReaderFilter {
 public:
  ASCII85Decode(Ptr source, UInt64 buf_size);

  const char* GetName() const override { return "ASCII85Decode"; }
  UInt64 Process() override;
  // A new decoder over an input iterator of the source, placed at the
  // source's current position when that iterator can seek.
  Ptr CreateInputIterator() override;

 private:
  // Reads the next group into m_group; false when the data ended.
  bool ReadGroup();
  // Consumes the byte after "~" (or the end of data), which must be ">".
  void CheckEndMarker();
  int NextNonSpace();

  Byte m_group[4] = {};
  UInt32 m_group_len = 0;
  UInt32 m_group_pos = 0;
  UInt32 m_digits[5] = {};
  bool m_finished = false;
};

}  // namespace Filters
}  // namespace zel
