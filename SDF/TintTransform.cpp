#include "SDF/TintTransform.h"

#include <cstdio>

#include "Common/Exception.h"
#include "SDF/ObjPut.h"
#include "SDF/Objects.h"
#include "SDF/SDFDoc.h"

namespace zel {
namespace SDF {

namespace {
void Token(std::string& out, const char* text) {
  out += text;
  out += ' ';
}

void Real(std::string& out, double v) {
  char buf[32];
  std::snprintf(buf, sizeof(buf), "%g", v);
  Token(out, buf);
}

void Int(std::string& out, Int64 v) {
  char buf[24];
  std::snprintf(buf, sizeof(buf), "%lld", static_cast<long long>(v));
  Token(out, buf);
}
}  // namespace

Indirect* CreateTintTransformFunction(SDFDoc& doc, TintFunctionRecord& rec) {
  const auto n = static_cast<Int32>(rec.m_colorants.size());
  ZEL_VERIFY(n > 0 && n <= 32, "A tint transform needs 1 to 32 colorants, not %d", n);
  std::string& out = rec.m_text;
  out.assign(1, '{');
  for (int i = 0; i < 4; ++i) Token(out, "0");
  rec.m_depth += 4;
  for (Int32 i = 0; i < n; ++i) {
    const double* lab = rec.m_colorants[static_cast<std::size_t>(i)];
    if (lab) {
      if (!rec.m_lab_to_cmyk) continue;
      const double in[3] = {lab[0] / 100.0, (lab[1] + 128.0) / 256.0, (lab[2] + 128.0) / 256.0};
      rec.m_lab_to_cmyk(in, rec.m_cmyk);
    } else if (i < 4) {
      // One of the first four colorants without a colour of its own stands
      // for the process colorant at its position (cyan, magenta, yellow, black).
      for (int c = 0; c < 4; ++c) rec.m_cmyk[c] = c == i ? 1.0 : 0.0;
    } else {
      continue;
    }
    for (int c = 0; c < 4; ++c) {
      Real(out, rec.m_cmyk[c]);
      ++rec.m_depth;
      // The depth of tint i below the value just pushed.
      Int(out, rec.m_depth - 1 - i);
      Token(out, "index");
      Token(out, "mul");
      Int(out, 4);
      Token(out, "index");
      Token(out, "add");
    }
    Int(out, 8);
    Int(out, -4);
    Token(out, "roll");
    for (int c = 0; c < 4; ++c) Token(out, "pop");
    rec.m_depth -= 4;
  }
  Int(out, n + 4);
  Int(out, -n);
  Token(out, "roll");
  for (Int32 i = 0; i < n; ++i) Token(out, "pop");
  rec.m_depth -= n;
  if (!out.empty() && out.back() == ' ') out.pop_back();
  out += "}";

  Indirect* fn = doc.CreateIndirectStream(StringRef(out));
  PutNumber(fn, "FunctionType", 4);
  PutDomainAndRange(fn, n, 4);
  return fn;
}

}  // namespace SDF
}  // namespace zel
