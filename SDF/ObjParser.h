// Loads one indirect object of a document: from its file offset ("n g obj"
// value, optional stream body, "endobj") or from the object stream that
// holds it. Every opened document owns one, bound to its file.
#pragma once

#include "SDF/ParseHooks.h"
#include "SDF/Parser.h"

namespace zel {
namespace Common {
class KeyValueSerializerBase;
}  // namespace Common
namespace SDF {

class Indirect;
class FileStream;

class ObjParser : public Parser {
 public:
  ObjParser(SDFDocImpl* doc, Filters::Filter* input) : Parser(doc, input) {}
  ~ObjParser() override = default;

  // "R" inside containers: the document's entry for the number.
  bool ContainerOperator(const char* token) override;
  // Decrypts a lexed string with the numbers of the object being read.
  void DecryptString(std::vector<Byte>& bytes) override;
  // A dictionary entry whose key is no name is dropped, not the object.
  bool StepOverLexFault(const char* message) override;
  // Loads every pending object of the object stream; the requested one
  // must then be loaded.
  virtual void LoadCompressedObject(Indirect& indirect_obj, Indirect& obj_stm);

  // Reads the object the entry describes and attaches it to the entry.
  void GetObj(Indirect& entry);
  // Reads the object whose "num gen obj" header lies at `offset`; the
  // caller owns the value, which is bound to nothing. With `check_syntax`
  // (the document's own file being read) a conformance level checks the
  // header, the line ends and the closing keyword.
  Obj* ReadObjectAt(UInt64 offset, UInt32 obj_num, UInt16 gen_num, bool check_syntax = false);
  // Strings are decrypted with the document's handler unless switched off.
  void SetDecryption(bool on) noexcept { m_decrypt = on; }
  using Parser::GetObj;

  // Loads every object of the stream that the table still expects from it,
  // in one pass. Objects behind the reading position need the data decoded
  // again from its start; past ObjStmParser::kMaxRestarts of those only
  // `wanted` (when given) is read again, the others wait for a pass of
  // their own.
  void LoadCompressedObjects(Indirect& obj_stm, const Indirect* wanted = nullptr);
  // Registers the objects of an object stream in the table (rebuilding).
  void AddObjStmEntries(Indirect& obj_stm);
  // The key/value form of the objects an object stream holds: under the
  // member "objects", each as "obj_<number>", in header order (one that
  // starts behind the reading position is passed over); nothing when the
  // stream holds none.
  static void WriteObjStmObjects(Indirect& obj_stm, Common::KeyValueSerializerBase& serializer);

  UInt32 GetObjNum() const noexcept { return m_obj_num; }
  UInt16 GetGenNum() const noexcept { return m_gen_num; }

 protected:
  // Under a conformance level (findings listed with `obj_num`, the
  // entry's number): positions the input at the object's header, reads it up to its keyword (checking its spacing) and returns
  // the keyword.
  const char* ReadCheckedHeader(UInt64 offset, UInt32 obj_num);
  // Under a conformance level: reads the value after the header and the
  // keyword that follows it (checking that it starts a line); returns it.
  const char* ReadCheckedValue(UInt32 obj_num);

  UInt32 m_obj_num = 0;
  UInt16 m_gen_num = 0;
  bool m_decrypt = true;
};


}  // namespace SDF
}  // namespace zel
