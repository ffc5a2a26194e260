// The stack machine of calculator functions: one pass over the compiled
// instructions, with jumps for "if" and a nested run for the then-body of
// "ifelse". Every jump goes forward, so a run ends after at most one visit
// of each instruction.
#include <algorithm>
#include <cmath>
#include <limits>

#include "Common/Exception.h"
#include "PDF/Function/PostScript.h"

namespace zel {
namespace PDF {
namespace Funct {

namespace {

using Ins = PSInstruction;
constexpr double kDegrees = 180.0 / 3.14159265358979323846;

[[noreturn]] void StackFault(const char* condition, Int32 line) {
  throw Common::Exception(condition, line, __FILE__, "Execute", "", Common::Exception::Code(0));
}

bool IsBoolItem(const Ins& item) noexcept {
  return item.instruct_id == Ins::e_true || item.instruct_id == Ins::e_false;
}

// A number counts as true when it is not zero.
bool TruthOf(const Ins& item) noexcept {
  if (item.instruct_id == Ins::e_true) return true;
  if (item.instruct_id == Ins::e_false) return false;
  return item.operand != 0;
}

void SetBool(Ins& item, bool value) noexcept { item.instruct_id = value ? Ins::e_true : Ins::e_false; }

bool IsWhole(double v) noexcept { return v == static_cast<double>(PSToInt(v)); }

// The operand stack of one run, with the count checks every operator makes
// before it touches its operands.
class OperandStack {
 public:
  explicit OperandStack(PostScript::Stack& items) noexcept : m_items(items) {}

  void Need1() const {
    if (m_items.empty()) StackFault("!exec_stack.empty()", __LINE__);
  }
  void Need2() const {
    if (!(m_items.size() >= 2)) StackFault("exec_stack.size()>=2", __LINE__);
  }
  void Push(const Ins& item) {
    if (m_items.size() >= PostScript::kMaxStackItems)
      throw Common::BadAllocException("new_size <= kMaxStackItems", __LINE__, __FILE__, "Execute",
                                      "new_size is over the maximum capacity of AlignedBuffer.",
                                      Common::Exception::Code(0));
    m_items.PushBack(item);
  }
  Ins& Top() { return m_items[m_items.size() - 1]; }
  Ins& Second() { return m_items[m_items.size() - 2]; }
  // Removes the top item and returns it; the caller has checked the count.
  Ins Pop() {
    Ins t = Top();
    m_items.PopBack();
    return t;
  }
  Int64 Size() const noexcept { return m_items.size(); }
  Ins& At(Int64 i) { return m_items[static_cast<UInt32>(i)]; }
  PostScript::Stack& Items() noexcept { return m_items; }

 private:
  PostScript::Stack& m_items;
};

// The number operators: arithmetic, rounding and the transcendental
// functions. Undefined results (a division by zero, the logarithm of a
// non-positive number, the root of a negative one) leave the operand as it
// is. False for an operator of another group.
bool ApplyNumberOperator(UInt8 op, OperandStack& st) {
  switch (op) {
    case Ins::e_abs:
      st.Need1();
      if (st.Top().operand < 0) st.Top().operand = -st.Top().operand;
      return true;
    case Ins::e_add: {
      st.Need2();
      const Ins t = st.Pop();
      st.Top().operand += t.operand;
      return true;
    }
    case Ins::e_atan: {
      st.Need2();
      const Ins t = st.Pop();
      double angle = std::atan2(st.Top().operand, t.operand) * kDegrees;
      if (angle < 0) angle += 360;
      st.Top().operand = angle;
      return true;
    }
    case Ins::e_ceiling:
      st.Need1();
      st.Top().operand = std::ceil(st.Top().operand);
      return true;
    case Ins::e_cos:
      st.Need1();
      st.Top().operand = std::cos(st.Top().operand / kDegrees);
      return true;
    case Ins::e_cvi:
      st.Need1();
      st.Top().operand = PSToInt(st.Top().operand);
      return true;
    case Ins::e_cvr:
      return true;
    case Ins::e_div: {
      st.Need2();
      const Ins t = st.Pop();
      if (t.operand != 0) st.Top().operand /= t.operand;
      return true;
    }
    case Ins::e_exp: {
      st.Need2();
      const Ins t = st.Pop();
      st.Top().operand = std::pow(st.Top().operand, t.operand);
      return true;
    }
    case Ins::e_floor:
      st.Need1();
      st.Top().operand = std::floor(st.Top().operand);
      return true;
    case Ins::e_idiv:
    case Ins::e_mod: {
      st.Need2();
      const Int64 d = PSToInt(st.Pop().operand);
      if (d != 0) {
        // In 64 bits the most negative dividend over -1 does not trap.
        const Int64 s = PSToInt(st.Top().operand);
        st.Top().operand = static_cast<double>(op == Ins::e_idiv ? s / d : s % d);
      }
      return true;
    }
    case Ins::e_ln:
      st.Need1();
      if (st.Top().operand > 0) st.Top().operand = std::log(st.Top().operand);
      return true;
    case Ins::e_log:
      st.Need1();
      if (st.Top().operand > 0) st.Top().operand = std::log10(st.Top().operand);
      return true;
    case Ins::e_mul: {
      st.Need2();
      const Ins t = st.Pop();
      st.Top().operand *= t.operand;
      return true;
    }
    case Ins::e_neg:
      st.Need1();
      st.Top().operand = -st.Top().operand;
      return true;
    case Ins::e_round: {
      st.Need1();
      const double v = st.Top().operand;
      st.Top().operand = v >= 0 ? std::floor(v + 0.5) : std::ceil(v - 0.5);
      return true;
    }
    case Ins::e_sin:
      st.Need1();
      st.Top().operand = std::sin(st.Top().operand / kDegrees);
      return true;
    case Ins::e_sqrt:
      st.Need1();
      if (!(st.Top().operand < 0)) st.Top().operand = std::sqrt(st.Top().operand);
      return true;
    case Ins::e_sub: {
      st.Need2();
      const Ins t = st.Pop();
      st.Top().operand -= t.operand;
      return true;
    }
    case Ins::e_truncate: {
      st.Need1();
      const double v = st.Top().operand;
      st.Top().operand = v >= 0 ? std::floor(v) : std::ceil(v);
      return true;
    }
    default:
      return false;
  }
}

// The boolean and bitwise operators and the comparisons. "and", "or", "xor"
// and "not" work on the bits of two whole numbers and on truth values
// otherwise. False for an operator of another group.
bool ApplyLogicOperator(UInt8 op, OperandStack& st) {
  switch (op) {
    case Ins::e_and:
    case Ins::e_or:
    case Ins::e_xor: {
      const bool numbers = PostScript::IsInt2Opr(st.Items());
      const Ins t = st.Pop();
      Ins& s = st.Top();
      if (numbers) {
        const UInt32 a = static_cast<UInt32>(PSToInt(s.operand)), c = static_cast<UInt32>(PSToInt(t.operand));
        const UInt32 r = op == Ins::e_and ? (a & c) : op == Ins::e_or ? (a | c) : (a ^ c);
        s.operand = static_cast<Int32>(r);
      } else {
        const bool x = TruthOf(s), y = TruthOf(t);
        SetBool(s, op == Ins::e_and ? (x && y) : op == Ins::e_or ? (x || y) : (x != y));
      }
      return true;
    }
    case Ins::e_bitshift: {
      st.Need2();
      const Int64 shift = PSToInt(st.Pop().operand);
      const UInt32 value = static_cast<UInt32>(PSToInt(st.Top().operand));
      UInt32 r = value;
      if (shift >= 32 || shift <= -32)
        r = 0;
      else if (shift > 0)
        r = value << shift;
      else if (shift < 0)
        r = value >> -shift;
      st.Top().operand = static_cast<Int32>(r);
      return true;
    }
    case Ins::e_eq:
    case Ins::e_ne: {
      st.Need2();
      const Ins t = st.Pop();
      Ins& s = st.Top();
      bool equal;
      if (IsBoolItem(t))
        equal = (t.instruct_id == Ins::e_true) == (s.instruct_id == Ins::e_true);
      else
        equal = s.operand == t.operand;
      SetBool(s, op == Ins::e_eq ? equal : !equal);
      return true;
    }
    case Ins::e_ge:
    case Ins::e_gt:
    case Ins::e_le:
    case Ins::e_lt: {
      st.Need2();
      const double t = st.Pop().operand;
      Ins& s = st.Top();
      const double v = s.operand;
      const bool r = op == Ins::e_ge   ? v >= t
                     : op == Ins::e_gt ? v > t
                     : op == Ins::e_le ? v <= t
                                       : v < t;
      SetBool(s, r);
      return true;
    }
    case Ins::e_not:
      st.Need1();
      if (IsBoolItem(st.Top()))
        SetBool(st.Top(), st.Top().instruct_id != Ins::e_true);
      else
        st.Top().operand = ~PSToInt(st.Top().operand);
      return true;
    default:
      return false;
  }
}

// The operators that push, copy, drop and reorder items. False for an
// operator of another group.
bool ApplyStackOperator(const Ins& ins, OperandStack& st) {
  switch (ins.instruct_id) {
    case Ins::e_false:
    case Ins::e_true:
    case Ins::e_push:
      st.Push(ins);
      return true;
    case Ins::e_copy: {
      st.Need1();
      const Int64 k = PSToInt(st.Pop().operand);
      const Int64 stack_sz = st.Size();
      if (!(k <= stack_sz && k + stack_sz < PostScript::kMaxCopyItems + 1))
        StackFault("i1<=stack_sz && i1+stack_sz<101", __LINE__);
      for (Int64 i = 0; i < k; ++i) st.Push(st.At(stack_sz - k + i));
      return true;
    }
    case Ins::e_dup:
      st.Need1();
      st.Push(st.Top());
      return true;
    case Ins::e_exch:
      if (!(st.Size() >= 2)) StackFault("stack_sz>=2", __LINE__);
      std::swap(st.Top(), st.Second());
      return true;
    case Ins::e_index: {
      st.Need1();
      const Int64 k = PSToInt(st.Pop().operand);
      const Int64 stack_sz = st.Size();
      if (!(k >= 0 && k < stack_sz)) StackFault("i1<stack_sz", __LINE__);
      st.Push(st.At(stack_sz - 1 - k));
      return true;
    }
    case Ins::e_pop:
      if (st.Size() > 0) st.Items().PopBack();
      return true;
    case Ins::e_roll: {
      st.Need2();
      const Int64 j = PSToInt(st.Pop().operand);
      const Int64 k = PSToInt(st.Pop().operand);
      const Int64 stack_sz = st.Size();
      if (!(k >= 0 && k <= stack_sz)) StackFault("i1>=0 && i1<=stack_sz", __LINE__);
      if (k > 0) {
        const Int64 r = j >= 0 ? j % k : (k - ((-j) % k)) % k;
        // Rotating up by r moves the top r items to the bottom of the k.
        PSInstruction* first_item = st.Items().Data() + (stack_sz - k);
        std::rotate(first_item, first_item + (k - r), first_item + k);
      }
      return true;
    }
    default:
      return false;
  }
}

}  // namespace

Int32 PSToInt(double v) noexcept {
  if (!(v == v)) return 0;
  if (v >= 2147483647.0) return std::numeric_limits<Int32>::max();
  if (v <= -2147483648.0) return std::numeric_limits<Int32>::min();
  return static_cast<Int32>(v);
}

// The jumps are handled here; every other operator works on the stack
// alone (the pushes, the most frequent, are tried first). Procedure headers
// and unknown codes do nothing.
bool PostScript::IsInt2Opr(const Stack& stack) {
  const UInt32 sz = stack.size();
  if (!(sz >= 2)) StackFault("sz>=2", __LINE__);
  const PSInstruction& t = stack[sz - 1];
  const PSInstruction& s = stack[sz - 2];
  return !IsBoolItem(t) && !IsBoolItem(s) && IsWhole(t.operand) && IsWhole(s.operand);
}

void PostScript::Execute(UInt32 first, UInt32 end, Stack& stack, Int32 depth) const {
  if (depth > kMaxNesting)
    throw Common::Exception("depth <= kMaxNesting", __LINE__, __FILE__, __func__,
                            "PostScript function nests too deeply", Common::Exception::Code(0));
  const UInt32 program_size = static_cast<UInt32>(m_funct.size());
  if (end > program_size) end = program_size;
  OperandStack st(stack);

  for (UInt32 b = first; b < end; ++b) {
    const Ins& ins = m_funct[b];
    if (ins.instruct_id == Ins::e_if) {
      st.Need1();
      const Ins t = st.Pop();
      if (t.instruct_id == Ins::e_false) {
        const double target = ins.operand;
        // Jumps only go forward; the loop's ++b lands on the target.
        if (target <= b || target > program_size) return;
        b = static_cast<UInt32>(target) - 1;
      }
    } else if (ins.instruct_id == Ins::e_ifelse) {
      st.Need1();
      const Ins t = st.Pop();
      const double else_at = ins.operand;
      if (!(else_at > b && else_at < program_size)) return;
      const UInt32 i = static_cast<UInt32>(else_at);
      if (!(m_funct[i].instruct_id == Ins::e_expression)) StackFault("m_funct[i].instruct_id==e_expression", __LINE__);
      if (t.instruct_id == Ins::e_true) {
        Execute(b + 1, i + 1, stack, depth + 1);
        const double last = m_funct[i].operand;
        if (!(last >= i && last < program_size)) return;
        b = static_cast<UInt32>(last);
      } else {
        b = i;
      }
    } else if (!ApplyStackOperator(ins, st) && !ApplyNumberOperator(ins.instruct_id, st)) {
      ApplyLogicOperator(ins.instruct_id, st);
    }
  }
}

}  // namespace Funct
}  // namespace PDF
}  // namespace zel
