#include "PDF/Function/FunctionEvalCache.h"

#include <cmath>
#include <cstring>
#include <limits>

namespace zel {
namespace PDF {

namespace {

constexpr double kUnitsPerInterval = 1073741824.0;  // 2^30
// Quantised positions up to this magnitude are kept exactly; others are
// keyed by the input's own bits.
constexpr double kExactLimit = 1125899906842624.0;  // 2^50

}  // namespace

FunctionEvalCache::FunctionEvalCache(const std::vector<double>& domain, UInt32 output_count)
    : m_input_count(static_cast<UInt32>(domain.size() / 2)),
      m_output_count(output_count),
      m_entries(KeyLess{this}),
      m_pending(m_entries.end()) {
  m_domain_table.reserve(2 * m_input_count);
  for (UInt32 i = 0; i < m_input_count; ++i) {
    const double d0 = domain[2 * i], width = domain[2 * i + 1] - d0;
    m_domain_table.push_back(d0);
    m_domain_table.push_back(width != 0 && std::isfinite(width) ? 1.0 / width : 0.0);
  }
  m_keys.reserve(32);
  m_values.reserve(16);
}

UInt64 FunctionEvalCache::KeyWord(double x, double d0, double scale) noexcept {
  const double q = (x - d0) * (scale * kUnitsPerInterval);
  if (std::fabs(q) < kExactLimit) {
    // Round to nearest, ties to even, as the FPU does by adding 1.5 * 2^52.
    const double shifted = q + 6755399441055744.0;
    UInt64 bits;
    std::memcpy(&bits, &shifted, sizeof bits);
    const Int64 position = static_cast<Int64>(bits & 0x000FFFFFFFFFFFFFull) - (Int64{1} << 51);
    return static_cast<UInt64>(position);
  }
  // Far outside the Domain (or not a number): the input's bits, moved below
  // every exact position so the two kinds never meet.
  UInt64 bits;
  std::memcpy(&bits, &x, sizeof bits);
  return (UInt64{1} << 63) | (bits >> 2);
}

bool FunctionEvalCache::KeyLess::operator()(const Entry& a, const Entry& b) const noexcept {
  if (a.key_offset == b.key_offset) return false;
  const UInt64* ka = cache->m_keys.data() + a.key_offset;
  const UInt64* kb = cache->m_keys.data() + b.key_offset;
  for (UInt32 i = 0; i < cache->m_input_count; ++i)
    if (ka[i] != kb[i]) return ka[i] < kb[i];
  return false;
}

void FunctionEvalCache::Clear() noexcept {
  m_entries.clear();
  m_keys.clear();
  m_values.clear();
  m_has_pending = false;
  m_pending = m_entries.end();
}

bool FunctionEvalCache::Lookup(const double* in, double*& result) {
  m_has_pending = false;
  const UInt64 entry_bytes = (UInt64{m_input_count} + m_output_count) * 8u;
  const UInt64 held = (UInt64{m_keys.size()} + m_values.size()) * 8u;
  if (held + entry_bytes > kMaxBytes) Clear();

  const UInt32 key_offset = static_cast<UInt32>(m_keys.size());
  for (UInt32 i = 0; i < m_input_count; ++i)
    m_keys.push_back(KeyWord(in[i], m_domain_table[2 * i], m_domain_table[2 * i + 1]));
  const UInt32 value_offset = static_cast<UInt32>(m_values.size());
  auto [it, inserted] = m_entries.insert(Entry{key_offset, value_offset});
  if (!inserted) {
    m_keys.resize(key_offset);
    const double* cached = m_values.data() + it->value_offset;
    for (UInt32 j = 0; j < m_output_count; ++j) result[j] = cached[j];
    return true;
  }
  try {
    m_values.resize(value_offset + static_cast<size_t>(m_output_count), 0.0);
  } catch (...) {
    m_entries.erase(it);
    m_keys.resize(key_offset);
    throw;
  }
  m_pending = it;
  m_has_pending = true;
  result = m_values.data() + value_offset;
  return false;
}

void FunctionEvalCache::DiscardPending() {
  if (!m_has_pending) return;
  // The pending entry was the last one added, so its key and value sit at
  // the ends of the stores.
  const Entry entry = *m_pending;
  m_entries.erase(m_pending);
  m_keys.resize(entry.key_offset);
  m_values.resize(entry.value_offset);
  m_has_pending = false;
  m_pending = m_entries.end();
}

}  // namespace PDF
}  // namespace zel
