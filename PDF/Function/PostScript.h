// Type 4 functions: a calculator program compiled once into instructions
// (see PostScriptFunctionParser) and run on an operand stack per
// evaluation. Long programs remember their results in an evaluation cache.
#pragma once

#include <memory>
#include <vector>

#include "Common/FlexVector.h"
#include "PDF/Function/FunctionEvalCache.h"
#include "PDF/Function/FunctionImpl.h"
#include "PDF/Function/PostScriptFunctionParser.h"

namespace zel {
namespace PDF {
namespace Funct {

class PostScript : public FunctionImpl {
 public:
  using Stack = FlexVector<PSInstruction, 128>;

  // Programs of this many instructions or more get an evaluation cache.
  static constexpr UInt32 kCachedProgramSize = 81;
  // Most items the execution stack may hold.
  static constexpr UInt32 kMaxStackItems = 0xFFFFF00;
  // Most items "copy" may leave on the stack.
  static constexpr Int32 kMaxCopyItems = 100;
  // Deepest nesting of "ifelse" bodies run while evaluating.
  static constexpr Int32 kMaxNesting = 100;

  explicit PostScript(SDF::Obj* obj);
  ~PostScript() override;
  Type GetType() const override { return e_postscript; }
  void Eval(const double* in, double* out) const override;
  // A proved program without jumps runs each instruction over a batch of
  // points at once; other programs evaluate point by point.
  void EvalMany(const double* in, UInt32 in_stride, UInt32 count, double* out, UInt32 out_stride) const override;

  // Runs instructions [first, end) of the program on `stack`.
  void Execute(UInt32 first, UInt32 end, Stack& stack, Int32 depth = 0) const;

  const std::vector<PSInstruction>& GetProgram() const noexcept { return m_funct; }

  // True when the two topmost items are numbers (not truth values) that
  // are whole 32-bit integers: "and", "or" and "xor" then work on bits.
  // Throws with fewer than two items.
  static bool IsInt2Opr(const Stack& stack);
  const FunctionEvalCache* GetCache() const noexcept { return m_cache.get(); }

  // Deepest stack a proved program may reach.
  static constexpr UInt32 kProvedDepth = 128;
  // True when compilation proved that every run of the program finds the
  // items each operator needs and stays within kProvedDepth items: it then
  // runs without count checks on a fixed stack (the results are the same).
  bool IsProved() const noexcept { return m_proved; }
  // The outputs as the general stack machine computes them, proved or not
  // (no evaluation cache).
  void ComputeChecked(const double* in, double* out) const;

 private:
  // How the proved run goes on after an instruction.
  struct Flow {
    enum Kind : UInt8 { e_operator, e_if, e_ifelse, e_jump };
    UInt8 kind = e_operator;
    UInt32 target = 0;  // e_if: the end of the body; e_ifelse: the first
                        // else instruction; e_jump (the else header): past
                        // the else body
    UInt32 depth = 0;   // the items on the stack before the instruction
  };
  struct ProofSlot;

  void ParseExpression(PostScriptFunctionParser& parser);
  void Compute(const double* in, double* out) const;
  void ComputeProved(const double* in, double* out) const;
  // Output j from the top of the `count` items left (`stride` records
  // apart), the last output topmost; a missing one is 0 and reported.
  void TakeOutputs(const PSInstruction* items, UInt32 stride, UInt32 count, double* out) const;
  void Prove();
  bool ProveRange(UInt32 first, UInt32 end, std::vector<ProofSlot>& stack, Int32 nesting);

  std::vector<PSInstruction> m_funct;
  std::unique_ptr<FunctionEvalCache> m_cache;
  std::vector<Flow> m_flow;
  bool m_proved = false;
  bool m_straight = false;   // proved, without jumps
  UInt32 m_max_depth = 0;    // of a proved program
  UInt32 m_final_depth = 0;  // items a straight program leaves
};

// Truncation toward zero into 32 bits, saturated (NaN gives 0).
Int32 PSToInt(double v) noexcept;

}  // namespace Funct
}  // namespace PDF
}  // namespace zel
