// Compiles a calculator program (the PostScript subset of type 4 functions)
// into a flat instruction array: numbers and booleans become pushes,
// operators their codes, and procedure brackets become jumps once the "if"
// or "ifelse" that consumes them is read.
#pragma once

#include <vector>

#include "Common/BasicTypes.h"
#include "SDF/Parser.h"

namespace zel {
namespace PDF {
namespace Funct {

// One compiled instruction, also one item of the execution stack, where the
// code tells a number (e_push), true (e_true) or false (e_false).
struct PSInstruction {
  enum Code : UInt8 {
    e_abs = 0, e_add, e_and, e_atan, e_bitshift, e_ceiling, e_copy, e_cos, e_cvi, e_cvr,
    e_div, e_dup, e_eq, e_exch, e_exp, e_false, e_floor, e_ge, e_gt, e_idiv,
    e_if, e_ifelse, e_index, e_le, e_ln, e_log, e_lt, e_mod, e_mul, e_ne,
    e_neg, e_not, e_or, e_pop, e_roll, e_round, e_sin, e_sqrt, e_sub, e_true,
    e_truncate, e_xor,
    e_expression,  // procedure header
    e_push,        // number push
    e_null,        // no operator
  };
  UInt8 instruct_id = e_null;
  double operand = 0;
};

// The operator code of an operator name (case-sensitive), or e_null.
UInt8 FindPSOperator(const char* name) noexcept;
// The name of an operator code, or null for the internal codes.
const char* PSOperatorName(UInt8 code) noexcept;

class PostScriptFunctionParser : public SDF::Parser {
 public:
  // Compiles from `input` (not owned) into `program`.
  PostScriptFunctionParser(SDF::SDFDoc* doc, Filters::Filter* input, std::vector<PSInstruction>& program);

  // Containers hold no operators of this language.
  bool ContainerOperator(const char*) override { return false; }

  // One step: the operands up to the next operator, then that operator.
  // False once the data is used up.
  bool OprDispatch();
  // The indices of the procedure headers still open.
  const std::vector<UInt32>& OpenExpressions() const noexcept { return m_cur_expr; }

 private:
  std::vector<PSInstruction>* mp_funct;
  PSInstruction m_ins;
  std::vector<UInt32> m_cur_expr;
};

}  // namespace Funct
}  // namespace PDF
}  // namespace zel
