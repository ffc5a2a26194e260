// Builds small documents holding shading and pattern objects, and packs the
// bit streams of mesh shadings, for the shading and pattern tests.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "Common/Exception.h"
#include "PDF/Shading.h"
#include "SDF/Indirect.h"
#include "SDF/SDFDoc.h"
#include "support/CatalogDoc.h"
#include "support/Thrown.h"

namespace zel {
namespace PDF {
namespace shdtest {

using testing_support::kNoException;
using testing_support::ThrownCondition;
using testing_support::ThrownMessage;

// A document with a catalog (objects 1 and 2) and the objects added.
using ShadingDoc = testing_support::CatalogDoc;

// Packs values of any width, most significant bit first.
class BitWriter {
 public:
  BitWriter& Put(UInt32 value, int bits) {
    for (int i = bits - 1; i >= 0; --i) {
      m_acc = static_cast<UInt8>((m_acc << 1) | ((value >> i) & 1u));
      if (++m_used == 8) Flush();
    }
    return *this;
  }
  // Pads the current byte with zero bits.
  BitWriter& Align() {
    while (m_used != 0) Put(0, 1);
    return *this;
  }
  std::string Bytes() {
    std::string out = m_bytes;
    if (m_used) out.push_back(static_cast<char>(m_acc << (8 - m_used)));
    return out;
  }

 private:
  void Flush() {
    m_bytes.push_back(static_cast<char>(m_acc));
    m_acc = 0;
    m_used = 0;
  }
  std::string m_bytes;
  UInt8 m_acc = 0;
  int m_used = 0;
};

// A type 2 function from [0 1] to `n` outputs, from all 0 to all 1.
inline std::string RampFunction(int n) {
  std::string c0, c1;
  for (int i = 0; i < n; ++i) c0 += " 0", c1 += " 1";
  return "<< /FunctionType 2 /Domain [0 1] /C0 [" + c0 + "] /C1 [" + c1 + "] /N 1 >>";
}

}  // namespace shdtest
}  // namespace PDF
}  // namespace zel
