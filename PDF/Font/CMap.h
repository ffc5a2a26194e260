// Character maps of composite fonts and ToUnicode entries: a CMap splits the
// bytes of a text string into character codes with their CIDs, and maps
// codes to CIDs or to Unicode. CMap::Create builds one from a PDF object
// (an Encoding, ToUnicode or UseCMap entry) or from a predefined name; the
// predefined programs come from the built-in resource document only.
#pragma once

#include <memory>

#include "Common/BasicTypes.h"
#include "Common/Exception.h"

namespace zel {
namespace SDF {
class Obj;
}  // namespace SDF

namespace PDF {
namespace Fnt {

class CMapStm;

class CMap {
 public:
  // Thrown when a predefined CMap cannot be found or read.
  ZEL_DECLARE_EXCEPTION(CMapNotFoundExc, "CMapNotFoundExc");

  CMap() = default;
  CMap(const CMap&) = delete;
  CMap& operator=(const CMap&) = delete;

  // Reads one character code from the start of `bytes`; writes the code and
  // its CID and answers the number of bytes the code occupies. Bytes past
  // `length` count as 0, so the answer may exceed what was left.
  virtual Int32 ReadCharCode(const Byte* bytes, Int32 length, UInt32& code, Int32& cid) const = 0;
  virtual Int32 MapToCID(UInt32 code) const = 0;
  // Writes at most `capacity` UTF-16 units of the code's Unicode value into
  // `units` and sets `count` to the full length of the mapping, which may
  // be larger than `capacity`; callers copy min(count, capacity) units.
  virtual bool MapToUnicode(UInt32 code, Unicode* units, Int32 capacity, Int32& count) const = 0;
  // The stream this CMap was read from, or null.
  virtual SDF::Obj* GetStream() const = 0;
  virtual const char* GetName() const = 0;
  virtual bool IsHorizontal() const { return m_horizontal; }
  virtual ~CMap();
  virtual bool IsSingleByte() const { return false; }

  void SetHorizontal(bool horizontal) noexcept { m_horizontal = horizontal; }

  // The CMap of a name or a CMap stream; null when a named CMap is asked for
  // and no resource document is available, or when an embedded program is
  // broken (reported as a soft check). A named CMap that cannot be read
  // throws CMapNotFoundExc.
  static std::unique_ptr<CMap> Create(SDF::Obj* obj);
  // The predefined CMap of a name; failures throw CMapNotFoundExc.
  static std::unique_ptr<CMap> Create(const char* name);

 protected:
  bool m_horizontal = true;
};

// The character code a matched code of n bytes stands for: four-byte codes
// that are UTF-16 surrogate pairs stand for their code point.
inline UInt32 CodeOfMatchedBytes(UInt32 c, Int32 n) {
  const UInt32 hi = c >> 16;
  const UInt32 lo = c & 0xFFFF;
  if (n == 4 && hi >= 0xD800 && hi <= 0xDBFF && lo >= 0xDC00 && lo <= 0xDFFF)
    return (((hi & 0x3FF) << 10) | (lo & 0x3FF)) + 0x10000;
  return c;
}

// Reads one character code of one to four bytes, the shortest match first:
// `cid_of(c, n, cid)` answers whether the first n bytes (as c) are a code of
// the map and sets its CID. Bytes no length matches go to the used CMap;
// without one, one byte is read as CID 0.
template <class CidOf>
Int32 ReadMatchedCode(const Byte* bytes, Int32 length, UInt32& code, Int32& cid, const CMap* used,
                      CidOf cid_of) {
  if (length <= 0) {
    code = 0;
    cid = 0;
    return 0;
  }
  UInt32 c = 0;
  for (Int32 n = 1; n <= 4; ++n) {
    if (length >= n) c |= bytes[n - 1];
    if (cid_of(c, n, cid)) {
      code = CodeOfMatchedBytes(c, n);
      return n;
    }
    c <<= 8;
  }
  if (used) return used->ReadCharCode(bytes, length, code, cid);
  code = 0;
  cid = 0;
  return 1;
}

// Reads a predefined CMap program from the resource document; null when the
// document is not available. A missing name or a broken program throws.
std::unique_ptr<CMapStm> LoadResourceCMap(const char* name);

}  // namespace Fnt
}  // namespace PDF
}  // namespace zel
