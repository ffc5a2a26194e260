// The hardened password hashes of the AES-256 handler, remembered per
// document.
//
// One such hash takes tens of millions of instructions, and a document is
// often authorised more than once with the same password: opening tries
// the empty password, the application then installs its handler again, and
// every authorisation tries the owner check before the user check. The memo
// answers a repeated hash from its earlier result. Entries are keyed by a
// SHA-256 digest of the hash's whole input (so no password is kept), hold
// at most a few results, and are wiped when the memo goes.
#pragma once

#include <cstddef>
#include <mutex>
#include <vector>

#include "Common/BasicTypes.h"

namespace zel {
namespace SDF {

class PasswordHashMemo {
 public:
  static constexpr std::size_t kMaxEntries = 8;

  PasswordHashMemo() = default;
  PasswordHashMemo(const PasswordHashMemo&) = delete;
  PasswordHashMemo& operator=(const PasswordHashMemo&) = delete;
  ~PasswordHashMemo();

  // The hardened hash of (password, 32-byte start, 48-byte `u` or none)
  // into 32 bytes of `out`, computed at most once per distinct input while
  // the entry stays.
  void Hash(const std::vector<Byte>& password, const Byte* start, const Byte* u, Byte* out);

  // How many hashes were computed rather than answered from the memo.
  std::size_t GetComputedCount() const;

 private:
  struct Entry {
    Byte key[32];
    Byte value[32];
  };

  mutable std::mutex m_mutex;
  Entry m_entries[kMaxEntries] = {};
  std::size_t m_used = 0;
  std::size_t m_next = 0;  // the entry replaced next once all are used
  std::size_t m_computed = 0;
};

}  // namespace SDF
}  // namespace zel
