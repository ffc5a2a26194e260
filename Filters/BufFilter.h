// The buffered base of nearly every filter: a buffer and the window over it.
//
// For an input filter the window [current, current + available) holds the
// bytes not read yet; when it is empty, Begin or Size call Process to refill
// the buffer from its start. For an output filter the window is the free
// space; when it is full, Process drains the buffer into the chain below and
// the window restarts at the buffer start.
#pragma once

#include <cstdlib>
#include <memory>

#include "Filters/Filter.h"

namespace zel {
namespace Filters {

class BufFilter : public Filter {
 public:
  // An input filter with an owned buffer of buf_size bytes.
  BufFilter(Ptr attached, UInt64 buf_size);
  // An owned buffer and the given direction.
  BufFilter(Ptr attached, UInt64 buf_size, bool is_input);
  // Caller memory of buf_size bytes (not owned), or an owned buffer when
  // memory is null.
  BufFilter(Ptr attached, UInt64 buf_size, bool is_input, Byte* memory);
  // No attached filter and no buffer; install one with SetBuffer.
  explicit BufFilter(bool is_input) noexcept;
  ~BufFilter() override;

  Byte* Begin() override;
  UInt64 Size() override;
  // Unchecked: n must not exceed what Size reported.
  void Consume(UInt64 n) override;
  UInt64 Count() override;
  UInt64 SetCount(UInt64 new_count) override;
  bool IsInputFilter() const override;

  // Count 0; an input filter gets an empty window at the buffer end (the
  // next Begin or Size refills), an output filter the whole buffer as space.
  virtual void ResetBuffer();

  // Replaces the buffer with caller memory of n bytes (not owned). The
  // offset of the current position carries over, capped at n.
  void SetBuffer(Byte* memory, UInt64 n, UInt64 available);
  Byte* GetBufferStart() const noexcept { return mp_buf_begin; }
  UInt64 GetBufferSize() const noexcept { return m_buf_size; }
  // The size of the data as seen by seeking to the end (0 when this filter
  // cannot seek); the position is restored.
  UInt64 GetStreamSize();

 protected:
  struct FreeDeleter {
    void operator()(Byte* p) const noexcept { std::free(p); }
  };

  bool m_is_input;
  std::unique_ptr<Byte, FreeDeleter> m_owned_buf;  // set when the buffer is ours
  Byte* mp_buf_begin = nullptr;
  Byte* mp_buf_end = nullptr;
  UInt64 m_buf_size = 0;
  Byte* mp_cur = nullptr;   // start of the window
  UInt64 m_avail = 0;       // unread bytes (input) or free space (output)
  UInt64 m_count = 0;       // bytes consumed since construction or reset

 private:
  void AllocateOwned(UInt64 buf_size);
};

}  // namespace Filters
}  // namespace zel
