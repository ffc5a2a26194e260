// Bounds on the work of decoding stream data.
//
// A stream of a few hundred bytes can inflate to gigabytes (Flate over
// Flate over zeros), so decoding is bounded three ways:
// - every decoded stream delivers at most a cap that follows from its
//   stored size (DecodeCapForRawLength); a consumer that holds the data in
//   memory may ask for a tighter cap of its own (LimitDecoded);
// - while a DecodeBudgetScope is open (the converter opens one per page),
//   all the streams decoded on that thread share one page budget, and a
//   stream that ran over a cap is not decoded again under that budget;
// - content streams opened through OpenContentStream (page content, forms,
//   patterns, appearances, glyph procedures) are decoded once per page and
//   read from memory when drawn again.
// A cut is a soft report: the data ends there and the reader goes on.
//
// A reader that goes through the pages before they are converted (the
// flattening check) may fill a DecodedContentStash with the content it
// decoded whole; the converter's page budgets then take those bytes instead
// of decoding the streams again.
#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "Common/RefCountedBuffer.h"
#include "Filters/ByteBudget.h"
#include "Filters/Filter.h"
#include "Filters/LimitFilter.h"

namespace zel {
namespace SDF {

class FileStream;
class Indirect;
class Obj;
class SDFDocImpl;

// Decoded bytes any stream may deliver, however small it is stored: more
// than the content, fonts and images of real files hold in one stream, and
// still quick to decode (well under a second).
constexpr UInt64 kMinDecodeCap = UInt64{64} << 20;
// Decoded bytes per stored byte beyond that floor. One Flate layer expands
// at most about 1032 to 1 and LZW about 2600 to 1, so only data compressed
// several times over (a bomb) goes past 4096.
constexpr UInt64 kMaxDecodeRatio = 4096;
// The largest stream the library handles at all (32-bit sizes). Image
// codecs (DCT, JPX, JBIG2, CCITT), LZMA and PNG files can expand far more
// than any ratio, so their output is held to this alone and their
// consumers read only the samples the image declares.
constexpr UInt64 kMaxDecodedStreamBytes = 0xFFFFF000;
// Decoded bytes all the streams of one page may deliver together: room for
// a poster-size image and heavy vector content, while a page made of bombs
// ends in seconds.
constexpr UInt64 kMaxPageDecodedBytes = UInt64{2} << 30;
// Content streams up to this size are kept in memory for the page, so that
// a form drawn many times is decoded once; larger ones are decoded again.
constexpr UInt64 kMaxCachedStreamBytes = UInt64{4} << 20;
// Memory the kept content streams of one page may take together.
constexpr UInt64 kMaxPageCacheBytes = UInt64{64} << 20;

// The cap on the decoded bytes of a stream stored in `raw_length` bytes.
UInt64 DecodeCapForRawLength(UInt64 raw_length) noexcept;
// True for the filters whose expansion no ratio bounds (image codecs,
// LZMA, PNG files); names as in a Filter entry, abbreviations included.
bool IsUnboundedCodec(const char* filter_name) noexcept;

// Which stream: the document and the numbers of its indirect object.
struct StreamId {
  const SDFDocImpl* doc = nullptr;
  UInt32 num = 0;
  UInt16 gen = 0;
  bool operator<(const StreamId& o) const noexcept {
    return std::tie(doc, num, gen) < std::tie(o.doc, o.num, o.gen);
  }
};
// The id of a stream that is an indirect object of a document; false for
// streams without one (they are neither remembered nor kept).
bool StreamIdOf(const FileStream& stream, StreamId& id) noexcept;

// One stream whose data was cut, as the soft report gives it.
struct DecodeCut {
  UInt32 num = 0;
  UInt16 gen = 0;
  UInt64 limit = 0;
  bool page_budget = false;  // the page's total ran out, not the stream's cap
};

class DecodedContentStash;

class DecodeBudget {
 public:
  explicit DecodeBudget(UInt64 page_total = kMaxPageDecodedBytes);
  DecodeBudget(const DecodeBudget&) = delete;
  DecodeBudget& operator=(const DecodeBudget&) = delete;

  // The budget of the thread's open scope, or null.
  static std::shared_ptr<DecodeBudget> Current();

  const std::shared_ptr<Filters::ByteBudget>& Bytes() const noexcept { return m_bytes; }
  UInt64 Left() const noexcept { return m_bytes->Left(); }

  // Streams cut under this budget are not decoded again.
  bool WasCut(const StreamId& id) const;
  void RecordCut(const StreamId* id, const DecodeCut& cut);
  std::vector<DecodeCut> GetCuts() const;

  // Decoded content kept for the page.
  RefCountedPtr<RefCountedBuffer> FindKept(const StreamId& id) const;
  // Keeps `bytes` when the page's room allows; answers whether it did.
  bool Keep(const StreamId& id, const RefCountedPtr<RefCountedBuffer>& bytes);

  // Content decoded earlier that this page may take instead of decoding.
  void UseStash(std::shared_ptr<const DecodedContentStash> stash) { m_stash = std::move(stash); }
  const DecodedContentStash* GetStash() const noexcept { return m_stash.get(); }

 private:
  std::shared_ptr<const DecodedContentStash> m_stash;
  std::shared_ptr<Filters::ByteBudget> m_bytes;
  mutable std::mutex m_mutex;
  std::set<StreamId> m_cut_ids;
  std::vector<DecodeCut> m_cuts;
  std::map<StreamId, RefCountedPtr<RefCountedBuffer>> m_kept;
  UInt64 m_kept_bytes = 0;
};

// Makes a new budget the thread's current one for its lifetime; inside a
// scope that is already open it joins that scope's budget.
class DecodeBudgetScope {
 public:
  explicit DecodeBudgetScope(UInt64 page_total = kMaxPageDecodedBytes);
  ~DecodeBudgetScope();
  DecodeBudgetScope(const DecodeBudgetScope&) = delete;
  DecodeBudgetScope& operator=(const DecodeBudgetScope&) = delete;

  DecodeBudget& Get() const noexcept { return *m_budget; }

 private:
  std::shared_ptr<DecodeBudget> m_budget;
  bool m_owner = false;
};

// Decoded content streams kept from an earlier reading of the document,
// each with the object it was read from: a stream whose object has changed
// or been unloaded since is not served. Bounded in bytes; what does not fit
// is decoded again where it is used.
class DecodedContentStash {
 public:
  explicit DecodedContentStash(UInt64 max_bytes = kMaxStashedContentBytes) noexcept : m_max_bytes(max_bytes) {}
  DecodedContentStash(const DecodedContentStash&) = delete;
  DecodedContentStash& operator=(const DecodedContentStash&) = delete;

  static constexpr UInt64 kMaxStashedContentBytes = UInt64{32} << 20;

  // Keeps the decoded data of `stream` when it fits and its object has not
  // been changed; answers whether it did.
  bool Add(const FileStream& stream, const RefCountedPtr<RefCountedBuffer>& bytes);
  // The data kept for `stream`, or null when none is or its object has
  // changed since.
  RefCountedPtr<RefCountedBuffer> Find(const FileStream& stream) const;
  UInt64 GetBytes() const;
  size_t GetCount() const;

 private:
  struct Entry {
    const Indirect* owner = nullptr;
    RefCountedPtr<RefCountedBuffer> bytes;
  };
  const UInt64 m_max_bytes;
  mutable std::mutex m_mutex;
  std::map<StreamId, Entry> m_entries;
  UInt64 m_bytes = 0;
};

// While alive, the content streams this thread opens through
// OpenContentStream outside a page budget are read whole and those that end
// within the keeping limit, uncut and without error, go into `stash` (null:
// nothing is stashed).
class ContentStashFill {
 public:
  explicit ContentStashFill(DecodedContentStash* stash) noexcept;
  ~ContentStashFill();
  ContentStashFill(const ContentStashFill&) = delete;
  ContentStashFill& operator=(const ContentStashFill&) = delete;

 private:
  DecodedContentStash* mp_previous;
};

// While alive, image streams this thread decodes whole through a costly
// codec that decodes a whole image at once (JBIG2) are read to their end
// when opened, and those that end within kMaxImageMemoEntryBytes, uncut and
// without error, go into `memo` (null: none), from which the same stream
// opened again is read: the converter draws a page's images for its SVG
// file and again for its thumbnail.
class ImageMemoScope {
 public:
  explicit ImageMemoScope(DecodedContentStash* memo) noexcept;
  ~ImageMemoScope();
  ImageMemoScope(const ImageMemoScope&) = delete;
  ImageMemoScope& operator=(const ImageMemoScope&) = delete;

 private:
  DecodedContentStash* mp_previous;
};
// Decoded bytes of one image the memo keeps at most.
constexpr UInt64 kMaxImageMemoEntryBytes = UInt64{32} << 20;
// Whether a stream whose last filter is `last_filter` goes through the
// thread's image memo (one is open and the codec is one it keeps).
bool DecodesThroughImageMemo(const char* last_filter) noexcept;
// The data the memo keeps for `stream`, or null.
Filters::Filter::Ptr FindInImageMemo(const FileStream& stream);
// `chain`, the stream's whole decoding chain before the page is charged
// for it, read ahead and kept in the memo when it qualifies; the data as
// the chain would give it either way (an error met while reading ahead is
// raised where the reader reaches it).
Filters::Filter::Ptr KeepInImageMemo(const FileStream& stream, Filters::Filter::Ptr chain);

// Builds the decoding chain of `stream` link by link: each link is held to
// the stream's cap, the finished chain draws from the current page budget.
// Used by FileStream; `stream` names the stream in reports.
Filters::Filter::Ptr CapDecodeLink(Filters::Filter::Ptr link, const char* filter_name, UInt64 raw_length,
                                   const FileStream& stream);
Filters::Filter::Ptr ChargeToPage(Filters::Filter::Ptr chain, const FileStream& stream);
// True when the current page budget has already cut this stream.
bool IsCutOnThisPage(const FileStream& stream);
// Data with no bytes.
Filters::Filter::Ptr EmptyDecodedData();

// The decoded data of `stream` held to `limit` bytes, the most its consumer
// can use; after reading, WasCut tells whether data was stopped. A cut is
// reported like any other.
std::unique_ptr<Filters::LimitFilter> LimitDecoded(Obj* stream, UInt64 limit);

// The decoded data of a content stream, kept in memory for the rest of the
// page when it is small enough, so that drawing it again decodes nothing.
// Without an open scope it is the stream's decoded data as it comes.
Filters::Filter::Ptr OpenContentStream(Obj* stream);

}  // namespace SDF
}  // namespace zel
