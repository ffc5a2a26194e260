// A number object that counts its destructions, for tests of who owns and
// frees a value: a refused value must die exactly once, a kept one not yet.
#pragma once

#include "SDF/Number.h"

namespace zel {
namespace testing_support {

class CountedNumber : public SDF::Number {
 public:
  explicit CountedNumber(int& deaths, double value = 7) : SDF::Number(value), m_deaths(deaths) {}
  ~CountedNumber() override { ++m_deaths; }

 private:
  int& m_deaths;
};

}  // namespace testing_support
}  // namespace zel
