// The condition a template branch asks about: evaluated when the template
// is filled, and described in messages. The plain callback answers a fixed
// value; one shared callback answering false is the templates' default.
#pragma once

#include <memory>
#include <string>

#include "Common/BasicTypes.h"

namespace zel {
namespace Layout {

class iConditionCallback {
 public:
  virtual ~iConditionCallback() = default;
  virtual bool Evaluate() const = 0;
  // Appends the description to `text` and answers the whole text.
  virtual std::string Describe(std::string& text) const = 0;
};

class SimpleConditionCallback final : public iConditionCallback {
 public:
  explicit SimpleConditionCallback(bool value) noexcept : m_value(value) {}
  bool Evaluate() const override { return m_value; }
  std::string Describe(std::string& text) const override {
    text += m_value ? "True" : "False";
    return text;
  }

 private:
  bool m_value;
};

// The process-wide default callback (false), made once and kept until exit.
inline const std::shared_ptr<const iConditionCallback>& DefaultConditionCallback() {
  static const std::shared_ptr<const iConditionCallback> shared = std::make_shared<SimpleConditionCallback>(false);
  return shared;
}

}  // namespace Layout
}  // namespace zel
