#include "Filters/VornialCustomDecryptFilter.h"

#include <atomic>
#include <cstring>

#include "Filters/FilterReader.h"

namespace zel {
namespace Filters {

namespace {
std::atomic<UInt32> g_key_mask{VornialCustomDecryptFilter::kDefaultKeyMask};
}  // namespace

void VornialCustomDecryptFilter::SetKeyMask(UInt32 mask) noexcept { g_key_mask.store(mask); }

UInt32 VornialCustomDecryptFilter::GetKeyMask() noexcept { return g_key_mask.load(); }

VornialCustomDecryptFilter::VornialCustomDecryptFilter(Ptr source, UInt32 key, UInt64 buf_size)
    : CipherFilter(std::move(source), buf_size), m_key_word(key ^ g_key_mask.load()) {}

UInt64 VornialCustomDecryptFilter::Process() {
  if (m_finished || !m_attached || m_buf_size == 0) return 0;
  FilterReader reader(m_attached.get());
  const std::size_t n = reader.Read(mp_buf_begin, static_cast<std::size_t>(m_buf_size));
  reader.Commit();
  if (n < m_buf_size || m_attached->Size() == 0) m_finished = true;

  // The key bytes in stream order, rotated to this window's phase.
  Byte key[4];
  for (int i = 0; i < 4; ++i)
    key[i] = static_cast<Byte>(m_key_word >> (8 * ((m_offset + static_cast<UInt64>(i)) % 4)));
  UInt64 pattern8;
  Byte rep[8] = {key[0], key[1], key[2], key[3], key[0], key[1], key[2], key[3]};
  std::memcpy(&pattern8, rep, 8);

  Byte* p = mp_buf_begin;
  std::size_t i = 0;
  for (; i + 8 <= n; i += 8) {
    UInt64 w;
    std::memcpy(&w, p + i, 8);
    w ^= pattern8;
    std::memcpy(p + i, &w, 8);
  }
  for (; i < n; ++i) p[i] ^= key[i % 4];
  m_offset += n;
  return n;
}

}  // namespace Filters
}  // namespace zel
