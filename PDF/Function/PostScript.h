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

  // Runs instructions [first, end) of the program on `stack`.
  void Execute(UInt32 first, UInt32 end, Stack& stack, Int32 depth = 0) const;

  const std::vector<PSInstruction>& GetProgram() const noexcept { return m_funct; }

  // True when the two topmost items are numbers (not truth values) that
  // are whole 32-bit integers: "and", "or" and "xor" then work on bits.
  // Throws with fewer than two items.
  static bool IsInt2Opr(const Stack& stack);
  const FunctionEvalCache* GetCache() const noexcept { return m_cache.get(); }

 private:
  void ParseExpression(PostScriptFunctionParser& parser);
  void Compute(const double* in, double* out) const;

  std::vector<PSInstruction> m_funct;
  std::unique_ptr<FunctionEvalCache> m_cache;
};

// Truncation toward zero into 32 bits, saturated (NaN gives 0).
Int32 PSToInt(double v) noexcept;

}  // namespace Funct
}  // namespace PDF
}  // namespace zel
