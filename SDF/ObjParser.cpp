#include "SDF/ObjParser.h"

#include <cstring>
#include <limits>
#include <string>

#include "Common/KeyValueSerializerBase.h"
#include "SDF/ParseSupport.h"
#include "SDF/ObjStmParser.h"
#include "SDF/SDFDocImpl.h"

namespace zel {
namespace SDF {

namespace {

// Nested loads (a stream's /Length inside an object stream whose own data
// needs another object ...) are bounded so that cycles end with an error.
constexpr int kMaxLoadDepth = 48;
thread_local int t_load_depth = 0;

struct LoadDepthGuard {
  LoadDepthGuard() {
    if (++t_load_depth > kMaxLoadDepth) {
      --t_load_depth;
      throw Common::Exception("t_load_depth <= kMaxLoadDepth", __LINE__, __FILE__, "GetObj",
                              "Object loading nests too deeply (reference cycle?)");
    }
  }
  ~LoadDepthGuard() { --t_load_depth; }
};

}  // namespace

bool ObjParser::ContainerOperator(const char* token) {
  if (std::strcmp(token, "R") != 0) return false;
  const UInt32 stack_size = m_operand_stack.size();
  if (!(ContainerOperandCount() >= 2))
    throw Common::Exception("stack_size>=2", __LINE__, __FILE__, __func__,
                            "Reference expects two arguments");
  Int32 num = -1;
  // A reference no object can answer is null for its entry alone; the
  // object that holds it still loads.
  const bool in_range = m_operand_stack.GetReferenceAt(stack_size - 2, num);
  m_operand_stack.Pop();
  m_operand_stack.Pop();
  if (!in_range || num < 0)
    m_operand_stack.PushObj(NewNull());
  else
    m_operand_stack.PushObj(mp_doc->GetObj(static_cast<UInt32>(num)));
  return true;
}

bool ObjParser::StepOverLexFault(const char* message) { return std::strcmp(message, "Bad key") == 0; }

void ObjParser::DecryptString(std::vector<Byte>& bytes) {
  if (!mp_doc || !m_decrypt) return;
  if (SecurityHandler* h = mp_doc->GetSecurityHandler()) h->DecryptString(bytes, m_obj_num, m_gen_num);
}

void ObjParser::GetObj(Indirect& entry) {
  LoadDepthGuard depth;
  const Indirect::EntryKind kind = entry.GetEntryKind();
  if (kind == Indirect::e_in_use) {
    entry.SetRefObj(ReadObjectAt(entry.GetOffset(), entry.GetObjNum(), entry.GetGenNum(), true));
    return;
  }
  if (kind == Indirect::e_compressed) {
    const UInt64 cs_obj_num = entry.GetOffset();
    if (!(cs_obj_num < mp_doc->GetXRef().size()))
      throw Common::Exception("cs_obj_num < mp_doc->GetXRef().size()", __LINE__, __FILE__, "GetObj",
                              "Bad obj stream");
    Indirect* ind_obj_stm = *mp_doc->GetXRef().GetEntry(cs_obj_num);
    if (!(ind_obj_stm && ind_obj_stm != &entry && ind_obj_stm->GetEntryKind() == Indirect::e_in_use &&
          ind_obj_stm->IsStream()))
      throw Common::Exception(
          "ind_obj_stm && ind_obj_stm->GetField1() == 1 && ind_obj_stm->IsStream()", __LINE__,
          __FILE__, "GetObj", "Bad obj stream");
    // PDF/A-1 allows no object streams.
    RecordObjectFinding(mp_doc, Finding::e_compressed_object, kPdfA1Levels, ind_obj_stm->GetObjNum());
    LoadCompressedObject(entry, *ind_obj_stm);
    return;
  }
  throw Common::Exception("false", __LINE__, __FILE__, "GetObj", "Unknown object type");
}

namespace {

inline bool IsLineEnd(int c) noexcept { return c == '\r' || c == '\n'; }
inline bool IsDecimalDigit(int c) noexcept { return c >= '0' && c <= '9'; }

}  // namespace

const char* ObjParser::ReadCheckedHeader(UInt64 offset, UInt32 obj_num) {
  m_operand_stack.Clear();
  m_max_nesting = 0;
  // The object must start a line: a line end before it, a digit after.
  if (offset == 0) {
    m_stream.Seek(0);
    RecordObjectFinding(mp_doc, Finding::e_object_start, kAnyPdfALevel, obj_num);
  } else {
    m_stream.Seek(static_cast<Int64>(offset - 1));
    if (IsLineEnd(m_stream.Get())) {
      while (IsLineEnd(m_stream.Peek())) m_stream.Get();
      if (!IsDecimalDigit(m_stream.Peek()))
        RecordObjectFinding(mp_doc, Finding::e_object_start, kAnyPdfALevel, obj_num);
    } else {
      RecordObjectFinding(mp_doc, Finding::e_object_start, kAnyPdfALevel, obj_num);
    }
  }
  // One space after each number, then the generation and the keyword.
  const auto one_space_then = [this, obj_num](bool (*next)(int), Finding finding) {
    const bool spaced = m_stream.Peek() == ' ' && (m_stream.Get(), next(m_stream.Peek()));
    if (!spaced) RecordObjectFinding(mp_doc, finding, kAnyPdfALevel, obj_num);
  };
  if (!Parser::GetObj()) throw Common::Exception("false", __LINE__, __FILE__, "GetObj", "Object header not found");
  one_space_then(IsDecimalDigit, Finding::e_object_number_space);
  if (!Parser::GetObj()) throw Common::Exception("false", __LINE__, __FILE__, "GetObj", "Object header not found");
  one_space_then([](int c) { return c == 'o'; }, Finding::e_generation_space);
  return LexUpToKeyword();
}

const char* ObjParser::ReadCheckedValue(UInt32 obj_num) {
  m_operand_stack.Clear();
  m_max_nesting = 0;
  // Without a value the keyword read closes the object.
  if (!Parser::GetObj()) return Token();
  for (int c = m_stream.Peek(); c >= 0 && IsPdfWhite(c) && !IsLineEnd(c); c = m_stream.Peek()) m_stream.Get();
  bool after_line_end = false;
  while (IsLineEnd(m_stream.Peek())) {
    m_stream.Get();
    after_line_end = true;
  }
  // The keyword must start the line: nothing between the line ends and it.
  const int next = m_stream.Peek();
  const bool starts_line = after_line_end && !IsPdfWhite(next) && next != '%';
  const UInt32 values = m_operand_stack.size();
  const char* kw = LexUpToKeyword();
  if (kw[0] == 'e' && !(starts_line && m_operand_stack.size() == values))
    RecordObjectFinding(mp_doc, Finding::e_endobj_line, kAnyPdfALevel, obj_num);
  return kw;
}

Obj* ObjParser::ReadObjectAt(UInt64 offset, UInt32 obj_num, UInt16 gen_num, bool check_syntax) {
  LoadDepthGuard depth;
  if (offset > static_cast<UInt64>(std::numeric_limits<Int64>::max()))
    throw Common::Exception("false", __LINE__, __FILE__, "GetObj", "Object header not found");
  const bool checked = check_syntax && kAnyPdfALevel.Contains(CheckedLevel());
  const char* kw;
  if (checked) {
    kw = ReadCheckedHeader(offset, obj_num);
  } else {
    m_stream.Seek(static_cast<Int64>(offset));
    kw = ReadObjects();
  }
  if (!(kw[0] == 'o' && kw[1] == 'b' && kw[2] == 'j'))
    throw Common::Exception("false", __LINE__, __FILE__, "GetObj", "Object header not found");
  if (!(m_operand_stack.size() == 2))
    throw Common::Exception("m_operand_stack.size() == 2", __LINE__, __FILE__, "GetObj",
                            "Operator obj expects two arguments");
  m_obj_num = static_cast<UInt32>(m_operand_stack.GetPositiveIntAt(0));
  m_gen_num = static_cast<UInt16>(m_operand_stack.GetNonNegativeIntAt(1) & 0xFFFF);
  if (m_obj_num != obj_num || m_gen_num != gen_num)
    Common::OnSoftAssertion("false", __LINE__, __FILE__, "GetObj", "Object numbers don't match");

  if (checked && !IsLineEnd(m_stream.Peek()))
    RecordObjectFinding(mp_doc, Finding::e_obj_line_end, kAnyPdfALevel, obj_num);

  kw = checked ? ReadCheckedValue(obj_num) : ReadObjects();
  if (std::strncmp(kw, "stream", 6) == 0) {
    // The data start after the end of the "stream" line.
    bool lf_or_crlf = false;
    for (int c = m_stream.Get(), first = c; c >= 0; c = m_stream.Get()) {
      if (c == '\r') {
        if (m_stream.Peek() == '\n') {
          m_stream.Get();
          lf_or_crlf = c == first;
        }
        break;
      }
      if (c == '\n' || c == '\0') {
        lf_or_crlf = c == '\n' && c == first;
        break;
      }
    }
    if (checked && !lf_or_crlf)
      RecordObjectFinding(mp_doc, Finding::e_stream_line_end, kPdfA1To3Levels, obj_num);
    if (!(m_operand_stack.size() == 1 && m_operand_stack.BackRef()->IsDict()))
      throw Common::Exception("m_operand_stack.size() == 1 && m_operand_stack.BackRef()->IsDict()",
                              __LINE__, __FILE__, "GetObj",
                              "Stream expects a dictionary as an argument");
    Dict* dict = static_cast<Dict*>(m_operand_stack.GetObjAt(0));
    const UInt64 data_start = static_cast<UInt64>(m_stream.Tell());
    m_operand_stack.Release(0);
    m_operand_stack.Pop();
    FileStream* stm = nullptr;
    try {
      stm = new FileStream(dict, data_start, m_obj_num, m_gen_num, false);
    } catch (...) {
      DeleteObj(dict);
      throw;
    }
    m_operand_stack.PushObj(stm);
  } else if (checked && !IsLineEnd(m_stream.Peek())) {
    RecordObjectFinding(mp_doc, Finding::e_endobj_line_end, kAnyPdfALevel, obj_num);
  }
  if (m_operand_stack.empty()) m_operand_stack.PushNull();
  Obj* value = m_operand_stack.GetObjAt(0);
  m_operand_stack.Release(0);
  // Objects after the value are dropped now, while the entries they may
  // refer to still exist.
  m_operand_stack.Clear();
  return value;
}

void ObjParser::LoadCompressedObject(Indirect& indirect_obj, Indirect& obj_stm) {
  LoadCompressedObjects(obj_stm, &indirect_obj);
  if (!indirect_obj.IsLoaded())
    throw Common::Exception("indirect_obj.IsLoaded()", __LINE__, __FILE__, "LoadCompressedObject",
                            "Bad obj stream");
}

void ObjParser::LoadCompressedObjects(Indirect& obj_stm, const Indirect* wanted) {
  ObjStmParser p(obj_stm, mp_doc, false);
  const UInt32 k = obj_stm.GetObjNum();
  const UInt64 n = p.GetN() > 0 ? static_cast<UInt64>(p.GetN()) : 0;
  bool restarted = false;
  UInt32 restarts = 0;
  for (UInt64 i = 0; i < n;) {
    const UInt32 pair = p.GetCursor();
    if (pair >= p.GetPairCount()) break;
    const UInt32 objnum = p.GetObjNumAt(pair);
    if (objnum == 0) {
      p.SkipPair();
      ++i;
      continue;
    }
    if (!(objnum < UInt32(mp_doc->GetXRef().size())))
      throw Common::Exception("objnum<UInt32(mp_doc->GetXRef().size())", __LINE__, __FILE__,
                              "LoadCompressedObjects", "Bad obj stream");
    Indirect* e = *mp_doc->GetXRef().GetEntry(objnum);
    if (!e) throw Common::Exception("false", __LINE__, __FILE__, "LoadCompressedObjects", "Bad obj stream");
    if (e->IsLoaded() || e->GetEntryKind() != Indirect::e_compressed || e->GetOffset() != k) {
      p.SkipPair();
      ++i;
      continue;
    }
    Obj* o = p.GetNextObj();
    if (o) {
      e->SetRefObj(o);
      e->SetGenNum(0);
      restarted = false;
      ++i;
      continue;
    }
    // Behind the reading position: read the data again once; an object
    // that even a fresh pass cannot reach (negative /First) stays unloaded,
    // as do the others once this pass has restarted often enough.
    if (restarted || (restarts >= ObjStmParser::kMaxRestarts && e != wanted)) {
      p.SkipPair();
      restarted = false;
      ++i;
      continue;
    }
    p.Restart(pair);
    ++restarts;
    restarted = true;
  }
}

void ObjParser::WriteObjStmObjects(Indirect& obj_stm, Common::KeyValueSerializerBase& serializer) {
  ObjStmParser p(obj_stm, obj_stm.GetDocImpl(), false);
  if (p.GetN() <= 0) return;
  serializer.StartObject("objects");
  for (UInt32 pair = p.GetCursor(); pair < p.GetPairCount(); pair = p.GetCursor()) {
    const std::string key = "obj_" + std::to_string(p.GetObjNumAt(pair));
    ObjPtr obj(p.GetNextObj());
    if (!obj) {
      p.SkipPair();  // behind the reading position: the soft check fired
      continue;
    }
    obj->SerializeTo(serializer, StringRef(key));
  }
  serializer.EndObject();
}

void ObjParser::AddObjStmEntries(Indirect& obj_stm) {
  ObjStmParser p(obj_stm, mp_doc, true);
  const UInt32 m = obj_stm.GetObjNum();
  const UInt64 n = p.GetN() > 0 ? static_cast<UInt64>(p.GetN()) : 0;
  bool restarted = false;
  UInt32 restarts = 0;
  for (UInt64 i = 0; i < n;) {
    const UInt32 pair = p.GetCursor();
    if (pair >= p.GetPairCount()) break;
    const UInt32 d = p.GetObjNumAt(pair);
    if (d == 0 || d == m) {
      p.SkipPair();
      ++i;
      continue;
    }
    ObjStmParser::XRefResize(*mp_doc, d);
    Indirect** slot = mp_doc->GetXRef().GetEntry(d);
    if (*slot) {
      (*slot)->SetEntryKind(Indirect::e_compressed);
      (*slot)->SetOffset(m);
    } else {
      *slot = mp_doc->NewEntry(d, static_cast<UInt16>(pair), m, Indirect::e_compressed, true);
    }
    Indirect* e = *slot;
    if (e->IsLoaded()) {
      p.SkipPair();
      ++i;
      continue;
    }
    Obj* o = p.GetNextObj();
    if (o) {
      e->SetRefObj(o);
      e->SetGenNum(0);
      restarted = false;
      ++i;
      continue;
    }
    const Int64 start = p.GetFirst() + static_cast<Int64>(p.GetOffsetAt(pair));
    if (!restarted && start >= p.GetFirst() && start < static_cast<Int64>(p.Consumed())) {
      // Past the restarts of one pass the entry stays listed, unloaded: it
      // is read on demand by a pass of its own.
      if (restarts >= ObjStmParser::kMaxRestarts) {
        p.SkipPair();
        ++i;
        continue;
      }
      p.Restart(pair);
      ++restarts;
      restarted = true;
      continue;
    }
    e->SetEntryKind(Indirect::e_free);
    e->SetGenNum(0);
    p.SkipPair();
    restarted = false;
    ++i;
  }
}

ObjPtr ReparseRawObject(const Indirect& entry) {
  SDFDocImpl* doc = entry.GetDocImpl();
  if (!(doc && doc->GetFile()))
    throw Common::Exception("doc && doc->GetFile()", __LINE__, __FILE__, "ReparseRawObject",
                            "Document is not attached to a file");
  if (entry.GetEntryKind() == Indirect::e_in_use) {
    Filters::Filter::Ptr input = doc->GetFile()->CreateInputIterator();
    if (!input)
      throw Common::Exception("input", __LINE__, __FILE__, "ReparseRawObject",
                              "The document's file cannot be read twice");
    ObjParser parser(doc, input.get());
    parser.SetDecryption(false);
    return ObjPtr(parser.ReadObjectAt(entry.GetOffset(), entry.GetObjNum(), entry.GetGenNum()));
  }
  if (entry.GetEntryKind() == Indirect::e_compressed && entry.GetOffset() < doc->GetXRef().size()) {
    Indirect* stm = *doc->GetXRef().GetEntry(entry.GetOffset());
    if (stm && stm != &entry && stm->GetEntryKind() == Indirect::e_in_use && stm->IsStream()) {
      ObjStmParser p(*stm, doc, false);
      for (UInt32 pair = p.GetCursor(); pair < p.GetPairCount(); pair = p.GetCursor()) {
        if (p.GetObjNumAt(pair) != entry.GetObjNum()) {
          p.SkipPair();
          continue;
        }
        if (Obj* o = p.GetNextObj()) return ObjPtr(o);
        Common::OnSoftAssertion("false", __LINE__, __FILE__, "LoadCompressedObject",
                                "Invalid object offset in compressed object stream");
        p.SkipPair();
      }
    }
    throw Common::Exception("false", __LINE__, __FILE__, "LoadCompressedObject",
                            "Could not locate expected object in object stream");
  }
  throw Common::Exception("false", __LINE__, __FILE__, "GetObj", "Unknown object type");
}

UInt64 CalcStmLength(Filters::FilterReader& reader, bool allow_empty) {
  Common::OnSoftAssertion("false", __LINE__, __FILE__, "CalcStmLength", "Bad stream");
  const Int64 s = reader.Tell();
  static const char kEnd[] = "endstream";
  UInt64 w = 0;
  for (;;) {
    int c = reader.Get();
    if (c < 0) {
      if (allow_empty) return 0;
      throw Common::Exception("byte != EOF", __LINE__, __FILE__, "CalcStmLength",
                              "Unexpected end of stream");
    }
    if (c == 'e') {
      int k = 1;
      while (kEnd[k] && reader.Peek() == kEnd[k]) {
        reader.Get();
        ++k;
      }
      if (kEnd[k] == '\0') {
        const Int64 u = reader.Tell();
        // Whitespace and comments, then "endobj".
        int b = reader.SkipWhile(kPdfWhiteTable);
        while (b == '%') {
          while (b >= 0 && b != '\r' && b != '\n') b = reader.Get();
          b = reader.SkipWhile(kPdfWhiteTable);
        }
        static const char kObj[] = "endobj";
        int j = 0;
        while (kObj[j] && reader.Peek() == kObj[j]) {
          reader.Get();
          ++j;
        }
        if (kObj[j] == '\0') {
          const Int64 len = u - 9 - static_cast<Int64>(w) - s;
          return len > 0 ? static_cast<UInt64>(len) : 0;
        }
      }
      w = 0;
      continue;
    }
    w = IsPdfWhite(c) ? w + 1 : 0;
  }
}

}  // namespace SDF
}  // namespace zel
