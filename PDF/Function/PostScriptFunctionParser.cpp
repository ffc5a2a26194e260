/*
 * Turns the token stream into instructions one operator at a time: a caller repeats OprDispatch
 * until it returns false, and a call appends the operands first, then the operator, to the
 * caller's vector. Jump targets are filled in later, because a procedure's end is unknown when its
 * bracket opens. The state kept between calls is m_cur_expr, a stack of header indices pushed at
 * an opening bracket and popped by the conditional that takes the procedure. A throw leaves in
 * place what was already appended.
 */
#include "PDF/Function/PostScriptFunctionParser.h"

#include <cstring>
#include <string>

#include "Common/Exception.h"
#include "SDF/Obj.h"

namespace zel {
namespace PDF {
namespace Funct {

namespace {

// Operator names in code order (which is alphabetical).
constexpr const char* kOperatorNames[] = {
    "abs", "add", "and", "atan", "bitshift", "ceiling", "copy", "cos", "cvi", "cvr",
    "div", "dup", "eq", "exch", "exp", "false", "floor", "ge", "gt", "idiv",
    "if", "ifelse", "index", "le", "ln", "log", "lt", "mod", "mul", "ne",
    "neg", "not", "or", "pop", "roll", "round", "sin", "sqrt", "sub", "true",
    "truncate", "xor",
};
constexpr UInt8 kOperatorCount = sizeof(kOperatorNames) / sizeof(kOperatorNames[0]);
// Checks the count only. A name's position is its code, so a new operator must take the same place
// here and in PSInstruction::Code, and strcmp order must hold for the binary search.
static_assert(kOperatorCount == PSInstruction::e_expression);

[[noreturn]] void Invalid(const char* condition, Int32 line) {
  throw Common::Exception(condition, line, __FILE__, "OprDispatch", "Invalid PostScript function",
                          Common::Exception::Code(0));
}

}  // namespace

UInt8 FindPSOperator(const char* name) noexcept {
  // The range is half open, lo to hi - 1. For "add" mid runs 21, 10, 5, 2, 1, and the result 1 is
  // e_add.
  UInt8 lo = 0, hi = kOperatorCount;
  while (lo < hi) {
    const UInt8 mid = static_cast<UInt8>((lo + hi) / 2);
    const int c = std::strcmp(name, kOperatorNames[mid]);
    if (c == 0) return mid;
    if (c < 0)
      hi = mid;
    else
      lo = static_cast<UInt8>(mid + 1);
  }
  return PSInstruction::e_null;
}

const char* PSOperatorName(UInt8 code) noexcept { return code < kOperatorCount ? kOperatorNames[code] : nullptr; }

// The vector is appended to, not cleared, and must outlive the parser; jump targets are absolute
// indices into it.
PostScriptFunctionParser::PostScriptFunctionParser(SDF::SDFDoc* doc, Filters::Filter* input,
                                                   std::vector<PSInstruction>& program)
    : SDF::Parser(nullptr, input), mp_funct(&program) {
  SetDocument(doc);
  m_cur_expr.reserve(8);
}

bool PostScriptFunctionParser::OprDispatch() {
  std::vector<PSInstruction>& funct = *mp_funct;
  SDF::OperandStack& operands = GetOperandStack();
  operands.Clear();
  while (GetObj()) {
  }
  const char* token = Token();
  // Operands read after the last operator are dropped here, since they have not been appended yet.
  if (token[0] == '\0') return false;

  for (UInt32 i = 0; i < operands.size(); ++i) {
    SDF::Obj* o = operands.GetObjAt(i);
    PSInstruction ins;
    if (o && o->IsBool()) {
      ins.instruct_id = o->GetBool() ? PSInstruction::e_true : PSInstruction::e_false;
    } else if (o && o->IsNumber()) {
      ins.instruct_id = PSInstruction::e_push;
      ins.operand = o->GetNumber();
    } else {
      throw Common::Exception("false", __LINE__, __FILE__, __func__, "Invalid operand to a PostScript function",
                              Common::Exception::Code(0));
    }
    funct.push_back(ins);
  }

  const Int32 size = static_cast<Int32>(funct.size());
  if (std::strcmp(token, "{") == 0) {
    m_ins = PSInstruction{PSInstruction::e_expression, 0};
    m_cur_expr.push_back(static_cast<UInt32>(funct.size()));
    funct.push_back(m_ins);
  } else if (std::strcmp(token, "}") == 0) {
    // The header stays open until an "if" or "ifelse" takes it.
  } else if (std::strcmp(token, "if") == 0) {
    if (!(m_cur_expr.size() > 0 && static_cast<Int32>(m_cur_expr.back()) < size))
      Invalid("m_cur_expr.size()>0&& m_cur_expr.back()<(int)m_funct.size()", __LINE__);
    PSInstruction& header = funct[m_cur_expr.back()];
    if (!(header.instruct_id == PSInstruction::e_expression))
      Invalid("m_funct[m_cur_expr.back()].instruct_id == e_expression", __LINE__);
    header.instruct_id = PSInstruction::e_if;
    // The target is the index after the body: for { 1 } if in an empty program the header is 0,
    // the push 1 and the target 2. The conditional adds no instruction of its own.
    header.operand = size;
    m_cur_expr.pop_back();
  } else if (std::strcmp(token, "ifelse") == 0) {
    if (!(m_cur_expr.size() > 1 && static_cast<Int32>(m_cur_expr.back()) < size))
      Invalid("m_cur_expr.size()>1&& m_cur_expr.back()<(int)m_funct.size()", __LINE__);
    const UInt32 else_index = m_cur_expr.back();
    if (!(funct[else_index].instruct_id == PSInstruction::e_expression))
      Invalid("m_funct[m_cur_expr.back()].instruct_id == e_expression", __LINE__);
    const UInt32 then_index = m_cur_expr[m_cur_expr.size() - 2];
    if (!(funct[then_index].instruct_id == PSInstruction::e_expression))
      Invalid("m_funct[m_cur_expr[m_cur_expr.size()-2]].instruct_id == e_expression", __LINE__);
    // For { 1 } { 2 } ifelse the headers are 0 and 2 and size is 4. The second header gets 3, the
    // last index of its body rather than one past it as for "if"; the first gets 2, the index of
    // the second.
    funct[else_index].operand = size - 1;
    m_cur_expr.pop_back();
    funct[then_index].instruct_id = PSInstruction::e_ifelse;
    funct[then_index].operand = else_index;
    m_cur_expr.pop_back();
  } else {
    m_ins = PSInstruction{FindPSOperator(token), 0};
    if (!(m_ins.instruct_id != PSInstruction::e_null)) {
      const std::string message =
          std::string("Unknown operator: ") + token + " encountered in a PostScript function";
      throw Common::Exception("ins.instruct_id != e_null", __LINE__, __FILE__, __func__, message.c_str(),
                              Common::Exception::Code(0));
    }
    funct.push_back(m_ins);
  }
  return true;
}

}  // namespace Funct
}  // namespace PDF
}  // namespace zel
