/*
 * Hands out a stream's bytes as chains of filters, taken from memory, the document's temporary
 * file or the document's file. The raw chain comes first: it finds the source, settles the data's
 * length and, for data in the file, may add decryption. The decoded chain wraps one decoder per
 * filter name around that raw chain. Four pieces of state decide where and how bytes are read: the
 * in-memory flag, the new-data flag, the offset and the crypt note, so the setters that move the
 * data change them together. Dictionary operations are passed straight to the dictionary the
 * stream owns.
 */
#include "SDF/Stream.h"
#include "SDF/EndStreamCheck.h"

#include <cstring>
#include <set>

#include "Common/Exception.h"
#include "Filters/ExtBufInputFilter.h"
#include "Filters/FilterReader.h"
#include "Filters/FilterWriter.h"
#include "Filters/PNGPredictorDecode.h"
#include "Filters/TIFFPredictorDecode.h"
#include "SDF/DecodeBudget.h"
#include "SDF/Objects.h"
#include "SDF/PredefinedNames.h"
#include "SDF/NumberConvert.h"
#include "SDF/ObjHasher.h"
#include "SDF/ObjPut.h"
#include "SDF/ObjVisitor.h"
#include "SDF/ParseHooks.h"
#include "SDF/SDFDocImpl.h"
#include "SDF/SecurityHandler.h"
#include "SDF/XRefTable.h"

namespace zel {
namespace SDF {

namespace {

// More filters than any real stream uses; a longer Filter array is refused
// rather than building an unbounded decoder chain.
constexpr UInt32 kMaxStreamFilters = 64;

bool IsPdfWhiteByte(int c) noexcept {
  return c == 0 || c == 9 || c == 10 || c == 12 || c == 13 || c == 32;
}

// True when "endstream" follows after whitespace and comments.
bool EndstreamFollows(Filters::FilterReader& reader) {
  for (;;) {
    // Peek leaves the byte in place, so when the loop breaks the first letter of the keyword is
    // still there for the comparison below.
    int c = reader.Peek();
    if (c < 0) return false;
    if (IsPdfWhiteByte(c)) {
      reader.Get();
    } else if (c == '%') {
      while (c >= 0 && c != 10 && c != 13) c = reader.Get();
    } else {
      break;
    }
  }
  static const char kKeyword[] = "endstream";
  for (const char* k = kKeyword; *k; ++k) {
    if (reader.Get() != static_cast<Byte>(*k)) return false;
  }
  return true;
}

// A Filter entry that names at least one filter.
bool HasFilter(Obj* filter) {
  if (!filter) return false;
  if (filter->IsName()) return true;
  return filter->IsArray() && filter->Size() > 0;
}

// A missing or non-numeric entry gives the fallback; a number that does not fit an Int32 gives -1
// instead, so it is not mistaken for an absent entry.
Int32 IntParam(Obj* params, const char* key, Int32 fallback) {
  Obj* v = params->FindObj(Name(key));
  if (!v || !v->IsNumber()) return fallback;
  Int32 out = 0;
  // An unusable value gives an impossible geometry, which the decoder refuses.
  return TryToInt32(v->GetNumber(), out) ? out : -1;
}

}  // namespace

// Moves the reader to the end of the data and tests for the keyword there, so the reader's
// position is changed whatever the answer. The length is compared with the room left above the
// offset, because adding the two first could overflow. With offset 1000 and length 50 the search
// starts at 1050, and line ends or a comment before the keyword are accepted.
bool HasEndStreamAt(Filters::FilterReader& reader, UInt64 data_offset, UInt64 length) {
  // Offsets beyond what an Int64 seek can name are never verified.
  if (data_offset > 0x7FFFFFFFFFFFFFFFull || length > 0x7FFFFFFFFFFFFFFFull - data_offset) return false;
  try {
    reader.Seek(static_cast<Int64>(data_offset + length));
  } catch (const Common::Exception&) {
    return false;  // past the end of the data
  }
  return EndstreamFollows(reader);
}

// An empty dictionary stands in for a null one, so the forwarding methods below can use mp_dict
// without a check.
Stream::Stream(Dict* dict) : mp_dict(dict ? dict : new Dict()) {}

Stream::~Stream() { DeleteObj(mp_dict); }

void Stream::Accept(ObjVisitor& visitor) { visitor.VisitStream(*this); }
// Counts dictionary entries, not bytes of data.
UInt32 Stream::Size() const { return mp_dict->Size(); }
DictIterator Stream::DictBegin() { return mp_dict->DictBegin(); }
// The cast picks the const overload: in a const method the pointer is const, but the dictionary it
// points to is not.
DictConstIterator Stream::DictBegin() const { return static_cast<const Dict*>(mp_dict)->DictBegin(); }
DictIterator Stream::DictEnd() { return mp_dict->DictEnd(); }
DictConstIterator Stream::DictEnd() const { return static_cast<const Dict*>(mp_dict)->DictEnd(); }
DictIterator Stream::Find(const Name& key) { return mp_dict->Find(key); }
Obj* Stream::FindObj(const Name& key) { return mp_dict->FindObj(key); }
DictIterator Stream::Get(const Name& key) { return mp_dict->Get(key); }
DictIterator Stream::Put(const Name& key, Obj* value) { return mp_dict->Put(key, value); }
void Stream::Erase(const Name& key) { mp_dict->Erase(key); }
void Stream::Erase(DictIterator pos) { mp_dict->Erase(pos); }
void Stream::Replace(DictIterator pos, Obj* value) { mp_dict->Replace(pos, value); }
DictIterator Stream::Rename(DictIterator pos, const char* new_key) { return mp_dict->Rename(pos, new_key); }
DictIterator Stream::Rename(const char* old_key, const char* new_key) {
  return mp_dict->Rename(old_key, new_key);
}

// Feeds the kind code and then the decrypted, still encoded bytes in pieces of up to 1024, so the
// data need not be held whole. The dictionary is left out here and is added by HashFeed, which
// feeds it first.
void Stream::HashFeedShallow(ObjHasher& hasher) {
  hasher.FeedUInt32(e_stream);
  Filters::Filter::Ptr raw = GetRawStream(true);
  Filters::FilterReader reader(raw.get());
  Byte buf[1024];
  for (;;) {
    std::size_t n = reader.Read(buf, sizeof(buf));
    if (n == 0) break;
    hasher.Feed(buf, n);
  }
}

void Stream::HashFeed(ObjHasher& hasher) {
  mp_dict->HashFeed(hasher);
  HashFeedShallow(hasher);
}

FileStream::FileStream(Dict* dict, UInt64 offset, UInt32 obj_num, UInt16 gen_num, bool is_new)
    : Stream(dict), m_offset(offset), m_obj_num(obj_num), m_gen_num(gen_num), m_is_new(is_new ? 1 : 0) {}

// Goes through SetMemoryData so that the flags, the crypt note and the raw length are set together
// with the bytes.
FileStream::FileStream(Dict* dict, std::vector<Byte> data) : Stream(dict) { SetMemoryData(std::move(data)); }

FileStream::~FileStream() = default;

Obj* FileStream::Clone() const { return mp_ref_obj; }

void FileStream::SetMemoryData(std::vector<Byte> data) {
  m_data = std::move(data);
  m_in_memory = 1;
  m_is_new = 0;
  // The note describes how earlier stored data differed from the dictionary; it must not outlive
  // that data.
  m_crypt_note = kCryptAsStored;
  m_raw_length.store(m_data.size(), std::memory_order_relaxed);
}

void FileStream::SetFileLocation(UInt64 offset, UInt32 obj_num, UInt16 gen_num) {
  m_offset = offset;
  m_obj_num = obj_num;
  m_gen_num = gen_num;
  m_is_new = 0;
  m_in_memory = 0;
  m_crypt_note = kCryptAsStored;
  // Swapping with an empty vector gives the buffer's memory back, which clear() need not do.
  std::vector<Byte>().swap(m_data);
}

bool FileStream::HasIdentityCryptFilter() {
  Obj* filter = FindObj(Name(kNameFilter));
  if (filter) filter = filter->Resolve();
  Obj* params = FindObj(Name(kNameDecodeParms));
  if (params) params = params->Resolve();
  if (filter && filter->IsArray()) {
    // Only the first filter counts, paired with the first parameter entry. For Filter [Crypt
    // FlateDecode] and DecodeParms [<</Name /Identity>> null] the name found is Identity and the
    // answer is true. An empty Filter array leaves null and answers false below.
    filter = filter->Size() > 0 ? filter->GetAt(0) : nullptr;
    params = params && params->IsArray() && params->Size() > 0 ? params->GetAt(0) : nullptr;
  }
  if (filter) filter = filter->Resolve();
  if (!filter || !filter->IsName() || std::strcmp(filter->GetName(), "Crypt") != 0) return false;
  Obj* name = params && params->IsDict() ? params->FindObj("Name") : nullptr;
  if (name) name = name->Resolve();
  // Without a name the crypt filter is Identity.
  return !name || (name->IsName() && std::strcmp(name->GetName(), "Identity") == 0);
}

// The crypt note is consulted before the dictionary, since after a save's change the two can
// disagree. With kCryptRemoved the stored data is still in the clear although the dictionary no
// longer says so; with kCryptAdded the dictionary names Identity but the stored data does not
// follow it, so that test is skipped.
bool FileStream::IsStoredInClear(SecurityHandler& reading) {
  if (m_crypt_note == kCryptRemoved) return true;
  if (m_crypt_note == kCryptAsStored && HasIdentityCryptFilter()) return true;
  if (reading.EncryptsMetadata()) return false;
  // Only a stream typed as metadata is looked for in the catalog, so that
  // reading the stream that holds the catalog never needs the catalog.
  Obj* type = FindObj(Name(kNameType));
  if (type) type = type->Resolve();
  if (!type || !type->IsName() || std::strcmp(type->GetName(), "Metadata") != 0) return false;
  const Indirect* owner = GetOwnerIndirect();
  SDFDocImpl* d = owner ? owner->GetDocImpl() : nullptr;
  Indirect** trailer = d ? d->GetTrailer() : nullptr;
  // Each step on the way to the catalog may be missing; a null is carried along and ends in the
  // answer false.
  Obj* root = trailer && *trailer ? (*trailer)->Resolve()->FindObj("Root") : nullptr;
  if (root) root = root->Resolve();
  Obj* meta = root && root->IsDict() ? root->FindObj("Metadata") : nullptr;
  // The entry may be this stream's own indirect object or another reference that resolves to this
  // stream.
  return meta && (meta == owner || meta->Resolve() == this);
}

Filters::Filter::Ptr FileStream::GetRawStream(bool decrypt) {
  // Bytes in memory are handed out as they are, so `decrypt` has no effect on them.
  if (m_in_memory) return std::make_unique<Filters::ExtBufInputFilter>(m_data.data(), m_data.size());

  const Indirect* owner = GetOwnerIndirect();
  SDFDocImpl* d = owner ? owner->GetDocImpl() : nullptr;
  if (!d) throw Common::Exception("d", __LINE__, "SDF/FileStream", "GetRawStream", "Stm -> NULL doc");

  Filters::Filter::Ptr source;
  {
    // The document's file filter is also moved by the object parser, which
    // loads objects under the object mutex; a stream opened on another
    // thread copies its position under the same mutex.
    std::lock_guard<std::recursive_mutex> lock(d->GetObjMutex());
    // The flag tells which file m_offset counts in; the same number means a different place in the
    // other one.
    if (m_is_new) {
      source = d->OpenTempFileReader();
    } else {
      ZEL_VERIFY(d->GetFile() != nullptr, "The stream's data has no source: the document has no file");
      source = d->GetFile()->CreateInputIterator();
    }
  }
  ZEL_VERIFY(source != nullptr, "The stream's data source cannot be read");
  source->Seek(static_cast<Int64>(m_offset), Filters::e_begin);

  // Stays 0 when Length is absent, not a number or not convertible. An explicit zero is remembered
  // apart, because the scan for the real length is told the difference.
  UInt64 declared = 0;
  bool length_is_zero = false;
  Obj* length_obj = FindObj(Name(kNameLength));
  if (length_obj && length_obj->IsNumber()) {
    UInt64 v = 0;
    if (TryToUInt64(length_obj->GetNumber(), v)) declared = v;
    length_is_zero = length_obj->GetNumber() == 0.0;
  }

  UInt64 length = declared;
  // Only data in the document's file is checked, and only if it has a filter or no usable length.
  // An unfiltered stream with a nonzero Length keeps the declared value.
  if (!m_is_new && (HasFilter(FindObj(Name(kNameFilter))) || declared == 0)) {
    try {
      // The check reads through an iterator of its own, so `source` stays at the start of the
      // data.
      Filters::Filter::Ptr check = d->GetFile()->CreateInputIterator();
      ZEL_VERIFY(check != nullptr, "The document's file cannot be read twice");
      Filters::FilterReader reader(check.get());
      const bool verified = declared != 0 && HasEndStreamAt(reader, m_offset, declared);
      // With a declared length of 0 nothing was verified, so the length is worked out by scanning
      // from the start of the data.
      if (!verified) {
        reader.Seek(static_cast<Int64>(m_offset));
        length = CalcStmLength(reader, length_is_zero);
      }
    } catch (const Common::Exception&) {
      // A failed check does not fail the read: the declared length is used instead.
      length = declared;
    }
  }
  // GetRawStreamLength and GetDecodedStream read this value after opening the raw stream.
  m_raw_length.store(length, std::memory_order_relaxed);
  source->SetStreamLength(length);

  // New data lies unencrypted in the temporary file, so it bypasses the handler. The length was
  // set on the source beforehand, so it limits the stored bytes, not the decrypted ones.
  if (decrypt && !m_is_new && d->GetSecurityHandler() && !IsStoredInClear(*d->GetSecurityHandler())) {
    source = d->GetSecurityHandler()->CreateDecryptFilter(std::move(source), m_obj_num, m_gen_num);
  }
  return source;
}

// Answers a usable Length entry without checking it against the file. Otherwise the raw stream is
// opened and dropped just for its side effect of storing the length.
UInt64 FileStream::GetRawStreamLength() {
  Obj* length_obj = FindObj(Name(kNameLength));
  if (length_obj && length_obj->IsNumber()) {
    UInt64 v = 0;
    if (TryToUInt64(length_obj->GetNumber(), v)) return v;
  }
  GetRawStream(false);
  return m_raw_length.load(std::memory_order_relaxed);
}

Filters::Filter::Ptr FileStream::GetDecodedStream(bool all_but_last) {
  // A stream that ran over a cap on this page is not decoded again.
  if (IsCutOnThisPage(*this)) return EmptyDecodedData();
  Obj* filter = FindObj(Name(kNameFilter));
  Obj* params = FindObj(Name(kNameDecodeParms));
  // Images decoded whole by a costly codec may be kept for drawing again.
  Obj* last = filter && filter->IsArray() && filter->Size() > 0 ? filter->GetAt(filter->Size() - 1) : filter;
  // Partly decoded data must not be mixed up with the whole image, so asking for all but the last
  // filter bypasses the memo.
  const bool memo = !all_but_last && last && last->IsName() && DecodesThroughImageMemo(last->GetName());
  if (memo) {
    if (Filters::Filter::Ptr kept = FindInImageMemo(*this)) return ChargeToPage(std::move(kept), *this);
  }
  Filters::Filter::Ptr chain = GetRawStream(true);
  // Read only after GetRawStream, which stores the length for data outside memory; before that it
  // could still be 0.
  const UInt64 raw_length = m_in_memory ? m_data.size() : m_raw_length.load(std::memory_order_relaxed);
  if (!filter) return ChargeToPage(std::move(chain), *this);
  if (filter->IsArray()) {
    UInt32 n = filter->Size();
    ZEL_VERIFY(n <= kMaxStreamFilters, "The stream names too many filters (%u)", n);
    // The limit above applies to the full array; only then is the last filter dropped. For
    // [ASCII85Decode DCTDecode] with all_but_last, n goes from 2 to 1 and the result is the still
    // encoded image data.
    if (all_but_last && n > 0) --n;
    if (params && params->IsArray()) {
      ZEL_SOFT_ASSERT(params->Size() == filter->Size(), "decode_param->Size() == filter_spec_sz");
    }
    for (UInt32 i = 0; i < n; ++i) {
      Obj* name = filter->GetAt(i);
      ZEL_VERIFY(name->IsName(), "Stream filter %u is not a name", i);
      Obj* p = nullptr;
      // A parameter array shorter than the filter array, or a null in it, means that filter runs
      // without parameters.
      if (params && params->IsArray() && i < params->Size()) {
        p = params->GetAt(i);
        if (p->IsNull()) p = nullptr;
      }
      // Each decoder takes over the chain built so far, so the first name sits next to the raw
      // data and the last one delivers the output.
      chain = StreamCreateDecodeFilter(name->GetName(), p, this, std::move(chain));
      chain = CapDecodeLink(std::move(chain), name->GetName(), raw_length, *this);
    }
    if (memo) chain = KeepInImageMemo(*this, std::move(chain));
    return ChargeToPage(std::move(chain), *this);
  }
  // A single name is itself the last filter, so with all_but_last the raw chain is returned
  // unchanged.
  if (filter->IsName() && !all_but_last) {
    chain = StreamCreateDecodeFilter(filter->GetName(), params, this, std::move(chain));
    chain = CapDecodeLink(std::move(chain), filter->GetName(), raw_length, *this);
    if (memo) chain = KeepInImageMemo(*this, std::move(chain));
  }
  return ChargeToPage(std::move(chain), *this);
}

void FileStream::SetStreamData(const Byte* data, UInt64 length, Filters::Filter::Ptr encoder) {
  Indirect* owner = GetOwnerIndirect();
  SDFDocImpl* doc = owner ? owner->GetDocImpl() : nullptr;
  // The parameters of the old filters do not describe the new data: the
  // encoder chain names filters only.
  Erase(Name(kNameDecodeParms));
  if (doc) {
    static const Byte kNothing = 0;
    // Passing the owner makes the helper refill this same object, so references to it stay valid;
    // the helper also sets Filter and Length. Null data counts as zero bytes.
    CreateIndirectHelper(*doc, nullptr, data ? data : &kNothing, data ? length : 0, std::move(encoder), nullptr,
                         owner);
    return;
  }
  // A stream outside any document keeps its bytes in memory as they are.
  ZEL_VERIFY(encoder == nullptr, "Encoding new stream data needs the stream's document");
  ZEL_VERIFY(length <= kMaxBufferBytes, "Stream data of %llu bytes is too large",
             static_cast<unsigned long long>(length));
  SetMemoryData(data && length > 0 ? std::vector<Byte>(data, data + length) : std::vector<Byte>());
  PutMeasuredLength(this, length);
  // The bytes were stored unencoded, so a Filter left from the old data would make readers decode
  // them wrongly.
  Erase(Name(kNameFilter));
}

void FileStream::UnloadLength() {
  Name key("Length");
  // The entry is looked up directly in the dictionary's map to see whether it holds a reference; a
  // direct Length has nothing to unload.
  auto it = mp_dict->Entries().find(&key);
  if (it == mp_dict->Entries().end() || !it->second->IsIndirect()) return;
  std::set<Obj*> visited;
  UnloadObjTree(it->second, visited);
}

void PutMeasuredLength(Obj* stream, UInt64 length) {
  // A damaged direct Length (a name, a string ...) gives way to the measured one.
  Obj* current = stream->FindObj(Name(kNameLength));
  if (current && !current->IsIndirect() && !current->IsNumber()) stream->Erase(Name(kNameLength));
  SetLengthEntry(stream, length);
}

// Takes over `input` and returns it unwrapped when no predictor is asked for: parameters that are
// no dictionary, no numeric Predictor, or a value below 2. Value 2 selects the TIFF decoder and 10
// to 15 the PNG one; anything else, such as 7 or the 16 standing for a huge value, throws.
Filters::Filter::Ptr StreamCreatePredictorFilter(Obj* params, Filters::Filter::Ptr input) {
  if (!params || !params->IsDict()) return input;
  Obj* pred = params->FindObj(Name("Predictor"));
  if (!pred || !pred->IsNumber()) return input;
  Int32 predictor = 0;
  // Beyond the integer range: a huge value is an unknown predictor, NaN none.
  if (!TryToInt32(pred->GetNumber(), predictor)) predictor = pred->GetNumber() > 0 ? 16 : -1;
  if (predictor < 2) return input;
  // The fallbacks describe one 8-bit component per row. With only Predictor 12 and Columns 5
  // given, the PNG decoder gets 5 columns, 1 color and 8 bits.
  Int32 columns = IntParam(params, "Columns", 1);
  Int32 colors = IntParam(params, "Colors", 1);
  Int32 bpc = IntParam(params, "BitsPerComponent", 8);
  if (predictor == 2) return std::make_unique<Filters::TIFFPredictorDecode>(std::move(input), columns, colors, bpc);
  if (predictor >= 10 && predictor <= 15) {
    return std::make_unique<Filters::PNGPredictorDecode>(std::move(input), columns, colors, bpc, 256);
  }
  throw Common::Exception("false", __LINE__, "SDF/Stream", "StreamCreatePredictorFilter",
                          "Unknown predictor function.");
}

}  // namespace SDF
}  // namespace zel
