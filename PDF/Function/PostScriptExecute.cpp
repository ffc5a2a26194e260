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
// Degrees per radian: atan multiplies by it to give degrees, while sin and cos divide by it to get
// the radians the library functions take.
constexpr double kDegrees = 180.0 / 3.14159265358979323846;

// Ends a run whose operands are missing or out of range. The caller passes its own line because
// __LINE__ here would name the same place for every fault.
[[noreturn]] void StackFault(const char* condition, Int32 line) {
  throw Common::Exception(condition, line, __FILE__, "Execute", "", Common::Exception::Code(0));
}

// Whether an item is a truth value or a number is told by its code alone, not by its operand.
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

// PSToInt saturates and maps NaN to 0, so fractions, NaN and numbers beyond 32 bits all fail the
// comparison: 3e9 converts to 2147483647, which differs, and so does not count as whole.
bool IsWhole(double v) noexcept { return v == static_cast<double>(PSToInt(v)); }

// The operand stack of one run, with the count checks every operator makes
// before it touches its operands.
class OperandStack {
 public:
  // Wraps the caller's stack without owning it, so what a run leaves behind stays there for the
  // caller and for an enclosing run.
  explicit OperandStack(PostScript::Stack& items) noexcept : m_items(items) {}

  void Need1() const {
    if (m_items.empty()) StackFault("!exec_stack.empty()", __LINE__);
  }
  void Need2() const {
    if (!(m_items.size() >= 2)) StackFault("exec_stack.size()>=2", __LINE__);
  }
  void NeedTwoToExchange() const {
    if (!(m_items.size() >= 2)) StackFault("stack_sz>=2", __LINE__);
  }
  // The limit is tested before the item is added, so a refused push leaves the stack as it was.
  void Push(const Ins& item) {
    if (m_items.size() >= PostScript::kMaxStackItems)
      throw Common::BadAllocException("new_size <= kMaxStackItems", __LINE__, __FILE__, "Execute",
                                      "new_size is over the maximum capacity of AlignedBuffer.",
                                      Common::Exception::Code(0));
    m_items.PushBack(item);
  }
  // Neither this nor Second checks the count; an operator calls its Need function first, or
  // follows a pop that the check already covered.
  Ins& Top() { return m_items[m_items.size() - 1]; }
  Ins& Second() { return m_items[m_items.size() - 2]; }
  // Removes the top item and returns it; the caller has checked the count.
  Ins Pop() {
    Ins t = Top();
    m_items.PopBack();
    return t;
  }
  void Drop() { m_items.PopBack(); }
  Int64 Size() const noexcept { return m_items.size(); }
  Ins& At(Int64 i) { return m_items[static_cast<UInt32>(i)]; }
  // Items [first, first + k) rotated so that item first + middle comes first.
  void Rotate(Int64 first, Int64 k, Int64 middle) {
    Ins* f = m_items.Data() + first;
    std::rotate(f, f + middle, f + k);
  }
  // IsInt2Opr throws with fewer than two items, so this call is also the count check for "and",
  // "or" and "xor".
  bool TopTwoWhole() const { return PostScript::IsInt2Opr(m_items); }

 private:
  PostScript::Stack& m_items;
};

// The stack of a program whose depths were proved at compilation (see
// PostScript::CompileStraightRun): the item counts every operator needs
// are always there, and the stack never outgrows its fixed store.
class ProvedStack {
 public:
  // The first `count` items must already be in place at `bottom`, which is how the inputs get onto
  // the stack.
  explicit ProvedStack(Ins* bottom, Int64 count) noexcept : m_bottom(bottom), m_end(bottom + count) {}

  void Need1() const noexcept {}
  void Need2() const noexcept {}
  void NeedTwoToExchange() const noexcept {}
  // Nothing here tests for room. ProveRange refuses programs that would pass kProvedDepth items,
  // so its idea of what an operator pushes must agree with ApplyOp, or this writes beyond the
  // store.
  void Push(const Ins& item) noexcept { *m_end++ = item; }
  Ins& Top() noexcept { return m_end[-1]; }
  Ins& Second() noexcept { return m_end[-2]; }
  Ins Pop() noexcept { return *--m_end; }
  void Drop() noexcept { --m_end; }
  Int64 Size() const noexcept { return m_end - m_bottom; }
  Ins& At(Int64 i) noexcept { return m_bottom[i]; }
  void Rotate(Int64 first, Int64 k, Int64 middle) noexcept {
    std::rotate(m_bottom + first, m_bottom + first + middle, m_bottom + first + k);
  }
  bool TopTwoWhole() const noexcept {
    const Ins& t = m_end[-1];
    const Ins& s = m_end[-2];
    return !IsBoolItem(t) && !IsBoolItem(s) && IsWhole(t.operand) && IsWhole(s.operand);
  }

 private:
  Ins* m_bottom;
  // One past the top item, so the stack is empty when it equals m_bottom.
  Ins* m_end;
};

// One operator (never a jump), its code known at compilation.
template <UInt8 kOp, typename S>
inline void ApplyOp(const Ins& ins, S& st) {
  constexpr UInt8 op = kOp;
  (void)ins;
  // The choice is made at compile time, so an instantiation holds the code of one operator only.
  // The same bodies serve the checked, the proved and the batch stack; on the latter two the Need
  // calls are empty.
  if constexpr (kOp == Ins::e_false || kOp == Ins::e_true || kOp == Ins::e_push) {
    st.Push(ins);
    return;
  } else if constexpr (kOp == Ins::e_abs) {
    st.Need1();
    if (st.Top().operand < 0) st.Top().operand = -st.Top().operand;
    return;
  } else if constexpr (kOp == Ins::e_add) {
    st.Need2();
    const Ins t = st.Pop();
    st.Top().operand += t.operand;
    return;
  } else if constexpr (kOp == Ins::e_atan) {
    st.Need2();
    const Ins t = st.Pop();
    // The lower item is the numerator and the top one the denominator. atan2 gives -180 to 180
    // degrees, and negative angles are moved up a full turn: for -1 and 1 it gives -45, which
    // becomes 315.
    double angle = std::atan2(st.Top().operand, t.operand) * kDegrees;
    if (angle < 0) angle += 360;
    st.Top().operand = angle;
    return;
  } else if constexpr (kOp == Ins::e_ceiling) {
    st.Need1();
    st.Top().operand = std::ceil(st.Top().operand);
    return;
  } else if constexpr (kOp == Ins::e_cos) {
    st.Need1();
    st.Top().operand = std::cos(st.Top().operand / kDegrees);
    return;
  } else if constexpr (kOp == Ins::e_cvi) {
    st.Need1();
    // The item stays a double that now holds a whole number; values outside 32 bits saturate and
    // NaN becomes 0.
    st.Top().operand = PSToInt(st.Top().operand);
    return;
  } else if constexpr (kOp == Ins::e_cvr) {
    // Numbers are held as doubles already, so there is nothing to convert, and an empty stack is
    // not refused.
    return;
  } else if constexpr (kOp == Ins::e_div) {
    st.Need2();
    const Ins t = st.Pop();
    // The divisor is gone from the stack either way; when it is zero the dividend stays as the
    // result, so 5 0 div leaves 5.
    if (t.operand != 0) st.Top().operand /= t.operand;
    return;
  } else if constexpr (kOp == Ins::e_exp) {
    st.Need2();
    const Ins t = st.Pop();
    st.Top().operand = std::pow(st.Top().operand, t.operand);
    return;
  } else if constexpr (kOp == Ins::e_floor) {
    st.Need1();
    st.Top().operand = std::floor(st.Top().operand);
    return;
  } else if constexpr (kOp == Ins::e_idiv || kOp == Ins::e_mod) {
    st.Need2();
    // Both operands are truncated before dividing, so 7.9 2.9 idiv computes 7 / 2 and leaves 3. A
    // divisor such as 0.5 truncates to 0 and counts as zero, leaving the dividend untouched.
    const Int64 d = PSToInt(st.Pop().operand);
    if (d != 0) {
      // In 64 bits the most negative dividend over -1 does not trap.
      const Int64 s = PSToInt(st.Top().operand);
      st.Top().operand = static_cast<double>(op == Ins::e_idiv ? s / d : s % d);
    }
    return;
  } else if constexpr (kOp == Ins::e_ln) {
    st.Need1();
    if (st.Top().operand > 0) st.Top().operand = std::log(st.Top().operand);
    return;
  } else if constexpr (kOp == Ins::e_log) {
    st.Need1();
    if (st.Top().operand > 0) st.Top().operand = std::log10(st.Top().operand);
    return;
  } else if constexpr (kOp == Ins::e_mul) {
    st.Need2();
    const Ins t = st.Pop();
    st.Top().operand *= t.operand;
    return;
  } else if constexpr (kOp == Ins::e_neg) {
    st.Need1();
    st.Top().operand = -st.Top().operand;
    return;
  } else if constexpr (kOp == Ins::e_round) {
    st.Need1();
    const double v = st.Top().operand;
    st.Top().operand = v >= 0 ? std::floor(v + 0.5) : std::ceil(v - 0.5);
    return;
  } else if constexpr (kOp == Ins::e_sin) {
    st.Need1();
    st.Top().operand = std::sin(st.Top().operand / kDegrees);
    return;
  } else if constexpr (kOp == Ins::e_sqrt) {
    st.Need1();
    // Written as a negated test so that NaN also goes through sqrt and stays NaN.
    if (!(st.Top().operand < 0)) st.Top().operand = std::sqrt(st.Top().operand);
    return;
  } else if constexpr (kOp == Ins::e_sub) {
    st.Need2();
    // The top item is the right-hand operand: 7 2 sub pops the 2 and leaves 5.
    const Ins t = st.Pop();
    st.Top().operand -= t.operand;
    return;
  } else if constexpr (kOp == Ins::e_truncate) {
    st.Need1();
    const double v = st.Top().operand;
    st.Top().operand = v >= 0 ? std::floor(v) : std::ceil(v);
    return;
  } else if constexpr (kOp == Ins::e_and || kOp == Ins::e_or || kOp == Ins::e_xor) {
    // The kind of both operands has to be read before the pop, while they are still the two
    // topmost items.
    const bool numbers = st.TopTwoWhole();
    const Ins t = st.Pop();
    Ins& s = st.Top();
    if (numbers) {
      // The bits are combined unsigned and read back as signed: 12 10 and gives 8, and -1 5 xor
      // gives -6.
      const UInt32 a = static_cast<UInt32>(PSToInt(s.operand)), c = static_cast<UInt32>(PSToInt(t.operand));
      const UInt32 r = op == Ins::e_and ? (a & c) : op == Ins::e_or ? (a | c) : (a ^ c);
      s.operand = static_cast<Int32>(r);
    } else {
      // Reached when at least one operand is a truth value or not a whole 32-bit number; 0.5 1 and
      // therefore leaves true, both being non-zero.
      const bool x = TruthOf(s), y = TruthOf(t);
      SetBool(s, op == Ins::e_and ? (x && y) : op == Ins::e_or ? (x || y) : (x != y));
    }
    return;
  } else if constexpr (kOp == Ins::e_bitshift) {
    st.Need2();
    const Int64 shift = PSToInt(st.Pop().operand);
    const UInt32 value = static_cast<UInt32>(PSToInt(st.Top().operand));
    UInt32 r = value;
    // Shifting a 32-bit value by 32 or more is undefined in C++, so such shifts give 0 directly. A
    // negative shift goes right on the unsigned value and fills with zero bits: -1 -28 bitshift
    // gives 15.
    if (shift >= 32 || shift <= -32)
      r = 0;
    else if (shift > 0)
      r = value << shift;
    else if (shift < 0)
      r = value >> -shift;
    st.Top().operand = static_cast<Int32>(r);
    return;
  } else if constexpr (kOp == Ins::e_eq || kOp == Ins::e_ne) {
    st.Need2();
    const Ins t = st.Pop();
    Ins& s = st.Top();
    bool equal;
    // Truth values are compared by their codes, since the operand of such an item says nothing
    // about its truth.
    if (IsBoolItem(t))
      equal = (t.instruct_id == Ins::e_true) == (s.instruct_id == Ins::e_true);
    else
      equal = s.operand == t.operand;
    SetBool(s, op == Ins::e_eq ? equal : !equal);
    return;
  } else if constexpr (kOp == Ins::e_ge || kOp == Ins::e_gt || kOp == Ins::e_le || kOp == Ins::e_lt) {
    st.Need2();
    const double t = st.Pop().operand;
    Ins& s = st.Top();
    const double v = s.operand;
    const bool r = op == Ins::e_ge   ? v >= t
                   : op == Ins::e_gt ? v > t
                   : op == Ins::e_le ? v <= t
                                     : v < t;
    SetBool(s, r);
    return;
  } else if constexpr (kOp == Ins::e_not) {
    st.Need1();
    // A truth value is inverted by swapping its code. A number is truncated and has its bits
    // inverted: 5 becomes -6.
    if (IsBoolItem(st.Top()))
      SetBool(st.Top(), st.Top().instruct_id != Ins::e_true);
    else
      st.Top().operand = ~PSToInt(st.Top().operand);
    return;
  } else if constexpr (kOp == Ins::e_copy) {
    st.Need1();
    const Int64 k = PSToInt(st.Pop().operand);
    // Measured after the count itself was popped, so it covers just the items that can be copied.
    const Int64 stack_sz = st.Size();
    // At most kMaxCopyItems items may be on the stack afterwards: with 60 items, 40 may be copied
    // and 41 fail. A negative count passes the test and copies nothing.
    if (!(k <= stack_sz && k + stack_sz < PostScript::kMaxCopyItems + 1))
      StackFault("i1<=stack_sz && i1+stack_sz<101", __LINE__);
    // Indexes count from the bottom and use the size from before the loop, so they keep naming the
    // original items while the stack grows. With a b c and a count of 2 it reads items 1 and 2,
    // leaving a b c b c.
    for (Int64 i = 0; i < k; ++i) st.Push(st.At(stack_sz - k + i));
    return;
  } else if constexpr (kOp == Ins::e_dup) {
    st.Need1();
    st.Push(st.Top());
    return;
  } else if constexpr (kOp == Ins::e_exch) {
    st.NeedTwoToExchange();
    std::swap(st.Top(), st.Second());
    return;
  } else if constexpr (kOp == Ins::e_index) {
    st.Need1();
    const Int64 k = PSToInt(st.Pop().operand);
    const Int64 stack_sz = st.Size();
    if (!(k >= 0 && k < stack_sz)) StackFault("i1<stack_sz", __LINE__);
    // Index 0 is the top item: with a b c below the count, 0 pushes c and 2 pushes a.
    st.Push(st.At(stack_sz - 1 - k));
    return;
  } else if constexpr (kOp == Ins::e_pop) {
    // An empty stack is accepted here without a fault, and ProveRange allows the same.
    if (st.Size() > 0) st.Drop();
    return;
  } else if constexpr (kOp == Ins::e_roll) {
    st.Need2();
    // The shift lies on top of the count, so it has to be popped first.
    const Int64 j = PSToInt(st.Pop().operand);
    const Int64 k = PSToInt(st.Pop().operand);
    const Int64 stack_sz = st.Size();
    if (!(k >= 0 && k <= stack_sz)) StackFault("i1>=0 && i1<=stack_sz", __LINE__);
    // A count of 0 moves nothing and must not reach the remainder below, which would divide by
    // zero.
    if (k > 0) {
      // Brings the shift into 0 to k - 1. With k = 3, a shift of 1 gives r = 1 and turns a b c
      // into c a b; a shift of -1 gives r = 2 and turns it into b c a. The 64-bit j makes negating
      // the smallest 32-bit number harmless.
      const Int64 r = j >= 0 ? j % k : (k - ((-j) % k)) % k;
      // Rotating up by r moves the top r items to the bottom of the k.
      st.Rotate(stack_sz - k, k, k - r);
    }
    return;
  }
}

// Item i of one point of a batch: the points' stacks lie side by side,
// item i of point p at i * kLanes + p, so each instruction runs over the
// batch in one loop.
constexpr UInt32 kLanes = 32;

// A view of one point's stack inside the batch. It holds no items itself, and its size dies with
// it, so the next instruction has to be given the new depth.
class LaneStack {
 public:
  LaneStack(Ins* column, Int64 count) noexcept : m_column(column), m_size(count) {}

  void Need1() const noexcept {}
  void Need2() const noexcept {}
  void NeedTwoToExchange() const noexcept {}
  // Consecutive items of a point are kLanes records apart; the records between them belong to the
  // other points.
  void Push(const Ins& item) noexcept { m_column[m_size++ * kLanes] = item; }
  Ins& Top() noexcept { return m_column[(m_size - 1) * kLanes]; }
  Ins& Second() noexcept { return m_column[(m_size - 2) * kLanes]; }
  Ins Pop() noexcept { return m_column[--m_size * kLanes]; }
  void Drop() noexcept { --m_size; }
  Int64 Size() const noexcept { return m_size; }
  Ins& At(Int64 i) noexcept { return m_column[i * kLanes]; }
  void Rotate(Int64 first, Int64 k, Int64 middle) noexcept {
    // Uninitialised room for the k items (a record array would set all).
    union Room {
      Room() noexcept {}
      Ins item;
    } room[PostScript::kProvedDepth];
    // The items are spread out by the stride, so they are gathered first and written back in two
    // parts: those from `middle` on go to the front, the first `middle` behind them. The room
    // suffices because k is at most the stack size, which the proof keeps within kProvedDepth.
    for (Int64 i = 0; i < k; ++i) room[i].item = At(first + i);
    for (Int64 i = 0; i < k - middle; ++i) At(first + i) = room[middle + i].item;
    for (Int64 i = 0; i < middle; ++i) At(first + k - middle + i) = room[i].item;
  }
  bool TopTwoWhole() noexcept {
    const Ins& t = Top();
    const Ins& s = Second();
    return !IsBoolItem(t) && !IsBoolItem(s) && IsWhole(t.operand) && IsWhole(s.operand);
  }

 private:
  Ins* m_column;
  Int64 m_size;
};

// Every operator but the jumps. Undefined results of the number operators
// (a division by zero, the logarithm of a non-positive number, the root of
// a negative one) leave the operand as it is; "and", "or", "xor" and "not"
// work on the bits of two whole numbers and on truth values otherwise.
// Procedure headers and unknown codes do nothing.
// Every code ApplyOp handles.
#define ZEL_PS_OPERATORS(X) \
  X(e_false) X(e_true) X(e_push) X(e_abs) X(e_add) X(e_atan) \
  X(e_ceiling) X(e_cos) X(e_cvi) X(e_cvr) X(e_div) X(e_exp) \
  X(e_floor) X(e_idiv) X(e_mod) X(e_ln) X(e_log) X(e_mul) \
  X(e_neg) X(e_round) X(e_sin) X(e_sqrt) X(e_sub) X(e_truncate) \
  X(e_and) X(e_or) X(e_xor) X(e_bitshift) X(e_eq) X(e_ne) \
  X(e_ge) X(e_gt) X(e_le) X(e_lt) X(e_not) X(e_copy) \
  X(e_dup) X(e_exch) X(e_index) X(e_pop) X(e_roll)

template <typename S>
inline void ApplyOperator(const Ins& ins, S& st) {
  // Turns the code known at run time into the matching ApplyOp instantiation. A new operator has
  // to be added to ZEL_PS_OPERATORS, or it ends in the default branch and is ignored.
  switch (ins.instruct_id) {
#define ZEL_PS_CASE(code)        \
  case Ins::code:                \
    ApplyOp<Ins::code>(ins, st); \
    return;
    ZEL_PS_OPERATORS(ZEL_PS_CASE)
#undef ZEL_PS_CASE
    default:
      return;
  }
}

// One instruction over the first `lanes` points of a batch whose stacks
// hold `depth` items.
template <UInt8 kOp>
void ApplyOverLanes(const Ins& ins, Ins* items, Int64 depth, UInt32 lanes) {
  for (UInt32 p = 0; p < lanes; ++p) {
    // The points of a straight program all have the same depth here, so every lane starts from
    // `depth`. Lane p begins at items + p, which is its item 0.
    LaneStack st(items + p, depth);
    ApplyOp<kOp>(ins, st);
  }
}

void ApplyOperatorOverLanes(const Ins& ins, Ins* items, Int64 depth, UInt32 lanes) {
  // The code is examined once per instruction rather than once per point, which leaves the inner
  // loop with a single known operator.
  switch (ins.instruct_id) {
#define ZEL_PS_CASE(code)                                 \
  case Ins::code:                                         \
    ApplyOverLanes<Ins::code>(ins, items, depth, lanes);  \
    return;
    ZEL_PS_OPERATORS(ZEL_PS_CASE)
#undef ZEL_PS_CASE
    default:
      return;
  }
}

}  // namespace

Int32 PSToInt(double v) noexcept {
  // NaN is the one value unequal to itself. It and the two limits are handled first because
  // converting a double that does not fit into Int32 is undefined.
  if (!(v == v)) return 0;
  if (v >= 2147483647.0) return std::numeric_limits<Int32>::max();
  if (v <= -2147483648.0) return std::numeric_limits<Int32>::min();
  return static_cast<Int32>(v);
}

bool PostScript::IsInt2Opr(const Stack& stack) {
  const UInt32 sz = stack.size();
  if (!(sz >= 2)) StackFault("sz>=2", __LINE__);
  const PSInstruction& t = stack[sz - 1];
  const PSInstruction& s = stack[sz - 2];
  return !IsBoolItem(t) && !IsBoolItem(s) && IsWhole(t.operand) && IsWhole(s.operand);
}

void PostScript::Execute(UInt32 first, UInt32 end, Stack& stack, Int32 depth) const {
  // Depth grows only with the then-body of an "ifelse"; "if" bodies and else-bodies run in the
  // loop of the current call.
  if (depth > kMaxNesting)
    throw Common::Exception("depth <= kMaxNesting", __LINE__, __FILE__, __func__,
                            "PostScript function nests too deeply", Common::Exception::Code(0));
  const UInt32 program_size = static_cast<UInt32>(m_funct.size());
  // Keeps the loop inside the program whatever end the caller gives.
  if (end > program_size) end = program_size;
  OperandStack st(stack);

  for (UInt32 b = first; b < end; ++b) {
    const Ins& ins = m_funct[b];
    if (ins.instruct_id == Ins::e_if) {
      st.Need1();
      const Ins t = st.Pop();
      if (t.instruct_id == Ins::e_false) {
        // The operand of "if" is the index of the first instruction after its body. It is compared
        // as a double, before the conversion, so that an out-of-range number is never converted.
        const double target = ins.operand;
        // Jumps only go forward; the loop's ++b lands on the target.
        if (target <= b || target > program_size) return;
        b = static_cast<UInt32>(target) - 1;
      }
    } else if (ins.instruct_id == Ins::e_ifelse) {
      st.Need1();
      const Ins t = st.Pop();
      // The layout is: ifelse, then-body, else header, else-body. For an ifelse at 5 with
      // one-instruction bodies, the header is at 7 and its operand, the last index of the
      // else-body, is 8.
      const double else_at = ins.operand;
      if (!(else_at > b && else_at < program_size)) return;
      const UInt32 i = static_cast<UInt32>(else_at);
      if (!(m_funct[i].instruct_id == Ins::e_expression)) StackFault("m_funct[i].instruct_id==e_expression", __LINE__);
      if (t.instruct_id == Ins::e_true) {
        // The nested range includes the else header, which does nothing as an operator. In the
        // example it runs 6 and 7 on the same stack.
        Execute(b + 1, i + 1, stack, depth + 1);
        const double last = m_funct[i].operand;
        if (!(last >= i && last < program_size)) return;
        // The loop's ++b then goes on behind the else-body, at 9 in the example.
        b = static_cast<UInt32>(last);
      } else {
        // Stands on the else header, so ++b enters the else-body, at 8 in the example. An empty
        // else-body has nothing to step over.
        b = i;
      }
    } else {
      ApplyOperator(ins, st);
    }
  }
}

// What the proof knows of one stack item: the number an instruction pushed,
// while nothing has changed it (copy, index and roll need their counts).
struct PostScript::ProofSlot {
  // When false, `value` has no meaning and must not decide anything.
  bool known = false;
  double value = 0;
};

namespace {

bool WholeIndex(double v, UInt32 limit, UInt32& out) noexcept {
  // Checks the range before converting, and NaN fails the first comparison. With a limit of 10, 9
  // is accepted while 10 and 2.5 are refused.
  if (!(v >= 0 && v < static_cast<double>(limit)) || v != std::floor(v)) return false;
  out = static_cast<UInt32>(v);
  return true;
}

}  // namespace

void PostScript::Prove() {
  m_proved = m_straight = false;
  m_flow.assign(m_funct.size(), Flow{});
  // The inputs are the first items on the fixed store, so more of them than it holds already rules
  // out the proof.
  if (m_input_sz < 0 || static_cast<UInt32>(m_input_sz) > kProvedDepth) return;
  std::vector<ProofSlot> stack(static_cast<std::size_t>(m_input_sz));
  // Set before the walk, since the pushes there only raise it and a program may never go above its
  // inputs.
  m_max_depth = static_cast<UInt32>(m_input_sz);
  m_proved = ProveRange(0, static_cast<UInt32>(m_funct.size()), stack, 0);
  if (!m_proved) {
    // A failed walk leaves entries half filled. They are dropped, and Compute then takes the
    // checked machine, which does not use them.
    m_flow.clear();
    return;
  }
  m_final_depth = static_cast<UInt32>(stack.size());
  m_straight = std::all_of(m_flow.begin(), m_flow.end(), [](const Flow& f) { return f.kind == Flow::e_operator; });
}

// Walks instructions [first, end) as every run would, on a stack whose depth
// is known at each instruction: both ways of an "if" or "ifelse" must leave
// the same depth, every jump must stay inside its body (so each instruction
// lies on one place of the walk), and copy, index and roll must take counts
// pushed as numbers. Anything else (which the checked machine may refuse
// at run time) leaves the program unproved.
bool PostScript::ProveRange(UInt32 first, UInt32 end, std::vector<ProofSlot>& st, Int32 nesting) {
  const auto need = [&](std::size_t k) { return st.size() >= k; };
  const auto push = [&](ProofSlot slot) {
    // Refusing to go over kProvedDepth here is what lets ProvedStack and LaneStack push without a
    // test.
    if (st.size() >= kProvedDepth) return false;
    st.push_back(slot);
    m_max_depth = std::max(m_max_depth, static_cast<UInt32>(st.size()));
    return true;
  };
  // Joins the two ways of a branch. A number stays known only if both ways left the same one in
  // that place; different depths fail, because the code after the branch could not have one fixed
  // depth.
  const auto merge = [](std::vector<ProofSlot>& a, const std::vector<ProofSlot>& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
      if (!(a[i].known && b[i].known && a[i].value == b[i].value)) a[i].known = false;
    return true;
  };
  for (UInt32 b = first; b < end;) {
    const Ins& ins = m_funct[b];
    // EvalMany starts an instruction's LaneStack from this depth. Branch entries are replaced
    // below without it, which is harmless as batches are run only for programs without jumps.
    m_flow[b].depth = static_cast<UInt32>(st.size());
    // Each case has to refuse whatever ApplyOp would refuse and change the depth exactly as it
    // does, because the proved stacks rely on it instead of checking. A new operator needs its
    // case here too.
    switch (ins.instruct_id) {
      case Ins::e_if: {
        if (!need(1)) return false;
        st.pop_back();
        UInt32 target;
        // The limit is end + 1 because a body may finish exactly at the end of the enclosing
        // range, where its target equals `end`.
        if (!WholeIndex(ins.operand, end + 1, target) || target <= b) return false;
        // The body is walked on a copy, so `st` still describes the run that skips it; the merge
        // then makes it hold for both ways.
        std::vector<ProofSlot> body = st;
        if (!ProveRange(b + 1, target, body, nesting) || !merge(st, body)) return false;
        m_flow[b] = Flow{Flow::e_if, target};
        b = target;
        continue;
      }
      case Ins::e_ifelse: {
        if (!need(1)) return false;
        st.pop_back();
        UInt32 header, last;
        // The header must lie inside the range, so the limit is `end` here, unlike the target of
        // "if".
        if (!WholeIndex(ins.operand, end, header) || header <= b) return false;
        if (m_funct[header].instruct_id != Ins::e_expression) return false;
        if (!WholeIndex(m_funct[header].operand, end, last) || last < header) return false;
        // Then-bodies count toward the nesting just as in Execute, so a program the checked
        // machine would refuse for its depth is not proved.
        if (nesting + 1 > kMaxNesting) return false;
        std::vector<ProofSlot> then_stack = st;
        if (!ProveRange(b + 1, header, then_stack, nesting + 1)) return false;
        // The else-body is walked on `st` itself, as the then-body already has its own copy. When
        // last equals header the range is empty and the depth stays unchanged.
        if (!ProveRange(header + 1, last + 1, st, nesting) || !merge(st, then_stack)) return false;
        m_flow[b] = Flow{Flow::e_ifelse, header + 1};
        // The proved run does not nest: on reaching the header at the end of the then-body it
        // jumps past the else-body.
        m_flow[header] = Flow{Flow::e_jump, last + 1};
        b = last + 1;
        continue;
      }
      case Ins::e_push:
        if (!push(ProofSlot{true, ins.operand})) return false;
        break;
      case Ins::e_true:
      case Ins::e_false:
        if (!push(ProofSlot{})) return false;
        break;
      case Ins::e_abs: case Ins::e_ceiling: case Ins::e_cos: case Ins::e_cvi: case Ins::e_floor:
      case Ins::e_ln: case Ins::e_log: case Ins::e_neg: case Ins::e_not: case Ins::e_round:
      case Ins::e_sin: case Ins::e_sqrt: case Ins::e_truncate:
        if (!need(1)) return false;
        // The result is not computed here, so the slot stops being known even where the number
        // would not change.
        st.back().known = false;
        break;
      case Ins::e_add: case Ins::e_atan: case Ins::e_div: case Ins::e_exp: case Ins::e_idiv:
      case Ins::e_mod: case Ins::e_mul: case Ins::e_sub: case Ins::e_bitshift: case Ins::e_eq:
      case Ins::e_ne: case Ins::e_ge: case Ins::e_gt: case Ins::e_le: case Ins::e_lt:
      case Ins::e_and: case Ins::e_or: case Ins::e_xor:
        if (!need(2)) return false;
        st.pop_back();
        st.back().known = false;
        break;
      case Ins::e_exch:
        if (!need(2)) return false;
        std::swap(st[st.size() - 1], st[st.size() - 2]);
        break;
      case Ins::e_pop:
        if (!st.empty()) st.pop_back();
        break;
      case Ins::e_dup:
        if (!need(1) || !push(st.back())) return false;
        break;
      case Ins::e_copy: {
        // The count decides the new depth, so it has to be a number known now; 2 copy is accepted,
        // while a computed count leaves the program unproved.
        if (!need(1) || !st.back().known) return false;
        const Int64 k = PSToInt(st.back().value);
        st.pop_back();
        const Int64 size = static_cast<Int64>(st.size());
        if (!(k <= size && k + size < kMaxCopyItems + 1)) return false;
        for (Int64 i = 0; i < k; ++i)
          if (!push(st[static_cast<std::size_t>(size - k + i)])) return false;
        break;
      }
      case Ins::e_index: {
        if (!need(1) || !st.back().known) return false;
        const Int64 k = PSToInt(st.back().value);
        st.pop_back();
        const Int64 size = static_cast<Int64>(st.size());
        if (!(k >= 0 && k < size) || !push(st[static_cast<std::size_t>(size - 1 - k)])) return false;
        break;
      }
      case Ins::e_roll: {
        // Only the count, second from the top, must be known. The shift changes the order of the
        // items but not how many there are.
        if (!need(2) || !st[st.size() - 2].known) return false;
        const bool shift_known = st.back().known;
        const Int64 j = PSToInt(st.back().value);
        st.pop_back();
        const Int64 k = PSToInt(st.back().value);
        st.pop_back();
        const Int64 size = static_cast<Int64>(st.size());
        if (!(k >= 0 && k <= size)) return false;
        if (k > 0) {
          ProofSlot* first_slot = st.data() + (size - k);
          if (shift_known) {
            const Int64 r = j >= 0 ? j % k : (k - ((-j) % k)) % k;
            std::rotate(first_slot, first_slot + (k - r), first_slot + k);
          } else {
            // With an unknown shift any of the k items may end in any of the k places, so none of
            // their numbers can be relied on.
            for (Int64 i = 0; i < k; ++i) first_slot[i].known = false;
          }
        }
        break;
      }
      default:
        // cvr, procedure headers and codes without an operator.
        break;
    }
    ++b;
  }
  return true;
}

void PostScript::ComputeProved(const double* in, double* out) const {
  // Kept per thread and not cleared between runs; the inputs are written below and higher items
  // are written by a push before they are read.
  thread_local Ins items[kProvedDepth];
  for (Int32 i = 0; i < m_input_sz; ++i) items[i] = Ins{Ins::e_push, in[i]};
  ProvedStack st(items, m_input_sz);
  const Ins* program = m_funct.data();
  const Flow* flow = m_flow.data();
  const UInt32 end = static_cast<UInt32>(m_funct.size());
  // Bodies are entered and left through the recorded targets, which the proof has checked, so the
  // loop needs neither range tests nor nested calls.
  for (UInt32 b = 0; b < end;) {
    switch (flow[b].kind) {
      case Flow::e_if:
        // These tests are those of Execute: "if" skips its body on a false item, and "ifelse"
        // enters its then-body on a true one. They must stay the same for both machines to give
        // equal results.
        b = st.Pop().instruct_id == Ins::e_false ? flow[b].target : b + 1;
        break;
      case Flow::e_ifelse:
        b = st.Pop().instruct_id == Ins::e_true ? b + 1 : flow[b].target;
        break;
      case Flow::e_jump:
        b = flow[b].target;
        break;
      default:
        ApplyOperator(program[b], st);
        ++b;
        break;
    }
  }
  TakeOutputs(items, 1, static_cast<UInt32>(st.Size()), out);
}

void PostScript::EvalMany(const double* in, UInt32 in_stride, UInt32 count, double* out, UInt32 out_stride) const {
  // Points of a program with jumps may take different ways, which a common instruction loop cannot
  // follow. A program with a cache goes point by point as well.
  if (!m_straight || m_cache) {
    FunctionImpl::EvalMany(in, in_stride, count, out, out_stride);
    return;
  }
  thread_local std::vector<Ins> items;
  // One row of kLanes records for each item of the deepest stack; at least one row is kept even if
  // the program never holds an item.
  const std::size_t need = std::size_t{std::max<UInt32>(m_max_depth, 1)} * kLanes;
  if (items.size() < need) items.resize(need);
  Ins* column = items.data();
  const UInt32 m = static_cast<UInt32>(m_input_sz);
  const UInt32 size = static_cast<UInt32>(m_funct.size());
  for (UInt32 done = 0; done < count;) {
    // The last batch may be smaller: 70 points run as 32, 32 and 6. The stride stays kLanes, and
    // the unused lanes are not touched.
    const UInt32 lanes = std::min(kLanes, count - done);
    for (UInt32 p = 0; p < lanes; ++p) {
      const double* x = in + std::size_t{done + p} * in_stride;
      // Input i of point p goes to row i, lane p: input 1 of point 3 is record 35.
      for (UInt32 i = 0; i < m; ++i) column[i * kLanes + p] = Ins{Ins::e_push, x[i]};
    }
    for (UInt32 b = 0; b < size; ++b) ApplyOperatorOverLanes(m_funct[b], column, m_flow[b].depth, lanes);
    // The final depth is the same for all points, so one test decides for the batch whether
    // outputs are missing.
    if (m_final_depth >= static_cast<UInt32>(m_output_sz)) {
      // Every output is there: output j of each point is item
      // final depth - n + j, clipped as TakeOutputs does.
      const UInt32 n = static_cast<UInt32>(m_output_sz);
      // The outputs are the topmost n rows: with 5 items left and 3 outputs, they are rows 2, 3
      // and 4, and rows 0 and 1 are ignored.
      const Ins* first = column + std::size_t{m_final_depth - n} * kLanes;
      for (UInt32 p = 0; p < lanes; ++p) {
        double* y = out + std::size_t{done + p} * out_stride;
        for (UInt32 j = 0; j < n; ++j) y[j] = ClipOutput(j, first[j * kLanes + p].operand);
      }
    } else {
      // With too few items TakeOutputs fills the last outputs first, then gives 0, clipped to the
      // Range, for the missing ones and reports them for each point.
      for (UInt32 p = 0; p < lanes; ++p)
        TakeOutputs(column + p, kLanes, m_final_depth, out + std::size_t{done + p} * out_stride);
    }
    done += lanes;
  }
}

}  // namespace Funct
}  // namespace PDF
}  // namespace zel
