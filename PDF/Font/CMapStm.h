// A CMap read from a CMap program: an embedded CMap stream of a document or
// a predefined CMap of the resource document. Single codes and code ranges
// are kept per code length (1 to 4 bytes); a range costs two keys however
// long it is. Codes the program does not map are passed to the used CMap
// ("usecmap" or the stream's UseCMap entry).
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "Filters/Filter.h"
#include "PDF/Font/CMap.h"

namespace zel {
namespace SDF {
class Parser;
}  // namespace SDF

namespace PDF {
namespace Fnt {

class CMapStm : public CMap {
 public:
  // The values of one mapping: a CID, or the UTF-16 units of a destination.
  using Values = std::vector<Int32>;
  using CodeMap = std::map<UInt32, Values>;

  // A predefined CMap: `decoded` is its program.
  CMapStm(const char* name, Filters::Filter::Ptr decoded);
  // An embedded CMap stream (not owned; it must outlive the CMap).
  explicit CMapStm(SDF::Obj* stream);
  ~CMapStm() override;

  Int32 ReadCharCode(const Byte* bytes, Int32 length, UInt32& code, Int32& cid) const override;
  Int32 MapToCID(UInt32 code) const override;
  bool MapToUnicode(UInt32 code, Unicode* units, Int32 capacity, Int32& count) const override;
  SDF::Obj* GetStream() const override { return mp_stream; }
  const char* GetName() const override { return m_name.c_str(); }
  bool IsHorizontal() const override;
  bool IsSingleByte() const override { return m_single_byte; }

  const CMap* GetUsedCMap() const noexcept { return m_used.get(); }
  // The single-code map or the range-key map of a code length (1..4).
  const CodeMap& SingleCodes(Int32 length) const { return m_single[length - 1]; }
  const CodeMap& RangeKeys(Int32 length) const { return m_ranges[length - 1]; }

  // Reads a CMap program from the parser into `cmap`; answers true.
  friend bool ParseCMap(SDF::Parser& parser, CMapStm& cmap);
  friend bool QuickParseCMap(const Byte* data, size_t size, CMapStm& cmap);

 private:
  struct Pending {
    bool active = false;
    UInt32 start = 0;
    UInt32 end = 0;
    Values values;
  };
  struct ParseState {
    Pending pending[4];
  };

  // The values of a code of `len` bytes (1..4), or null.
  const Values* Lookup(UInt32 code, Int32 len, Values& scratch) const;
  // The values of a code tried at every length, shortest first, or null.
  const Values* LookupAnyLength(UInt32 code, Values& scratch) const;
  void AddSingle(Int32 len, UInt32 code, const Values& values);
  void AddRange(ParseState& state, Int32 len, UInt32 lo, UInt32 hi, Values values);
  void SetUsedCMap(std::unique_ptr<CMap> used);
  void CheckConformance();

  CodeMap m_single[4];
  CodeMap m_ranges[4];
  SDF::Obj* mp_stream = nullptr;
  std::string m_name;
  std::unique_ptr<CMap> m_used;
  bool m_single_byte = true;
  // Set while reading an embedded stream whose dictionary names a UseCMap:
  // the program's own "usecmap" is then ignored.
  bool m_has_use_entry = false;
};

bool ParseCMap(SDF::Parser& parser, CMapStm& cmap);
// Reads a CMap program held in memory as ParseCMap does, for programs made
// only of the plain forms that CMap writers use (hex and simple literal
// strings, integers, names, flat arrays, dictionaries); answers false, and
// changes nothing, for any other program, which ParseCMap then reads.
bool QuickParseCMap(const Byte* data, size_t size, CMapStm& cmap);

}  // namespace Fnt
}  // namespace PDF
}  // namespace zel
