#include "Common/RunInfoSink.h"

#include <cstring>

#include "Common/FormatArg.h"
#include "Common/StringStream.h"

namespace zel {
namespace Layout {

namespace {

// The part after the last '/' or '\'.
StringRef FileNameOf(StringRef path) {
  UInt32 start = 0;
  for (UInt32 i = 0; i < path.size(); ++i) {
    if (path[i] == '/' || path[i] == '\\') start = i + 1;
  }
  StringRef name = path.SubStr(static_cast<int>(start));
  if (name.StartsWithChar('/') || name.StartsWithChar('\\')) name.RemovePrefix(1);
  return name;
}

}  // namespace

RunInfoSink::RunInfoSink() : m_json(std::make_unique<Common::JsonSerializer>(true, false, true)) {
  SetImpl(m_json.get());
}

RunInfoSink::~RunInfoSink() {
  ResetImpl();
  m_records.DestroyItems();
}

StringRef RunInfoSink::CopyText(const StringRef& text) {
  char* copy = static_cast<char*>(m_slabs.Allocate(size_t{text.size()} + 1));
  if (!text.empty()) std::memcpy(copy, text.Data(), text.size());
  copy[text.size()] = '\0';
  return StringRef(copy, copy + text.size());
}

void RunInfoSink::Report(const StringRef& message, Int32 code, Int32 line, const StringRef& file_path,
                         Int32 level) {
  Record record{CopyText(message), CopyText(FileNameOf(file_path)), line, level, code};
  m_records.PushBack(record);
}

void RunInfoSink::Report(const FormatArg& last, Int32 code, Int32 line, const StringRef& file_path,
                         Int32 level) {
  FlexStringStream<128> text;
  const StringRef message = ClearAndFormat(last, text);
  Report(message, code, line, file_path, level);
}

void RunInfoSink::Report(const char* message, Int32 code, Int32 line, const StringRef& file_path,
                         Int32 level) {
  Report(StringRef(message), code, line, file_path, level);
}

void RunInfoSink::WriteGroup(const char* name, Int32 level) {
  Common::KeyValueSerializerBase& out = *m_json;
  bool open = false;
  for (UInt32 i = 0; i < m_records.Size(); ++i) {
    const Record& r = m_records.Data()[i];
    if (r.level != level) continue;
    if (!open) {
      out.StartArray(StringRef(name));
      open = true;
    }
    out.StartObject(StringRef());
    out.PutText(StringRef("msg"), r.message);
    out.PutText(StringRef("file"), r.file);
    out.PutInt32(StringRef("line"), r.line);
    out.PutUInt32(StringRef("code"), static_cast<UInt32>(r.code));
    out.EndObject();
  }
  if (open) out.EndArray();
}

StringRef RunInfoSink::GetReport() {
  m_json->Reset();
  WriteGroup("Errors", kError);
  WriteGroup("Warnings", kWarning);
  return m_json->GetResult();
}

}  // namespace Layout
}  // namespace zel
