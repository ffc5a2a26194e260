// Builds small documents holding function objects for the function tests.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "Common/Exception.h"
#include "PDF/Function/Function.h"
#include "SDF/Indirect.h"
#include "SDF/SDFDoc.h"
#include "support/CatalogDoc.h"
#include "support/Thrown.h"

namespace zel {
namespace PDF {
namespace test {

using testing_support::kNoException;
using testing_support::ThrownCondition;
using testing_support::ThrownMessage;

// A document with a catalog (objects 1 and 2) and the objects added.
using FunctionDoc = testing_support::CatalogDoc;

// A document holding one function as object 10 (a stream when `data` is
// given), and the function bound to it.
struct OneFunction {
  FunctionDoc doc;
  Function fn;
  explicit OneFunction(const std::string& dict) : OneFunction(dict, nullptr) {}
  OneFunction(const std::string& dict, const std::string& data) : OneFunction(dict, &data) {}
  OneFunction(const std::string& dict, const std::string* data) {
    if (data)
      doc.Stream(10, dict, *data);
    else
      doc.Object(10, "<<" + dict + ">>");
    doc.Open();
    fn = Function(doc.Get(10));
  }
  ~OneFunction() { fn = Function(); }
};

inline double Eval1(const Function& fn, double x) {
  std::vector<double> out = fn.Eval(std::vector<double>{x});
  return out.at(0);
}

}  // namespace test
}  // namespace PDF
}  // namespace zel
