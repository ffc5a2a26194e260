/*
 * Keeps a shape as rows of spans and converts it to and from a byte stream. Render copies a
 * scanline's covers through AddCovers, which returns an id, and the replay, area and serialising
 * code turns that id back into a pointer through Covers. Prepare drops the previous shape before a
 * new one is filled. The sweep functions clear only the spans of the scanline they fill, so its x
 * range must be set with Reset beforehand. ReadSerializedShape joins both halves: it sweeps a
 * stream, clips each row to a box and renders the result into a storage.
 */
#include "PDF/Render/Scanline/ScanlineStorage.h"

#include <cstring>

#include "PDF/Render/Scanline/ScanlineAlloc.h"

namespace zel {
namespace AGG {

namespace {

// Cover ids stay non-negative 32-bit values.
constexpr UInt32 kMaxCoverBytes = 0x7FFFF000u;

// Appends the low byte first whatever the host's byte order; -2 becomes FE FF FF FF. The unsigned
// copy keeps the shifts free of sign bits.
void PutInt(std::vector<Byte>& out, Int32 v) {
  const UInt32 u = static_cast<UInt32>(v);
  out.push_back(static_cast<Byte>(u));
  out.push_back(static_cast<Byte>(u >> 8));
  out.push_back(static_cast<Byte>(u >> 16));
  out.push_back(static_cast<Byte>(u >> 24));
}

// Cover bytes kept for a span: -7 (seven pixels of one cover) needs 1, while 7 needs 7. Render,
// ByteSize and Serialize share this rule, so their sizes agree.
UInt32 SpanCoverBytes(Int32 len) noexcept { return len < 0 ? 1u : static_cast<UInt32>(len); }

}  // namespace

ScanlineStorage::ScanlineStorage(const ScanlineStorage& other) { *this = other; }

ScanlineStorage& ScanlineStorage::operator=(const ScanlineStorage& other) {
  if (this == &other) return *this;
  // Everything that allocates is built in locals first and moved in at the end, so a failed
  // allocation leaves the target's old shape intact.
  TranslateBadAlloc([&] {
    std::vector<std::unique_ptr<Byte[]>> blocks;
    blocks.reserve(other.m_cover_blocks.size());
    for (const auto& b : other.m_cover_blocks) {
      blocks.push_back(AllocateArray<Byte>(kCoverBlockSize));
      std::memcpy(blocks.back().get(), b.get(), kCoverBlockSize);
    }
    std::vector<std::unique_ptr<Byte[]>> extra;
    extra.reserve(other.m_extra.size());
    for (size_t i = 0; i < other.m_extra.size(); ++i) {
      extra.push_back(AllocateArray<Byte>(other.m_extra_len[i]));
      std::memcpy(extra.back().get(), other.m_extra[i].get(), other.m_extra_len[i]);
    }
    AlignedBufferStorage<SpanData> spans;
    spans.EnsureCapacity(other.m_spans.Size());
    spans.SetCount(other.m_spans.Size());
    if (other.m_spans.Size())
      std::memcpy(spans.Data(), other.m_spans.Data(), other.m_spans.Size() * sizeof(SpanData));
    AlignedBufferStorage<RowData> rows;
    rows.EnsureCapacity(other.m_rows.Size());
    rows.SetCount(other.m_rows.Size());
    if (other.m_rows.Size())
      std::memcpy(rows.Data(), other.m_rows.Data(), other.m_rows.Size() * sizeof(RowData));
    std::vector<UInt32> extra_len = other.m_extra_len;

    m_cover_blocks = std::move(blocks);
    m_extra = std::move(extra);
    m_extra_len = std::move(extra_len);
    m_spans = std::move(spans);
    m_rows = std::move(rows);
  });
  m_cover_size = other.m_cover_size;
  m_min_x = other.m_min_x;
  m_min_y = other.m_min_y;
  m_max_x = other.m_max_x;
  m_max_y = other.m_max_y;
  // The read position is copied too, so a copy made during a replay goes on from the same row.
  m_cur_row = other.m_cur_row;
  return *this;
}

void ScanlineStorage::Prepare() noexcept {
  m_extra.clear();
  m_extra_len.clear();
  // With the used size back at 0, the kept blocks are filled again from the first one, and ids
  // handed out earlier no longer mean anything.
  m_cover_size = 0;
  m_spans.Clear();
  m_rows.Clear();
  m_min_x = kEmptyMin;
  m_min_y = kEmptyMin;
  m_max_x = kEmptyMax;
  m_max_y = kEmptyMax;
  m_cur_row = 0;
}

void ScanlineStorage::Reset() noexcept {
  Prepare();
  m_cover_blocks.clear();
  m_cover_blocks.shrink_to_fit();
  m_spans.Free();
  m_rows.Free();
}

// Copies n cover bytes and returns the id under which Covers finds them, so the caller's bytes may
// change afterwards.
Int32 ScanlineStorage::AddCovers(const Byte* covers, UInt32 n) {
  if (n >= kCoverBlockSize) {
    // A long run gets a buffer of its own.
    return TranslateBadAlloc([&] {
      // Room is reserved in both vectors before either grows, so the two push_back calls cannot
      // fail halfway and leave buffers and lengths out of step.
      m_extra.reserve(m_extra.size() + 1);
      m_extra_len.reserve(m_extra_len.size() + 1);
      std::unique_ptr<Byte[]> buf = AllocateArray<Byte>(n);
      std::memcpy(buf.get(), covers, n);
      m_extra.push_back(std::move(buf));
      m_extra_len.push_back(n);
      // Taken after the push, so the first long run gets id -1 and the second -2; Covers maps them
      // back to indexes 0 and 1.
      return -static_cast<Int32>(m_extra.size());
    });
  }
  // Runs never straddle two blocks. Blocks kept from before a Prepare() are
  // filled again in order, so the room is what is left of the current block,
  // never what all kept blocks hold.
  UInt32 block = m_cover_size / kCoverBlockSize;
  // With 4000 bytes used and n = 200, the sum 4200 exceeds 4096, so the run goes to block 1 with
  // id 4096 and the last 96 bytes of block 0 stay unused.
  if (m_cover_size % kCoverBlockSize + n > kCoverBlockSize) ++block;
  if (block >= m_cover_blocks.size()) {
    // The test is made before growing: the last block it lets through starts at 0x7FFFF000 and
    // ends at 0x7FFFFFFF, the highest id an Int32 can hold.
    if (static_cast<UInt64>(m_cover_blocks.size()) * kCoverBlockSize > kMaxCoverBytes) {
      throw StorageCapacityException("HaveEnoughBytes(new_cap, tItemMover::kItemBytes)", __LINE__,
                                     __FILE__, __func__, "required buffer exceeds maximum size",
                                     Common::Exception::Code(0));
    }
    TranslateBadAlloc([&] {
      m_cover_blocks.reserve(m_cover_blocks.size() + 1);
      m_cover_blocks.push_back(AllocateArray<Byte>(kCoverBlockSize));
    });
  }
  // The size moves on only after the new block exists, so a failed allocation does not change it.
  if (block != m_cover_size / kCoverBlockSize) m_cover_size = block * kCoverBlockSize;
  const UInt32 id = m_cover_size;
  std::memcpy(m_cover_blocks[id / kCoverBlockSize].get() + id % kCoverBlockSize, covers, n);
  m_cover_size += n;
  return static_cast<Int32>(id);
}

// Returns null for an id beyond the used bytes or the extra buffers; callers skip such a span or,
// in Serialize, write zeros.
const Byte* ScanlineStorage::Covers(Int32 id) const noexcept {
  if (id >= 0) {
    if (static_cast<UInt32>(id) >= m_cover_size) return nullptr;
    return m_cover_blocks[static_cast<UInt32>(id) / kCoverBlockSize].get() +
           static_cast<UInt32>(id) % kCoverBlockSize;
  }
  const UInt32 i = static_cast<UInt32>(-(id + 1));
  return i < m_extra.size() ? m_extra[i].get() : nullptr;
}

// Rows must arrive in increasing y, because SeekToY relies on that order. A scanline without spans
// is still stored and widens the y bounds.
void ScanlineStorage::Render(const Scanline& sl) {
  const Int32 y = sl.Y();
  RowData row{y, 0, m_spans.Size()};
  for (const Span& s : sl) {
    // A solid run keeps its one cover byte; a cover run all of its bytes.
    const UInt32 n = SpanCoverBytes(s.len);
    const Int32 id = AddCovers(s.covers, n);
    m_spans.PushBack(SpanData{s.x, s.len, id});
    // The last pixel is inclusive: x = 5 with length -3 covers 5, 6 and 7, so x2 is 7.
    const Int32 x2 = s.x + (s.len < 0 ? -s.len : s.len) - 1;
    if (s.x < m_min_x) m_min_x = s.x;
    if (x2 > m_max_x) m_max_x = x2;
    ++row.num_spans;
  }
  m_rows.PushBack(row);
  if (y < m_min_y) m_min_y = y;
  if (y > m_max_y) m_max_y = y;
}

bool ScanlineStorage::SweepScanline(Scanline& sl) {
  sl.ResetSpans();
  while (m_cur_row < m_rows.Size()) {
    const RowData& row = m_rows.Data()[m_cur_row];
    const SpanData* span = m_spans.Data() + row.start_span;
    for (UInt32 i = 0; i < row.num_spans; ++i, ++span) {
      const Byte* covers = Covers(span->covers_id);
      if (covers == nullptr) continue;
      if (span->len < 0)
        sl.AddSpan(span->x, -span->len, *covers);
      else if (span->len > 0)
        sl.AddCells(span->x, span->len, covers);
    }
    // Advancing before the return makes the next call start at the following row. Rows that yield
    // no spans are passed over in the same call.
    ++m_cur_row;
    if (sl.NumSpans()) {
      sl.Finalize(row.y);
      return true;
    }
  }
  return false;
}

void ScanlineStorage::SeekToY(Int32 y) noexcept {
  const UInt32 count = m_rows.Size();
  if (count == 0) return;
  // Rows have distinct, increasing y, so a row's index is at most its distance from the first y,
  // and the search can start there and step back. With rows at 10, 12 and 15 and y = 13, the start
  // 3 is clamped to 2, then 15 is above 13, so index 1 is chosen. The 64-bit difference cannot
  // overflow.
  Int64 i = Int64{y} - m_min_y;
  if (i < 0) i = 0;
  if (i >= count) i = count - 1;
  const RowData* rows = m_rows.Data();
  while (rows[i].y > y) {
    // Even the first row lies above y, so the read position stays where it is.
    if (i == 0) return;
    --i;
  }
  if (m_cur_row < static_cast<UInt32>(i)) m_cur_row = static_cast<UInt32>(i);
}

double ScanlineStorage::CoveredArea() const noexcept {
  // Covers are summed as integers and divided once: four solid pixels of 255 plus one cell of 51
  // give 1071 / 255 = 4.2.
  UInt64 sum = 0;
  const SpanData* span = m_spans.Data();
  for (UInt32 i = 0; i < m_spans.Size(); ++i) {
    const Byte* covers = Covers(span[i].covers_id);
    if (covers == nullptr) continue;
    if (span[i].len < 0) {
      sum += UInt64(UInt32(-span[i].len)) * covers[0];
    } else {
      for (Int32 k = 0; k < span[i].len; ++k) sum += covers[k];
    }
  }
  return static_cast<double>(sum) / 255.0;
}

UInt32 ScanlineStorage::ByteSize() const noexcept {
  // The header takes 16 bytes, a row 12 and a span 8 plus its covers: one row with a solid run and
  // a 5-pixel cover run gives 16 + 12 + 9 + 13 = 50. The 64-bit sum is capped only at the end.
  UInt64 size = 16;
  for (UInt32 r = 0; r < m_rows.Size(); ++r) {
    const RowData& row = m_rows.Data()[r];
    size += 12;
    for (UInt32 i = 0; i < row.num_spans; ++i)
      size += 8 + SpanCoverBytes(m_spans.Data()[row.start_span + i].len);
  }
  return size > kMaxBufferBytes ? kMaxBufferBytes : static_cast<UInt32>(size);
}

void ScanlineStorage::Serialize(std::vector<Byte>& out) const {
  TranslateBadAlloc([&] {
    out.clear();
    out.reserve(ByteSize());
    PutInt(out, m_min_x);
    PutInt(out, m_min_y);
    PutInt(out, m_max_x);
    PutInt(out, m_max_y);
    for (UInt32 r = 0; r < m_rows.Size(); ++r) {
      const RowData& row = m_rows.Data()[r];
      const size_t size_at = out.size();
      // The row's size is not known yet, so a zero holds its place and is overwritten once the
      // spans are written. A row with one solid span ends up as 12 + 8 + 1 = 21.
      PutInt(out, 0);
      PutInt(out, row.y);
      PutInt(out, static_cast<Int32>(row.num_spans));
      for (UInt32 i = 0; i < row.num_spans; ++i) {
        const SpanData& s = m_spans.Data()[row.start_span + i];
        const Byte* covers = Covers(s.covers_id);
        PutInt(out, s.x);
        PutInt(out, s.len);
        const UInt32 n = SpanCoverBytes(s.len);
        if (covers)
          out.insert(out.end(), covers, covers + n);
        else
          out.insert(out.end(), n, Byte{0});
      }
      const Int32 row_bytes = static_cast<Int32>(out.size() - size_at);
      for (int k = 0; k < 4; ++k) out[size_at + k] = static_cast<Byte>(UInt32(row_bytes) >> (8 * k));
    }
  });
}

void RenderToStorage(ScanlineRasterizer& ras, Scanline& sl, ScanlineStorage& storage) {
  if (!ras.RewindScanlines()) return;
  sl.Reset(ras.MinX(), ras.MaxX());
  storage.Prepare();
  while (ras.SweepScanline(sl)) storage.Render(sl);
}

// ---------------------------------------------------------------------------
// Serialised shapes

namespace {

// Offsets keep every coordinate inside the subpixel-safe pixel range.
constexpr Int64 kMaxPixel = 4194303;

// Takes 64 bits so that a coordinate plus its offset is tested before it is narrowed to Int32.
bool InRange(Int64 v) noexcept { return v >= -kMaxPixel && v <= kMaxPixel; }

}  // namespace

bool SerializedScanlines::ReadInt(Int32& v) noexcept {
  // The subtraction does not wrap as long as m_pos is at most m_size. On failure neither v nor the
  // position changes.
  if (m_size - m_pos < 4) return false;
  const Byte* p = m_data + m_pos;
  v = static_cast<Int32>(UInt32(p[0]) | UInt32(p[1]) << 8 | UInt32(p[2]) << 16 | UInt32(p[3]) << 24);
  m_pos += 4;
  return true;
}

bool SerializedScanlines::Init(const Byte* data, UInt32 size, Int32 dx, Int32 dy) noexcept {
  m_data = data;
  // Null data counts as size 0, so the first header read fails and Init returns false.
  m_size = data ? size : 0;
  m_pos = 0;
  m_dx = dx;
  m_dy = dy;
  // Stays false until the header has passed, so a failed Init leaves an object that sweeps
  // nothing.
  m_valid = false;
  Int32 b[4];
  for (Int32& v : b)
    if (!ReadInt(v)) return false;
  const Int64 x1 = Int64{b[0]} + dx, y1 = Int64{b[1]} + dy, x2 = Int64{b[2]} + dx, y2 = Int64{b[3]} + dy;
  if (m_size > 16) {
    // A shape with rows needs sane bounds.
    if (!InRange(x1) || !InRange(y1) || !InRange(x2) || !InRange(y2) || x2 < x1 || y2 < y1)
      return false;
    m_min_x = static_cast<Int32>(x1);
    m_min_y = static_cast<Int32>(y1);
    m_max_x = static_cast<Int32>(x2);
    m_max_y = static_cast<Int32>(y2);
  } else {
    // A stream of just the 16 header bytes is a valid empty shape; its stored bounds are ignored.
    m_min_x = kEmptyMin;
    m_min_y = kEmptyMin;
    m_max_x = kEmptyMax;
    m_max_y = kEmptyMax;
  }
  m_valid = true;
  return true;
}

bool SerializedScanlines::RewindScanlines() noexcept {
  // Rows start right after the four header integers. Rewinding does not restore m_valid, so a
  // shape found malformed stays ended.
  m_pos = 16;
  return m_valid && m_pos < m_size;
}

bool SerializedScanlines::SweepScanline(Scanline& sl) {
  sl.ResetSpans();
  while (m_valid && m_pos < m_size) {
    const UInt32 row_start = m_pos;
    Int32 row_bytes = 0, y = 0, num_spans = 0;
    if (!ReadInt(row_bytes) || !ReadInt(y) || !ReadInt(num_spans) || row_bytes < 12 ||
        static_cast<UInt32>(row_bytes) > m_size - row_start || num_spans < 0) {
      m_valid = false;
      break;
    }
    const UInt32 row_end = row_start + static_cast<UInt32>(row_bytes);
    const Int64 yy = Int64{y} + m_dy;
    if (yy < m_min_y || yy > m_max_y) {
      m_valid = false;
      break;
    }
    // Spans must lie inside the bounds, in increasing x without overlap,
    // with their covers inside the row.
    Int64 next_free_x = Int64{m_min_x};
    for (Int32 i = 0; i < num_spans; ++i) {
      Int32 x = 0, len = 0;
      // Length 0 is neither a solid nor a cover run, and the smallest Int32 has no positive
      // counterpart to pass on as a pixel count.
      if (!ReadInt(x) || !ReadInt(len) || len == 0 || len == -2147483647 - 1) {
        m_valid = false;
        break;
      }
      const Int64 xx = Int64{x} + m_dx;
      const Int64 n = len < 0 ? -Int64{len} : Int64{len};
      const UInt32 cover_bytes = len < 0 ? 1u : static_cast<UInt32>(len);
      if (xx < next_free_x || xx + n - 1 > m_max_x || cover_bytes > row_end - m_pos) {
        m_valid = false;
        break;
      }
      const Byte* covers = m_data + m_pos;
      m_pos += cover_bytes;
      if (len < 0)
        sl.AddSpan(static_cast<Int32>(xx), static_cast<Int32>(n), covers[0]);
      else
        sl.AddCells(static_cast<Int32>(xx), len, covers);
      // First pixel after this run: x = 5 with 3 pixels gives 8, so a run starting at 8 may touch
      // it but one at 7 is refused.
      next_free_x = xx + n;
    }
    if (!m_valid || m_pos != row_end) {
      m_valid = false;
      break;
    }
    if (sl.NumSpans()) {
      sl.Finalize(static_cast<Int32>(yy));
      return true;
    }
  }
  // Drops spans already added from a row that then failed, so the caller is not left with half a
  // row.
  sl.ResetSpans();
  return false;
}

bool ReadSerializedShape(const Byte* data, UInt32 size, Int32 dx, Int32 dy, Int32 x1, Int32 y1,
                         Int32 x2, Int32 y2, ScanlineStorage& storage) {
  storage.Prepare();
  SerializedScanlines src;
  if (!src.Init(data, size, dx, dy)) return false;
  // A header without rows is a valid empty shape, as is an empty box below; both succeed with the
  // storage empty.
  if (!src.RewindScanlines()) return true;
  if (x1 > x2 || y1 > y2) return true;
  Scanline in, out;
  in.Reset(src.MinX(), src.MaxX());
  out.Reset(x1, x2);
  while (src.SweepScanline(in)) {
    if (in.Y() < y1) continue;
    // Later rows are left unread, so Valid() below speaks only for the rows read up to here.
    if (in.Y() > y2) break;
    out.ResetSpans();
    for (const Span& s : in) {
      const Int32 n = s.len < 0 ? -s.len : s.len;
      // Clips to inclusive pixels: a run over 2..11 in a box 5..8 gives a = 5, b = 8 and a part of
      // 4 pixels. A run wholly outside gives a > b and is dropped.
      const Int32 a = s.x < x1 ? x1 : s.x;
      const Int32 b = s.x + n - 1 > x2 ? x2 : s.x + n - 1;
      if (a <= b) AddSpanPart(s, a, b - a + 1, out);
    }
    if (out.NumSpans()) {
      out.Finalize(in.Y());
      storage.Render(out);
    }
  }
  if (!src.Valid()) {
    // Rows stored before the bad one was met are discarded as well.
    storage.Prepare();
    return false;
  }
  return true;
}

// ---------------------------------------------------------------------------
// Bitmap sources

bool CoverageBitmapSource::SweepScanline(Scanline& sl) noexcept {
  sl.ResetSpans();
  if (rows != nullptr && width != 0)
    sl.AddCells(x, static_cast<Int32>(width), rows + size_t{width} * current_row);
  sl.Finalize(y + static_cast<Int32>(current_row));
  ++current_row;
  return true;
}

bool MaskRowScanlines::SweepScanline(Scanline& sl) noexcept {
  sl.ResetSpans();
  // Width is signed here, so the test also keeps a negative one out of the size_t conversion. A
  // skipped row is still finalized and counted, and the result is true either way, so the caller's
  // row count ends the loop.
  if (buffer != nullptr && width > 0)
    sl.AddCells(x_origin, width, buffer + size_t(width) * next_row);
  sl.Finalize(y_origin + static_cast<Int32>(next_row));
  ++next_row;
  return true;
}

}  // namespace AGG
}  // namespace zel
