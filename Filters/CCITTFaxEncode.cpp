#include "Filters/CCITTFaxEncode.h"

#include <cstring>
#include <vector>

#include "Common/Exception.h"

namespace zel {
namespace Filters {

namespace {
constexpr const char* kSource = "Filters/CCITTFaxEncode";

struct Code {
  UInt16 bits;
  Byte length;
};

// T.4 terminating codes (runs 0 to 63) and make-up codes (64 to 1728 in
// steps of 64), then the make-up codes 1792 to 2560 shared by both colours.
constexpr Code kWhiteTerm[64] = {
    {0x35, 8}, {0x07, 6}, {0x07, 4}, {0x08, 4}, {0x0B, 4}, {0x0C, 4}, {0x0E, 4}, {0x0F, 4},
    {0x13, 5}, {0x14, 5}, {0x07, 5}, {0x08, 5}, {0x08, 6}, {0x03, 6}, {0x34, 6}, {0x35, 6},
    {0x2A, 6}, {0x2B, 6}, {0x27, 7}, {0x0C, 7}, {0x08, 7}, {0x17, 7}, {0x03, 7}, {0x04, 7},
    {0x28, 7}, {0x2B, 7}, {0x13, 7}, {0x24, 7}, {0x18, 7}, {0x02, 8}, {0x03, 8}, {0x1A, 8},
    {0x1B, 8}, {0x12, 8}, {0x13, 8}, {0x14, 8}, {0x15, 8}, {0x16, 8}, {0x17, 8}, {0x28, 8},
    {0x29, 8}, {0x2A, 8}, {0x2B, 8}, {0x2C, 8}, {0x2D, 8}, {0x04, 8}, {0x05, 8}, {0x0A, 8},
    {0x0B, 8}, {0x52, 8}, {0x53, 8}, {0x54, 8}, {0x55, 8}, {0x24, 8}, {0x25, 8}, {0x58, 8},
    {0x59, 8}, {0x5A, 8}, {0x5B, 8}, {0x4A, 8}, {0x4B, 8}, {0x32, 8}, {0x33, 8}, {0x34, 8}};
constexpr Code kWhiteMakeup[27] = {
    {0x1B, 5}, {0x12, 5}, {0x17, 6}, {0x37, 7}, {0x36, 8}, {0x37, 8}, {0x64, 8}, {0x65, 8}, {0x68, 8},
    {0x67, 8}, {0xCC, 9}, {0xCD, 9}, {0xD2, 9}, {0xD3, 9}, {0xD4, 9}, {0xD5, 9}, {0xD6, 9}, {0xD7, 9},
    {0xD8, 9}, {0xD9, 9}, {0xDA, 9}, {0xDB, 9}, {0x98, 9}, {0x99, 9}, {0x9A, 9}, {0x18, 6}, {0x9B, 9}};
constexpr Code kBlackTerm[64] = {
    {0x37, 10}, {0x02, 3},  {0x03, 2},  {0x02, 2},  {0x03, 3},  {0x03, 4},  {0x02, 4},  {0x03, 5},
    {0x05, 6},  {0x04, 6},  {0x04, 7},  {0x05, 7},  {0x07, 7},  {0x04, 8},  {0x07, 8},  {0x18, 9},
    {0x17, 10}, {0x18, 10}, {0x08, 10}, {0x67, 11}, {0x68, 11}, {0x6C, 11}, {0x37, 11}, {0x28, 11},
    {0x17, 11}, {0x18, 11}, {0xCA, 12}, {0xCB, 12}, {0xCC, 12}, {0xCD, 12}, {0x68, 12}, {0x69, 12},
    {0x6A, 12}, {0x6B, 12}, {0xD2, 12}, {0xD3, 12}, {0xD4, 12}, {0xD5, 12}, {0xD6, 12}, {0xD7, 12},
    {0x6C, 12}, {0x6D, 12}, {0xDA, 12}, {0xDB, 12}, {0x54, 12}, {0x55, 12}, {0x56, 12}, {0x57, 12},
    {0x64, 12}, {0x65, 12}, {0x52, 12}, {0x53, 12}, {0x24, 12}, {0x37, 12}, {0x38, 12}, {0x27, 12},
    {0x28, 12}, {0x58, 12}, {0x59, 12}, {0x2B, 12}, {0x2C, 12}, {0x5A, 12}, {0x66, 12}, {0x67, 12}};
constexpr Code kBlackMakeup[27] = {
    {0x0F, 10}, {0xC8, 12}, {0xC9, 12}, {0x5B, 12}, {0x33, 12}, {0x34, 12}, {0x35, 12},
    {0x6C, 13}, {0x6D, 13}, {0x4A, 13}, {0x4B, 13}, {0x4C, 13}, {0x4D, 13}, {0x72, 13},
    {0x73, 13}, {0x74, 13}, {0x75, 13}, {0x76, 13}, {0x77, 13}, {0x52, 13}, {0x53, 13},
    {0x54, 13}, {0x55, 13}, {0x5A, 13}, {0x5B, 13}, {0x64, 13}, {0x65, 13}};
constexpr Code kSharedMakeup[13] = {{0x08, 11}, {0x0C, 11}, {0x0D, 11}, {0x12, 12}, {0x13, 12},
                                    {0x14, 12}, {0x15, 12}, {0x16, 12}, {0x17, 12}, {0x1C, 12},
                                    {0x1D, 12}, {0x1E, 12}, {0x1F, 12}};
constexpr Code kPass = {0x1, 4}, kHorizontal = {0x1, 3};
// Vertical codes for a1 - b1 = -3 ... 3.
constexpr Code kVertical[7] = {{0x02, 7}, {0x02, 6}, {0x02, 3}, {0x1, 1}, {0x03, 3}, {0x03, 6}, {0x03, 7}};

inline int Pixel(const Byte* row, Int64 i) { return (row[i >> 3] >> (7 - (i & 7))) & 1; }

// The first changing element after position `from` (-1 for the row start,
// where the pixel before is white), or `width` when there is none.
Int64 NextChange(const Byte* row, Int64 width, Int64 from) {
  Int64 i = from + 1;
  if (i >= width) return width;
  const int prev = from < 0 ? 0 : Pixel(row, from);
  // Skip whole bytes of the previous pixel's colour.
  while (i < width) {
    if ((i & 7) == 0 && i + 8 <= width) {
      const Byte b = row[i >> 3];
      if (b == (prev ? 0xFF : 0x00)) {
        i += 8;
        continue;
      }
    }
    if (Pixel(row, i) != prev) return i;
    ++i;
  }
  return width;
}

// The changing elements of a row in order, then `width` three times, so
// that the two elements after any entry can be read. Change k turns the
// row black when k is even, white when it is odd.
void ListChanges(const Byte* row, Int64 width, std::vector<Int64>& out) {
  out.clear();
  for (Int64 at = NextChange(row, width, -1); at < width; at = NextChange(row, width, at)) out.push_back(at);
  for (int i = 0; i < 3; ++i) out.push_back(width);
}
}  // namespace

struct CCITTFaxEncode::State {
  std::vector<Byte> block;
  UInt64 fill = 0;
  FilterWriter writer;
  // Changing elements of the reference (previous) row and of the row being
  // coded: each row is scanned once, so coding stays linear in its width.
  std::vector<Int64> reference;
  std::vector<Int64> coding;
  UInt64 row_bytes;
  Int64 row_bits;
  Byte partial = 0;
  Int32 free_bits = 8;

  State(Filter* sink, UInt64 block_size, Int32 columns)
      : block(static_cast<std::size_t>(block_size ? block_size : 1)),
        writer(sink),
        row_bytes((UInt64(columns > 0 ? columns : 0) + 7) / 8),
        row_bits(columns > 0 ? columns : 0) {
    reference.assign(3, row_bits);  // the row above the first is white
  }

  void PutByte(Byte b) {
    block[static_cast<std::size_t>(fill++)] = b;
    if (fill == block.size()) {
      writer.WriteBuffer(block.data(), block.size());
      fill = 0;
    }
  }
  void Put(Code c) {
    for (int i = c.length - 1; i >= 0; --i) {
      partial = static_cast<Byte>(partial | (((c.bits >> i) & 1) << (free_bits - 1)));
      if (--free_bits == 0) {
        PutByte(partial);
        partial = 0;
        free_bits = 8;
      }
    }
  }
  void PutRun(Int64 run, int black) {
    const Code* term = black ? kBlackTerm : kWhiteTerm;
    const Code* makeup = black ? kBlackMakeup : kWhiteMakeup;
    while (run >= 2624) {
      Put(kSharedMakeup[12]);
      run -= 2560;
    }
    if (run >= 64) {
      const Int64 m = run / 64;  // 1 to 40
      Put(m <= 27 ? makeup[m - 1] : kSharedMakeup[m - 28]);
      run -= m * 64;
    }
    Put(term[run]);
  }

  void EncodeRow(const Byte* row) {
    const Int64 w = row_bits;
    ListChanges(row, w, coding);
    const Int64* cur = coding.data();
    const Int64* ref = reference.data();
    // a0 only moves right: ia and ib index the first changes after it.
    std::size_t ia = 0, ib = 0;
    Int64 a0 = -1;
    int colour = 0;
    while (a0 < w) {
      while (cur[ia] <= a0) ++ia;
      while (ref[ib] <= a0) ++ib;
      const Int64 a1 = cur[ia];
      // b1: the first change after a0 to the colour opposite a0's; b2 the
      // change after it.
      const std::size_t j = ref[ib] < w && (ib % 2 == 0 ? 1 : 0) == colour ? ib + 1 : ib;
      const Int64 b1 = ref[j];
      const Int64 b2 = ref[j + 1];
      if (b2 < a1) {
        Put(kPass);
        a0 = b2;
        continue;
      }
      const Int64 d = a1 - b1;
      if (d >= -3 && d <= 3) {
        Put(kVertical[d + 3]);
        a0 = a1;
        colour = !colour;
        continue;
      }
      const Int64 a2 = cur[ia + 1];
      Put(kHorizontal);
      const Int64 start = a0 < 0 ? 0 : a0;
      PutRun(a1 - start, colour);
      PutRun(a2 - a1, !colour);
      a0 = a2;
    }
    reference.swap(coding);
  }

  void Finish() {
    if (free_bits != 8) {
      PutByte(partial);
      partial = 0;
      free_bits = 8;
    }
    if (fill > 0) writer.WriteBuffer(block.data(), static_cast<std::size_t>(fill));
    fill = 0;
    writer.Commit();
  }
};

CCITTFaxEncode::CCITTFaxEncode(Ptr sink, Int32 columns, UInt64 buf_size)
    : BufFilter(nullptr, buf_size, false), m_Columns(columns) {
  if (sink) AttachFilter(std::move(sink));
}

CCITTFaxEncode::~CCITTFaxEncode() = default;

void CCITTFaxEncode::AttachFilter(Ptr sink) {
  auto state = std::make_unique<State>(sink.get(), m_buf_size, m_Columns);
  BufFilter::AttachFilter(std::move(sink));
  m_state = std::move(state);
}

bool CCITTFaxEncode::Fax4Encode(const Byte* rows, UInt64 n) {
  const UInt64 row = m_state ? m_state->row_bytes : 0;
  if (row == 0 || n % row != 0) {
    Common::OnSoftAssertion("false", __LINE__, kSource, "Fax4Encode",
                            "CCITTFaxEncode: Fractional scanlines cannot be written");
    return false;
  }
  for (UInt64 at = 0; at < n; at += row) m_state->EncodeRow(rows + at);
  return true;
}

UInt64 CCITTFaxEncode::Process() {
  const UInt64 n = static_cast<UInt64>(mp_cur - mp_buf_begin);
  if (n > 0) {
    ZEL_VERIFY_AT(m_state != nullptr, __LINE__, kSource, "Process",
                  "CCITTFaxEncode: no output filter is attached");
    m_pending.insert(m_pending.end(), mp_buf_begin, mp_buf_begin + n);
    const UInt64 row = m_state->row_bytes;
    if (row > 0 && m_pending.size() >= row) {
      const UInt64 whole = m_pending.size() / row * row;
      Fax4Encode(m_pending.data(), whole);
      m_pending.erase(m_pending.begin(), m_pending.begin() + static_cast<std::ptrdiff_t>(whole));
    }
  }
  mp_cur = mp_buf_begin;
  return m_buf_size;
}

void CCITTFaxEncode::Flush() {
  if (m_flushed) return;
  m_flushed = true;
  m_avail = Process();
  if (!m_state) return;
  m_state->Finish();
  if (m_attached) m_attached->Flush();
}

}  // namespace Filters
}  // namespace zel
