// The switches of one appearance refresh and the stream it writes into. A
// key that was never set reads as its default; the refresh driver fills in
// the target before each generator runs.
#pragma once

#include <map>
#include <optional>
#include <string>

namespace zel {
namespace SDF {
class Obj;
}
namespace PDF {

class RefreshContext {
 public:
  // Keys: "ActiveOnly", "BackgroundOnly", "RefreshExisting",
  // "StateToRefresh", "UseNonStandardRotation", "UseRoundedCorners".
  void SetBool(const std::string& key, bool value) { m_bools[key] = value; }
  void SetStateToRefresh(const char* state) { m_state = state ? state : ""; }
  // The value when the key was given, else none.
  std::optional<bool> GetGiven(const std::string& key) const {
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
  std::map<std::string, bool> m_bools;
  std::optional<std::string> m_state;
};

}  // namespace PDF
}  // namespace zel
