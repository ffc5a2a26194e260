// Lets a test watch the soft checks (Common::OnSoftAssertion): the observer
// sees the function and the message of every report while it is installed.
// The library itself installs none, so a soft check stays silent.
#pragma once

namespace zel {
namespace Common {

using SoftAssertionObserver = void (*)(const char* function, const char* message, void* user);
// Null removes the observer.
void SetSoftAssertionObserver(SoftAssertionObserver observer, void* user) noexcept;

}  // namespace Common
}  // namespace zel
