// Turns a wanted key into one that is not in use: the key itself when it is
// free, else the key followed by "_" and 1, 2, 3 ... until the owner's
// taken-test answers false. The suffix always goes on the wanted key (a_1
// is followed by a_2, never a_1_1). The deduplicator knows nothing of the
// container; the caller hands it the test.
#pragma once

#include <functional>
#include <string>
#include <utility>

#include "Common/BasicTypes.h"
#include "Common/Exception.h"
#include "Common/FlexVector.h"

namespace zel {
namespace Common {

template <class T>
class KeyDeduplicator {
 public:
  using IsTaken = std::function<bool(const T&)>;
  // Overwrites the candidate with the next one; false when there is none.
  using Generator = std::function<bool(T&)>;

  explicit KeyDeduplicator(IsTaken is_taken) : m_is_taken(std::move(is_taken)) {}
  virtual ~KeyDeduplicator() = default;

  // A new candidate generator for `base` (its counter starts at 0).
  virtual Generator MakeKeyGenerator(const T& base) const = 0;

  // The first free key of: `key`, then the generator's candidates; an
  // empty key when the generator runs out. Throws without a taken-test.
  T GetUniqueKey(const T& key) const {
    ZEL_VERIFY(static_cast<bool>(m_is_taken), "The key deduplicator has no taken-test");
    Generator next = MakeKeyGenerator(key);
    T candidate = key;
    while (m_is_taken(candidate)) {
      if (!next(candidate)) return T();
    }
    return candidate;
  }

 private:
  IsTaken m_is_taken;
};

namespace detail {
inline std::string DecimalOf(UInt32 n) { return std::to_string(n); }
}  // namespace detail

class SimpleStringDeduplicator : public KeyDeduplicator<std::string> {
 public:
  using KeyDeduplicator::KeyDeduplicator;
  Generator MakeKeyGenerator(const std::string& base) const override {
    return [counter = UInt32(0), base](std::string& candidate) mutable {
      candidate = base + "_" + detail::DecimalOf(++counter);
      return true;
    };
  }
};

using ByteString = FlexVector<Byte, 0>;

class SimpleByteStrDeduplicator : public KeyDeduplicator<ByteString> {
 public:
  using KeyDeduplicator::KeyDeduplicator;
  Generator MakeKeyGenerator(const ByteString& base) const override {
    return [counter = UInt32(0), base](ByteString& candidate) mutable {
      candidate = base;
      candidate.PushBack(static_cast<Byte>('_'));
      for (char c : detail::DecimalOf(++counter)) candidate.PushBack(static_cast<Byte>(c));
      return true;
    };
  }
};

class StrMapKeyDeduplicator : public KeyDeduplicator<std::pair<std::string, std::string>> {
 public:
  using KeyDeduplicator::KeyDeduplicator;
  Generator MakeKeyGenerator(const std::pair<std::string, std::string>& base) const override {
    return [counter = UInt32(0), base](std::pair<std::string, std::string>& candidate) mutable {
      candidate.first = base.first + "_" + detail::DecimalOf(++counter);
      candidate.second = base.second;
      return true;
    };
  }
};

}  // namespace Common
}  // namespace zel
