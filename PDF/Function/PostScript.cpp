#include "PDF/Function/PostScript.h"

#include <cmath>

#include "Common/Exception.h"
#include "SDF/DecodeBudget.h"
#include "SDF/Obj.h"
#include "SDF/SDFDoc.h"

namespace zel {
namespace PDF {
namespace Funct {

namespace {
// The most of a calculator program that is read: real programs are a few
// hundred bytes to a few KB; the rest of a larger one is not read.
constexpr UInt64 kMaxProgramBytes = UInt64{1} << 20;
}  // namespace

PostScript::PostScript(SDF::Obj* obj) : FunctionImpl(obj) {
  if (!m_clip_to_range)
    throw Common::Exception("m_clip_to_range", __LINE__, __FILE__, __func__,
                            "PostScript function is missing the range", Common::Exception::Code(0));
  m_funct.reserve(128);
  Filters::Filter::Ptr data = SDF::LimitDecoded(obj, kMaxProgramBytes);
  PostScriptFunctionParser parser(m_doc, data.get(), m_funct);
  ParseExpression(parser);
  Prove();
  if (m_funct.size() >= kCachedProgramSize)
    m_cache = std::make_unique<FunctionEvalCache>(m_domain, static_cast<UInt32>(m_output_sz));
}

PostScript::~PostScript() = default;

void PostScript::ParseExpression(PostScriptFunctionParser& parser) {
  parser.OprDispatch();
  if (!(m_funct.size() == 1 && m_funct[0].instruct_id == PSInstruction::e_expression))
    throw Common::Exception("m_funct.size() == 1 && m_funct[0].instruct_id == e_expression", __LINE__, __FILE__,
                            __func__, "Invalid PostScript function", Common::Exception::Code(0));
  while (parser.OprDispatch()) {
  }
  m_funct[0].operand = static_cast<double>(m_funct.size() - 1);
  if (!(parser.OpenExpressions().size() == 1))
    throw Common::Exception("m_cur_expr.size() == 1", __LINE__, __FILE__, __func__,
                            "Invalid PostScript function. if/ifelse statements don't match the procedure brackets.",
                            Common::Exception::Code(0));
}

void PostScript::Eval(const double* in, double* out) const {
  if (m_cache) {
    m_cache->Eval(in, out, [this](const double* x, double* y) { Compute(x, y); });
    return;
  }
  Compute(in, out);
}

void PostScript::Compute(const double* in, double* out) const {
  if (m_proved) {
    ComputeProved(in, out);
    return;
  }
  ComputeChecked(in, out);
}

void PostScript::ComputeChecked(const double* in, double* out) const {
  // One operand stack per thread, emptied per run: a fresh stack clears
  // its whole inline store, which cost more than many short programs.
  thread_local Stack stack;
  stack.Clear();
  for (Int32 i = 0; i < m_input_sz; ++i) stack.PushBack(PSInstruction{PSInstruction::e_push, in[i]});
  Execute(0, static_cast<UInt32>(m_funct.size()), stack);
  TakeOutputs(stack.Data(), 1, stack.size(), out);
}

void PostScript::TakeOutputs(const PSInstruction* items, UInt32 stride, UInt32 count, double* out) const {
  for (Int32 j = m_output_sz - 1; j >= 0; --j) {
    double y = 0;
    if (count > 0) {
      y = items[std::size_t{--count} * stride].operand;
    } else {
      Common::OnSoftAssertion("false", __LINE__, __FILE__, "Compute",
                              "Invalid number of arguments to PS Type 4 function.");
    }
    out[j] = ClipOutput(static_cast<UInt32>(j), y);
  }
}

}  // namespace Funct
}  // namespace PDF
}  // namespace zel
