// The switches of one appearance refresh and the stream it writes into: a
// view over a JSON-backed option object. A caller's object is borrowed and
// the keys it holds are listed once, sorted; without one the view owns an
// empty object and fills it through its setters. A key that was never given
// reads as its default; the refresh driver fills in the target before each
// generator runs.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "Common/Options/OptionsView.h"

namespace zel {
namespace SDF {
class Obj;
}
namespace PDF {

class RefreshContext {
 public:
  // Keys: "ActiveOnly", "BackgroundOnly", "RefreshExisting",
  // "StateToRefresh", "UseNonStandardRotation", "UseRoundedCorners"; other
  // keys are kept and ignored.
  explicit RefreshContext(Common::JSONOptionsBase* options = nullptr);
  ~RefreshContext();
  RefreshContext(const RefreshContext&) = delete;
  RefreshContext& operator=(const RefreshContext&) = delete;

  // Sets a boolean key, in the view and in the option object.
  void SetBool(std::string_view key, bool value);
  void SetActiveOnly(bool value) { SetBool("ActiveOnly", value); }
  void SetUseNonStandardRotation(bool value) { SetBool("UseNonStandardRotation", value); }
  // A null text is stored as the empty text.
  void SetStateToRefresh(const char* state);

  // The value when the key was given, else none; "value must be a bool"
  // when the option object holds another type under it.
  std::optional<bool> GetGiven(std::string_view key) const;
  bool GetActiveOnly() const { return GetGiven("ActiveOnly").value_or(false); }
  bool GetBackgroundOnly() const { return GetGiven("BackgroundOnly").value_or(false); }
  bool GetUseRoundedCorners() const { return GetGiven("UseRoundedCorners").value_or(false); }
  // None when not given; "value must be a string" when given as another type.
  std::optional<std::string> GetStateToRefresh() const;
  // Every key given so far, sorted ascending by bytes.
  const std::vector<std::string>& GivenKeys() const { return m_view.Keys(); }

  // The stream a generator rewrites in place, or null for a new one.
  SDF::Obj* m_target = nullptr;
  // Whether content written into the target is Flate-compressed: a scratch
  // target that is drawn at once and then dropped is left uncompressed.
  bool m_compress_target = true;

 private:
  Common::OptionsView m_view;
  // Values put through the setters. The option object only sees puts made
  // before its first read, so the view answers for what it wrote itself.
  std::vector<std::pair<std::string, bool>> m_set_bools;
  std::optional<std::string> m_set_state;
};

}  // namespace PDF
}  // namespace zel
