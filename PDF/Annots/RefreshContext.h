// The switches of one appearance refresh and the stream it writes into. A
// key that was never set reads as its default; the refresh driver fills in
// the target before each generator runs.
#pragma once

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
    auto it = m_bools.find(key);
    if (it != m_bools.end()) it->second = value;
    else m_bools.emplace(std::string(key), value);
  }
  void SetStateToRefresh(const char* state) { m_state = state ? state : ""; }
  // The value when the key was given, else none. Looked up by the key's
  // text as it is, without making a string of it.
  std::optional<bool> GetGiven(std::string_view key) const {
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
  std::map<std::string, bool, std::less<>> m_bools;
  std::optional<std::string> m_state;
};

}  // namespace PDF
}  // namespace zel
