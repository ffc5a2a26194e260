// Open-addressing hash table for integer and pointer keys.
//
// One flat, 16-byte aligned array of {key, value} entries; the key's own bits
// are its hash; the table size is a power of two and probing is triangular
// (offsets 1, 3, 6, 10, ... from the key), which visits every slot. The load
// stays below one half, so a search ends after a few probes. The all-ones key
// marks an empty slot and cannot be stored. Not thread-safe: owners lock.
#pragma once

#include <cstdint>
#include <type_traits>
#include <utility>

#include "Common/AlignedBufferStorage.h"
#include "Common/Exception.h"

namespace zel {

// How a key type gives its hash bits and its empty marker.
template <typename K, typename Enable = void>
struct ProbingKeyTraits;

template <typename K>
struct ProbingKeyTraits<K, std::enable_if_t<std::is_integral_v<K> && std::is_unsigned_v<K>>> {
  static constexpr K Empty() noexcept { return static_cast<K>(~K{0}); }
  static constexpr std::uintptr_t Bits(K k) noexcept { return static_cast<std::uintptr_t>(k); }
};

template <typename K>
struct ProbingKeyTraits<K*, void> {
  static K* Empty() noexcept { return reinterpret_cast<K*>(~std::uintptr_t{0}); }
  static std::uintptr_t Bits(K* k) noexcept { return reinterpret_cast<std::uintptr_t>(k); }
};

template <typename K, typename V, typename Traits = ProbingKeyTraits<K>>
class HashTableProbing {
 public:
  struct Entry {
    K key;
    V value;
  };
  static_assert(std::is_trivially_copyable_v<Entry>, "entries are moved as bytes");

  using Storage = AlignedBufferStorage<Entry>;
  // The smallest table: 128 bytes' worth of entries.
  static constexpr UInt32 kMinEntries = Storage::kInitialItems;

  HashTableProbing() noexcept = default;
  HashTableProbing(const HashTableProbing&) = delete;
  HashTableProbing& operator=(const HashTableProbing&) = delete;
  HashTableProbing(HashTableProbing&& other) noexcept
      : m_table_size(std::exchange(other.m_table_size, 0)),
        m_key_count(std::exchange(other.m_key_count, 0)),
        m_entries(std::move(other.m_entries)) {}
  ~HashTableProbing() = default;  // the storage releases the entries

  static K EmptyKey() noexcept { return Traits::Empty(); }

  UInt32 GetTableSize() const noexcept { return m_table_size; }
  UInt32 GetKeyCount() const noexcept { return m_key_count; }
  bool HasStorage() const noexcept { return m_table_size != 0; }
  // The slots, GetTableSize() of them (null without storage).
  const Entry* Entries() const noexcept { return m_entries.Data(); }

  // The value of `key`, or null when absent.
  V* Find(K key) noexcept {
    return const_cast<V*>(static_cast<const HashTableProbing*>(this)->Find(key));
  }
  const V* Find(K key) const noexcept {
    if (m_key_count == 0 || key == Traits::Empty()) return nullptr;
    const Entry* slot = Probe(key);
    return slot->key == key ? &slot->value : nullptr;
  }

  // The value of `key`, which is inserted with value 0 when absent. A table
  // without storage first gets the smallest one. Throws Common::Exception
  // for the empty-slot key and StorageCapacityException or
  // Common::BadAllocException when the table cannot grow (it is unchanged).
  V& FindOrInsert(K key) {
    ZEL_VERIFY(key != Traits::Empty(), "The all-ones key marks empty slots and cannot be stored");
    if (m_table_size == 0) Rehash(0);
    for (;;) {
      Entry* slot = Probe(key);
      if (slot->key == key) return slot->value;
      if (m_key_count >= m_table_size / 2 - 1) {
        Rehash(0);
        continue;
      }
      slot->key = key;
      slot->value = V{};
      ++m_key_count;
      return slot->value;
    }
  }

  // Rebuilds the table with room for `keys` keys (the smallest power of two
  // of at least 2 * keys slots), or with twice the slots when `keys` is 0.
  // The table never shrinks below its size or its keys' needs.
  void Rehash(UInt32 keys) {
    UInt64 n;
    if (keys > 0) {
      n = 1;
      while (n < UInt64{2} * keys) n <<= 1;
      if (n <= m_table_size) return;
    } else {
      n = UInt64{2} * m_table_size;
    }
    if (n < kMinEntries) n = kMinEntries;
    // Room for every present key without growing again while they move.
    while (n <= UInt64{2} * m_key_count) n <<= 1;

    Storage fresh;
    fresh.GrowHeapArray(0, n > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<UInt32>(n));
    const UInt32 size = static_cast<UInt32>(n);
    fresh.SetCount(size);
    Entry* e = fresh.Data();
    for (UInt32 i = 0; i < size; ++i) {
      e[i].key = Traits::Empty();
      e[i].value = V{};
    }

    Storage old(std::move(m_entries));
    const UInt32 old_size = m_table_size;
    m_entries = std::move(fresh);
    m_table_size = size;
    const UInt32 keys_to_move = m_key_count;
    m_key_count = 0;
    const Entry* from = old.Data();
    for (UInt32 i = 0; i < old_size && m_key_count < keys_to_move; ++i) {
      if (from[i].key == Traits::Empty()) continue;
      Entry* slot = Probe(from[i].key);
      slot->key = from[i].key;
      slot->value = from[i].value;
      ++m_key_count;
    }
  }

  // Empties every slot; the storage stays.
  void Clear() noexcept {
    Entry* e = m_entries.Data();
    for (UInt32 i = 0; i < m_table_size; ++i) {
      e[i].key = Traits::Empty();
      e[i].value = V{};
    }
    m_key_count = 0;
  }

  // Calls f(key, value) for every stored key, in slot order.
  template <typename F>
  void ForEach(F&& f) const {
    const Entry* e = m_entries.Data();
    for (UInt32 i = 0; i < m_table_size; ++i)
      if (e[i].key != Traits::Empty()) f(e[i].key, e[i].value);
  }

 private:
  // The slot holding `key`, or the first empty slot of its probe sequence.
  // The table has storage and at least one empty slot.
  const Entry* Probe(K key) const noexcept {
    const Entry* e = m_entries.Data();
    const std::uintptr_t mask = m_table_size - 1;
    std::uintptr_t slot = Traits::Bits(key) & mask;
    for (std::uintptr_t step = 1;; ++step) {
      const Entry& entry = e[slot];
      if (entry.key == key || entry.key == Traits::Empty()) return &entry;
      slot = (slot + step) & mask;
    }
  }
  Entry* Probe(K key) noexcept {
    return const_cast<Entry*>(static_cast<const HashTableProbing*>(this)->Probe(key));
  }

  UInt32 m_table_size = 0;
  UInt32 m_key_count = 0;
  Storage m_entries;
};

}  // namespace zel
