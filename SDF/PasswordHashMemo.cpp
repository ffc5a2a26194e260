#include "SDF/PasswordHashMemo.h"

#include <cstring>

#include "Crypto/SHA256.h"
#include "SDF/StdSecurityHandler.h"

namespace zel {
namespace SDF {
namespace {

// The entry key: one byte telling whether `u` is given, the start, `u`
// and the password. Only the password varies in length and it comes last,
// so distinct inputs give distinct digest inputs.
void MakeKey(const std::vector<Byte>& password, const Byte* start, const Byte* u, Byte* key) {
  Crypto::SHA256Context ctx;
  Crypto::SHA256Init(ctx);
  const Byte has_u = u ? 1 : 0;
  Crypto::SHA256Update(ctx, &has_u, 1);
  Crypto::SHA256Update(ctx, start, 32);
  if (u) Crypto::SHA256Update(ctx, u, 48);
  if (!password.empty()) Crypto::SHA256Update(ctx, password.data(), password.size());
  Crypto::SHA256Final(ctx, key);
  WipeBytes(&ctx, sizeof ctx);
}

}  // namespace

PasswordHashMemo::~PasswordHashMemo() { WipeBytes(m_entries, sizeof m_entries); }

void PasswordHashMemo::Hash(const std::vector<Byte>& password, const Byte* start, const Byte* u,
                            Byte* out) {
  Byte key[32];
  MakeKey(password, start, u, key);
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    for (std::size_t i = 0; i < m_used; ++i) {
      if (std::memcmp(m_entries[i].key, key, sizeof key) == 0) {
        std::memcpy(out, m_entries[i].value, 32);
        WipeBytes(key, sizeof key);
        return;
      }
    }
  }
  // Computed outside the lock: another thread hashing the same input at
  // the same time only stores the same value twice.
  StdSecurityHandler::HashR6(password, start, u, out);
  std::lock_guard<std::mutex> lock(m_mutex);
  ++m_computed;
  Entry* slot = nullptr;
  for (std::size_t i = 0; i < m_used && !slot; ++i)
    if (std::memcmp(m_entries[i].key, key, sizeof key) == 0) slot = &m_entries[i];
  if (!slot) {
    if (m_used < kMaxEntries) {
      slot = &m_entries[m_used++];
    } else {
      slot = &m_entries[m_next];
      m_next = (m_next + 1) % kMaxEntries;
    }
  }
  std::memcpy(slot->key, key, sizeof key);
  std::memcpy(slot->value, out, 32);
  WipeBytes(key, sizeof key);
}

std::size_t PasswordHashMemo::GetComputedCount() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_computed;
}

}  // namespace SDF
}  // namespace zel
