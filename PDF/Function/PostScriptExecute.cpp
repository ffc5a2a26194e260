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

}  // namespace

Int32 PSToInt(double v) noexcept {
  if (!(v == v)) return 0;
  if (v >= 2147483647.0) return std::numeric_limits<Int32>::max();
  if (v <= -2147483648.0) return std::numeric_limits<Int32>::min();
  return static_cast<Int32>(v);
}

void PostScript::Execute(UInt32 first, UInt32 end, Stack& stack, Int32 depth) const {
  if (depth > kMaxNesting)
    throw Common::Exception("depth <= kMaxNesting", __LINE__, __FILE__, __func__,
                            "PostScript function nests too deeply", Common::Exception::Code(0));
  const UInt32 program_size = static_cast<UInt32>(m_funct.size());
  if (end > program_size) end = program_size;

  auto need1 = [&]() {
    if (stack.empty()) StackFault("!exec_stack.empty()", __LINE__);
  };
  auto need2 = [&]() {
    if (!(stack.size() >= 2)) StackFault("exec_stack.size()>=2", __LINE__);
  };
  auto push = [&](const Ins& item) {
    if (stack.size() >= kMaxStackItems)
      throw Common::BadAllocException("new_size <= kMaxStackItems", __LINE__, __FILE__, "Execute",
                                      "new_size is over the maximum capacity of AlignedBuffer.",
                                      Common::Exception::Code(0));
    stack.PushBack(item);
  };
  auto top = [&]() -> Ins& { return stack[stack.size() - 1]; };
  auto second = [&]() -> Ins& { return stack[stack.size() - 2]; };
  // Pops t and returns it (the caller has checked the count).
  auto pop = [&]() {
    Ins t = top();
    stack.PopBack();
    return t;
  };

  for (UInt32 b = first; b < end; ++b) {
    const Ins& ins = m_funct[b];
    switch (ins.instruct_id) {
      case Ins::e_abs:
        need1();
        if (top().operand < 0) top().operand = -top().operand;
        break;
      case Ins::e_add: {
        need2();
        const Ins t = pop();
        top().operand += t.operand;
        break;
      }
      case Ins::e_and:
      case Ins::e_or:
      case Ins::e_xor: {
        if (!(stack.size() >= 2)) StackFault("sz>=2", __LINE__);
        const Ins t = pop();
        Ins& s = top();
        const bool numbers = !IsBoolItem(t) && !IsBoolItem(s) && IsWhole(t.operand) && IsWhole(s.operand);
        if (numbers) {
          const UInt32 a = static_cast<UInt32>(PSToInt(s.operand)), c = static_cast<UInt32>(PSToInt(t.operand));
          const UInt32 r = ins.instruct_id == Ins::e_and ? (a & c) : ins.instruct_id == Ins::e_or ? (a | c) : (a ^ c);
          s.operand = static_cast<Int32>(r);
        } else {
          const bool x = TruthOf(s), y = TruthOf(t);
          SetBool(s, ins.instruct_id == Ins::e_and ? (x && y) : ins.instruct_id == Ins::e_or ? (x || y) : (x != y));
        }
        break;
      }
      case Ins::e_atan: {
        need2();
        const Ins t = pop();
        double angle = std::atan2(top().operand, t.operand) * kDegrees;
        if (angle < 0) angle += 360;
        top().operand = angle;
        break;
      }
      case Ins::e_bitshift: {
        need2();
        const Int64 shift = PSToInt(pop().operand);
        const UInt32 value = static_cast<UInt32>(PSToInt(top().operand));
        UInt32 r = value;
        if (shift >= 32 || shift <= -32)
          r = 0;
        else if (shift > 0)
          r = value << shift;
        else if (shift < 0)
          r = value >> -shift;
        top().operand = static_cast<Int32>(r);
        break;
      }
      case Ins::e_ceiling:
        need1();
        top().operand = std::ceil(top().operand);
        break;
      case Ins::e_copy: {
        need1();
        const Int64 k = PSToInt(pop().operand);
        const Int64 stack_sz = stack.size();
        if (!(k <= stack_sz && k + stack_sz < kMaxCopyItems + 1))
          StackFault("i1<=stack_sz && i1+stack_sz<101", __LINE__);
        for (Int64 i = 0; i < k; ++i) push(stack[static_cast<UInt32>(stack_sz - k + i)]);
        break;
      }
      case Ins::e_cos:
        need1();
        top().operand = std::cos(top().operand / kDegrees);
        break;
      case Ins::e_cvi:
        need1();
        top().operand = PSToInt(top().operand);
        break;
      case Ins::e_cvr:
        break;
      case Ins::e_div: {
        need2();
        const Ins t = pop();
        if (t.operand != 0) top().operand /= t.operand;
        break;
      }
      case Ins::e_dup:
        need1();
        push(top());
        break;
      case Ins::e_eq:
      case Ins::e_ne: {
        need2();
        const Ins t = pop();
        Ins& s = top();
        bool equal;
        if (IsBoolItem(t))
          equal = (t.instruct_id == Ins::e_true) == (s.instruct_id == Ins::e_true);
        else
          equal = s.operand == t.operand;
        SetBool(s, ins.instruct_id == Ins::e_eq ? equal : !equal);
        break;
      }
      case Ins::e_exch: {
        if (!(stack.size() >= 2)) StackFault("stack_sz>=2", __LINE__);
        std::swap(top(), second());
        break;
      }
      case Ins::e_exp: {
        need2();
        const Ins t = pop();
        top().operand = std::pow(top().operand, t.operand);
        break;
      }
      case Ins::e_false:
      case Ins::e_true:
      case Ins::e_push:
        push(ins);
        break;
      case Ins::e_floor:
        need1();
        top().operand = std::floor(top().operand);
        break;
      case Ins::e_ge:
      case Ins::e_gt:
      case Ins::e_le:
      case Ins::e_lt: {
        need2();
        const double t = pop().operand;
        Ins& s = top();
        const double v = s.operand;
        const bool r = ins.instruct_id == Ins::e_ge   ? v >= t
                       : ins.instruct_id == Ins::e_gt ? v > t
                       : ins.instruct_id == Ins::e_le ? v <= t
                                                      : v < t;
        SetBool(s, r);
        break;
      }
      case Ins::e_idiv:
      case Ins::e_mod: {
        need2();
        const Int64 d = PSToInt(pop().operand);
        if (d != 0) {
          // In 64 bits the most negative dividend over -1 does not trap.
          const Int64 s = PSToInt(top().operand);
          top().operand = static_cast<double>(ins.instruct_id == Ins::e_idiv ? s / d : s % d);
        }
        break;
      }
      case Ins::e_if: {
        need1();
        const Ins t = pop();
        if (t.instruct_id == Ins::e_false) {
          const double target = ins.operand;
          // Jumps only go forward; the loop's ++b lands on the target.
          if (target <= b || target > program_size) return;
          b = static_cast<UInt32>(target) - 1;
        }
        break;
      }
      case Ins::e_ifelse: {
        need1();
        const Ins t = pop();
        const double else_at = ins.operand;
        if (!(else_at > b && else_at < program_size)) return;
        const UInt32 i = static_cast<UInt32>(else_at);
        if (!(m_funct[i].instruct_id == Ins::e_expression))
          StackFault("m_funct[i].instruct_id==e_expression", __LINE__);
        if (t.instruct_id == Ins::e_true) {
          Execute(b + 1, i + 1, stack, depth + 1);
          const double last = m_funct[i].operand;
          if (!(last >= i && last < program_size)) return;
          b = static_cast<UInt32>(last);
        } else {
          b = i;
        }
        break;
      }
      case Ins::e_index: {
        need1();
        const Int64 k = PSToInt(pop().operand);
        const Int64 stack_sz = stack.size();
        if (!(k >= 0 && k < stack_sz)) StackFault("i1<stack_sz", __LINE__);
        push(stack[static_cast<UInt32>(stack_sz - 1 - k)]);
        break;
      }
      case Ins::e_ln:
        need1();
        if (top().operand > 0) top().operand = std::log(top().operand);
        break;
      case Ins::e_log:
        need1();
        if (top().operand > 0) top().operand = std::log10(top().operand);
        break;
      case Ins::e_mul: {
        need2();
        const Ins t = pop();
        top().operand *= t.operand;
        break;
      }
      case Ins::e_neg:
        need1();
        top().operand = -top().operand;
        break;
      case Ins::e_not:
        need1();
        if (IsBoolItem(top()))
          SetBool(top(), top().instruct_id != Ins::e_true);
        else
          top().operand = ~PSToInt(top().operand);
        break;
      case Ins::e_pop:
        if (!stack.empty()) stack.PopBack();
        break;
      case Ins::e_roll: {
        need2();
        const Int64 j = PSToInt(pop().operand);
        const Int64 k = PSToInt(pop().operand);
        const Int64 stack_sz = stack.size();
        if (!(k >= 0 && k <= stack_sz)) StackFault("i1>=0 && i1<=stack_sz", __LINE__);
        if (k > 0) {
          const Int64 r = j >= 0 ? j % k : (k - ((-j) % k)) % k;
          // Rotating up by r moves the top r items to the bottom of the k.
          PSInstruction* first_item = stack.Data() + (stack_sz - k);
          std::rotate(first_item, first_item + (k - r), first_item + k);
        }
        break;
      }
      case Ins::e_round: {
        need1();
        const double v = top().operand;
        top().operand = v >= 0 ? std::floor(v + 0.5) : std::ceil(v - 0.5);
        break;
      }
      case Ins::e_sin:
        need1();
        top().operand = std::sin(top().operand / kDegrees);
        break;
      case Ins::e_sqrt:
        need1();
        if (!(top().operand < 0)) top().operand = std::sqrt(top().operand);
        break;
      case Ins::e_sub: {
        need2();
        const Ins t = pop();
        top().operand -= t.operand;
        break;
      }
      case Ins::e_truncate: {
        need1();
        const double v = top().operand;
        top().operand = v >= 0 ? std::floor(v) : std::ceil(v);
        break;
      }
      default:  // procedure headers and unknown codes
        break;
    }
  }
}

}  // namespace Funct
}  // namespace PDF
}  // namespace zel
