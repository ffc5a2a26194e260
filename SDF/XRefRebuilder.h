// Rebuilds a document's object table by scanning its whole file: every
// "n g obj" header becomes an in-use entry at its position (the last
// definition of a number wins), streams get their length from the
// "endstream" found, trailers and cross-reference streams give the
// trailer, and object streams give entries for the objects they hold.
// Damage is tolerated: a broken object is skipped to its "endobj", and
// after a fault in the scan itself (a bad keyword, stream dictionary or
// trailer) the scan goes on past the damage.
#pragma once

#include <vector>

#include "Filters/Filter.h"
#include "SDF/Parser.h"

namespace zel {
namespace SDF {

class Indirect;

class XRefRebuilderImpl : public Parser {
 public:
  explicit XRefRebuilderImpl(SDFDocImpl* doc) : Parser(doc) {}
  ~XRefRebuilderImpl() override;

  // Every operator inside a container is taken as a reference.
  bool ContainerOperator(const char* token) override;
  // As the object parser, which later reads the objects found: a
  // dictionary entry whose key is no name is dropped, not the object.
  bool StepOverLexFault(const char* message) override;

  void Rebuild();

  // Grows the table for an object number; fails above 8388607.
  static void XRefResize(SDFDocImpl& doc, UInt32 obj_num);

 private:
  using StreamSet = std::vector<Indirect*>;
  void ScanLoop(StreamSet& set);
  // Reads one object whose header numbers are on the stack; may chain into
  // the next header when "endobj" is missing.
  void ProcessObject(StreamSet& set, Int64 offset);
  void RecordObject(StreamSet& set, UInt32 num, UInt16 gen, Int64 offset, Obj* stream);
  void SkipXRefTable(StreamSet& set);
  bool FoundTrailer(StreamSet& set, Obj* trailer);
  void ScanObjectStreams(StreamSet& set, bool clear_when_done);
  // Where the data of a stream end. `end` is the offset of the end mark
  // (or of what stands in for it); before1 and before2 are the bytes in
  // front of it, for trimming the line end; `exact` when the stream's own
  // /Length was confirmed. The reader is left after the object, or in
  // front of the next header when the object has no end of its own.
  struct StreamEnd {
    Int64 end = -1;
    int before1 = -1, before2 = -1;
    bool exact = false;
    bool has_endobj = false;
  };
  // Marked hot: it is reached only for damaged files, so a whole-program
  // build takes it for cold code and compiles its byte loop for size.
  [[gnu::hot]] StreamEnd FindStreamEnd(Obj& stm, UInt64 data_start);
  // Skips whitespace and comments and an "endobj" when it comes next.
  bool SkipToEndobj();
  // Moves past the next "endobj" that follows whitespace or a delimiter.
  void SkipPastEndobj();
  static void RemoveFromSet(StreamSet& set, Indirect* e);
  // Notes a dictionary whose /Type is /Catalog, with /Pages, as a candidate
  // root.
  void NoteCatalog(UInt32 num, Obj* body);
  // Gives the kept trailer a catalog when its /Root is missing or names an
  // object the scan never found: the root of another trailer, else the
  // catalog (with /Pages) of the lowest number.
  void RepairRoot();

  Filters::Filter::Ptr m_stream_owner;
  // The /Root references of every trailer met, in file order (table
  // entries, not owned), and the numbers of the catalogs found.
  std::vector<Indirect*> m_trailer_roots;
  std::vector<UInt32> m_catalogs;
};

}  // namespace SDF
}  // namespace zel
