// What the library exception that a call throws says: its message, its
// condition text or its function name. A call that returns normally gives
// kNoException, which no library message equals, so a test that expects a
// failure cannot pass by accident on an empty text.
#pragma once

#include <string>
#include <utility>

#include "Common/Exception.h"

namespace zel {
namespace testing_support {

inline constexpr const char kNoException[] = "(no exception)";

// Runs `f` and gives `part` of the Common::Exception it throws; other
// exceptions pass through.
template <typename F, typename Part>
std::string ThrownPart(F&& f, Part part) {
  try {
    std::forward<F>(f)();
  } catch (const Common::Exception& e) {
    return part(e);
  }
  return kNoException;
}

template <typename F>
std::string ThrownMessage(F&& f) {
  return ThrownPart(std::forward<F>(f), [](const Common::Exception& e) { return std::string(e.GetMessage()); });
}

template <typename F>
std::string ThrownCondition(F&& f) {
  return ThrownPart(std::forward<F>(f), [](const Common::Exception& e) { return std::string(e.GetCondition()); });
}

template <typename F>
std::string ThrownFunction(F&& f) {
  return ThrownPart(std::forward<F>(f), [](const Common::Exception& e) { return std::string(e.GetFunction()); });
}

}  // namespace testing_support
}  // namespace zel
