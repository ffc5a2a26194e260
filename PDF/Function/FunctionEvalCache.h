// Remembers the outputs of a costly function per input vector. Inputs are
// quantised to 2^-30 of their Domain interval, so inputs closer than that
// share one entry. Keys and values live back to back in two growable stores;
// an ordered set over key offsets finds them. The cache is bounded: when an
// insertion would pass kMaxBytes it starts over empty. A computation that
// fails leaves no entry behind.
#pragma once

#include <mutex>
#include <set>
#include <vector>

#include "Common/BasicTypes.h"

namespace zel {
namespace PDF {

class FunctionEvalCache {
 public:
  // Key and value bytes the cache holds at most before it starts over.
  static constexpr UInt64 kMaxBytes = 8u << 20;

  // `domain` holds two numbers (min, max) per input; `output_count` is n.
  FunctionEvalCache(const std::vector<double>& domain, UInt32 output_count);
  FunctionEvalCache(const FunctionEvalCache&) = delete;
  FunctionEvalCache& operator=(const FunctionEvalCache&) = delete;

  // Guards everything below; Eval takes it itself.
  std::mutex& GetMutex() noexcept { return m_mutex; }

  // Looks `in` up with the mutex held by the caller. Hit: the n cached
  // outputs are copied to `result` and true is returned. Miss: `result`
  // points at n zeroed doubles of the value store that the caller fills;
  // they stay valid until the next Lookup or DiscardPending.
  bool Lookup(const double* in, double*& result);
  // Removes the entry the last missing Lookup made (its computation failed).
  void DiscardPending();

  // The cached outputs for `in`, computed by compute(in, out) on a miss.
  template <typename Compute>
  void Eval(const double* in, double* out, Compute&& compute) {
    std::lock_guard<std::mutex> lock(m_mutex);
    double* slot = out;
    if (Lookup(in, slot)) return;
    try {
      compute(in, slot);
    } catch (...) {
      DiscardPending();
      throw;
    }
    for (UInt32 j = 0; j < m_output_count; ++j) out[j] = slot[j];
  }

  UInt32 GetInputCount() const noexcept { return m_input_count; }
  UInt32 GetOutputCount() const noexcept { return m_output_count; }
  UInt32 GetEntryCount() const noexcept { return static_cast<UInt32>(m_entries.size()); }
  UInt32 GetKeyWordCount() const noexcept { return static_cast<UInt32>(m_keys.size()); }
  UInt32 GetValueCount() const noexcept { return static_cast<UInt32>(m_values.size()); }

  // The key word of input value x for an interval starting at d0 with
  // scale = 1 / width (0 for an empty interval).
  static UInt64 KeyWord(double x, double d0, double scale) noexcept;

 private:
  struct Entry {
    UInt32 key_offset;    // in words of m_keys
    UInt32 value_offset;  // in doubles of m_values
  };
  struct KeyLess {
    const FunctionEvalCache* cache;
    bool operator()(const Entry& a, const Entry& b) const noexcept;
  };

  void Clear() noexcept;

  UInt32 m_input_count;
  UInt32 m_output_count;
  std::vector<UInt64> m_keys;
  std::vector<double> m_values;
  std::vector<double> m_domain_table;  // per input: d0, 1 / (d1 - d0)
  std::set<Entry, KeyLess> m_entries;
  bool m_has_pending = false;
  std::set<Entry, KeyLess>::iterator m_pending;
  std::mutex m_mutex;
};

}  // namespace PDF
}  // namespace zel
