// The save context handed to Obj::Write: lets the saving code supply the
// text a number was read from.
#pragma once

#include <string>

namespace zel {
namespace SDF {

class Number;

class WriteContext {
 public:
  virtual ~WriteContext() = default;
  // True (and the text) when the number should be written as read.
  virtual bool FindOriginalNumberText(const Number& number, std::string& text) { return false; }
};

}  // namespace SDF
}  // namespace zel
