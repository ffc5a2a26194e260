/*
 * Turns page elements into content-stream operators in a memory buffer and, at the end, moves the
 * bytes into a stream, a form or a page's Contents. A Begin variant picks the target and the
 * resource dictionary, the element calls append operators, and End stores the result; the next
 * Begin then starts on a new buffer. A stack of graphics states mirrors the q and Q written, so
 * state changes are worked out against what the output already has. Text is not written at once:
 * strings and adjustments collect in pending lists until an operator has to follow them, which
 * lets neighbouring runs share one Tj or TJ. Resources get names through a cache keyed by object
 * and category, so an indirect object used again keeps its name.
 */
#include "PDF/ElementWriterImpl.h"

#include <cstdio>
#include <cstring>
#include <vector>

#include "Common/Exception.h"
#include "Filters/FlateEncode.h"
#include "PDF/Element.h"
#include "PDF/ElementReader.h"
#include "PDF/ElementWriter.h"
#include "PDF/GStateImpl.h"
#include "PDF/Page.h"
#include "SDF/ObjPut.h"
#include "SDF/Objects.h"
#include "SDF/PredefinedNames.h"
#include "SDF/SDFDoc.h"

namespace zel {
namespace PDF {

namespace {

Filters::Filter::Ptr Flate() { return std::make_unique<Filters::FlateEncode>(nullptr, -1, 4096); }

// A stream of three bytes with a marker key set to true.
SDF::Obj* MarkerStream(SDF::SDFDoc& doc, const char* bytes, const char* key) {
  SDF::Obj* s = doc.CreateIndirectStream(StringRef(bytes, std::strlen(bytes)));
  SDF::PutTrue(s->Resolve(), key);
  return s;
}

// False for null, for an object that is no stream, and for a key that is missing or not a boolean.
// The page Begin and End both use these marks to recognise content that an earlier overlay has
// already wrapped.
bool HasMark(SDF::Obj* stream, const char* key) {
  SDF::Obj* s = stream ? stream->Resolve() : nullptr;
  if (!s || !s->IsStream()) return false;
  SDF::Obj* v = s->FindObj(key);
  return v && v->IsBool() && v->GetBool();
}

}  // namespace

ElementWriterImpl::ElementWriterImpl() {
  m_stack.reserve(4);
  m_pool.reserve(4);
  mp_buffer = std::make_unique<Filters::MemoryFilter>(kBufferBlock, false);
  m_writer.AttachFilter(mp_buffer.get());
}

ElementWriterImpl::~ElementWriterImpl() = default;

void ElementWriterImpl::BindDocument(SDF::SDFDoc* doc) {
  SyncWriterCaches(m_caches, *doc);
  mp_doc = doc;
}

void ElementWriterImpl::BeginCommon() {
  // The buffer made with the writer serves its first content; each later
  // one gets a new buffer (End hands the last one's bytes to a stream).
  if (!m_buffer_fresh) {
    mp_buffer = std::make_unique<Filters::MemoryFilter>(kBufferBlock, false);
    m_writer.AttachFilter(mp_buffer.get());
  }
  // From here on the buffer counts as used, even if nothing is written, so the next Begin replaces
  // it.
  m_buffer_fresh = false;
  m_pending_bytes.clear();
  m_pending_ends.clear();
  m_pending_adjust.clear();
  mp_pending_ext = nullptr;
  while (!m_stack.empty()) PopState();
  // Pooled states below m_pool_clean had their fonts reset by an earlier Begin; the ones above it
  // came back since. With three clean states, taking one lowers the mark to 2, and once it is
  // returned at index 2 it is reset here.
  for (size_t i = m_pool_clean; i < m_pool.size(); ++i) m_pool[i]->ResetFont();
  m_pool_clean = m_pool.size();
  mp_target = nullptr;
  // The base state stays at the bottom of the stack while content is written, so mp_cur is not
  // null between Begin and the next one. Group ends are tested against it.
  PushState(nullptr);
}

// Makes a new top state, a copy of `copy_of` or a default one for null. `copy_of` may be mp_cur
// itself: the states live on the heap, so growing the vector does not move them. A state from the
// pool is assigned as a whole, so nothing of its former use shows through.
void ElementWriterImpl::PushState(const GStateImpl* copy_of) {
  mp_text_state = nullptr;
  std::unique_ptr<GStateImpl> s;
  if (!m_pool.empty()) {
    s = std::move(m_pool.back());
    m_pool.pop_back();
    if (m_pool_clean > m_pool.size()) m_pool_clean = m_pool.size();
    if (copy_of) *s = *copy_of;
    else *s = GStateImpl();
  } else {
    s = copy_of ? std::make_unique<GStateImpl>(*copy_of) : std::make_unique<GStateImpl>();
  }
  mp_cur = s.get();
  m_stack.push_back(std::move(s));
}

// Needs a non-empty stack. The state goes to the pool instead of being destroyed, and the shortcut
// for text in the same state ends, because the output's state is now another one.
void ElementWriterImpl::PopState() {
  mp_text_state = nullptr;
  m_pool.push_back(std::move(m_stack.back()));
  m_stack.pop_back();
  mp_cur = m_stack.empty() ? nullptr : m_stack.back().get();
}

void ElementWriterImpl::Begin(SDF::SDFDoc& doc, Int32 placement) { Begin(doc, true, placement); }

void ElementWriterImpl::Begin(SDF::SDFDoc& doc, bool compress, Int32 placement) {
  BindDocument(&doc);
  BeginCommon();
  // With neither a page nor a target set, End puts the content into a new stream of the document
  // and answers that.
  mp_page = nullptr;
  mp_resources = doc.CreateIndirectDict();
  m_compress = compress;
  m_placement = placement;
}

void ElementWriterImpl::Begin(const Page& page, Int32 placement, bool page_coord_sys, bool compress,
                              SDF::Obj* resources) {
  SDF::Obj* dict = page.GetSDFObj();
  if (!page.IsValid()) throw Common::Exception("m_page", __LINE__, __FILE__, "Begin", "%s", "");
  SDF::SDFDoc* doc = dict->GetDoc();
  if (!doc) throw Common::Exception("m_page", __LINE__, __FILE__, "Begin", "%s", "");
  BindDocument(doc);
  BeginCommon();
  mp_page = dict;
  m_placement = placement;
  m_compress = compress;
  SDF::Obj* page_dict = dict->Resolve();

  if (resources) {
    SDF::Obj* own = page_dict->FindObj("Resources");
    SDF::Obj* res = resources;
    // The page may hold the same dictionary directly or through a reference, so both forms are
    // compared. Only a different dictionary is cloned into the page, and it is then looked up
    // again so that names added later land in the object the page really holds.
    if (!own || (own != resources && own->Resolve() != resources->Resolve())) {
      res = resources->Clone();
      page_dict->Put("Resources", res);
      res = page_dict->FindObj("Resources");
    }
    mp_resources = res;
    RegisterNames(res);
  } else if (placement == ElementWriter::e_replacement) {
    // The new dictionary reaches the page in End; until then the page keeps its old resources
    // together with its old content.
    mp_resources = doc->CreateIndirectDict();
  } else {
    SDF::Obj* res = page.FindInheritedResources();
    if (res && res->Resolve() && res->Resolve()->IsDict()) {
      // New entries go straight into the dictionary the page already uses. AddResource skips names
      // that are taken, so the existing content keeps its meaning.
      mp_resources = res;
    } else {
      mp_resources = doc->CreateIndirectDict();
      page_dict->Put("Resources", mp_resources);
    }
  }

  Matrix2D start;
  if (page_coord_sys) start = page.GetDefaultMatrix(false, Page::e_crop, 0).Inverse();

  if (placement == ElementWriter::e_overlay) {
    SDF::Obj* contents = page_dict->FindObj("Contents");
    SDF::Obj* arr = contents ? contents->Resolve() : nullptr;
    // This is the shape End leaves after an overlay: a q stream, the old content, a Q stream, then
    // the overlay, hence at least four entries. The overlay at the end closes its own q, so the
    // existing content need not be read to find open ones.
    if (arr && arr->IsArray() && arr->Size() > 3 && HasMark(arr->GetAt(0), "_q") &&
        HasMark(arr->GetAt(arr->Size() - 1), "_qQ")) {
      m_writer.WriteString(" q");
    } else {
      // Counts the saves the existing content leaves open, so that the new content does not start
      // inside them. Three q and one Q give 2, and " Q Q q" is written. End also puts a q stream
      // before the old content and a Q stream after it; that pair cancels out, leaving these two Q
      // to close the two open saves. A count of zero or less writes no Q.
      Int64 open = 0;
      if (contents) {
        ElementReader reader;
        reader.Begin(dict, nullptr);
        while (Element* e = reader.Next()) {
          if (e->GetType() == Element::e_group_begin) ++open;
          else if (e->GetType() == Element::e_group_end) --open;
        }
        reader.End();
      }
      for (Int64 i = 0; i < open; ++i) m_writer.WriteString(" Q");
      m_writer.WriteString(" q");
    }
  } else if (placement == ElementWriter::e_underlay) {
    // Closed by the " Q " that End writes, so state set by the underlay does not reach the page
    // content that follows it.
    m_writer.WriteString(" q");
  }
  // Written after the q, so the closing Q undoes the matrix as well. With `page_coord_sys` false
  // the matrix is still the default one and no cm is written.
  if (!(start == Matrix2D())) {
    m_writer.WriteUChar(' ');
    WriteMatrix(start);
    m_writer.WriteString(" cm");
  }
  // The opening operators end their line like every other operator.
  if (placement != ElementWriter::e_replacement || !(start == Matrix2D())) m_writer.WriteUChar(kEOL);
}

void ElementWriterImpl::BeginOnObj(SDF::Obj* stream, SDF::Obj* resources, bool compress) {
  if (!stream || !stream->GetDoc())
    throw Common::Exception("stream && stream->GetDoc()", __LINE__, __FILE__, "BeginOnObj", "Bad target");
  BindDocument(stream->GetDoc());
  BeginCommon();
  // End looks at the target before the page, so the placement has no effect on this kind of
  // writing.
  mp_target = stream;
  mp_page = nullptr;
  m_placement = 1;
  m_compress = compress;
  if (resources) {
    // Unlike the page variant, this uses the given dictionary itself and adds new names to it.
    // Without one, a new dictionary takes the place of the stream's own resources in End.
    mp_resources = resources;
    RegisterNames(resources);
  } else {
    mp_resources = mp_doc->CreateIndirectDict();
  }
}

// Loads the names a dictionary already gives its objects, so AddResource answers those instead of
// adding second entries. Does nothing for null or for something that is not a dictionary.
void ElementWriterImpl::RegisterNames(SDF::Obj* resources) {
  SDF::Obj* res = resources ? resources->Resolve() : nullptr;
  if (!res || !res->IsDict()) return;
  if (SDF::Obj* ext = res->FindObj("ExtGState"); ext && ext->Resolve() && ext->Resolve()->IsDict()) {
    SDF::Obj* d = ext->Resolve();
    for (auto it = d->DictBegin(); it != d->DictEnd(); ++it)
      if (it->second && it->second->IsIndirect() && it->second->Resolve() && it->second->Resolve()->IsDict())
        FindInIndex(it->second);
  }
  for (auto cat = res->DictBegin(); cat != res->DictEnd(); ++cat) {
    SDF::Obj* d = cat->second ? cat->second->Resolve() : nullptr;
    if (!d || !d->IsDict()) continue;
    const std::string category = cat->first->GetName();
    for (auto it = d->DictBegin(); it != d->DictEnd(); ++it) {
      if (!it->second) continue;
      // Listed under both the reference and the object it leads to, since a caller may hold
      // either. If one object has two names in a category, the later one wins for the listed
      // pointer, while the resolved object keeps the name recorded first.
      m_caches.call_cache.names[{it->second, category}] = it->first->GetName();
      if (SDF::Obj* r = it->second->Resolve(); r && r != it->second) m_caches.call_cache.names.emplace(std::make_pair(r, category), it->first->GetName());
    }
  }
}

// The object to list under a name: the indirect object itself when `obj` is
// the value of one, so that the resource refers to it instead of copying it.
static SDF::Obj* AsReference(SDF::Obj* obj) {
  if (obj->IsIndirect()) return obj;
  SDF::Obj* owner = obj->GetOwnerIndirect();
  return owner && owner->Resolve() == obj ? owner : obj;
}

// The key of a resource category: the writer names only a few, all of them
// in the predefined-name table, so the text needs no table search.
static SDF::Name CategoryKey(const char* category) {
  static constexpr struct {
    const char* text;
    SDF::NameKey key;
  } kCategories[] = {{"ExtGState", SDF::kNameExtGState}, {"Font", SDF::kNameFont},
                     {"XObject", SDF::kNameXObject},     {"ColorSpace", SDF::kNameColorSpace},
                     {"Pattern", SDF::kNamePattern},     {"Shading", SDF::kNameShading},
                     {"Properties", SDF::kNameProperties}};
  // The address comparison settles the usual case of a shared literal; the text comparison covers
  // an equal string stored elsewhere.
  for (const auto& c : kCategories)
    if (category == c.text || std::strcmp(category, c.text) == 0) return SDF::Name(c.key);
  return SDF::Name(category);
}

// Answers the name of `obj` in a category of the current resources, adding an entry if needed. It
// tries the object named last, then the cache, then makes a new name. With `reuse` false a new
// entry is made each time; a direct object gets past the cache too, because only indirect ones are
// looked up there.
std::string ElementWriterImpl::AddResource(const char* category, const char* prefix, SDF::Obj* obj, bool reuse) {
  if (reuse && obj && obj == m_caches.call_cache.last_named && std::strcmp(category, m_last_category.c_str()) == 0) return m_last_name;
  // Cleared before the slower path, so an early exit by an exception cannot leave the object
  // paired with a name that is not its own. `asked` keeps the pointer as the caller passed it,
  // since the shortcut above compares that and not the reference found for it.
  m_caches.call_cache.last_named = nullptr;
  const SDF::Obj* asked = obj;
  obj = AsReference(obj);
  SDF::Obj* res = mp_resources->Resolve();
  const SDF::Name category_key = CategoryKey(category);
  SDF::Obj* cat = res->FindObj(category_key);
  // A category that is missing, or is no dictionary, is replaced by a new indirect one, so the
  // insertion below has a place to go.
  if (!cat || !cat->Resolve() || !cat->Resolve()->IsDict()) {
    cat = mp_doc->CreateIndirectDict();
    res->Put(category_key, cat);
  }
  cat = cat->Resolve();
  const bool shared = obj->IsIndirect();
  if (reuse && shared) {
    auto it = m_caches.call_cache.names.find({obj, category});
    if (it == m_caches.call_cache.names.end() && obj->Resolve() != obj) it = m_caches.call_cache.names.find({obj->Resolve(), category});
    if (it != m_caches.call_cache.names.end()) {
      m_caches.call_cache.last_named = asked, m_last_name = it->second;
      if (m_last_category != category) m_last_category = category;
      return it->second;
    }
  }
  // The prefix and the decimal counter ("%s%u"), until the name is free.
  char name[kNameBufferSize];
  std::size_t prefix_length = std::strlen(prefix);
  // Leaves 12 characters for the number and its closing zero. The largest 32-bit value,
  // 4294967295, has 10 digits and so needs 11.
  if (prefix_length > kNameBufferSize - 12) prefix_length = kNameBufferSize - 12;
  std::memcpy(name, prefix, prefix_length);
  for (;;) {
    char digits[12];
    char* d = digits + sizeof digits;
    // The counter moves on for names that turn out to be taken, and categories share it. With
    // prefix "Im" and counter 12 the digits are filled in from the end, giving "Im12"; if that
    // exists, "Im13" is tried. The do loop makes a counter of 0 write one digit.
    UInt32 v = m_name_counter++;
    do {
      *--d = static_cast<char>('0' + v % 10);
      v /= 10;
    } while (v != 0);
    const std::size_t n = static_cast<std::size_t>(digits + sizeof digits - d);
    std::memcpy(name + prefix_length, d, n);
    name[prefix_length + n] = 0;
    const SDF::Name key(name);
    if (cat->FindObj(key)) continue;
    cat->Put(key, obj->Clone());
    break;
  }
  m_caches.call_cache.names[{obj, category}] = name;
  if (reuse && shared) {
    m_caches.call_cache.last_named = asked, m_last_name = name;
    if (m_last_category != category) m_last_category = category;
  }
  return name;
}

// Writes six numbers in operand order, the translation last, with single spaces between them and
// none at either end. Callers therefore add the space before the operator.
void ElementWriterImpl::WriteMatrix(const Matrix2D& m) {
  const double v[6] = {m.m_a, m.m_b, m.m_c, m.m_d, m.m_h, m.m_v};
  for (int i = 0; i < 6; ++i) {
    if (i) m_writer.WriteUChar(' ');
    WriteNum(v[i]);
  }
}

void ElementWriterImpl::WriteName(const std::string& name) {
  m_writer.WriteUChar('/');
  m_writer.WriteString(name.c_str());
}

void ElementWriterImpl::WriteObj(SDF::Obj* obj) { obj->Write(m_writer, nullptr); }

void ElementWriterImpl::WriteElementInGroup(Element* e) {
  // Strings still pending belong to the content before the group, so they go out ahead of the q.
  WritePendingText();
  WriteOp("q");
  PushState(mp_cur);
  WriteElement(e);
  // The element's own text must come before the Q, or it would be shown in the state outside the
  // group.
  WritePendingText();
  // The group's own Q: the state pushed above is popped here.
  WriteOp("Q");
  // The base state is kept even if the element was itself a group end and has popped a level
  // already.
  if (m_stack.size() > 1) PopState();
  mp_text_state = nullptr;
}

void ElementWriterImpl::WritePlacedElement(Element* e) { WriteElement(e); }

// Skips the state comparison when the element carries the very state object of the last text
// written. mp_text_state is set after a text element and cleared by other elements, by a push or
// pop, and by End. Held-back state changes or a transformation other than the default one lead to
// the full path. On the short path mp_text_state stays set, so a whole chain of runs can use it.
void ElementWriterImpl::WriteTextInSameState(Element* e) {
  GState* gs = e->GetGState();
  const bool same = mp_text_state != nullptr && gs == mp_text_state && !m_queued_flag &&
                    e->GetType() == Element::e_text && gs->GetTransform() == Matrix2D();
  if (!same) {
    WriteElement(e);
    return;
  }
  // What WriteGStateChanges writes for a state that equals the output's.
  if (e->HasTextMatrix()) {
    // Tm moves where the next string is shown, so strings queued earlier have to be written first.
    WritePendingText();
    m_last_text_matrix = e->GetTextMatrix();
    WriteMatrix(m_last_text_matrix);
    WriteOp(" Tm");
  }
  QueueTextRun(e, true);
}

void ElementWriterImpl::WriteElement(Element* e) {
  mp_text_state = nullptr;
  const Int32 type = e->GetType();
  // A group end returns before any state comparison: Q restores the earlier state in the output
  // and PopState does the same here. Changes that were held back are dropped, since the Q would
  // undo them at once.
  if (type == Element::e_group_end) {
    m_queued_flag = false;
    WritePendingText();
    // With only the base state there is nothing of ours to pop: a Q here
    // would close a q of the content the writer was begun over.
    if (m_stack.size() < 2) return;
    WriteOp("Q");
    PopState();
    return;
  }
  WriteGStateChanges(e, type, e->GetGState(), false);
  if (type == Element::e_text) {
    // The run is only queued, so that following runs can join the same operator. The state is
    // remembered after queueing, which makes the next run eligible for the short path.
    QueueTextRun(e, false);
    mp_text_state = e->GetGState();
    return;
  }
  // For anything but text, the queued strings must be in the output before the element's own
  // operator.
  WritePendingText();
  switch (type) {
    case Element::e_path:
      WritePath(e);
      break;
    case Element::e_text_begin:
      // BT sets the text matrix to the identity, and the writer's record of it has to follow.
      m_last_text_matrix = Matrix2D();
      WriteOp("BT");
      break;
    case Element::e_text_new_line: {
      double dx = 0, dy = 0;
      e->GetNewTextLineOffset(dx, dy);
      if (e->HasTextMatrix() && dx == 0 && dy == 0) break;  // the Tm written above moved the line
      // T* moves down by the leading, so it can stand for an offset that matches exactly. With a
      // leading of 12, an offset of 0 and -12 gives T*, while 0 and -14 gives "0 -14 Td".
      if (dx == 0 && -dy == e->GetGState()->GetLeading()) {
        WriteOp("T*");
      } else {
        WriteNum(dx);
        m_writer.WriteUChar(' ');
        WriteNum(dy);
        WriteOp(" Td");
      }
      break;
    }
    case Element::e_text_end:
      WriteOp("ET");
      break;
    case Element::e_image:
      WriteXObjectImage(e);
      break;
    case Element::e_form:
      WriteXObjectForm(e);
      break;
    case Element::e_shading:
      WriteShading(e);
      break;
    case Element::e_inline_image:
      WriteInlineImage(e);
      break;
    case Element::e_group_begin:
      // The copy pushed next matches what q saves in the output; the group end that belongs to it
      // pops the copy and writes the Q.
      WriteOp("q");
      PushState(mp_cur);
      break;
    case Element::e_marked_content_begin:
      WriteMarkedContent(e, " BDC", " BMC");
      break;
    case Element::e_marked_content_end:
      WriteOp("EMC");
      break;
    case Element::e_marked_content_point:
      WriteMarkedContent(e, " DP", " MP");
      break;
    default:
      break;
  }
}

void ElementWriterImpl::WriteMarkedContent(Element* e, const char* with_props, const char* without_props) {
  SDF::Obj* tag = e->GetMCTag();
  if (tag && tag->IsName()) WriteObj(tag);
  else m_writer.WriteString("/null");
  if (SDF::Obj* props = e->GetMCPropertyDict()) {
    m_writer.WriteUChar(' ');
    // A property dictionary that belongs to a document is named in the Properties resources; one
    // without a document is written in place as an operand.
    if (props->GetDoc()) WriteName(AddResource("Properties", "Pr", props, true));
    else WriteObj(props);
    WriteOp(with_props);
  } else {
    WriteOp(without_props);
  }
}

// The array of codes used from the font of `gs` ("_Subst", kept by fonts
// that are subset when the document is saved), or null.
static SDF::Obj* UsedCodesOf(GState* gs) {
  static const SDF::Name* const kKey = new SDF::Name("_Subst");  // lives as long as the process
  Font font = gs->GetFont();
  if (!font.IsValid()) return nullptr;
  SDF::Obj* fd = font.GetSDFObj();
  SDF::Obj* subst = fd && fd->Resolve() ? fd->Resolve()->FindObj(*kKey) : nullptr;
  return SDF::ResolveIfArray(subst);
}

// Adds a code to the font's sorted array unless it is there. `known` remembers entries already
// seen, which spares the search for repeated codes. A two-byte code 65 becomes 2 * 2^32 + 65 *
// 2^16 = 8594194432, so shorter codes sort before longer ones. Lengths outside 1 to 4 are ignored.
void ElementWriterImpl::NoteUsedCode(KnownCodes& known, SDF::Obj* arr, Int32 n, Int32 code) {
  if (n < 1 || n > 4) return;
  // The code's entry, n * 2^32 + code * 2^(8 (4 - n)), exact in a double:
  // codes of n bytes stay below 2^(8 n).
  const UInt64 entry = (UInt64(n) << 32) + (UInt64(UInt32(code)) << (8 * (4 - n)));
  if (known.keys.count(entry) != 0) return;
  const double key = double(entry);
  // Finds the first entry not below the key; inserting there keeps the array sorted, which later
  // searches depend on. An entry that is no number counts as not below.
  UInt32 lo = 0, hi = arr->Size();
  while (lo < hi) {
    const UInt32 mid = (lo + hi) / 2;
    SDF::Obj* v = arr->GetAt(mid);
    if (SDF::Obj::IsNumber(v) && v->GetNumber() < key) lo = mid + 1;
    else hi = mid;
  }
  SDF::Obj* at = lo < arr->Size() ? arr->GetAt(lo) : nullptr;
  if (!(SDF::Obj::IsNumber(at) && at->GetNumber() == key)) SDF::InsertNumber(arr, lo, key);
  known.keys.insert(entry);
}

void ElementWriterImpl::QueueTextRun(Element* e, bool same_font) {
  // A text element in the state of the one before uses its font, and so
  // its array of used codes.
  if (!same_font) mp_used_codes = UsedCodesOf(e->GetGState());
  if (SDF::Obj* arr = mp_used_codes) {
    KnownCodes& known = m_known_codes[arr];
    // A size other than the one noted last means the array was changed elsewhere, so the
    // remembered entries may no longer hold and are forgotten. The size is noted again after this
    // run's own insertions.
    if (known.size != arr->Size()) {
      known.keys.clear();
      known.size = arr->Size();
    }
    for (CharCodeIterator it = e->GetCharIterator(), end = e->GetCharIteratorEnd(); it != end; ++it)
      NoteUsedCode(known, arr, it.bytes, it.char_code);
    known.size = arr->Size();
  }
  const Byte* data = e->GetTextData();
  const Int32 size = e->GetTextDataSize();
  // Without data the run counts as an empty string, but its adjustment is still queued.
  QueueString(data, data ? static_cast<UInt32>(size) : 0, e->GetPosAdjustment());
}

// The strings share one byte buffer, and m_pending_ends holds where each of them ends. "AB" with
// 0, "C" with -120 and "D" with 0 give the bytes ABCD, ends 2 and 4 and one adjustment, later
// written as [(AB)-120(CD)] TJ. There are thus as many strings as adjustments, or one more when
// the first run had none.
void ElementWriterImpl::QueueString(const Byte* data, UInt32 size, double adj) {
  // A string with an adjustment starts a new string; one without goes on
  // from the string before.
  if (data != nullptr) m_pending_bytes.append(reinterpret_cast<const char*>(data), size);
  const UInt64 end = m_pending_bytes.size();
  if (adj != 0) {
    m_pending_adjust.push_back(adj);
    m_pending_ends.push_back(end);
  } else if (!m_pending_ends.empty()) {
    m_pending_ends.back() = end;
  } else {
    m_pending_ends.push_back(end);
  }
}

// Makes all its checks before writing or queueing, so after a false answer the caller can send the
// same text as an element. It needs the state of the last text element, no held-back changes, and
// a valid Type 0 font.
bool ElementWriterImpl::WriteTextStringInSameState(const Byte* data, UInt32 size, double adjustment,
                                                   const Matrix2D* matrix) {
  GState* gs = mp_text_state;
  if (gs == nullptr || m_queued_flag || data == nullptr || !gs->IsGStateImpl() || !(gs->GetTransform() == Matrix2D()))
    return false;
  const Font& font = static_cast<GStateImpl*>(gs)->FontRef();
  if (!font.IsValid() || font.GetType() != Font::e_Type0) return false;
  // The codes as measuring an element divides them; any code that would
  // not divide cleanly leaves the string to an element.
  m_code_lengths.clear();
  for (UInt32 pos = 0; pos < size;) {
    UInt32 code = 0;
    const Int32 t = font.MapToCID(data + pos, size - pos, code);
    // Five bytes of two-byte codes fail at position 4, because 4 + 2 is more than 5. The sum is
    // made in 64 bits so that it cannot wrap for a very large size.
    if (t < 1 || t > 4 || UInt64{pos} + static_cast<UInt32>(t) > size) return false;
    m_code_lengths.push_back(t);
    pos += static_cast<UInt32>(t);
  }
  if (matrix != nullptr) {
    WritePendingText();
    m_last_text_matrix = *matrix;
    WriteMatrix(m_last_text_matrix);
    WriteOp(" Tm");
  }
  // The array was found when the last text element was queued; the state is the same, so it still
  // belongs to the right font.
  if (SDF::Obj* arr = mp_used_codes) {
    KnownCodes& known = m_known_codes[arr];
    if (known.size != arr->Size()) {
      known.keys.clear();
      known.size = arr->Size();
    }
    UInt32 pos = 0;
    for (Int32 t : m_code_lengths) {
      NoteUsedCode(known, arr, t, DecodeCharCode(data + pos, t));
      pos += static_cast<UInt32>(t);
    }
    known.size = arr->Size();
  }
  // With a matrix the Tm has already placed the string, so the adjustment is left out.
  QueueString(data, size, matrix != nullptr ? 0.0 : adjustment);
  return true;
}

// Writes the collected text as one operator and empties the lists, so a second call in a row
// writes nothing. Callers use it ahead of anything that must follow the text in the output.
void ElementWriterImpl::WritePendingText() {
  if (m_pending_ends.empty()) {
    m_pending_adjust.clear();
    return;
  }
  // Strings as a direct string object writes itself: in literal form.
  const Byte* bytes = reinterpret_cast<const Byte*>(m_pending_bytes.data());
  auto write_string = [&](size_t i) {
    // A string begins where the one before it ends, the first at 0.
    const UInt64 begin = i == 0 ? 0 : m_pending_ends[i - 1];
    SDF::Str::WriteLiteral(m_writer, bytes + begin, static_cast<size_t>(m_pending_ends[i] - begin));
  };
  const size_t count = m_pending_ends.size();
  // Without adjustments QueueString has kept extending a single string, so Tj gets its one
  // operand.
  if (m_pending_adjust.empty()) {
    for (size_t i = 0; i < count; ++i) write_string(i);
    WriteOp(" Tj");
  } else {
    m_writer.WriteUChar('[');
    size_t si = 0;
    // One string more than adjustments means the first run had none and stands at the front. With
    // equal counts the array starts with a number.
    if (count == m_pending_adjust.size() + 1) write_string(si++);
    for (double adj : m_pending_adjust) {
      WriteNum(adj);
      if (si < count) write_string(si++);
    }
    WriteOp("] TJ");
  }
  m_pending_bytes.clear();
  m_pending_ends.clear();
  m_pending_adjust.clear();
}

// Walks the segment types and takes the coordinates each needs from one running index: 2 for a
// move or line, 6 for a cubic, 4 for a quadratic or a rectangle, none for a close. Too few
// coordinates throw before any is read beyond the end, though operators of earlier segments are in
// the buffer by then.
void ElementWriterImpl::WritePath(Element* e) {
  const Byte* types = e->GetPathTypes();
  const Int32 ntypes = e->GetPathTypesCount();
  const double* pts = e->GetPathPoints();
  const Int32 npts = e->GetPathPointCount();
  Int32 p = 0;
  auto need = [&](Int32 n) {
    if (npts - p < n) throw Common::Exception("false", __LINE__, __FILE__, "WritePath", "Corrupted path data.");
  };
  auto coords = [&](Int32 n, const char* op) {
    need(n);
    for (Int32 i = 0; i < n; ++i) {
      if (i) m_writer.WriteUChar(' ');
      WriteNum(pts[p++]);
    }
    WriteOp(op);
  };
  for (Int32 i = 0; i < ntypes; ++i) {
    switch (types[i]) {
      case 1: coords(2, " m"); break;
      case 2: coords(2, " l"); break;
      case 3: coords(6, " c"); break;
      case 4: {
        // A quadratic segment, raised to the cubic with the same curve.
        need(4);
        // A quadratic does not carry its start point; it is the pair read just before, so there
        // must be one.
        if (p < 2) throw Common::Exception("false", __LINE__, __FILE__, "WritePath", "Corrupted path data.");
        const double x0 = pts[p - 2], y0 = pts[p - 1];
        const double qx = pts[p], qy = pts[p + 1], x3 = pts[p + 2], y3 = pts[p + 3];
        // Each inner control point lies two thirds of the way from an end point to the quadratic's
        // control point. From (0, 0) with control (3, 6) and end (6, 0) this gives (2, 4) and (4,
        // 4), written as "2 4 4 4 6 0 c".
        const double c[6] = {x0 + 2.0 / 3 * (qx - x0), y0 + 2.0 / 3 * (qy - y0), x3 + 2.0 / 3 * (qx - x3),
                             y3 + 2.0 / 3 * (qy - y3), x3, y3};
        for (int k = 0; k < 6; ++k) {
          if (k) m_writer.WriteUChar(' ');
          WriteNum(c[k]);
        }
        WriteOp(" c");
        p += 4;
        break;
      }
      case 5: coords(4, " re"); break;
      case 6: WriteOp("h"); break;
      default: break;
    }
  }
  // The clipping operator has to stand between the path and its painting operator. A path that
  // only clips is still ended, by the n below, and the clip may use another fill rule than the
  // fill.
  if (e->IsClippingPath()) WriteOp(e->IsClipWindingFill() ? "W" : "W*");
  const bool fill = e->IsFilled(), stroke = e->IsStroked(), nz = e->IsWindingFill();
  if (fill && stroke) WriteOp(nz ? "B" : "B*");
  else if (fill) WriteOp(nz ? "f" : "f*");
  else if (stroke) WriteOp("S");
  else WriteOp("n");
}

void ElementWriterImpl::WriteXObjectImage(Element* e) {
  WriteName(AddResource("XObject", "Im", e->GetXObject(), true));
  WriteOp(" Do");
}

void ElementWriterImpl::WriteXObjectForm(Element* e) {
  // Images and forms share the XObject category; the prefix matters only when a new name is made.
  WriteName(AddResource("XObject", "Fm", e->GetXObject(), true));
  WriteOp(" Do");
}

void ElementWriterImpl::WriteShading(Element* e) {
  SDF::Obj* sh = e->GetShading().GetSDFObj();
  if (!sh) throw Common::Exception("sh", __LINE__, __FILE__, "WriteShading", "Shading element without a shading");
  WriteName(AddResource("Shading", "Sh", sh, true));
  WriteOp(" sh");
}

void ElementWriterImpl::WriteInlineImage(Element* e) {
  WriteOp("BI");
  m_writer.WriteString("/W ");
  m_writer.WriteInt(e->GetImageWidth());
  m_writer.WriteString("/H ");
  m_writer.WriteInt(e->GetImageHeight());
  m_writer.WriteString("/BPC ");
  m_writer.WriteInt(e->GetBitsPerComponent());
  const bool mask = e->IsImageMask();
  // A mask has no colour space of its own, so none is written for it and /IM true marks it further
  // down.
  if (!mask) {
    ColorSpace cs = e->GetImageColorSpace();
    SDF::Obj* cso = cs.IsValid() ? cs.GetSDFObj() : nullptr;
    if (cso) {
      m_writer.WriteString("/CS ");
      // A colour space that belongs to a document is named in the resources; one without a
      // document is written in place.
      if (cso->GetDoc()) WriteName(AddResource("ColorSpace", "CS", cso, true));
      else WriteObj(cso);
      m_writer.WriteUChar(kEOL);
    } else if (cs.IsValid()) {
      // A device space made without an object: its family name.
      static const char* const kDevice[] = {"/DeviceGray", "/DeviceRGB", "/DeviceCMYK"};
      const Int32 t = cs.GetType();
      // Guards the table: types other than the three device families write no /CS here.
      if (t >= 0 && t <= 2) {
        m_writer.WriteString("/CS ");
        m_writer.WriteString(kDevice[t]);
        m_writer.WriteUChar(kEOL);
      }
    }
  }
  if (SDF::Obj* decode = e->GetDecodeArray()) {
    m_writer.WriteString("/D ");
    WriteObj(decode);
    m_writer.WriteUChar(kEOL);
  }
  if (mask) WriteOp("/IM true");
  if (e->IsImageInterpolate()) WriteOp("/I true");
  static const char* const kIntent[] = {"/Intent /AbsoluteColorimetric", "/Intent /RelativeColorimetric",
                                        "/Intent /Saturation", "/Intent /Perceptual"};
  const Int32 intent = e->GetImageRenderingIntent();
  if (intent >= 0 && intent <= 3) WriteOp(kIntent[intent]);
  WriteOp("ID");
  // Without image data nothing stands between ID and the line end before EI.
  if (Filters::Filter::Ptr data = e->GetImageData()) {
    Filters::FilterReader reader(*data);
    m_writer.WriteFilter(reader);
  }
  // EI has to be set off from the data by white space to be found as an operator.
  m_writer.WriteUChar(kEOL);
  WriteOp("EI");
}

// The writer's resources as the "Resources" of `dict`: a reference, or a
// copy of a direct dictionary that another container owns.
void ElementWriterImpl::PutResources(SDF::Obj* dict) {
  const SDF::Name key(SDF::kNameResources);
  SDF::Obj* current = dict->FindObj(key);
  // Nothing to do when the dictionary is already in place, as after an earlier End on the same
  // target.
  if (current == mp_resources) return;
  dict->Put(key, mp_resources->IsIndirect() ? mp_resources : mp_resources->Clone());
}

// Finishes the content and hands it to the target, the page or a new stream. The answer is the
// target as it was passed in, or else the new content stream, for a page as well.
SDF::Obj* ElementWriterImpl::End() {
  mp_text_state = nullptr;
  // Text still queued has to be in the buffer before the closing Q.
  WritePendingText();
  m_queued_flag = false;
  // Closes the q that Begin wrote for an overlay or underlay; a replacement started without one.
  if (mp_page && m_placement != ElementWriter::e_replacement) m_writer.WriteString(" Q ");
  // Flushed before the size is taken, so that the count covers all that was written.
  m_writer.Flush();
  const UInt64 size = mp_buffer->Count();
  mp_buffer->SwitchToInput();
  const Byte* data = mp_buffer->GetBufferStart();

  SDF::Obj* result = nullptr;
  if (mp_target) {
    SDF::Obj* s = mp_target->Resolve();
    s->SetStreamData(data, size, m_compress ? Flate() : nullptr);
    PutResources(s);
    result = mp_target;
  } else if (mp_page) {
    SDF::Obj* page = mp_page->Resolve();
    // An overlay or underlay has been adding to the page's own resources all along; a replacement
    // brings its dictionary in here.
    if (m_placement == ElementWriter::e_replacement) PutResources(page);
    SDF::Obj* stm = mp_doc->CreateIndirectStream(data, size, m_compress ? Flate() : nullptr);
    SDF::Obj* contents = page->FindObj("Contents");
    SDF::Obj* c = contents ? contents->Resolve() : nullptr;
    const bool overlay = m_placement == ElementWriter::e_overlay;
    // Without usable old content, or when it is to be replaced, the new stream becomes the page's
    // whole content.
    if (!c || (!c->IsStream() && !c->IsArray()) || (c->IsArray() && c->Size() == 0) ||
        m_placement == ElementWriter::e_replacement) {
      page->Put("Contents", stm);
    } else if (c->IsStream()) {
      SDF::Obj* old = contents;
      SDF::Obj* arr = mp_doc->CreateIndirectArray();
      // A single old stream becomes an array. An overlay gives q, old, Q, new, so state the old
      // content sets does not carry over into the new; an underlay goes in front and needs no such
      // pair, as it is already enclosed in its own q and Q.
      if (overlay) {
        arr->PushBack(MarkerStream(*mp_doc, " q ", "_q"));
        arr->PushBack(old);
        arr->PushBack(MarkerStream(*mp_doc, " Q ", "_Q"));
        SDF::PutTrue(stm->Resolve(), "_qQ");
        arr->PushBack(stm);
      } else {
        arr->PushBack(stm);
        arr->PushBack(old);
      }
      page->Put("Contents", arr);
    } else if (!overlay) {
      c->Insert(0, stm);
    } else {
      SDF::PutTrue(stm->Resolve(), "_qQ");
      // The same test as in Begin, and the two must stay alike, because Begin chose its opening
      // operators by it. Old streams A and B become q, A, B, Q, new; a further overlay finds the
      // marks and is just added at the end.
      const bool wrapped = c->Size() > 3 && HasMark(c->GetAt(0), "_q") && HasMark(c->GetAt(c->Size() - 1), "_qQ");
      if (!wrapped) {
        c->Insert(0, MarkerStream(*mp_doc, " q ", "_q"));
        c->PushBack(MarkerStream(*mp_doc, " Q ", "_Q"));
      }
      c->PushBack(stm);
    }
    result = stm;
  } else {
    SDF::Obj* stm = mp_doc->CreateIndirectStream(data, size, m_compress ? Flate() : nullptr);
    PutResources(stm->Resolve());
    result = stm;
  }
  return result;
}

// The public handle.

ElementWriter::ElementWriter() : mp_impl(ElementWriterImpl::Create()) {}
// Defined here because the owned implementation has to be a complete type where it is destroyed.
ElementWriter::~ElementWriter() = default;

void ElementWriter::Begin(const Page& page, WriteMode placement, bool page_coord_sys, bool compress,
                          SDF::Obj* resources) {
  mp_impl->Begin(page, placement, page_coord_sys, compress, resources);
}
// The placement passed on has no effect, since without a page End does not read it.
void ElementWriter::Begin(SDF::SDFDoc& doc, bool compress) { mp_impl->Begin(doc, compress, e_overlay); }
void ElementWriter::BeginOnObj(SDF::Obj* stream, SDF::Obj* resources, bool compress) {
  mp_impl->BeginOnObj(stream, resources, compress);
}
void ElementWriter::WriteElement(Element* element) { mp_impl->WriteElement(element); }
void ElementWriter::WriteTextInSameState(Element* element) { mp_impl->WriteTextInSameState(element); }
bool ElementWriter::WriteTextStringInSameState(const Byte* data, UInt32 size, double adjustment,
                                               const Matrix2D* matrix) {
  return mp_impl->WriteTextStringInSameState(data, size, adjustment, matrix);
}
// The implementation calls its own WriteElement from here, so an override of the virtual one in a
// derived writer is not reached; the same holds for placed elements.
void ElementWriter::WriteElementInGroup(Element* element) { mp_impl->WriteElementInGroup(element); }
void ElementWriter::WritePlacedElement(Element* element) { mp_impl->WritePlacedElement(element); }
void ElementWriter::WriteGStateChanges(Element* element) {
  mp_impl->WriteGStateChanges(element, element->GetType(), element->GetGState(), true);
}
void ElementWriter::SetDefaultGState(GState* state) { mp_impl->SetDefaultGState(state); }
void ElementWriter::QueueGStateChanges(Element* element) { mp_impl->QueueGStateChanges(element); }
SDF::Obj* ElementWriter::End() { return mp_impl->End(); }

}  // namespace PDF
}  // namespace zel
