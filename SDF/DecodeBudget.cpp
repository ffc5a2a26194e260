#include "SDF/DecodeBudget.h"

#include <algorithm>
#include <cstring>
#include <exception>
#include <utility>

#include "Common/Exception.h"
#include "Filters/ExtBufInputFilter.h"
#include "SDF/Indirect.h"
#include "SDF/Obj.h"
#include "SDF/Stream.h"

namespace zel {
namespace SDF {

namespace {

thread_local std::shared_ptr<DecodeBudget> t_current;
// The stash that content opened outside a page budget goes into, if any.
thread_local DecodedContentStash* t_fill = nullptr;
// Cuts reported on this thread, so that a reading can tell it met none.
thread_local UInt64 t_cuts = 0;
// The memo decoded images go into and come from, if any.
thread_local DecodedContentStash* t_image_memo = nullptr;

bool Is(const char* name, const char* full, const char* abbrev = nullptr) {
  return std::strcmp(name, full) == 0 || (abbrev && std::strcmp(name, abbrev) == 0);
}

FileStream* AsFileStream(Obj* obj) {
  Obj* target = obj ? obj->Resolve() : nullptr;
  return target && target->IsStream() ? dynamic_cast<FileStream*>(target) : nullptr;
}

// Reports a cut once: to the soft check and to the budget the stream was
// opened under (which then passes the stream over for the rest of the page).
Filters::LimitFilter::CutHandler CutReporter(const FileStream* stream, UInt64 limit, bool charges_page) {
  StreamId id;
  const bool has_id = stream && StreamIdOf(*stream, id);
  std::weak_ptr<DecodeBudget> page = t_current;
  return [id, has_id, limit, charges_page, page]() {
    ++t_cuts;
    std::shared_ptr<DecodeBudget> budget = page.lock();
    DecodeCut cut{id.num, id.gen, limit, charges_page && budget && budget->Left() == 0};
    if (cut.page_budget) cut.limit = budget->Bytes()->Total();
    Common::OnSoftAssertion("decoded <= limit", __LINE__, __FILE__, "DecodeBudget",
                            cut.page_budget ? "The decoded data of the page exceeds its budget; the rest is skipped"
                                            : "The decoded data of a stream exceeds its cap; the rest is skipped");
    if (budget) budget->RecordCut(has_id ? &id : nullptr, cut);
  };
}

// Bytes read ahead (to learn whether a stream fits the page's memory),
// then the rest of the chain; an error met while reading ahead is raised
// where the reader reaches it.
class ReadAheadFilter : public Filters::Filter {
 public:
  ReadAheadFilter(std::vector<Byte> ahead, Ptr rest, std::exception_ptr error)
      : Filter(std::move(rest)), m_ahead(std::move(ahead)), m_error(std::move(error)) {}

  const char* GetName() const override { return "ReadAheadFilter"; }
  Byte* Begin() override {
    if (m_pos < m_ahead.size()) return m_ahead.data() + m_pos;
    return m_attached ? m_attached->Begin() : m_ahead.data() + m_pos;
  }
  UInt64 Size() override {
    if (m_pos < m_ahead.size()) return m_ahead.size() - m_pos;
    if (m_error) std::rethrow_exception(std::exchange(m_error, nullptr));
    return m_attached ? m_attached->Size() : 0;
  }
  void Consume(UInt64 n) override {
    m_count += n;
    if (m_pos < m_ahead.size()) {
      m_pos += static_cast<std::size_t>(std::min<UInt64>(n, m_ahead.size() - m_pos));
      return;
    }
    if (m_attached) m_attached->Consume(n);
  }
  UInt64 Count() override { return m_count; }
  UInt64 SetCount(UInt64 c) override { return std::exchange(m_count, c); }
  void Flush() override {}
  bool IsInputFilter() const override { return true; }
  UInt64 Process() override { return 0; }

 private:
  std::vector<Byte> m_ahead;
  std::size_t m_pos = 0;
  std::exception_ptr m_error;
  UInt64 m_count = 0;
};

}  // namespace

UInt64 DecodeCapForRawLength(UInt64 raw_length) noexcept {
  if (raw_length >= kMaxDecodedStreamBytes / kMaxDecodeRatio) return kMaxDecodedStreamBytes;
  return std::clamp(raw_length * kMaxDecodeRatio, kMinDecodeCap, kMaxDecodedStreamBytes);
}

bool IsUnboundedCodec(const char* name) noexcept {
  if (!name) return false;
  return Is(name, "DCTDecode", "DCT") || Is(name, "JPXDecode") || Is(name, "JBIG2Decode") ||
         Is(name, "CCITTFaxDecode", "CCF") || Is(name, "_zelLZMA") || Is(name, "PNGCompress");
}

bool StreamIdOf(const FileStream& stream, StreamId& id) noexcept {
  const Indirect* owner = stream.GetOwnerIndirect();
  if (!owner || !owner->GetDocImpl()) return false;
  id.doc = owner->GetDocImpl();
  id.num = owner->GetObjNum();
  id.gen = owner->GetGenNum();
  return true;
}

DecodeBudget::DecodeBudget(UInt64 page_total) : m_bytes(std::make_shared<Filters::ByteBudget>(page_total)) {}

std::shared_ptr<DecodeBudget> DecodeBudget::Current() { return t_current; }

bool DecodeBudget::WasCut(const StreamId& id) const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_cut_ids.count(id) != 0;
}

void DecodeBudget::RecordCut(const StreamId* id, const DecodeCut& cut) {
  std::lock_guard<std::mutex> lock(m_mutex);
  if (id) m_cut_ids.insert(*id);
  // One report for the page's own budget is enough.
  if (cut.page_budget && std::any_of(m_cuts.begin(), m_cuts.end(), [](const DecodeCut& c) { return c.page_budget; }))
    return;
  m_cuts.push_back(cut);
}

std::vector<DecodeCut> DecodeBudget::GetCuts() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_cuts;
}

RefCountedPtr<RefCountedBuffer> DecodeBudget::FindKept(const StreamId& id) const {
  std::lock_guard<std::mutex> lock(m_mutex);
  auto it = m_kept.find(id);
  return it == m_kept.end() ? RefCountedPtr<RefCountedBuffer>() : it->second;
}

bool DecodeBudget::Keep(const StreamId& id, const RefCountedPtr<RefCountedBuffer>& bytes) {
  if (!bytes) return false;
  std::lock_guard<std::mutex> lock(m_mutex);
  if (m_kept_bytes + bytes->length > kMaxPageCacheBytes || m_kept.count(id)) return false;
  m_kept.emplace(id, bytes);
  m_kept_bytes += bytes->length;
  return true;
}

DecodeBudgetScope::DecodeBudgetScope(UInt64 page_total) {
  if (t_current) {
    m_budget = t_current;
    return;
  }
  m_budget = std::make_shared<DecodeBudget>(page_total);
  t_current = m_budget;
  m_owner = true;
}

DecodeBudgetScope::~DecodeBudgetScope() {
  if (m_owner) t_current.reset();
}

Filters::Filter::Ptr CapDecodeLink(Filters::Filter::Ptr link, const char* filter_name, UInt64 raw_length,
                                   const FileStream& stream) {
  const UInt64 cap = IsUnboundedCodec(filter_name) ? kMaxDecodedStreamBytes : DecodeCapForRawLength(raw_length);
  return std::make_unique<Filters::LimitFilter>(std::move(link), cap, nullptr, CutReporter(&stream, cap, false));
}

Filters::Filter::Ptr ChargeToPage(Filters::Filter::Ptr chain, const FileStream& stream) {
  if (!t_current) return chain;
  return std::make_unique<Filters::LimitFilter>(std::move(chain), kMaxDecodedStreamBytes, t_current->Bytes(),
                                                CutReporter(&stream, kMaxDecodedStreamBytes, true));
}

bool IsCutOnThisPage(const FileStream& stream) {
  StreamId id;
  return t_current && StreamIdOf(stream, id) && t_current->WasCut(id);
}

Filters::Filter::Ptr EmptyDecodedData() { return std::make_unique<Filters::ExtBufInputFilter>(nullptr, 0); }

std::unique_ptr<Filters::LimitFilter> LimitDecoded(Obj* stream, UInt64 limit) {
  ZEL_VERIFY(stream != nullptr, "No stream to decode");
  // An object that is no stream raises here as it always has.
  Filters::Filter::Ptr data = stream->GetDecodedStream();
  return std::make_unique<Filters::LimitFilter>(std::move(data), limit, nullptr,
                                                CutReporter(AsFileStream(stream), limit, false));
}

namespace {
// Reads `chain` ahead until one byte more than may be kept (`limit`), or
// its end; an error met on the way is handed back for the reader to meet
// where it was.
void ReadAhead(Filters::Filter& chain, std::vector<Byte>& ahead, std::exception_ptr& error,
               UInt64 limit = kMaxCachedStreamBytes) {
  try {
    for (;;) {
      const UInt64 room = limit + 1 - ahead.size();
      const UInt64 n = room ? chain.Size() : 0;
      if (n == 0) break;
      const std::size_t take = static_cast<std::size_t>(std::min(n, room));
      const Byte* from = chain.Begin();
      ahead.insert(ahead.end(), from, from + take);
      chain.Consume(take);
    }
  } catch (...) {
    error = std::current_exception();
  }
}

RefCountedPtr<RefCountedBuffer> BufferOf(const std::vector<Byte>& bytes) {
  RefCountedPtr<RefCountedBuffer> buffer = RefCountedBuffer::Create(static_cast<UInt32>(bytes.size()));
  if (buffer && !bytes.empty()) std::memcpy(buffer->Data(), bytes.data(), bytes.size());
  return buffer;
}

// What was read ahead, then the rest of the chain (none when it all fitted
// within the `limit` it was read ahead to).
Filters::Filter::Ptr AheadThenRest(std::vector<Byte> ahead, Filters::Filter::Ptr chain, std::exception_ptr error,
                                   UInt64 limit = kMaxCachedStreamBytes) {
  if (ahead.size() <= limit && !error) chain.reset();
  return std::make_unique<ReadAheadFilter>(std::move(ahead), std::move(chain), std::move(error));
}

// Outside a page budget, with a stash to fill: the stream is read whole and
// stashed when it ends within the keeping limit with no cut and no error.
Filters::Filter::Ptr OpenAndStash(FileStream& fs, DecodedContentStash& stash) {
  Filters::Filter::Ptr chain = fs.GetDecodedStream();
  const UInt64 cuts = t_cuts;
  std::vector<Byte> ahead;
  std::exception_ptr error;
  ReadAhead(*chain, ahead, error);
  if (!error && ahead.size() <= kMaxCachedStreamBytes && t_cuts == cuts) {
    if (RefCountedPtr<RefCountedBuffer> bytes = BufferOf(ahead)) {
      stash.Add(fs, bytes);
      return Filters::OpenSharedBufferFilter(bytes);
    }
  }
  return AheadThenRest(std::move(ahead), std::move(chain), std::move(error));
}
}  // namespace

Filters::Filter::Ptr OpenContentStream(Obj* stream) {
  FileStream* fs = AsFileStream(stream);
  StreamId id;
  std::shared_ptr<DecodeBudget> page = t_current;
  if (!page || !fs || !StreamIdOf(*fs, id)) {
    if (!page && t_fill && fs && StreamIdOf(*fs, id)) return OpenAndStash(*fs, *t_fill);
    return stream->GetDecodedStream();
  }
  if (RefCountedPtr<RefCountedBuffer> kept = page->FindKept(id)) {
    // Drawing it again reads as much as decoding it did.
    return std::make_unique<Filters::LimitFilter>(Filters::OpenSharedBufferFilter(kept),
                                                  kMaxDecodedStreamBytes, page->Bytes(),
                                                  CutReporter(fs, kMaxDecodedStreamBytes, true));
  }
  Filters::Filter::Ptr chain = fs->GetDecodedStream();
  if (page->WasCut(id)) return chain;
  if (const DecodedContentStash* stash = page->GetStash()) {
    // Decoded earlier: taken only where decoding would have stayed within
    // the page's budget, and charged as decoding would have been.
    RefCountedPtr<RefCountedBuffer> earlier = stash->Find(*fs);
    if (earlier && page->Left() > earlier->length) {
      page->Bytes()->Take(earlier->length);
      page->Keep(id, earlier);
      return Filters::OpenSharedBufferFilter(earlier);
    }
  }

  // Read ahead one byte more than may be kept: data that ends within the
  // limit is kept (unless a cap cut it), longer data is read on from where
  // reading ahead stopped.
  std::vector<Byte> ahead;
  std::exception_ptr error;
  ReadAhead(*chain, ahead, error);
  if (!error && ahead.size() <= kMaxCachedStreamBytes && !page->WasCut(id)) {
    RefCountedPtr<RefCountedBuffer> bytes = BufferOf(ahead);
    if (bytes && page->Keep(id, bytes)) return Filters::OpenSharedBufferFilter(bytes);
  }
  return AheadThenRest(std::move(ahead), std::move(chain), std::move(error));
}

bool DecodesThroughImageMemo(const char* last_filter) noexcept {
  return t_image_memo && last_filter && Is(last_filter, "JBIG2Decode");
}

Filters::Filter::Ptr FindInImageMemo(const FileStream& stream) {
  RefCountedPtr<RefCountedBuffer> kept = t_image_memo ? t_image_memo->Find(stream) : RefCountedPtr<RefCountedBuffer>();
  if (!kept) return nullptr;
  return Filters::OpenSharedBufferFilter(kept);
}

Filters::Filter::Ptr KeepInImageMemo(const FileStream& stream, Filters::Filter::Ptr chain) {
  DecodedContentStash* memo = t_image_memo;
  if (!memo || !chain) return chain;
  // The whole image is decoded on its first read anyway: it is read here,
  // and kept when it ends within the memo's limit with no cut and no error.
  const UInt64 cuts = t_cuts;
  std::vector<Byte> ahead;
  std::exception_ptr error;
  ReadAhead(*chain, ahead, error, kMaxImageMemoEntryBytes);
  if (!error && ahead.size() <= kMaxImageMemoEntryBytes && t_cuts == cuts) {
    if (RefCountedPtr<RefCountedBuffer> bytes = BufferOf(ahead)) {
      memo->Add(stream, bytes);
      return Filters::OpenSharedBufferFilter(bytes);
    }
  }
  return AheadThenRest(std::move(ahead), std::move(chain), std::move(error), kMaxImageMemoEntryBytes);
}

ImageMemoScope::ImageMemoScope(DecodedContentStash* memo) noexcept : mp_previous(t_image_memo) { t_image_memo = memo; }
ImageMemoScope::~ImageMemoScope() { t_image_memo = mp_previous; }

bool DecodedContentStash::Add(const FileStream& stream, const RefCountedPtr<RefCountedBuffer>& bytes) {
  StreamId id;
  const Indirect* owner = stream.GetOwnerIndirect();
  if (!bytes || !owner || !StreamIdOf(stream, id)) return false;
  if (owner->GetFlags() & (Indirect::kDirty | Indirect::kChanged)) return false;
  std::lock_guard<std::mutex> lock(m_mutex);
  if (m_bytes + bytes->length > m_max_bytes || m_entries.count(id)) return false;
  m_entries.emplace(id, Entry{owner, bytes});
  m_bytes += bytes->length;
  return true;
}

RefCountedPtr<RefCountedBuffer> DecodedContentStash::Find(const FileStream& stream) const {
  StreamId id;
  const Indirect* owner = stream.GetOwnerIndirect();
  if (!owner || !StreamIdOf(stream, id)) return RefCountedPtr<RefCountedBuffer>();
  // A change or an unload since marks the object; either way the data
  // kept may no longer be the stream's.
  if (owner->GetFlags() & (Indirect::kDirty | Indirect::kChanged)) return RefCountedPtr<RefCountedBuffer>();
  std::lock_guard<std::mutex> lock(m_mutex);
  auto it = m_entries.find(id);
  if (it == m_entries.end() || it->second.owner != owner) return RefCountedPtr<RefCountedBuffer>();
  return it->second.bytes;
}

UInt64 DecodedContentStash::GetBytes() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_bytes;
}

size_t DecodedContentStash::GetCount() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_entries.size();
}

ContentStashFill::ContentStashFill(DecodedContentStash* stash) noexcept : mp_previous(t_fill) { t_fill = stash; }
ContentStashFill::~ContentStashFill() { t_fill = mp_previous; }

}  // namespace SDF
}  // namespace zel
