/*
 * Turns bitmaps into context-coded bits and those bits into arithmetic code.
 * EncodeGenericTemplate0 walks the rows, builds a 16-bit context from pixels already coded and
 * passes each pixel to MQEncoder::Encode. That narrows the interval held in m_a and m_c, and
 * Renormalize and ByteOut move the settled bits into m_out. Finish comes last and once, since it
 * flushes the registers without resetting them.
 */
#include "Filters/JBIG2Encode.h"

#include <algorithm>

namespace zel {
namespace Filters {

namespace {
// nmps and nlps are the next states after a more or a less probable symbol that renormalizes; swap
// marks the states where the less probable one also flips mps.
struct QeEntry {
  UInt16 qe;
  Byte nmps, nlps, swap;
};
// The probability estimation table of the MQ coder.
constexpr QeEntry kQe[47] = {
    {0x5601, 1, 1, 1},   {0x3401, 2, 6, 0},   {0x1801, 3, 9, 0},   {0x0AC1, 4, 12, 0},  {0x0521, 5, 29, 0},
    {0x0221, 38, 33, 0}, {0x5601, 7, 6, 1},   {0x5401, 8, 14, 0},  {0x4801, 9, 14, 0},  {0x3801, 10, 14, 0},
    {0x3001, 11, 17, 0}, {0x2401, 12, 18, 0}, {0x1C01, 13, 20, 0}, {0x1601, 29, 21, 0}, {0x5601, 15, 14, 1},
    {0x5401, 16, 14, 0}, {0x5101, 17, 15, 0}, {0x4801, 18, 16, 0}, {0x3801, 19, 17, 0}, {0x3401, 20, 18, 0},
    {0x3001, 21, 19, 0}, {0x2801, 22, 19, 0}, {0x2401, 23, 20, 0}, {0x2201, 24, 21, 0}, {0x1C01, 25, 22, 0},
    {0x1801, 26, 23, 0}, {0x1601, 27, 24, 0}, {0x1401, 28, 25, 0}, {0x1201, 29, 26, 0}, {0x1101, 30, 27, 0},
    {0x0AC1, 31, 28, 0}, {0x09C1, 32, 29, 0}, {0x08A1, 33, 30, 0}, {0x0521, 34, 31, 0}, {0x0441, 35, 32, 0},
    {0x02A1, 36, 33, 0}, {0x0221, 37, 34, 0}, {0x0141, 38, 35, 0}, {0x0111, 39, 36, 0}, {0x0085, 40, 37, 0},
    {0x0049, 41, 38, 0}, {0x0025, 42, 39, 0}, {0x0015, 43, 40, 0}, {0x0009, 44, 41, 0}, {0x0005, 45, 42, 0},
    {0x0001, 45, 43, 0}, {0x5601, 46, 46, 0}};

}  // namespace

MQEncoder::MQEncoder() : m_contexts(1u << 16) {}

// Must agree with context bits 4, 10, 11 and 15 in EncodeGenericTemplate0: the symbol dictionary
// header carries these values, and a decoder builds its contexts from them.
const signed char kJBIG2NominalAT[8] = {3, -1, -3, -1, 2, -2, -2, -2};

// The byte after a 0xFF takes only 7 new bits, leaving its top bit free to absorb a carry, so a
// carry never runs back further than one byte.
void MQEncoder::ByteOut() {
  if (B() == 0xFF) {
    Emit(m_c >> 20);
    m_c &= 0xFFFFF;
    m_ct = 7;
    return;
  }
  if (m_c >= 0x8000000) {
    // Carry into the byte already written.
    if (m_out.empty()) {
      ++m_phantom;
    } else {
      ++m_out.back();
    }
    // The carry may have turned 0xFE into 0xFF; its bit is cleared before emitting because it has
    // already been added.
    if (B() == 0xFF) {
      m_c &= 0x7FFFFFF;
      Emit(m_c >> 20);
      m_c &= 0xFFFFF;
      m_ct = 7;
      return;
    }
  }
  Emit(m_c >> 19);
  m_c &= 0x7FFFF;
  m_ct = 8;
}

void MQEncoder::Renormalize() {
  do {
    m_a <<= 1;
    m_c <<= 1;
    if (--m_ct == 0) ByteOut();
  } while ((m_a & 0x8000) == 0);
}

void MQEncoder::Encode(MQContexts& set, UInt32 context, int bit) {
  Byte& index = set.index[context];
  Byte& mps = set.mps[context];
  const QeEntry& e = kQe[index];
  m_a -= e.qe;
  if (bit == mps) {
    if ((m_a & 0x8000) != 0) {
      m_c += e.qe;
      return;
    }
    // The more probable symbol gets the larger part: in state 0, 0x8000 - 0x5601 leaves 0x29FF, so
    // m_a becomes 0x5601 and m_c stays.
    if (m_a < e.qe) {
      m_a = e.qe;
    } else {
      m_c += e.qe;
    }
    index = e.nmps;
    Renormalize();
    return;
  }
  if (m_a < e.qe) {
    m_c += e.qe;
  } else {
    m_a = e.qe;
  }
  if (e.swap) mps = static_cast<Byte>(1 - mps);
  index = e.nlps;
  Renormalize();
}

std::vector<Byte>& MQEncoder::Finish() {
  const UInt32 temp = m_c + m_a;
  m_c |= 0xFFFF;
  // Keeps m_c inside the final interval while leaving as many low bits as possible set.
  if (m_c >= temp) m_c -= 0x8000;
  m_c <<= m_ct;
  ByteOut();
  m_c <<= m_ct;
  ByteOut();
  // A final 0xFF doubles as the first byte of the marker.
  if (m_out.empty() || m_out.back() != 0xFF) m_out.push_back(0xFF);
  m_out.push_back(0xAC);
  return m_out;
}

void EncodeGenericTemplate0(MQEncoder& mq, MQContexts& gb, const Byte* rows, UInt32 width, UInt32 height,
                            UInt64 stride) {
  // Signed coordinates let x - 4 and y - 2 go negative at the edges; y needs no upper check, as no
  // context pixel lies below the current row.
  const auto pixel = [&](Int64 x, Int64 y) -> UInt32 {
    if (x < 0 || y < 0 || x >= Int64(width)) return 0;
    return (rows[UInt64(y) * stride + UInt64(x >> 3)] >> (7 - (x & 7))) & 1;
  };
  for (Int64 y = 0; y < Int64(height); ++y) {
    for (Int64 x = 0; x < Int64(width); ++x) {
      // Template 0 with the adaptive pixels at (3,-1), (-3,-1), (2,-2), (-2,-2).
      UInt32 cx = pixel(x - 1, y) | pixel(x - 2, y) << 1 | pixel(x - 3, y) << 2 | pixel(x - 4, y) << 3;
      cx |= pixel(x + 3, y - 1) << 4;
      cx |= pixel(x + 2, y - 1) << 5 | pixel(x + 1, y - 1) << 6 | pixel(x, y - 1) << 7 | pixel(x - 1, y - 1) << 8 |
            pixel(x - 2, y - 1) << 9;
      cx |= pixel(x - 3, y - 1) << 10;
      cx |= pixel(x + 2, y - 2) << 11;
      cx |= pixel(x + 1, y - 2) << 12 | pixel(x, y - 2) << 13 | pixel(x - 1, y - 2) << 14;
      cx |= pixel(x - 2, y - 2) << 15;
      mq.Encode(gb, cx, static_cast<int>(pixel(x, y)));
    }
  }
}

}  // namespace Filters
}  // namespace zel
