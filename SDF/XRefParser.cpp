/*
 * Fills the document's object table from the cross-reference sections, starting at the last
 * "startxref" and following Prev to older ones. Sections are read newest first, and a slot is
 * filled only while it is empty or a placeholder, so the newest entry for an object wins. Tables
 * and streams have separate readers but share the table, the operand stack and these slot rules.
 * Entry 0 holds the newest trailer during the run, while the parser keeps older ones. If the
 * oldest section proves misnumbered, everything is dropped and read once more with a shift.
 */
#include "SDF/XRefParser.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <unordered_set>

#include "SDF/ParseSupport.h"
#include "SDF/SDFDocImpl.h"

namespace zel {
namespace SDF {

namespace {

constexpr UInt64 kChunk = 16384;
// Marks an entry made before any section described it, either for a reference or to hold a
// trailer. The section readers may still fill in such an entry; one with any other offset is left
// as it is.
constexpr UInt64 kNoOffset = ~UInt64(0);

[[noreturn]] void Fail(const char* condition, int line, const char* func, const char* message) {
  throw Common::Exception(condition, line, __FILE__, func, "%s", message);
}

// Position of the last "startxref" in buf[0, n), or -1.
Int64 FindLastKeyword(const Byte* buf, UInt64 n) {
  static const char kKey[] = "startxref";
  if (n < 9) return -1;
  // Searching backwards makes the last occurrence win. The start, n - 9, is the last place where
  // nine characters still fit, so memcmp stays inside the buffer.
  for (Int64 i = static_cast<Int64>(n) - 9; i >= 0; --i)
    if (buf[i] == 's' && std::memcmp(buf + i, kKey, 9) == 0) return i;
  return -1;
}

}  // namespace

XRefParser::~XRefParser() {
  m_operand_stack.Clear();
  ReleaseOldTrailers();
}

// Classic trailers are owned directly, stream trailers through their owner entries, which are
// unloaded before they are destroyed. Section::trailer pointers to older sections are dead after
// this call.
void XRefParser::ReleaseOldTrailers() {
  m_old_trailers.clear();
  for (auto& owner : m_stream_owners) owner->UnloadRefObj();
  m_stream_owners.clear();
}

// Takes a table size, not an object number, and never shrinks the table. A size of 8388608 is the
// largest accepted, since its last object is 8388607; zero returns early, before n - 1 could wrap.
void XRefParser::GrowTable(UInt64 n) {
  if (n <= mp_doc->GetXRef().size()) return;
  if (!(n - 1 <= kMaxFileObjNum))
    throw Common::Exception("obj_num <= 8388607", __LINE__, __FILE__, "XRefResize", "Bad obj num");
  mp_doc->GetXRef().Resize(n);
}

UInt64 XRefParser::ToFileNumber(Obj* o, const char* what) {
  UInt64 v = 0;
  if (!Obj::IsNumber(o) || !TryToUInt64(o->GetNumber(), v))
    throw Common::Exception("IsValidFileNumber(v)", __LINE__, __FILE__, "ParseImpl",
                            "Invalid %s in the cross-reference data", what);
  return v;
}

void XRefParser::Parse() {
  ParseImpl(Hint{});
  XRefTable& t = mp_doc->GetXRef();
  if (t.size() > 0) {
    // An entry 0 made only to hold the trailer still carries the placeholder offset. It is
    // replaced here, after the last section, so that the marker does not outlive the parse on this
    // entry.
    Indirect* e0 = *t.GetEntry(0);
    if (e0 && e0->GetOffset() == kNoOffset) e0->SetOffset(0);
  }
}

UInt64 XRefParser::FindXRefOffset() {
  m_stream.Seek(0);
  Filters::Filter* f = m_stream.GetFilter();
  f->Seek(0, Filters::e_end);
  const Int64 a = f->Tell();
  // The first read takes the odd part of the file, so that the later ones are whole chunks ending
  // at offset 0. For 40000 bytes it reads 7232 from 32768, then 16384 from 16384 and 16384 from 0.
  UInt64 b = static_cast<UInt64>(a) % kChunk;
  // A tail under nine bytes could not fill the overlap copied below, so it is joined to a whole
  // chunk: 32770 bytes give 2 + 16384 = 16386. The largest case, 16392, still fits the buffer of
  // 16393.
  if (b <= 8) b += kChunk;
  if (b > static_cast<UInt64>(a)) b = static_cast<UInt64>(a);
  std::vector<Byte> buf(kChunk + 9);
  m_stream.ResetWindow();
  m_stream.Seek(a - static_cast<Int64>(b));
  const size_t read_bytes = m_stream.Read(buf.data(), b);
  if (!(read_bytes == b))
    Fail("read_bytes == last_chunk_size", __LINE__, "FindXRefOffset",
         "Backing Filter failed to return the expected bytes. Document failed to load.");
  Int64 found = FindLastKeyword(buf.data(), b);
  Int64 found_at = found >= 0 ? a - static_cast<Int64>(b) + found : -1;
  Int64 seek_offset = a - static_cast<Int64>(b);
  while (found_at < 0) {
    // Keep the first 9 bytes of the previous chunk behind the new one.
    std::memmove(buf.data() + kChunk, buf.data(), 9);
    seek_offset -= static_cast<Int64>(kChunk);
    // The offset is a multiple of the chunk size, so it turns negative only once the chunk at 0
    // has been searched.
    if (!(seek_offset >= 0))
      Fail("seek_offset >= 0", __LINE__, "FindXRefOffset",
           "PDF startxref not found. The file is not a valid PDF document.");
    m_stream.Seek(seek_offset);
    const size_t got = m_stream.Read(buf.data(), kChunk);
    if (!(got == kChunk))
      Fail("read_bytes == full_chunk_size", __LINE__, "FindXRefOffset",
           "Backing Filter failed to return the expected bytes. Document failed to load.");
    // The nine copied bytes let a keyword split between two chunks be seen whole: one starting at
    // index 16380 ends at 16388, within the 16393 bytes searched.
    found = FindLastKeyword(buf.data(), kChunk + 9);
    if (found >= 0) found_at = seek_offset + found;
  }
  m_stream.Seek(found_at + 9);
  m_operand_stack.Clear();
  m_max_nesting = 0;
  Parser::GetObj();
  if (!(m_operand_stack.size() == 1))
    Fail("m_operand_stack.size() == 1", __LINE__, "FindXRefOffset",
         "startxref expects a single argument");
  UInt64 v = 0;
  if (!m_operand_stack.IsNumberAt(0) || !TryToUInt64(m_operand_stack.GetNumberAt(0), v))
    Fail("IsNumber(0)", __LINE__, "FindXRefOffset", "startxref expects a number");
  m_operand_stack.Clear();
  // FileEndConforms reads on from just behind the number, so nothing may move the stream between
  // GetObj and this check.
  if (kAnyPdfALevel.Contains(CheckedLevel()) && !FileEndConforms())
    RecordFinding(mp_doc, Finding::e_file_end, kAnyPdfALevel);
  return v;
}

namespace {

// Consumes one line end (CR, LF or CR LF); false when none is next.
bool IsDecimal(int c) noexcept { return c >= '0' && c <= '9'; }

bool SkipOneLineEnd(Filters::FilterReader& r) {
  const int c = r.Peek();
  if (c != '\r' && c != '\n') return false;
  r.Get();
  if (c == '\r' && r.Peek() == '\n') r.Get();
  return true;
}

}  // namespace

bool XRefParser::FileEndConforms() {
  // After the number: a line end, white space, "%%EOF", at most one line
  // end and nothing more.
  SkipOneLineEnd(m_stream);
  while (IsPdfWhite(m_stream.Peek())) m_stream.Get();
  for (const char* k = "%%EOF"; *k; ++k)
    if (m_stream.Get() != *k) return false;
  SkipOneLineEnd(m_stream);
  // "%%EOF" with one CR LF passes; with two line feeds it fails, because the second is still there
  // to peek at.
  return m_stream.Peek() < 0;
}

void XRefParser::CheckTrailerIds(Obj* newest, Obj* oldest) {
  // The ID as written: a direct array of two strings.
  const auto direct_id = [](Obj* trailer) -> Obj* {
    Obj* id = trailer ? trailer->FindObj("ID") : nullptr;
    if (!id || id->IsIndirect() || !id->IsArray() || id->Size() != 2) return nullptr;
    if (!id->GetAt(0)->IsString() || !id->GetAt(1)->IsString()) return nullptr;
    return id;
  };
  const auto same_string = [](Obj* a, Obj* b) {
    // Sizes are compared first, so memcmp never reads past the shorter string.
    return a->Size() == b->Size() && std::memcmp(a->GetBuffer(), b->GetBuffer(), a->Size()) == 0;
  };
  Obj* id = direct_id(newest);
  if (!id) {
    RecordFinding(mp_doc, Finding::e_trailer_id, kAnyPdfALevel);
    return;
  }
  // An empty string ends the check only at the PDF/A-2 to 4 levels. At the other levels it is let
  // through and still compared with the oldest trailer.
  if (id->GetAt(0)->Size() == 0 || id->GetAt(1)->Size() == 0) {
    if (kPdfA2To4Levels.Contains(CheckedLevel())) {
      RecordFinding(mp_doc, Finding::e_empty_trailer_id, kPdfA2To4Levels);
      return;
    }
  }
  // With a single section both pointers are the same trailer, and there is nothing to compare.
  if (oldest == newest) return;
  Obj* old_id = direct_id(oldest);
  if (old_id && !(same_string(id->GetAt(0), old_id->GetAt(0)) && same_string(id->GetAt(1), old_id->GetAt(1))))
    RecordFinding(mp_doc, Finding::e_trailer_ids_differ, kAnyPdfALevel);
}

void XRefParser::ParseImpl(const Hint& hint) {
  XRefTable& table = mp_doc->GetXRef();
  m_stream.Seek(0);
  const UInt64 h64 = CheckHeader();
  // The file's own offsets count from its header, so startxref, Prev and XRefStm each get h added
  // before use: with the header at 100, a startxref of 5000 is read at 5100.
  const UInt32 h = static_cast<UInt32>(h64);
  const UInt64 s = FindXRefOffset();
  table.m_startxref = s;
  table.m_header_offset = h;

  std::unordered_set<UInt32> seen;
  Section newest = ParseXRef(h + s, h, true, hint);
  if (!newest.trailer) Fail("trailer1.m_obj", __LINE__, "ParseImpl", "Could not read the trailer.");
  seen.insert(static_cast<UInt32>(h + s));
  Section oldest = newest;

  // Size can only enlarge the table: a smaller value removes no entry, and one that is not a
  // number is ignored.
  Obj* size_obj = newest.trailer->FindObj("Size");
  if (Obj::IsNumber(size_obj)) {
    UInt64 size = 0;
    if (TryToUInt64(size_obj->GetNumber(), size) && size > table.size()) GrowTable(size);
  }

  Obj* t = newest.trailer;
  for (;;) {
    Obj* prev = t->FindObj("Prev");
    Obj* xrefstm = t->FindObj("XRefStm");
    UInt64 p = 0;
    if (prev) {
      p = ToFileNumber(prev, "Prev offset") + h;
      // Checked before the section is read, since a Prev leading back would keep the loop running
      // for good. A chain 900, 500, 900 fails when the trailer at 500 is examined.
      if (seen.count(static_cast<UInt32>(p))) {
        Common::OnSoftAssertion("false", __LINE__, __FILE__, "ParseImpl", "XRef reference loop");
        Fail("false", __LINE__, "ParseImpl",
             "XRef reference loop detected. The file is not a valid PDF document.");
      }
    }
    // Read after the trailer's own table and before Prev. As the first entry stored for an object
    // stays, this stream fills only numbers the newer data left open, yet still outranks older
    // sections. Its own trailer is not followed.
    if (xrefstm) {
      const UInt64 xs = ToFileNumber(xrefstm, "XRefStm offset") + h;
      ParseXRef(xs, h, false, hint);
      seen.insert(static_cast<UInt32>(xs));
    }
    if (!prev) break;
    Section sec = ParseXRef(p, h, false, hint);
    seen.insert(static_cast<UInt32>(p));
    if (!sec.trailer) Fail("trailer", __LINE__, "ParseImpl", "Could not read the trailer.");
    oldest = sec;
    t = sec.trailer;
  }

  // A first subsection that does not start at 0 may be numbered off by its
  // start: check the object found at that entry.
  const UInt64 f = oldest.first_start;
  // The second run arrives with this same pair as its hint, because first_start is recorded before
  // the shift is applied. The comparison then skips the check, which limits the repair to one
  // retry.
  const Hint renumber{f, oldest.offset};
  if (f != 0 && !(hint == renumber)) {
    bool numbering_ok = false;
    if (f < table.size()) {
      // Suppose a table headed "1 5" really describes objects 0 to 4. Its entry 1 is then the free
      // head of the list, not an object in use, so the numbering is rejected and the next run
      // shifts by 1.
      Indirect* e = *table.GetEntry(f);
      if (e && e->GetEntryKind() == Indirect::e_in_use) {
        m_stream.Seek(static_cast<Int64>(e->GetOffset()));
        char text[16] = {};
        const size_t got = m_stream.Read(text, 15);
        text[got] = '\0';
        // Cuts the text at the first space, so "12 0 obj" leaves "12", which must be a number in
        // full and equal the entry's own number.
        if (char* sp = std::strchr(text, ' ')) *sp = '\0';
        char* end = nullptr;
        errno = 0;
        const long v = std::strtol(text, &end, 0);
        numbering_ok = text[0] != '\0' && end && *end == '\0' && errno == 0 &&
                       static_cast<UInt64>(v) == e->GetObjNum();
      }
    }
    if (!numbering_ok) {
      RecordFinding(mp_doc, Finding::e_repaired, kCheckedLevels);
      // Operands and trailers can refer to table entries, which ContainerOperator pushes, so they
      // go before the table is cleared. The sections read so far lose their trailers here, hence
      // the return right after the second run.
      m_operand_stack.Clear();
      ReleaseOldTrailers();
      table.Clear();
      ParseImpl(renumber);
      return;
    }
  }

  if (kAnyPdfALevel.Contains(CheckedLevel())) {
    // Reached only by the run whose numbering stands. PDF/A-1 does not allow cross-reference
    // streams, hence the narrower set of levels.
    if (mp_doc->GetParseState().xref_stream) RecordFinding(mp_doc, Finding::e_xref_stream, kPdfA1Levels);
    CheckTrailerIds(newest.trailer, oldest.trailer);
  }
}

XRefParser::Section XRefParser::ParseXRef(UInt64 x, UInt32 h, bool newest, const Hint& hint) {
  Section result;
  result.offset = x;
  if (x > static_cast<UInt64>(std::numeric_limits<Int64>::max()))
    Fail("x <= Int64_Max", __LINE__, "ParseXRef", "xref table not found");
  m_stream.Seek(static_cast<Int64>(x));
  // The character is only peeked at, since ReadClassic takes the "x" itself. Anything else is read
  // as a stream object, which begins with its number, as in "12 0 obj".
  const int c = SkipWhiteAndComments();
  if (c == 'x')
    ReadClassic(result, x, h, newest, hint);
  else
    ReadStream(result, h, newest);
  return result;
}

void XRefParser::StoreClassicEntry(UInt32 n, UInt64 v, UInt16 g, bool in_use, UInt32 h) {
  // An entry in use at offset 0 is stored as free, except for m_first_obj_num. This is tested
  // before h is added, while 0 can still be recognised.
  if (in_use && v == 0 && n != m_first_obj_num) in_use = false;
  // Widened before adding, so that object 0xFFFFFFFF is refused by GrowTable instead of wrapping
  // to a size of 0.
  GrowTable(UInt64{n} + 1);
  Indirect** slot = mp_doc->GetXRef().GetEntry(n);
  // Free entries keep their next-free number as written; only file offsets
  // move with the header.
  const UInt64 word = in_use ? v + h : v;
  if (!*slot) {
    *slot = mp_doc->NewEntry(n, g, word, in_use ? Indirect::e_in_use : Indirect::e_free, false);
  } else if ((*slot)->GetOffset() == kNoOffset && !(*slot)->IsLoaded()) {
    (*slot)->SetOffset(word);
    (*slot)->SetGenNum(g);
    (*slot)->SetEntryKind(in_use ? Indirect::e_in_use : Indirect::e_free);
  }
}

void XRefParser::ReadClassic(Section& result, UInt64 x, UInt32 h, bool newest, const Hint& hint) {
  if (!(m_stream.Get() == 'x' && m_stream.Get() == 'r' && m_stream.Get() == 'e' && m_stream.Get() == 'f'))
    Fail("m_stream.Get() == 'x' && m_stream.Get() == 'r' && m_stream.Get() == 'e' && m_stream.Get() == 'f'",
         __LINE__, "ParseXRef", "xref table not found");
  const bool checked = kAnyPdfALevel.Contains(CheckedLevel());
  if (checked && !(SkipOneLineEnd(m_stream) && IsDecimal(m_stream.Peek())))
    RecordFinding(mp_doc, Finding::e_xref_line_end, kAnyPdfALevel);
  // Only the section that the retry was started for is shifted; other sections keep their numbers.
  const UInt64 shift = hint.offset == x ? hint.shift : 0;
  bool first_subsection = true;
  XRefTable& table = mp_doc->GetXRef();
  for (;;) {
    m_operand_stack.Clear();
    m_max_nesting = 0;
    // GetObj returns false at a keyword, so "trailer" ends the loop here and stays in Token() for
    // the test that follows it.
    if (!Parser::GetObj()) break;
    if (checked) {
      // Accepts exactly one space before the count. The comma expression takes that space so the
      // second Peek sees the next character: "0 5" passes, a doubled space is recorded.
      const bool spaced = m_stream.Peek() == ' ' && (m_stream.Get(), IsDecimal(m_stream.Peek()));
      if (!spaced) RecordFinding(mp_doc, Finding::e_subsection_spacing, kAnyPdfALevel);
    }
    // Runs through the rest of the subsection header and the whole first entry up to its keyword.
    // "0 3 0000000000 65535 f" leaves four operands, 0, 3, 0 and 65535, which is why the first
    // entry is stored outside the loop below.
    while (Parser::GetObj()) {
    }
    const char* kw = Token();
    // Also ends the loop for an empty subsection such as "0 0" followed directly by "trailer",
    // which has no first entry to store.
    if (kw[0] == '\0' || kw[0] == 't') break;
    if (!(m_operand_stack.size() == 4)) Fail("m_operand_stack.size() == 4", __LINE__, "ParseXRef", "Bad xref");
    UInt64 start64 = 0, count64 = 0, off = 0;
    if (!m_operand_stack.IsNumberAt(0) || !m_operand_stack.IsNumberAt(1) ||
        !TryToUInt64(m_operand_stack.GetNumberAt(0), start64) ||
        !TryToUInt64(m_operand_stack.GetNumberAt(1), count64) || start64 > 0xFFFFFFFFu ||
        count64 > 0xFFFFFFFFu)
      Fail("m_operand_stack.size() == 4", __LINE__, "ParseXRef", "Bad xref");
    UInt32 sect_start = static_cast<UInt32>(start64);
    // Added in 64 bits, so a start and count that together pass the 32-bit range are caught rather
    // than wrapped.
    const UInt64 end64 = start64 + count64;
    if (!(end64 <= 0xFFFFFFFFu)) Fail("sect_start <= sect_end", __LINE__, "ParseXRef", "Bad xref");
    UInt32 sect_end = static_cast<UInt32>(end64);
    if (first_subsection) {
      result.first_start = sect_start;
      first_subsection = false;
    }
    // A header "1 5" with a shift of 1 becomes the range 0 to 5, end excluded. The start kept in
    // first_start stays 1.
    sect_start -= static_cast<UInt32>(shift);
    sect_end -= static_cast<UInt32>(shift);
    if (sect_start < sect_end) {
      if (!m_operand_stack.IsNumberAt(2) || !TryToUInt64(m_operand_stack.GetNumberAt(2), off))
        Fail("IsValidFileNumber(v)", __LINE__, "ParseXRef", "Bad xref");
      const Int32 gen = m_operand_stack.GetIntAt(3);
      StoreClassicEntry(sect_start, off, static_cast<UInt16>(gen), kw[0] != 'f', h);
      for (UInt64 n = UInt64{sect_start} + 1; n < sect_end; ++n) {
        const char* opr_str = ReadObjects();
        if (!((opr_str[0] == 'f' || opr_str[0] == 'n') && opr_str[1] == '\0'))
          Fail("(opr_str[0] == 'f' || opr_str[0] == 'n') && opr_str[1] == '\\0'", __LINE__, "ParseXRef",
               "Cross reference table is corrupt.");
        if (!(m_operand_stack.size() == 2))
          Fail("m_operand_stack.size() == 2", __LINE__, "ParseXRef", "Cross reference table is corrupt.");
        if (!m_operand_stack.IsNumberAt(0) || !TryToUInt64(m_operand_stack.GetNumberAt(0), off))
          Fail("IsValidFileNumber(v)", __LINE__, "ParseXRef", "Cross reference table is corrupt.");
        const Int32 g = m_operand_stack.GetIntAt(1);
        StoreClassicEntry(static_cast<UInt32>(n), off, static_cast<UInt16>(g), opr_str[0] == 'n', h);
      }
    }
    GrowTable(sect_end);
  }
  // Entry 0 must exist even if no subsection lists object 0, because the newest trailer is
  // attached to it below.
  if (table.size() == 0) table.Resize(1);
  Indirect** slot0 = table.GetEntry(0);
  if (!*slot0) *slot0 = mp_doc->NewEntry(0, 65535, kNoOffset, Indirect::e_free, false);
  if (std::strncmp(Token(), "trailer", 7) != 0) Fail("false", __LINE__, "ParseXRef", "Missing trailer.");

  m_operand_stack.Clear();
  m_max_nesting = 0;
  Parser::GetObj();
  if (!(m_operand_stack.size() == 1 && m_operand_stack[0]->IsDict()))
    Fail("m_operand_stack.size() == 1 && m_operand_stack[0]->IsDict()", __LINE__, "ParseXRef",
         "Operator trailer expects a single dictionary");
  Obj* trailer = m_operand_stack.PopObj();
  // The popped trailer needs an owner. The newest goes to entry 0 and so lives on with the
  // document's table; older ones stay with the parser until ReleaseOldTrailers.
  if (newest) {
    Indirect* e0 = *table.GetEntry(0);
    e0->SetRefObj(trailer);
    // Object 0 heads the free list and is never a real object, so a table that lists it as in use
    // is corrected and recorded as repaired.
    if (!e0->IsFree()) {
      e0->SetEntryKind(Indirect::e_free);
      RecordFinding(mp_doc, Finding::e_repaired, kCheckedLevels);
    }
    result.trailer = e0->GetRefObj();
  } else {
    m_old_trailers.emplace_back(trailer);
    result.trailer = trailer;
  }
}

void XRefParser::ReadStream(Section& result, UInt32 h, bool newest) {
  const char* kw = ReadObjects();
  if (std::strncmp(kw, "obj", 3) != 0) Fail("false", __LINE__, "ParseXRef", "Object header not found");
  if (!(m_operand_stack.size() == 2))
    Fail("m_operand_stack.size() == 2", __LINE__, "ParseXRef", "Operator obj expects two arguments");
  const UInt32 obj_num = static_cast<UInt32>(m_operand_stack.GetNonNegativeIntAt(0));
  const UInt16 gen_num = static_cast<UInt16>(m_operand_stack.GetNonNegativeIntAt(1) & 0xFFFF);
  kw = ReadObjects();
  if (std::strcmp(kw, "stream") != 0)
    Fail("false", __LINE__, "ParseXRef", "PDF 1.5 XRef table is not a stream object");
  // Takes CR LF as a single line end, so that Tell below gives the first byte of the data.
  if (m_stream.Get() == '\r' && m_stream.Peek() == '\n') m_stream.Get();
  if (!(m_operand_stack.size() == 1))
    Fail("m_operand_stack.size() == 1", __LINE__, "ParseXRef", "Stream expects a dictionary as an argument");
  Obj* dict = m_operand_stack[0];
  if (!(dict != NULL && dict->IsDict()))
    Fail("dict != NULL && dict->IsDict()", __LINE__, "ParseXRef", "Stream expects a dictionary as an argument");
  const UInt64 data_start = static_cast<UInt64>(m_stream.Tell());
  // The dictionary leaves the stack's ownership before the slot is popped, or Pop would destroy
  // it. Until the new stream has taken it over, the catch block is what frees it.
  m_operand_stack.Release(0);
  m_operand_stack.Pop();
  ObjPtr owned;
  try {
    owned.reset(new FileStream(static_cast<Dict*>(dict), data_start, obj_num, gen_num, false));
  } catch (...) {
    DeleteObj(dict);
    throw;
  }
  FileStream* stm = static_cast<FileStream*>(owned.get());
  Obj* size_obj = stm->FindObj("Size");
  if (!size_obj)
    throw Common::Exception("false", __LINE__, __FILE__, "Get",
                            "The dictionary does not contain required key: Size");
  const Int32 size = OperandStack::ToNonNegativeInt(size_obj->GetNumber());
  // The stream reaches the document through an owner entry while its data
  // are decoded; the newest one is the trailer holder itself.
  XRefTable& table = mp_doc->GetXRef();
  if (newest) {
    // A Size of 0 still gives one slot, as entry 0 is needed to hold this trailer.
    GrowTable(size == 0 ? 1 : static_cast<UInt64>(size));
    Indirect** slot0 = table.GetEntry(0);
    if (!*slot0) *slot0 = mp_doc->NewEntry(0, 65535, kNoOffset, Indirect::e_free, false);
    (*slot0)->SetRefObj(owned.release());
    mp_doc->GetParseState().xref_stream = true;
  } else {
    GrowTable(static_cast<UInt64>(size));
    m_stream_owners.emplace_back(mp_doc->NewEntry(0, 65535, kNoOffset, Indirect::e_free, false));
    m_stream_owners.back()->SetRefObj(owned.release());
  }
  result.trailer = stm;

  Obj* index = stm->FindObj("Index");
  Obj* w = stm->FindObj("W");
  if (!w) throw Common::Exception("false", __LINE__, __FILE__, "Get",
                                  "The dictionary does not contain required key: W");
  const Int32 w1 = OperandStack::ToNonNegativeInt(w->GetAt(0)->GetNumber());
  const Int32 w2 = OperandStack::ToNonNegativeInt(w->GetAt(1)->GetNumber());
  const Int32 w3 = OperandStack::ToNonNegativeInt(w->GetAt(2)->GetNumber());

  // Summed wide: each width may be as large as the signed 32-bit range.
  if (Int64{w1} + w2 + w3 == 0) Fail("field1_sz + field2_sz + field3_sz > 0", __LINE__, "ParseXRef", "Bad xref");
  // Counted over the whole stream, not per Index pair, so ReadXRefStream can limit the sum of all
  // pairs.
  m_stream_entries = 0;
  Filters::Filter::Ptr data = stm->GetDecodedStream();
  // Object 0 holds the newest trailer while the sections are read: a damaged
  // Length that names it must not unload it (the trailer would be freed
  // under the reader).
  Name length_key("Length");
  const auto length = static_cast<Dict*>(dict)->Entries().find(&length_key);
  const bool length_names_holder = length != static_cast<Dict*>(dict)->Entries().end() &&
                                   length->second->IsIndirect() && length->second->GetObjNum() == 0;
  if (!length_names_holder) stm->UnloadLength();
  Filters::FilterReader reader(data.get());
  if (!index) {
    ReadXRefStream(reader, w1, w2, w3, 0, static_cast<UInt64>(size), h);
  } else {
    const UInt32 n = index->Size();
    // The pairs share one reader, so their entries follow one another in the data: [0 1 10 2]
    // reads one entry for object 0, then those for 10 and 11.
    for (UInt32 i = 0; i < n; i += 2) {
      UInt64 first = 0, count = 0;
      Obj* a = index->GetAt(i);
      Obj* b = index->GetAt(i + 1);
      if (!Obj::IsNumber(a) || !Obj::IsNumber(b) || !TryToUInt64(a->GetNumber(), first) ||
          !TryToUInt64(b->GetNumber(), count))
        Fail("IsValidFileNumber(v)", __LINE__, "ParseXRef", "Bad xref");
      ReadXRefStream(reader, w1, w2, w3, first, count, h);
    }
  }
}

void XRefParser::ReadXRefStream(Filters::FilterReader& reader, Int32 field1_sz, Int32 field2_sz,
                                Int32 field3_sz, UInt64 first, UInt64 count, UInt32 h) {
  if (!(field1_sz < 64 && field2_sz < 64 && field3_sz < 64))
    Fail("field1_sz<64 && field2_sz<64 && field3_sz<64", __LINE__, "ReadXRefStream", "Bad xref");
  // Comes before the range check, so an empty subsection passes whatever its first number is.
  if (count == 0) return;
  // Written as a subtraction so that first + count cannot overflow. A first number of 8388600
  // leaves room for 8388607 + 1 - 8388600 = 8 entries.
  if (!(first <= kMaxFileObjNum && count <= UInt64{kMaxFileObjNum} + 1 - first))
    throw Common::Exception("obj_num <= 8388607", __LINE__, __FILE__, "XRefResize", "Bad obj num");
  XRefTable& table = mp_doc->GetXRef();
  for (UInt64 n = first; n < first + count; ++n) {
    // Index pairs may repeat the same objects, so the range check alone does not bound the work;
    // one stream may supply at most 16777216 entries.
    if (++m_stream_entries > 2 * (UInt64{kMaxFileObjNum} + 1))
      Fail("entries <= 2 * 8388608", __LINE__, "ReadXRefStream", "Bad xref");
    // The table grows with the entries the data really hold.
    if (reader.Peek() < 0) {
      Common::OnSoftAssertion("false", __LINE__, __FILE__, "ReadXRefStream", "Short xref stream");
      break;
    }
    // The type field holds the entry kind; without the field an entry is in use.
    UInt64 type = field1_sz == 0 ? Indirect::e_in_use : Indirect::e_free;
    for (Int32 i = 0; i < field1_sz; ++i) {
      const int c = reader.Get();
      type = c < 0 ? 0 : static_cast<UInt64>(c);
    }
    // Fields are big-endian. With widths 1, 2, 1 the bytes 01 12 34 00 give type 1, f2 = 0x1234 =
    // 4660 and f3 = 0.
    UInt64 f2 = 0;
    for (Int32 i = 0; i < field2_sz; ++i) f2 = (f2 << 8) | static_cast<UInt64>(reader.Get() & 0xFF);
    UInt32 f3 = 0;
    for (Int32 i = 0; i < field3_sz; ++i) f3 = (f3 << 8) | static_cast<UInt32>(reader.Get() & 0xFF);
    GrowTable(n + 1);
    Indirect** slot = table.GetEntry(n);
    if (type <= Indirect::e_compressed) {
      // Only an entry in use has a file offset here. In a free entry f2 is the next free object,
      // in a compressed one the number of the object stream, and neither moves with the header.
      if (type == Indirect::e_in_use) f2 += h;
      if (!*slot) {
        *slot = mp_doc->NewEntry(static_cast<UInt32>(n), f3, f2, static_cast<UInt32>(type), false);
      } else if ((*slot)->GetOffset() == kNoOffset && !(*slot)->IsLoaded()) {
        (*slot)->SetOffset(f2);
        (*slot)->SetGenNum(f3);
        (*slot)->SetEntryKind(static_cast<UInt32>(type));
      }
    } else {
      Common::OnSoftAssertion("false", __LINE__, __FILE__, "ReadXRefStream", "Bad fld");
      // An unknown type still occupies an empty slot. Its offset of 0 is not the placeholder, so
      // an older section cannot define the object afterwards.
      if (!*slot) *slot = mp_doc->NewEntry(static_cast<UInt32>(n), 0, 0, Indirect::e_in_use, true);
    }
  }
}

bool XRefParser::ContainerOperator(const char* opr_str) {
  if (!(opr_str[0] == 'R' && opr_str[1] == '\0'))
    Common::OnSoftAssertion("opr_str[0] == 'R' && opr_str[1] == '\\0'", __LINE__, __FILE__,
                            "ContainerOperator", "R");
  const UInt32 stack_size = m_operand_stack.size();
  if (!(ContainerOperandCount() >= 2)) Fail("stack_size>=2", __LINE__, "ContainerOperator", "R takes 2 args");
  // A reference no object of a file can answer reads as null rather than
  // failing the trailer that holds it.
  Int32 num = -1;
  const bool in_range = m_operand_stack.GetReferenceAt(stack_size - 2, num) &&
                        (num < 0 || static_cast<UInt32>(num) <= kMaxFileObjNum);
  if (!in_range) {
    // Both operands give way to one null, so the container keeps its count of values: "9000000 0
    // R" is above 8388607 and becomes null.
    m_operand_stack.Pop();
    m_operand_stack.Pop();
    m_operand_stack.PushNull();
    return true;
  }
  const UInt32 number = static_cast<UInt32>(m_operand_stack.GetNonNegativeIntAt(stack_size - 2));
  const UInt16 gen = static_cast<UInt16>(m_operand_stack.GetNonNegativeIntAt(stack_size - 1) & 0xFFFF);
  m_operand_stack.Pop();
  m_operand_stack.Pop();
  GrowTable(UInt64{number} + 1);
  Indirect** slot = mp_doc->GetXRef().GetEntry(number);
  // The object's own entry may not have been read yet, so a placeholder takes the slot. A section
  // read later fills in that same entry, so the reference pushed here stays valid; if none does,
  // it remains free.
  if (!*slot) *slot = mp_doc->NewEntry(number, gen, kNoOffset, Indirect::e_free, false);
  m_operand_stack.PushObj(*slot);
  return true;
}

}  // namespace SDF
}  // namespace zel
