// Records the soft checks (function and message) reported while it lives.
#pragma once

#include <algorithm>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "Common/SoftAssertionObserver.h"

namespace zel {
namespace testing_support {

// Registers itself as the soft assertion observer on construction and collects reports in arrival
// order until destruction. The mutex guards the list, so reports may arrive from other threads
// while a test reads it. Use one object at a time: the destructor clears the observer and does not
// put an earlier one back.
class SoftReports {
 public:
  SoftReports() { Common::SetSoftAssertionObserver(&SoftReports::Observe, this); }
  ~SoftReports() { Common::SetSoftAssertionObserver(nullptr, nullptr); }
  // The observer holds this object's address; a copy would not be registered, yet its destructor
  // would end the recording.
  SoftReports(const SoftReports&) = delete;
  SoftReports& operator=(const SoftReports&) = delete;

  std::vector<std::pair<std::string, std::string>> All() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_reports;
  }
  // How many reports carry exactly this message.
  size_t Count(const std::string& message) const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return static_cast<size_t>(std::count_if(m_reports.begin(), m_reports.end(),
                                             [&](const auto& r) { return r.second == message; }));
  }
  // How many reports have a message that contains the text.
  size_t CountContaining(const std::string& text) const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return static_cast<size_t>(std::count_if(m_reports.begin(), m_reports.end(), [&](const auto& r) {
      // An empty text is found in every message, so it counts all reports.
      return r.second.find(text) != std::string::npos;
    }));
  }
  size_t Size() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_reports.size();
  }
  void Clear() {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_reports.clear();
  }

 private:
  static void Observe(const char* function, const char* message, void* user) {
    auto* self = static_cast<SoftReports*>(user);
    std::lock_guard<std::mutex> lock(self->m_mutex);
    // Both texts are copied into strings here, so neither pointer may be null.
    self->m_reports.emplace_back(function, message);
  }

  mutable std::mutex m_mutex;
  std::vector<std::pair<std::string, std::string>> m_reports;
};

}  // namespace testing_support
}  // namespace zel
