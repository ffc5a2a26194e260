// Collects the layout engine's warnings and errors with their source file
// and line, and writes them as a JSON report.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "Common/AlignedBufferStorage.h"
#include "Common/JsonSerializer.h"
#include "Common/KeyValueSerializerWithImpl.h"
#include "Common/SlabAllocator.h"

namespace zel {

struct FormatArg;

namespace Layout {

class RunInfoSink : public Common::KeyValueSerializerWithImpl {
 public:
  static constexpr Int32 kWarning = 3;
  static constexpr Int32 kError = 4;

  struct Record {
    StringRef message;  // zero-terminated copies in the sink's slabs
    StringRef file;     // the file name of the reporting source, no folders
    Int32 line;
    Int32 level;
    Int32 code;
  };

  RunInfoSink();
  ~RunInfoSink() override;

  // The JSON report: errors under "Errors", warnings under "Warnings", each
  // an array of objects with "msg", "file", "line" and "code", then the
  // named lists, after anything written through the sink's own serializer
  // operations since the call before. Each call reports what arrived since
  // the call before: the messages (of every level) and the lists' texts are
  // emptied. The text stays valid until the next call.
  virtual StringRef GetReport();
  // Each form files one message and answers its code.
  virtual Int32 Report(const StringRef& message, Int32 code, Int32 line, const StringRef& file_path,
                       Int32 level);
  // The list ending at `last`, each item in its default format.
  virtual Int32 Report(const FormatArg& last, Int32 code, Int32 line, const StringRef& file_path,
                       Int32 level);
  // A null message counts as empty.
  virtual Int32 Report(const char* message, Int32 code, Int32 line, const StringRef& file_path,
                       Int32 level);

  // Named lists of texts, written after the messages as arrays of strings
  // in the order of their names; each report empties them. A name keeps
  // its id; an unknown id is ignored.
  Int32 RegisterNamedList(const StringRef& name);
  void AddToNamedList(Int32 id, const StringRef& text);
  UInt32 GetNamedListSize(Int32 id) const noexcept;

  UInt32 GetRecordCount() const noexcept { return m_records.Size(); }
  const Record& GetRecord(UInt32 i) const noexcept { return m_records.Data()[i]; }

  // Writes the messages of one level to `out` as an array under `name`,
  // each an object of "msg", "file", "line" and "code", in the order they
  // arrived, and removes them; nothing at all, not even the key, when
  // there is none. Messages of other levels stay.
  void WriteMessageGroup(Common::KeyValueSerializerBase& out, Int32 level, const StringRef& name);

 private:
  StringRef CopyText(const StringRef& text);
  void WriteNamedLists();

  struct NamedList {
    StringRef name;
    std::vector<StringRef> texts;
  };

  std::unique_ptr<Common::JsonSerializer> m_json;
  std::string m_report;  // the last report taken
  SlabAllocator m_slabs{4096};
  AlignedBufferStorage<Record> m_records;
  std::vector<NamedList> m_lists;  // by id
};

}  // namespace Layout
}  // namespace zel
