// Reads a file's cross-reference data into the document's object table:
// the last "startxref", then the chain of sections (classic tables and
// cross-reference streams, with hybrid "XRefStm" streams) through "Prev".
// Only entries are made; objects load later. Any fault throws, and the
// opener then rebuilds the table by scanning the file.
#pragma once

#include <memory>
#include <vector>

#include "SDF/Indirect.h"
#include "SDF/Obj.h"
#include "SDF/Parser.h"

namespace zel {
namespace SDF {

// The highest object number a table may reach through data read from a file.
inline constexpr UInt32 kMaxFileObjNum = 8388607;

class XRefParser : public Parser {
 public:
  struct Section {
    UInt64 first_start = 0;  // first subsection start as written
    UInt64 offset = 0;       // where the section was read
    Obj* trailer = nullptr;
  };
  struct Hint {
    UInt64 shift = 0;
    UInt64 offset = 0;
    bool operator==(const Hint&) const = default;
  };

  XRefParser(SDFDocImpl* doc, Filters::Filter* file) : Parser(doc, file) {}
  ~XRefParser() override;

  bool ContainerOperator(const char* token) override;

  void Parse();
  UInt64 FindXRefOffset();

 private:
  void ParseImpl(const Hint& hint);
  Section ParseXRef(UInt64 x, UInt32 h, bool newest, const Hint& hint);
  void ReadClassic(Section& result, UInt64 x, UInt32 h, bool newest, const Hint& hint);
  void ReadStream(Section& result, UInt32 h, bool newest);
  void ReadXRefStream(Filters::FilterReader& reader, Int32 w1, Int32 w2, Int32 w3, UInt64 first,
                      UInt64 count, UInt32 h);
  void StoreClassicEntry(UInt32 n, UInt64 v, UInt16 g, bool in_use, UInt32 h);
  // Under a conformance level: whether the file ends, after the startxref
  // number, with white space, "%%EOF" and at most one line end.
  bool FileEndConforms();
  // Under a conformance level: the findings on the trailers' IDs.
  void CheckTrailerIds(Obj* newest, Obj* oldest);
  // Grows the table to n slots; fails beyond the file limit.
  void GrowTable(UInt64 n);
  UInt64 ToFileNumber(Obj* o, const char* what);

  // Drops the trailers of older sections (before the table is cleared:
  // they refer to its entries).
  void ReleaseOldTrailers();

  // Trailers of older sections, alive until parsing ends; cross-reference
  // streams among them reach the document through their owner entries.
  std::vector<ObjPtr> m_old_trailers;
  std::vector<std::unique_ptr<Indirect>> m_stream_owners;
  // Entries read from the current cross-reference stream, bounded so that
  // repeated /Index ranges over decompressed data cannot run without end.
  UInt64 m_stream_entries = 0;
};

}  // namespace SDF
}  // namespace zel
