// Finds the text a number was written with in the file, so a save can
// write numbers exactly as they were read: the indirect object holding the
// number is read once more with a parser that keeps number texts, and the
// twin of the number in that copy gives its text. Used as the save's
// write context.
#pragma once

#include <memory>
#include <string>

#include "Common/BasicTypes.h"
#include "SDF/WriteContext.h"

namespace zel {
namespace Filters {
class Filter;
}  // namespace Filters

namespace SDF {

class Obj;
class Indirect;
class SDFDocImpl;
class KeepOriginalStringObjParser;

class OriginalNumberCache : public WriteContext {
 public:
  OriginalNumberCache();
  ~OriginalNumberCache() override;
  OriginalNumberCache(const OriginalNumberCache&) = delete;
  OriginalNumberCache& operator=(const OriginalNumberCache&) = delete;

  // True, with the text, when the number's source text is found; never throws.
  bool GetOriginalNumberString(const Obj* number, std::string& text);
  bool FindOriginalNumberText(const Number& number, std::string& text) override;

  // How many times an object was read again (for tests and diagnostics).
  UInt32 GetReadCount() const noexcept { return m_reads; }

 private:
  struct CopyDeleter {
    void operator()(Indirect* copy) const noexcept;
  };
  const Indirect* mp_last = nullptr;
  SDFDocImpl* mp_doc = nullptr;
  Filters::Filter* mp_input = nullptr;
  std::unique_ptr<KeepOriginalStringObjParser> mp_parser;
  std::unique_ptr<Indirect, CopyDeleter> mp_copy;
  UInt32 m_reads = 0;
};

}  // namespace SDF
}  // namespace zel
