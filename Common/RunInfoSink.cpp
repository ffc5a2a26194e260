#include "Common/RunInfoSink.h"

#include <algorithm>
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

Int32 RunInfoSink::Report(const StringRef& message, Int32 code, Int32 line, const StringRef& file_path,
                          Int32 level) {
  Record record{CopyText(message), CopyText(FileNameOf(file_path)), line, level, code};
  m_records.PushBack(record);
  return code;
}

Int32 RunInfoSink::Report(const FormatArg& last, Int32 code, Int32 line, const StringRef& file_path,
                          Int32 level) {
  FlexStringStream<128> text;
  const StringRef message = ClearAndFormat(last, text);
  return Report(message, code, line, file_path, level);
}

Int32 RunInfoSink::Report(const char* message, Int32 code, Int32 line, const StringRef& file_path,
                          Int32 level) {
  return Report(StringRef(message), code, line, file_path, level);
}

void RunInfoSink::WriteMessageGroup(Common::KeyValueSerializerBase& out, Int32 level, const StringRef& name) {
  bool open = false;
  for (UInt32 i = 0; i < m_records.Size(); ++i) {
    const Record& r = m_records.Data()[i];
    if (r.level != level) continue;
    if (!open) {
      out.StartArray(name);
      open = true;
    }
    out.StartObject(StringRef());
    out.PutText(StringRef("msg"), r.message);
    out.PutText(StringRef("file"), r.file);
    out.PutInt32(StringRef("line"), r.line);
    out.PutUInt32(StringRef("code"), static_cast<UInt32>(r.code));
    out.EndObject();
  }
  if (!open) return;
  out.EndArray();
  // The others stay, in their order (their texts stay in the slabs).
  std::vector<Record> rest;
  for (UInt32 i = 0; i < m_records.Size(); ++i)
    if (m_records.Data()[i].level != level) rest.push_back(m_records.Data()[i]);
  m_records.Clear();
  for (const Record& r : rest) m_records.PushBack(r);
}

Int32 RunInfoSink::RegisterNamedList(const StringRef& name) {
  for (size_t i = 0; i < m_lists.size(); ++i) {
    if (m_lists[i].name == name) return static_cast<Int32>(i);
  }
  m_lists.push_back(NamedList{CopyText(name), {}});
  return static_cast<Int32>(m_lists.size() - 1);
}

void RunInfoSink::AddToNamedList(Int32 id, const StringRef& text) {
  if (id < 0 || static_cast<size_t>(id) >= m_lists.size()) return;
  m_lists[static_cast<size_t>(id)].texts.push_back(CopyText(text));
}

UInt32 RunInfoSink::GetNamedListSize(Int32 id) const noexcept {
  if (id < 0 || static_cast<size_t>(id) >= m_lists.size()) return 0;
  return static_cast<UInt32>(m_lists[static_cast<size_t>(id)].texts.size());
}

void RunInfoSink::WriteNamedLists() {
  std::vector<const NamedList*> order;
  for (const NamedList& list : m_lists) order.push_back(&list);
  std::stable_sort(order.begin(), order.end(), [](const NamedList* a, const NamedList* b) {
    return std::lexicographical_compare(a->name.begin(), a->name.end(), b->name.begin(), b->name.end(),
                                        [](char x, char y) { return Byte(x) < Byte(y); });
  });
  Common::KeyValueSerializerBase& out = *m_json;
  for (const NamedList* list : order) {
    if (list->texts.empty()) continue;
    out.StartArray(list->name);
    for (const StringRef& text : list->texts) out.PutText(StringRef(), text);
    out.EndArray();
  }
  for (NamedList& list : m_lists) list.texts.clear();
}

StringRef RunInfoSink::GetReport() {
  // The groups follow whatever callers wrote through the sink since the
  // last report, in the same object.
  WriteMessageGroup(*m_json, kError, StringRef("Errors"));
  WriteMessageGroup(*m_json, kWarning, StringRef("Warnings"));
  WriteNamedLists();
  // What was reported goes, and so do messages of no reported level: the
  // next report holds only what arrives after this one. The text is kept
  // here and the serializer starts a fresh object at once, so that writes
  // made after this report go into the next one.
  m_records.Clear();
  const StringRef result = m_json->GetResult();
  m_report.assign(result.Data() != nullptr ? result.Data() : "", result.size());
  m_json->Reset();
  return StringRef(m_report.data(), static_cast<UInt32>(m_report.size()));
}

}  // namespace Layout
}  // namespace zel
