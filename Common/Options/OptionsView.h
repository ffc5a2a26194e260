// A caller's JSON-backed option object, borrowed, or an empty one owned here
// when none is given, with the keys it holds listed once, sorted by bytes;
// keys set later through the view join the list. The typed views of the
// library's option records (the appearance refresh, the XFDF merge) sit on
// it.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace zel {
namespace Common {

class JSONOptionsBase;

class OptionsView {
 public:
  explicit OptionsView(JSONOptionsBase* given);
  ~OptionsView();
  OptionsView(const OptionsView&) = delete;
  OptionsView& operator=(const OptionsView&) = delete;

  JSONOptionsBase& Options() const noexcept { return *mp_options; }
  bool Given(std::string_view key) const;
  // Lists the key unless it is listed.
  void AddKey(std::string_view key);
  const std::vector<std::string>& Keys() const noexcept { return m_keys; }

 private:
  std::unique_ptr<JSONOptionsBase> m_owned;
  JSONOptionsBase* mp_options = nullptr;
  std::vector<std::string> m_keys;
};

}  // namespace Common
}  // namespace zel
