// The switches of one appearance refresh and the stream it writes into. A
// key that was never set reads as its default; the refresh driver fills in
// the target before each generator runs.
#pragma once

#include <iterator>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace zel {
namespace SDF {
class Obj;
}
namespace PDF {

class RefreshContext {
 public:
  // Keys: "ActiveOnly", "BackgroundOnly", "RefreshExisting",
  // "StateToRefresh", "UseNonStandardRotation", "UseRoundedCorners".
  void SetBool(std::string_view key, bool value) {
    if (const int k = KnownKey(key); k >= 0) {
      m_known_given |= 1u << k;
      if (value) m_known_values |= 1u << k;
      else m_known_values &= ~(1u << k);
      return;
    }
    auto it = m_bools.find(key);
    if (it != m_bools.end()) it->second = value;
    else m_bools.emplace(std::string(key), value);
  }
  void SetStateToRefresh(const char* state) { m_state = state ? state : ""; }
  // The value when the key was given, else none. Looked up by the key's
  // text as it is, without making a string of it.
  std::optional<bool> GetGiven(std::string_view key) const {
    if (const int k = KnownKey(key); k >= 0) {
      if (!(m_known_given >> k & 1u)) return std::nullopt;
      return (m_known_values >> k & 1u) != 0;
    }
    auto it = m_bools.find(key);
    return it == m_bools.end() ? std::nullopt : std::optional<bool>(it->second);
  }
  bool GetActiveOnly() const { return GetGiven("ActiveOnly").value_or(false); }
  bool GetBackgroundOnly() const { return GetGiven("BackgroundOnly").value_or(false); }
  bool GetUseRoundedCorners() const { return GetGiven("UseRoundedCorners").value_or(false); }
  const std::optional<std::string>& GetStateToRefresh() const { return m_state; }

  // The stream a generator rewrites in place, or null for a new one.
  SDF::Obj* m_target = nullptr;
  // Whether content written into the target is Flate-compressed: a scratch
  // target that is drawn at once and then dropped is left uncompressed.
  bool m_compress_target = true;

 private:
  // The keys above are kept as bits (given, value); any other in the map.
  static int KnownKey(std::string_view key) {
    static constexpr std::string_view kKnown[] = {"ActiveOnly", "BackgroundOnly", "RefreshExisting",
                                                  "UseNonStandardRotation", "UseRoundedCorners"};
    for (int i = 0; i < static_cast<int>(std::size(kKnown)); ++i)
      if (key == kKnown[i]) return i;
    return -1;
  }
  unsigned m_known_given = 0;
  unsigned m_known_values = 0;
  std::map<std::string, bool, std::less<>> m_bools;
  std::optional<std::string> m_state;
};

}  // namespace PDF
}  // namespace zel
