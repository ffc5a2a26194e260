#include "SDF/XRefRebuilder.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <string>

#include "SDF/NumberConvert.h"
#include "SDF/ObjParser.h"
#include "SDF/ParseSupport.h"
#include "SDF/SDFDocImpl.h"
#include "SDF/Stream.h"
#include "SDF/XRefParser.h"

namespace zel {
namespace SDF {

namespace {

constexpr UInt64 kNoOffset = ~UInt64(0);

bool IsNameValue(Obj* o, const char* name) {
  return o && o->IsName() && std::strcmp(o->GetName(), name) == 0;
}

// A dictionary's value for a key as it stands: a reference is returned
// without asking whether its object is null, which would load it from a
// table still being built.
Obj* RawEntry(Obj* container, const char* key) {
  if (!container) return nullptr;
  if (container->IsStream()) return RawEntry(&static_cast<Stream*>(container)->GetDict(), key);
  if (!container->IsDict()) return nullptr;
  const Dict& dict = static_cast<Dict&>(*container);
  const Name name(key);
  const auto found = dict.Entries().find(const_cast<Name*>(&name));
  return found == dict.Entries().end() ? nullptr : found->second;
}

}  // namespace

XRefRebuilderImpl::~XRefRebuilderImpl() {
  m_operand_stack.Clear();
  m_stream.AttachFilter(nullptr);
  m_stream_owner.reset();
}

void XRefRebuilderImpl::XRefResize(SDFDocImpl& doc, UInt32 obj_num) {
  if (obj_num < doc.GetXRef().size()) return;
  if (!(obj_num <= kMaxFileObjNum))
    throw Common::Exception("obj_num <= 8388607", __LINE__, __FILE__, "XRefResize", "Bad obj num");
  doc.GetXRef().Reserve(UInt64{obj_num} + 1024);
  doc.GetXRef().Resize(UInt64{obj_num} + 1);
}

bool XRefRebuilderImpl::StepOverLexFault(const char* message) { return std::strcmp(message, "Bad key") == 0; }

bool XRefRebuilderImpl::ContainerOperator(const char*) {
  const UInt32 stack_size = m_operand_stack.size();
  if (!(ContainerOperandCount() >= 2))
    throw Common::Exception("stack_size>=2", __LINE__, __FILE__, "ContainerOperator",
                            "Reference expects two arguments");
  // A reference no object of a file can have is null for its entry alone.
  Int32 num = 0;
  const bool in_range = m_operand_stack.GetReferenceAt(stack_size - 2, num) &&
                        (num <= 0 || static_cast<UInt32>(num) <= kMaxFileObjNum);
  const Int32 gen = in_range ? m_operand_stack.GetIntAt(stack_size - 1) : 0;
  m_operand_stack.Pop();
  m_operand_stack.Pop();
  if (!in_range || num <= 0) {
    m_operand_stack.PushObj(new Null());
    return true;
  }
  XRefResize(*mp_doc, static_cast<UInt32>(num));
  Indirect** slot = mp_doc->GetXRef().GetEntry(static_cast<UInt32>(num));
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

void SDFDocImpl::RebuildXRef() {
  XRefRebuilderImpl rebuilder(this);
  rebuilder.Rebuild();
}

void XRefRebuilderImpl::Rebuild() {
  XRefTable& table = mp_doc->GetXRef();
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
  // A catalog held by an object stream (read just above) is a candidate
  // root too: a cut file has often lost the trailer that named it.
  for (UInt64 i = 1; i < table.size(); ++i) {
    Indirect** slot = table.GetEntry(i);
    if (*slot && !(*slot)->IsLoaded() && (*slot)->GetOffset() == kNoOffset) {
      (*slot)->SetEntryKind(Indirect::e_free);
      (*slot)->SetOffset(0);
      (*slot)->SetDirty(true);
    } else if (*slot && (*slot)->GetEntryKind() == Indirect::e_compressed) {
      if (Obj* body = (*slot)->GetLoadedTarget()) NoteCatalog(static_cast<UInt32>(i), body);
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
  RepairRoot();
  set.clear();
  m_operand_stack.Clear();
}

void XRefRebuilderImpl::NoteCatalog(UInt32 num, Obj* body) {
  // A catalog without /Pages holds no document to use.
  if (body && body->IsDict() && IsNameValue(RawEntry(body, "Type"), "Catalog") && RawEntry(body, "Pages"))
    m_catalogs.push_back(num);
}

void XRefRebuilderImpl::RepairRoot() {
  XRefTable& table = mp_doc->GetXRef();
  Indirect* holder = *table.GetEntry(0);
  Obj* trailer = holder ? holder->GetLoadedTarget() : nullptr;
  if (!trailer || !(trailer->IsDict() || trailer->IsStream())) return;
  // Only what the scan itself saw is consulted: nothing is loaded here, as
  // the security handler (which decrypts loaded objects) is not set up yet.
  auto found_in_file = [&](Indirect* e) { return e && !e->IsFree() && !e->IsShared(); };
  Obj* root = RawEntry(trailer, "Root");
  if (root && root->IsIndirect() && found_in_file(static_cast<Indirect*>(root))) return;
  if (root && (root->IsDict() || root->IsStream())) return;
  auto is_catalog = [&](Indirect* e) {
    return std::find(m_catalogs.begin(), m_catalogs.end(), e->GetObjNum()) != m_catalogs.end();
  };
  Indirect* pick = nullptr;
  for (auto it = m_trailer_roots.rbegin(); !pick && it != m_trailer_roots.rend(); ++it)
    if (found_in_file(*it) && is_catalog(*it)) pick = *it;
  // Else the catalog of the lowest number, as a document without any root
  // is given one.
  std::sort(m_catalogs.begin(), m_catalogs.end());
  for (auto it = m_catalogs.begin(); !pick && it != m_catalogs.end(); ++it) {
    if (*it >= table.size()) continue;
    Indirect* e = *table.GetEntry(*it);
    if (found_in_file(e)) pick = e;
  }
  for (auto it = m_trailer_roots.rbegin(); !pick && it != m_trailer_roots.rend(); ++it)
    if (found_in_file(*it)) pick = *it;
  if (!pick) return;
  Common::OnSoftAssertion("false", __LINE__, __FILE__, "Rebuild", "The trailer's root was replaced");
  trailer->Put("Root", pick);
}

void XRefRebuilderImpl::ScanObjectStreams(StreamSet& set, bool clear_when_done) {
  ObjParser* parser = mp_doc->GetObjParser();
  // A corrupt object stream is reported and passed over: the streams after
  // it still give their objects (a damaged one must not hide the page tree
  // held by another).
  for (Indirect* s : StreamSet(set)) {
    try {
      parser->AddObjStmEntries(*s);
    } catch (const Common::Exception& e) {
      Common::OnSoftAssertion("false", __LINE__, __FILE__, "Rebuild", e.what());
    }
  }
  if (clear_when_done) set.clear();
}

void XRefRebuilderImpl::ScanLoop(StreamSet& set) {
  for (;;) {
    m_stream.Commit();
    const Int64 step_start = m_stream.Tell();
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
      // One damaged spot must not hide the rest of the file (often the
      // catalog and the trailer come last): the scan goes on where the
      // failed step stopped reading, at least one byte further on.
      Common::OnSoftAssertion("false", __LINE__, __FILE__, "Rebuild", e.what());
      m_operand_stack.Clear();
      m_max_nesting = 0;
      ClearToken();
      Int64 resume = step_start + 1;
      try {
        m_stream.Commit();
        resume = std::max(resume, m_stream.Tell());
        m_stream.Seek(resume);
        if (m_stream.Peek() < 0) break;
      } catch (const Common::Exception&) {
        break;
      }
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
      if (m_operand_stack.size() == 1) NoteCatalog(num, m_operand_stack.BackRef());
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
    if (std::strcmp(kw, "stream") != 0) {
      // A damaged end keyword after one whole body: the object is kept.
      if (m_operand_stack.size() == 1 && kw[0] != '\0') {
        Common::OnSoftAssertion("false", __LINE__, __FILE__, "Rebuild", "Unexpected operator encountered");
        NoteCatalog(num, m_operand_stack.BackRef());
        RecordObject(set, num, gen, offset, nullptr);
        return;
      }
      throw Common::Exception("false", __LINE__, __FILE__, "Rebuild", "Unexpected operator encountered");
    }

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

    const StreamEnd found = FindStreamEnd(*stm, data_start);
    const bool has_endobj = found.has_endobj;
    if (!has_endobj) crlf = false;
    // The line end before the end mark is not data; an empty stream has none.
    Int64 len = found.end - static_cast<Int64>(data_start);
    if (!found.exact && len > 0 && (found.before1 == '\n' || found.before1 == '\r')) {
      --len;
      if (crlf && len > 0 && found.before1 == '\n' && found.before2 == '\r') --len;
    }
    if (len < 0) len = 0;
    if (CheckedLevel() != 0) {
      // The Length as written, not followed: a reference counts only when
      // its entry is known to be free (not a placeholder for an object
      // the scan has yet to reach).
      Obj* declared = static_cast<Stream&>(*stm).GetDict().FindObj("Length");
      bool wrong;
      if (!declared) {
        wrong = true;
      } else if (declared->IsIndirect()) {
        const Indirect* e = static_cast<Indirect*>(declared);
        wrong = e->GetEntryKind() == Indirect::e_free && e->GetOffset() != kNoOffset;
      }
      else wrong = !declared->IsNumber() || declared->GetNumber() != static_cast<double>(len);
      if (wrong) RecordObjectFinding(mp_doc, Finding::e_stream_length, kAnyLevel, num);
    }
    stm->PutNew<Number>("Length", static_cast<double>(len));

    Obj* type = stm->FindObj("Type");
    if (IsNameValue(type, "XRef")) {
      Obj* raw = stm.get();
      if (FoundTrailer(set, raw)) {
        stm.release();
        mp_doc->GetParseState().xref_stream = true;
        return;
      }
    }
    if (IsNameValue(type, "ObjStm")) {
      Indirect** slot = mp_doc->GetXRef().GetEntry(num);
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

namespace {

bool IsDigit(int c) { return c >= '0' && c <= '9'; }

// True when the `size` bytes at `tail` (the bytes just before a keyword)
// end with "<digits> <digits> " as an object header does, the number at a
// token boundary; `n_start` receives the offset of the first digit.
bool EndsWithHeaderNumbers(const char* tail, size_t size, size_t& n_start) {
  size_t i = size;
  while (i > 0 && IsPdfWhite(static_cast<Byte>(tail[i - 1]))) --i;
  const size_t gen_end = i;
  while (i > 0 && IsDigit(tail[i - 1])) --i;
  if (i == gen_end) return false;
  const size_t white_end = i;
  while (i > 0 && IsPdfWhite(static_cast<Byte>(tail[i - 1]))) --i;
  if (i == white_end) return false;
  const size_t num_end = i;
  while (i > 0 && IsDigit(tail[i - 1])) --i;
  if (i == num_end) return false;
  if (i > 0 && !IsPdfSeparator(static_cast<Byte>(tail[i - 1]))) return false;
  n_start = i;
  return true;
}

// The last bytes read by the stream-end scan, newest last: once more than
// kMax are held, only the last kKeep stay. A fixed array, since the scan
// adds every byte of a damaged stream's data.
class ScanTail {
 public:
  static constexpr size_t kMax = 96;
  static constexpr size_t kKeep = 64;

  size_t size() const noexcept { return m_size; }
  const char* data() const noexcept { return m_bytes; }
  char operator[](size_t i) const noexcept { return m_bytes[i]; }
  void push_back(char c) noexcept {
    m_bytes[m_size++] = c;
    if (m_size > kMax) {
      std::memmove(m_bytes, m_bytes + m_size - kKeep, kKeep);
      m_size = kKeep;
    }
  }
  bool EndsWith(const char* w, size_t n) const noexcept {
    return m_size >= n && std::memcmp(m_bytes + m_size - n, w, n) == 0;
  }

 private:
  char m_bytes[kMax + 1];
  size_t m_size = 0;
};

}  // namespace

XRefRebuilderImpl::StreamEnd XRefRebuilderImpl::FindStreamEnd(Obj& stm, UInt64 data_start) {
  StreamEnd out;
  // A direct /Length that lands on "endstream" is taken as it is: the data
  // may then hold anything, even the text of other objects.
  // The entry is read as it stands: a reference is not followed (nor even
  // asked whether it is null), as the table it would need is being built.
  const Dict& dict = static_cast<Stream&>(stm).GetDict();
  const Name key("Length");
  const auto found = dict.Entries().find(const_cast<Name*>(&key));
  Obj* length = found == dict.Entries().end() ? nullptr : found->second;
  UInt64 declared = 0;
  if (length && !length->IsIndirect() && length->IsNumber() &&
      TryToUInt64(length->GetNumber(), declared) && declared < (UInt64(1) << 48)) {
    const Int64 at = static_cast<Int64>(data_start + declared);
    bool confirmed = false;
    try {
      m_stream.Seek(at);
      int c = m_stream.Get();
      if (c == '\r' && m_stream.Peek() == '\n') c = m_stream.Get();
      if (c == '\r' || c == '\n') c = m_stream.Get();
      static const char kMark[] = "endstream";
      int k = 0;
      while (kMark[k] && c == kMark[k]) c = kMark[++k] ? m_stream.Get() : c;
      confirmed = kMark[k] == '\0';
    } catch (const Common::Exception&) {
      confirmed = false;
    }
    if (confirmed) {
      out.end = at;
      out.exact = true;
      out.has_endobj = SkipToEndobj();
      return out;
    }
    m_stream.Seek(static_cast<Int64>(data_start));
  }

  // Scan for "endstream". A damaged stream may lack it: then the data end
  // at its "endobj", or in front of the next object header or cross-
  // reference section, so that the objects after it are not swallowed
  // (nor lost when no "endstream" follows at all).
  ScanTail tail;  // the bytes before the current one, bounded
  Int64 pos = static_cast<Int64>(data_start);  // of the next byte
  Int64 endobj_at = -1, after_endobj = -1;
  int endobj_b1 = -1, endobj_b2 = -1;
  auto before = [&](size_t back) -> int {
    return tail.size() >= back ? static_cast<Byte>(tail[tail.size() - back]) : -1;
  };
  auto boundary_before = [&](size_t word) {
    const int b = before(word + 1);
    return b < 0 ? tail.size() == word && pos - static_cast<Int64>(word) == static_cast<Int64>(data_start)
                 : IsPdfWhite(b) || IsPdfDelimiter(b);
  };
  auto ends_with = [&](const char* w, size_t n) {
    return tail.EndsWith(w, n);
  };
  auto stop_at = [&](Int64 at, int b1, int b2, Int64 resume, bool has_endobj) {
    out.end = at;
    out.before1 = b1;
    out.before2 = b2;
    out.has_endobj = has_endobj;
    m_stream.Seek(resume);
  };
  for (;;) {
    const int byte = m_stream.Get();
    if (byte < 0) {
      if (endobj_at >= 0) {
        stop_at(endobj_at, endobj_b1, endobj_b2, after_endobj, true);
      } else {
        // Data to the end of the file.
        out.end = pos;
        out.before1 = before(1);
        out.before2 = before(2);
      }
      return out;
    }
    ++pos;
    tail.push_back(static_cast<char>(byte));
    const int next = m_stream.Peek();
    const bool boundary_after = next < 0 || IsPdfSeparator(next);
    if (byte == 'm' && ends_with("endstream", 9)) {
      out.end = pos - 9;
      out.before1 = before(10);
      out.before2 = before(11);
      out.has_endobj = SkipToEndobj();
      return out;
    }
    if (byte == 'j' && ends_with("endobj", 6) && boundary_before(6)) {
      if (endobj_at < 0) {
        endobj_at = pos - 6;
        after_endobj = pos;
        endobj_b1 = before(7);
        endobj_b2 = before(8);
      }
      continue;
    }
    if (!boundary_after) continue;
    bool header = false;
    Int64 header_at = -1;
    if (byte == 'j' && ends_with("obj", 3)) {
      size_t n_start = 0;
      if (EndsWithHeaderNumbers(tail.data(), tail.size() - 3, n_start)) {
        header = true;
        header_at = pos - static_cast<Int64>(tail.size() - n_start);
      }
    } else if ((byte == 'f' && ends_with("xref", 4) && boundary_before(4) && before(5) != -1 &&
                IsPdfWhite(before(5))) ||
               (byte == 'r' && ends_with("trailer", 7) && boundary_before(7) && before(8) != -1 &&
                IsPdfWhite(before(8)))) {
      header = true;
      header_at = pos - (byte == 'f' ? 4 : 7);
    }
    if (!header) continue;
    if (endobj_at >= 0) {
      stop_at(endobj_at, endobj_b1, endobj_b2, after_endobj, true);
    } else {
      const size_t back = static_cast<size_t>(pos - header_at);
      stop_at(header_at, before(back + 1), before(back + 2), header_at, false);
    }
    return out;
  }
}

bool XRefRebuilderImpl::SkipToEndobj() {
  const int next = SkipWhiteAndComments();
  if (next != 'e') return false;
  static const char kObj[] = "endobj";
  int j = 0;
  while (kObj[j] && m_stream.Peek() == kObj[j]) {
    m_stream.Get();
    ++j;
  }
  return kObj[j] == '\0';
}

void XRefRebuilderImpl::RecordObject(StreamSet& set, UInt32 num, UInt16 gen, Int64 offset, Obj* stream) {
  ObjPtr owned(stream);
  Indirect** slot = mp_doc->GetXRef().GetEntry(num);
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
  const char* opr_str = "";
  for (;;) {
    m_stream.Commit();
    const Int64 before = m_stream.Tell();
    opr_str = ReadObjects();
    if (std::strcmp(opr_str, "n") == 0 || std::strcmp(opr_str, "f") == 0) continue;
    if (opr_str[0] == '\0' || std::strcmp(opr_str, "trailer") == 0) break;
    // The table ends without its trailer (a damaged or missing keyword):
    // what follows (objects, often the catalog) is scanned as usual.
    m_operand_stack.Clear();
    m_stream.Seek(before);
    return;
  }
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
  if (Obj* root = RawEntry(trailer, "Root"); root && root->IsIndirect())
    m_trailer_roots.push_back(static_cast<Indirect*>(root));
  try {
    ScanObjectStreams(set, true);
  } catch (const Common::Exception& e) {
    Common::OnSoftAssertion("false", __LINE__, __FILE__, "FoundTrailer", e.what());
  }
  XRefTable& table = mp_doc->GetXRef();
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
