/*
 * Builds a tree of PDF objects with a stack that mirrors the open XML elements. A start tag pushes
 * the object made for it, text gathers in one shared buffer, and an end tag pops the object and
 * puts it into the one below, by key in a dictionary or at the end of an array. The end of a data
 * element instead turns the dictionary below it into a stream. The root is not popped by its end
 * tag, so Process finds it alone on the stack after the parse.
 */
#include "FDF/CustomApParser.h"

#include <cstring>
#include <stdexcept>

#include "Common/Exception.h"
#include "Common/UString.h"
#include "Filters/ASCIIHexDecode.h"
#include "Filters/FlateEncode.h"
#include "Filters/ExtBufInputFilter.h"
#include "Filters/FilterReader.h"
#include "SDF/ObjXML.h"
#include "SDF/Objects.h"
#include "SDF/SDFDoc.h"

namespace zel {
namespace FDF {

using SDF::Obj;

namespace {

constexpr const char* kSource = "FDF/CustomApParser";

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

}  // namespace

CustomApParser::CustomApParser(Filters::FilterReader& reader, SDF::SDFDoc& doc)
    : XMLParser(reader, false), m_doc(doc) {}

CustomApParser::~CustomApParser() {
  // After an exception the stack still holds unfinished objects; direct ones are freed here,
  // indirect ones belong to the document.
  for (Entry& e : m_cur_obj) SDF::DeleteIfDirect(e.obj);
}

void CustomApParser::StartElement(const char* name, const char** attributes) {
  m_pending_break = false;
  const char* val = "";
  std::string key;
  for (const char** a = attributes; a && a[0]; a += 2) {
    if (!std::strcmp(a[0], "VAL")) val = a[1];
    else if (!std::strcmp(a[0], "KEY")) key = a[1];
    else if (!std::strcmp(a[0], "ENCODING") || !std::strcmp(a[0], "encoding")) m_ascii = !std::strcmp(a[1], "ASCII");
  }
  // The object form's own factories make the objects; their number errors
  // ("stoi", "stod") end the read as the library's exception.
  SDF::ObjPtr obj;
  bool data_follows = false;
  try {
    obj.reset(SDF::CreateObjFromXMLElement(name, val, data_follows));
  } catch (const std::invalid_argument& e) {
    throw Common::Exception(e.what(), __LINE__, kSource, "SetNewElement", "Invalid %s value '%s'", name, val);
  } catch (const std::out_of_range& e) {
    throw Common::Exception(e.what(), __LINE__, kSource, "SetNewElement", "%s value '%s' out of range", name, val);
  }
  if (!obj)
    throw Common::Exception("i != m_factories.end()", __LINE__, kSource, "SetNewElement",
                            "Unknown SDF element or corrupt custom AP object");
  // The data element gets an entry of its own too, so that EndElement can pop one entry for it as
  // for other elements.
  if (data_follows) m_in_data = true;
  m_cur_obj.push_back(Entry{key, obj.release()});
}

void CustomApParser::CharacterData(const char* text, UInt32 length) {
  bool blank = true, has_break = false;
  for (UInt32 i = 0; i < length; ++i) {
    if (!IsBlank(text[i])) blank = false;
    if (text[i] == '\n' || text[i] == '\r') has_break = true;
  }
  // Blank pieces count as layout between tags and are dropped, but a line break after text is
  // remembered: the pieces "ab", a line break and "cd" give two lines, "ab" and "cd".
  if (blank) {
    // A line break after text: the next line starts on a new line.
    if (has_break && !m_text.empty() && m_text.back() != '\n') m_pending_break = true;
    return;
  }
  if (m_pending_break && !m_text.empty() && m_text.back() != '\n') m_text.push_back('\n');
  m_pending_break = false;
  ZEL_VERIFY(m_text.size() + length <= kMaxCustomApText, "custom appearance text over %u bytes",
             unsigned(kMaxCustomApText));
  m_text.append(text, length);
}

void CustomApParser::CreateStream() {
  Entry& top = m_cur_obj.back();
  if (!top.obj || !top.obj->IsDict() || top.obj->IsIndirect())
    throw Common::Exception("streamPlaceholder->IsDict()", __LINE__, kSource, "createStream",
                            "Invalid custom AP: no dict inside the stream");
  // Ownership leaves the entry before anything below can throw; otherwise the destructor would
  // free the dictionary a second time.
  SDF::ObjPtr dict(top.obj);
  top.obj = nullptr;
  std::string data;
  // Without ASCII encoding the text is hex digits, possibly spaced out: "48 65 6C" gives the three
  // bytes "Hel".
  if (!m_ascii) {
    std::string hex;
    hex.reserve(m_text.size());
    for (char c : m_text)
      if (!IsBlank(c)) hex.push_back(c);
    Filters::ASCIIHexDecode dec(std::make_unique<Filters::ExtBufInputFilter>(StringRef(hex)), 256);
    Filters::FilterReader reader(dec);
    char buf[4096];
    for (size_t n; (n = reader.Read(buf, sizeof buf)) > 0;) data.append(buf, n);
  }
  SDF::ObjPtr filter;
  if (Obj* f = dict->FindObj("Filter")) filter = SDF::ObjPtr(f->Clone());
  Obj* stream;
  if (m_ascii) {
    // The text is stored compressed; the filter list says so (and keeps a
    // filter the XML declared after it).
    stream = m_doc.CreateIndirectStream(StringRef(m_text),
                                        std::make_unique<Filters::FlateEncode>(nullptr, -1, 4096));
  } else {
    stream = m_doc.CreateIndirectStream(StringRef(data));
  }
  Obj* sd = stream->Resolve();
  for (auto it = dict->DictBegin(); it != dict->DictEnd(); ++it) {
    const char* k = it->first->GetName();
    if (!std::strcmp(k, "Filter") || !std::strcmp(k, "Length") || !std::strcmp(k, "DecodeParms")) continue;
    sd->Put(k, it->second->Clone());
  }
  if (filter) {
    if (m_ascii) {
      // Decoding runs through the list from the front, so the compression added here comes first:
      // a declared DCTDecode becomes FlateDecode, DCTDecode.
      SDF::ObjPtr list = SDF::MakeObj<SDF::Array>();
      list->PushBack(SDF::MakeObj<SDF::Name>("FlateDecode"));
      if (filter->IsArray())
        for (UInt32 i = 0; i < filter->Size(); ++i) list->PushBack(filter->GetAt(i)->Clone());
      else
        list->PushBack(filter->Clone());
      sd->Put("Filter", std::move(list));
    } else {
      sd->Put("Filter", std::move(filter));
    }
  }
  // The stream takes the dictionary's place under the same key and joins its parent when the
  // enclosing element ends.
  top.obj = stream;
  m_text.clear();
}

void CustomApParser::EndElement(const char*) {
  m_pending_break = false;
  if (m_cur_obj.size() <= 1) return;
  Entry e = m_cur_obj.back();
  m_cur_obj.pop_back();
  // The popped entry is the data placeholder; the dictionary that describes the stream is now on
  // top, where CreateStream looks for it.
  if (m_in_data) {
    m_in_data = false;
    SDF::DeleteIfDirect(e.obj);
    CreateStream();
    return;
  }
  SDF::ObjPtr obj(e.obj && !e.obj->IsIndirect() ? e.obj : nullptr);
  if (e.obj && e.obj->IsString() && !m_text.empty()) {
    e.obj->SetString(UString(StringRef(m_text)));
    m_text.clear();
  }
  Obj* parent = m_cur_obj.back().obj;
  Obj* value = obj ? obj.release() : e.obj;
  // Keeps a direct value owned until the parent is known to take it, so that the exception below
  // does not leak it.
  SDF::ObjPtr hold(value->IsIndirect() ? nullptr : value);
  if (parent->IsDict()) {
    hold.release();
    parent->Put(e.key.c_str(), value);
  } else if (parent->IsArray()) {
    hold.release();
    parent->PushBack(value);
  } else {
    Obj::IllegalFunctionException(parent, "PushBack");
  }
}

SDF::ObjPtr CustomApParser::Process() {
  ParseToEnd();
  if (m_cur_obj.size() != 1)
    throw Common::Exception("m_curObj.size() == 1", __LINE__, kSource, "Process",
                            "Custom appearance parser logic error: %d objects left on the stack",
                            static_cast<int>(m_cur_obj.size()));
  Obj* root = m_cur_obj.back().obj;
  // Clearing the stack hands the root to the caller; left there, a direct root would be freed by
  // the destructor as well.
  m_cur_obj.clear();
  return SDF::ObjPtr(root);
}

}  // namespace FDF
}  // namespace zel
