// Builds a document around a function object made from the input and
// evaluates it. Input: segments separated by 0x01 bytes: the dictionary
// entries of object 10, its stream data (when the segment exists, object 10
// is a stream), then whole bodies of objects 11, 12 and 13 for stitching
// functions to refer to.
#include <cstdint>
#include <string>
#include <vector>

#include "../tests/support/PdfBuilder.h"
#include "Common/Exception.h"
#include "PDF/Function/Function.h"
#include "SDF/Indirect.h"
#include "SDF/SDFDoc.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace zel;
  std::vector<std::string> parts(1);
  for (size_t i = 0; i < size; ++i) {
    if (data[i] == 0x01 && parts.size() < 5)
      parts.emplace_back();
    else
      parts.back().push_back(static_cast<char>(data[i]));
  }
  testing_support::PdfBuilder builder;
  builder.Object(1, "<< /Type /Catalog /Pages 2 0 R >>");
  builder.Object(2, "<< /Type /Pages /Kids [] /Count 0 >>");
  if (parts.size() > 1)
    builder.Stream(10, parts[0], parts[1]);
  else
    builder.Object(10, "<<" + parts[0] + ">>");
  for (size_t i = 2; i < parts.size(); ++i) builder.Object(static_cast<int>(9 + i), parts[i]);
  const std::string bytes = builder.FinishClassic("/Root 1 0 R");
  try {
    SDF::SDFDoc doc(bytes.data(), bytes.size(), false);
    PDF::Function fn(doc.GetObj(10));
    if (!fn.IsValid()) return 0;
    const Int32 m = fn.GetInputCardinality();
    std::vector<double> in(static_cast<size_t>(m));
    const double probes[] = {0, 0.5, 1, -1, 1e9, 0.3};
    for (double p : probes) {
      for (Int32 i = 0; i < m; ++i) in[static_cast<size_t>(i)] = p + 0.125 * i;
      fn.Eval(in);
    }
  } catch (const Common::Exception&) {
  }
  return 0;
}
