#include "SDF/XRefRebuilder.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "SDF/ObjParser.h"
#include "SDF/ParseSupport.h"
#include "SDF/SDFDocImpl.h"

namespace zel {
namespace SDF {

namespace {

constexpr UInt64 kNoOffset = ~UInt64(0);

bool IsNameValue(Obj* o, const char* name) {
  return o && o->IsName() && std::strcmp(o->GetName(), name) == 0;
}

}  // namespace

XRefRebuilderImpl::~XRefRebuilderImpl() {
  m_operand_stack.Clear();
  m_stream.AttachFilter(nullptr);
  m_stream_owner.reset();
}

void XRefRebuilderImpl::XRefResize(SDFDocImpl& doc, UInt32 obj_num) {
  if (obj_num < doc.m_xref.size()) return;
  if (!(obj_num <= 8388607))
    throw Common::Exception("obj_num <= 8388607", __LINE__, __FILE__, "XRefResize", "Bad obj num");
  doc.m_xref.Reserve(UInt64{obj_num} + 1024);
  doc.m_xref.Resize(UInt64{obj_num} + 1);
}

bool XRefRebuilderImpl::ContainerOperator(const char*) {
  const UInt32 stack_size = m_operand_stack.size();
  if (!(stack_size >= 2))
    throw Common::Exception("stack_size>=2", __LINE__, __FILE__, "ContainerOperator",
                            "Reference expects two arguments");
  const Int32 num = m_operand_stack.GetIntAt(stack_size - 2);
  const Int32 gen = m_operand_stack.GetIntAt(stack_size - 1);
  m_operand_stack.Pop();
  m_operand_stack.Pop();
  if (num <= 0) {
    m_operand_stack.PushObj(new Null());
    return true;
  }
  XRefResize(*mp_doc, static_cast<UInt32>(num));
  Indirect** slot = mp_doc->m_xref.GetEntry(static_cast<UInt32>(num));
  if (!*slot) {
    *slot = mp_doc->NewEntry(static_cast<UInt32>(num), static_cast<UInt32>(gen) & 0xFFFF, kNoOffset,
                             Indirect::e_in_use, false);
    (*slot)->SetDirty(true);
  }
  m_operand_stack.PushObj(*slot);
  return true;
}

void XRefRebuilderImpl::RemoveFromSet(StreamSet& set, Indirect* e) {
  set.erase(std::remove(set.begin(), set.end(), e), set.end());
}

void XRefRebuilderImpl::SkipPastEndobj() {
  static const char kKey[] = "endobj";
  int prev = ' ';
  for (int c = m_stream.Get(); c >= 0; c = m_stream.Get()) {
    if (c == 'e' && (IsPdfWhite(prev) || IsPdfDelimiter(prev))) {
      int k = 1;
      while (kKey[k] && m_stream.Peek() == kKey[k]) {
        m_stream.Get();
        ++k;
      }
      if (kKey[k] == '\0') return;
      prev = kKey[k - 1];
      continue;
    }
    prev = c;
  }
}

void XRefRebuilderImpl::Rebuild() {
  XRefTable& table = mp_doc->m_xref;
  table.Clear();
  Filters::Filter* file = mp_doc->GetFile();
  m_stream_owner = file ? file->CreateInputIterator() : nullptr;
  if (!(m_stream_owner.get() && m_stream_owner->CanSeek() && m_stream_owner->IsInputFilter()))
    throw Common::Exception(
        "m_stream_owner.get() && m_stream_owner->CanSeek() && m_stream_owner->IsInputFilter()",
        __LINE__, __FILE__, "Rebuild", "The input filter is not seekable");
  m_stream_owner->Seek(0, Filters::e_begin);
  m_stream.AttachFilter(m_stream_owner.get());
  // A file without a header is still scanned from its start; it counts as
  // a PDF only when the scan finds objects in it.
  bool has_header = true;
  std::string header_error;
  try {
    SkipHeader();
  } catch (const Common::Exception& e) {
    has_header = false;
    header_error = e.GetMessage();
    m_stream.Seek(0);
  }

  StreamSet set;
  ScanLoop(set);
  if (!has_header && table.size() == 0)
    throw Common::Exception("false", __LINE__, __FILE__, "SkipHeader", "%s", header_error.c_str());

  try {
    ScanObjectStreams(set, false);
  } catch (const Common::Exception& e) {
    Common::OnSoftAssertion("false", __LINE__, __FILE__, "Rebuild", e.what());
  }

  // Numbers the scan never saw stay empty slots: they read as free (the
  // missing-object reference) without an entry each, so a small file that
  // names a huge object number does not fill millions of entries.
  for (UInt64 i = 1; i < table.size(); ++i) {
    Indirect** slot = table.GetEntry(i);
    if (*slot && !(*slot)->IsLoaded() && (*slot)->GetOffset() == kNoOffset) {
      (*slot)->SetEntryKind(Indirect::e_free);
      (*slot)->SetOffset(0);
      (*slot)->SetDirty(true);
    }
  }
  if (table.size() == 0) table.Resize(1);
  Indirect** slot0 = table.GetEntry(0);
  if (!*slot0) {
    *slot0 = mp_doc->NewEntry(0, 65535, 0, Indirect::e_free, true);
    (*slot0)->SetRefObj(new Dict());
  } else if (!(*slot0)->IsLoaded()) {
    Common::OnSoftAssertion("false", __LINE__, __FILE__, "Rebuild", "No trailer");
    (*slot0)->SetRefObj(new Dict());
  }
  set.clear();
  m_operand_stack.Clear();
}

void XRefRebuilderImpl::ScanObjectStreams(StreamSet& set, bool clear_when_done) {
  ObjParser* parser = mp_doc->m_obj_parser.get();
  for (Indirect* s : StreamSet(set)) parser->AddObjStmEntries(*s);
  if (clear_when_done) set.clear();
}

void XRefRebuilderImpl::ScanLoop(StreamSet& set) {
  for (;;) {
    try {
      SkipWhiteAndComments();
      m_stream.Commit();
      const Int64 w = m_stream.Tell();
      Int64 candidate = -1;
      const char* kw = ScanToKeyword(candidate);
      const Int64 offset = candidate > 0 ? candidate : w;
      if (kw[0] == '\0') break;
      if (std::strcmp(kw, "xref") == 0) {
        SkipXRefTable(set);
      } else if (std::strcmp(kw, "trailer") == 0) {
        m_operand_stack.Clear();
        m_max_nesting = 0;
        Parser::GetObj();
        FoundTrailer(set, nullptr);
      } else if (std::strcmp(kw, "startxref") == 0) {
        m_operand_stack.Clear();
        Parser::GetObj();
        m_stream.Commit();
        const Int64 after = m_stream.Tell();
        m_operand_stack.Clear();
        Int64 cand2 = -1;
        const char* kw2 = ScanToKeyword(cand2);
        if (std::strcmp(kw2, "obj") == 0 && m_operand_stack.size() == 2)
          ProcessObject(set, cand2 > 0 ? cand2 : after);
        else if (kw2[0] == '\0')
          break;
      } else if (std::strcmp(kw, "obj") == 0 && m_operand_stack.size() >= 2) {
        ProcessObject(set, offset);
      }
    } catch (const Common::Exception& e) {
      Common::OnSoftAssertion("false", __LINE__, __FILE__, "Rebuild", e.what());
      break;
    }
  }
}

void XRefRebuilderImpl::ProcessObject(StreamSet& set, Int64 offset) {
  for (;;) {
    UInt32 num = 0;
    UInt16 gen = 0;
    const char* kw = nullptr;
    Int64 next_header = -1;
    try {
      const UInt32 n = m_operand_stack.size();
      num = static_cast<UInt32>(m_operand_stack.GetNonNegativeIntAt(n - 2));
      gen = static_cast<UInt16>(m_operand_stack.GetNonNegativeIntAt(n - 1) & 0xFFFF);
      XRefResize(*mp_doc, num);
      m_operand_stack.Clear();
      m_max_nesting = 0;
      bool first = true;
      while (Parser::GetObj()) {
        if (first) {
          first = false;
          SkipWhiteAndComments();
          m_stream.Commit();
          next_header = m_stream.Tell();
        }
      }
      kw = Token();
    } catch (const Common::Exception&) {
      // The body cannot be read: skip the object.
      m_operand_stack.Clear();
      SkipPastEndobj();
      return;
    }

    if (std::strcmp(kw, "endobj") == 0) {
      RecordObject(set, num, gen, offset, nullptr);
      return;
    }
    if (std::strcmp(kw, "obj") == 0) {
      // No "endobj": the next header was just read.
      RecordObject(set, num, gen, offset, nullptr);
      if (m_operand_stack.size() < 2) return;
      offset = next_header >= 0 ? next_header : offset;
      continue;
    }
    if (std::strcmp(kw, "stream") != 0)
      throw Common::Exception("false", __LINE__, __FILE__, "Rebuild", "Unexpected operator encountered");

    bool crlf = false;
    if (m_stream.Get() == '\r' && m_stream.Peek() == '\n') {
      m_stream.Get();
      crlf = true;
    }
    if (!(m_operand_stack.size() == 1))
      throw Common::Exception("m_operand_stack.size() == 1", __LINE__, __FILE__, "Rebuild",
                              "Stream expects a dictionary as an argument");
    if (!(m_operand_stack.BackRef() && m_operand_stack.BackRef()->IsDict()))
      throw Common::Exception("m_operand_stack.BackRef() && m_operand_stack.BackRef()->IsDict()",
                              __LINE__, __FILE__, "Rebuild", "Stream expects a dictionary as an argument");
    m_stream.Commit();
    const UInt64 data_start = static_cast<UInt64>(m_stream.Tell());
    Dict* dict = static_cast<Dict*>(m_operand_stack.GetObjAt(0));
    m_operand_stack.Release(0);
    m_operand_stack.Pop();
    ObjPtr stm(new FileStream(dict, data_start, num, gen, false));

    // Find "endstream", remembering the two bytes before it.
    static const char kEnd[] = "endstream";
    int before1 = -1, before2 = -1;
    Int64 end_pos = -1;
    for (;;) {
      const int byte = m_stream.Get();
      if (!(byte != EOF))
        throw Common::Exception("byte != EOF", __LINE__, __FILE__, "Rebuild", "Unexpected end of stream");
      if (byte == 'e') {
        int k = 1;
        while (kEnd[k] && m_stream.Peek() == kEnd[k]) {
          m_stream.Get();
          ++k;
        }
        if (kEnd[k] == '\0') {
          m_stream.Commit();
          end_pos = m_stream.Tell() - 9;
          break;
        }
        // 'e' and kEnd[1..k-1] were consumed.
        if (k >= 2) {
          before2 = kEnd[k - 2];
          before1 = kEnd[k - 1];
        } else {
          before2 = before1;
          before1 = 'e';
        }
        continue;
      }
      before2 = before1;
      before1 = byte;
    }
    const int next = SkipWhiteAndComments();
    bool has_endobj = false;
    if (next == 'e') {
      static const char kObj[] = "endobj";
      int j = 0;
      while (kObj[j] && m_stream.Peek() == kObj[j]) {
        m_stream.Get();
        ++j;
      }
      has_endobj = kObj[j] == '\0';
    }
    if (!has_endobj) crlf = false;
    // The line end before "endstream" is not data; an empty stream has none.
    Int64 len = end_pos - static_cast<Int64>(data_start);
    if (len > 0 && (before1 == '\n' || before1 == '\r')) {
      --len;
      if (crlf && len > 0 && before1 == '\n' && before2 == '\r') --len;
    }
    if (len < 0) len = 0;
    stm->Put("Length", new Number(static_cast<double>(len)));

    Obj* type = stm->FindObj("Type");
    if (IsNameValue(type, "XRef")) {
      Obj* raw = stm.get();
      if (FoundTrailer(set, raw)) {
        stm.release();
        mp_doc->m_parse.xref_stream = true;
        return;
      }
    }
    if (IsNameValue(type, "ObjStm")) {
      Indirect** slot = mp_doc->m_xref.GetEntry(num);
      if (*slot) {
        RemoveFromSet(set, *slot);
        (*slot)->UnloadRefObj();
        (*slot)->SetRefObj(stm.release());
      } else {
        *slot = mp_doc->NewEntry(num, gen, static_cast<UInt64>(offset), Indirect::e_in_use, true);
        (*slot)->SetRefObj(stm.release());
      }
      if (std::find(set.begin(), set.end(), *slot) == set.end()) set.push_back(*slot);
      return;
    }
    RecordObject(set, num, gen, offset, stm.release());
    return;
  }
}

void XRefRebuilderImpl::RecordObject(StreamSet& set, UInt32 num, UInt16 gen, Int64 offset, Obj* stream) {
  ObjPtr owned(stream);
  Indirect** slot = mp_doc->m_xref.GetEntry(num);
  if (*slot) {
    RemoveFromSet(set, *slot);
    (*slot)->UnloadRefObj();
    (*slot)->SetOffset(static_cast<UInt64>(offset));
    (*slot)->SetGenNum(gen);
    (*slot)->SetEntryKind(Indirect::e_in_use);
  } else {
    *slot = mp_doc->NewEntry(num, gen, static_cast<UInt64>(offset), Indirect::e_in_use, true);
  }
  if (owned) (*slot)->SetRefObj(owned.release());
}

void XRefRebuilderImpl::SkipXRefTable(StreamSet& set) {
  const char* opr_str = ReadObjects();
  while (opr_str[0] != '\0' && opr_str[0] != 't') opr_str = ReadObjects();
  if (!(std::strncmp(opr_str, "trailer", 7) == 0))
    throw Common::Exception(
        "opr_str[0] == 't' && opr_str[1] == 'r' && opr_str[2] == 'a' && opr_str[3] == 'i' && "
        "opr_str[4] == 'l' && opr_str[5] == 'e' && opr_str[6] == 'r'",
        __LINE__, __FILE__, "SkipXRefTable", "Trailer expected.");
  m_operand_stack.Clear();
  m_max_nesting = 0;
  Parser::GetObj();
  FoundTrailer(set, nullptr);
}

bool XRefRebuilderImpl::FoundTrailer(StreamSet& set, Obj* trailer) {
  const bool from_stack = trailer == nullptr;
  if (from_stack) {
    if (m_operand_stack.size() == 0)
      throw Common::Exception("!m_operand_stack.size()==0", __LINE__, __FILE__, "FoundTrailer",
                              "rebuild error");
    trailer = m_operand_stack.BackRef();
  }
  if (!(trailer->IsDict() || trailer->IsStream()))
    throw Common::Exception("direct_obj->IsDict() || direct_obj->IsStream()", __LINE__, __FILE__,
                            "FoundTrailer", "rebuild error");
  try {
    ScanObjectStreams(set, true);
  } catch (const Common::Exception& e) {
    Common::OnSoftAssertion("false", __LINE__, __FILE__, "FoundTrailer", e.what());
  }
  XRefTable& table = mp_doc->m_xref;
  if (table.size() == 0) {
    table.Resize(1);
  } else if (*table.GetEntry(0) && trailer->FindObj("Prev")) {
    return false;
  }
  Indirect** slot0 = table.GetEntry(0);
  if (!*slot0) *slot0 = mp_doc->NewEntry(0, 65535, 0, Indirect::e_free, true);
  if (from_stack) trailer = m_operand_stack.PopObj();
  (*slot0)->SetRefObj(trailer);
  return true;
}

}  // namespace SDF
}  // namespace zel
