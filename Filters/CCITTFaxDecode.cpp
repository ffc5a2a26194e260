/*
 * Turns a stream of Group 3 or Group 4 fax codes into packed 1-bit rows, at most one row per
 * Process call. Bits pass from the reader through Need, Peek and Drop into lookup tables that
 * yield run lengths. A row is first collected as a list of alternating white and black runs, then
 * checked and painted by CompleteRow. That list stays behind as the reference for the next row, so
 * two lists trade places by row parity. Damage goes through Unexpected, which may raise the end
 * flag that Process tests on entry; the row under way is still completed and delivered.
 */
#include "Filters/CCITTFaxDecode.h"

#include <array>
#include <cstring>

#include "Common/Exception.h"

namespace zel {
namespace Filters {

namespace {

constexpr const char* kSource = "Filters/CCITTFaxDecode";

// What a code word leads to.
enum Kind : UInt8 {
  // Zero on purpose of the tables: slots that no Put call writes keep this kind, so unknown bit
  // patterns count as invalid.
  kInvalid = 0,
  kTerm,     // terminating run code
  kMakeup,   // make-up run code (own colour or shared extended)
  kEOL,
  kExt,      // extension (uncompressed mode and the like): rejected
  kPass,
  kHoriz,
  kV0,
  kVR,       // vertical right, Param 1..3
  kVL,       // vertical left, Param 1..3
};

// One slot of a lookup table. Bits is the length of the matched code, often shorter than the index
// that found it, so callers drop Bits and not the table's width. Param is a run length or a
// vertical offset.
struct TabEntry {
  UInt8 Kind = kInvalid;
  UInt8 Bits = 0;
  Int16 Param = 0;
};

struct CodeWord {
  const char* bits;  // the code, first bit first
  Int16 value;
};

// ITU-T T.4 white terminating codes, runs 0..63.
constexpr CodeWord kWhiteTerm[] = {
    {"00110101", 0},  {"000111", 1},   {"0111", 2},     {"1000", 3},     {"1011", 4},
    {"1100", 5},      {"1110", 6},     {"1111", 7},     {"10011", 8},    {"10100", 9},
    {"00111", 10},    {"01000", 11},   {"001000", 12},  {"000011", 13},  {"110100", 14},
    {"110101", 15},   {"101010", 16},  {"101011", 17},  {"0100111", 18}, {"0001100", 19},
    {"0001000", 20},  {"0010111", 21}, {"0000011", 22}, {"0000100", 23}, {"0101000", 24},
    {"0101011", 25},  {"0010011", 26}, {"0100100", 27}, {"0011000", 28}, {"00000010", 29},
    {"00000011", 30}, {"00011010", 31}, {"00011011", 32}, {"00010010", 33}, {"00010011", 34},
    {"00010100", 35}, {"00010101", 36}, {"00010110", 37}, {"00010111", 38}, {"00101000", 39},
    {"00101001", 40}, {"00101010", 41}, {"00101011", 42}, {"00101100", 43}, {"00101101", 44},
    {"00000100", 45}, {"00000101", 46}, {"00001010", 47}, {"00001011", 48}, {"01010010", 49},
    {"01010011", 50}, {"01010100", 51}, {"01010101", 52}, {"00100100", 53}, {"00100101", 54},
    {"01011000", 55}, {"01011001", 56}, {"01011010", 57}, {"01011011", 58}, {"01001010", 59},
    {"01001011", 60}, {"00110010", 61}, {"00110011", 62}, {"00110100", 63},
};

// White make-up codes, 64..1728.
constexpr CodeWord kWhiteMakeup[] = {
    {"11011", 64},       {"10010", 128},      {"010111", 192},     {"0110111", 256},
    {"00110110", 320},   {"00110111", 384},   {"01100100", 448},   {"01100101", 512},
    {"01101000", 576},   {"01100111", 640},   {"011001100", 704},  {"011001101", 768},
    {"011010010", 832},  {"011010011", 896},  {"011010100", 960},  {"011010101", 1024},
    {"011010110", 1088}, {"011010111", 1152}, {"011011000", 1216}, {"011011001", 1280},
    {"011011010", 1344}, {"011011011", 1408}, {"010011000", 1472}, {"010011001", 1536},
    {"010011010", 1600}, {"011000", 1664},    {"010011011", 1728},
};

// Black terminating codes, runs 0..63.
constexpr CodeWord kBlackTerm[] = {
    {"0000110111", 0},    {"010", 1},           {"11", 2},            {"10", 3},
    {"011", 4},           {"0011", 5},          {"0010", 6},          {"00011", 7},
    {"000101", 8},        {"000100", 9},        {"0000100", 10},      {"0000101", 11},
    {"0000111", 12},      {"00000100", 13},     {"00000111", 14},     {"000011000", 15},
    {"0000010111", 16},   {"0000011000", 17},   {"0000001000", 18},   {"00001100111", 19},
    {"00001101000", 20},  {"00001101100", 21},  {"00000110111", 22},  {"00000101000", 23},
    {"00000010111", 24},  {"00000011000", 25},  {"000011001010", 26}, {"000011001011", 27},
    {"000011001100", 28}, {"000011001101", 29}, {"000001101000", 30}, {"000001101001", 31},
    {"000001101010", 32}, {"000001101011", 33}, {"000011010010", 34}, {"000011010011", 35},
    {"000011010100", 36}, {"000011010101", 37}, {"000011010110", 38}, {"000011010111", 39},
    {"000001101100", 40}, {"000001101101", 41}, {"000011011010", 42}, {"000011011011", 43},
    {"000001010100", 44}, {"000001010101", 45}, {"000001010110", 46}, {"000001010111", 47},
    {"000001100100", 48}, {"000001100101", 49}, {"000001010010", 50}, {"000001010011", 51},
    {"000000100100", 52}, {"000000110111", 53}, {"000000111000", 54}, {"000000100111", 55},
    {"000000101000", 56}, {"000001011000", 57}, {"000001011001", 58}, {"000000101011", 59},
    {"000000101100", 60}, {"000001011010", 61}, {"000001100110", 62}, {"000001100111", 63},
};

// Black make-up codes, 64..1728.
constexpr CodeWord kBlackMakeup[] = {
    {"0000001111", 64},     {"000011001000", 128},  {"000011001001", 192},
    {"000001011011", 256},  {"000000110011", 320},  {"000000110100", 384},
    {"000000110101", 448},  {"0000001101100", 512}, {"0000001101101", 576},
    {"0000001001010", 640}, {"0000001001011", 704}, {"0000001001100", 768},
    {"0000001001101", 832}, {"0000001110010", 896}, {"0000001110011", 960},
    {"0000001110100", 1024}, {"0000001110101", 1088}, {"0000001110110", 1152},
    {"0000001110111", 1216}, {"0000001010010", 1280}, {"0000001010011", 1344},
    {"0000001010100", 1408}, {"0000001010101", 1472}, {"0000001011010", 1536},
    {"0000001011011", 1600}, {"0000001100100", 1664}, {"0000001100101", 1728},
};

// Extended make-up codes shared by both colours, 1792..2560.
constexpr CodeWord kCommonMakeup[] = {
    {"00000001000", 1792},  {"00000001100", 1856},  {"00000001101", 1920},
    {"000000010010", 1984}, {"000000010011", 2048}, {"000000010100", 2112},
    {"000000010101", 2176}, {"000000010110", 2240}, {"000000010111", 2304},
    {"000000011100", 2368}, {"000000011101", 2432}, {"000000011110", 2496},
    {"000000011111", 2560},
};

// No run code begins with eleven zeros, so Process and Resync can recognise an EOL by Peek(11) ==
// 0 and leave the closing 1 bit to SkipEOL.
constexpr const char* kEOLCode = "000000000001";
// One-dimensional extension codes: this prefix and three more bits.
constexpr const char* kExt1DPrefix = "000000001";

// Lays one code into a table indexed by the next `width` bits, first code
// bit in bit 0.
template <size_t N>
void Put(std::array<TabEntry, N>& table, int width, const char* bits, UInt8 kind, Int16 param) {
  const int len = static_cast<int>(std::strlen(bits));
  UInt32 code = 0;
  for (int i = 0; i < len; ++i)
    if (bits[i] == '1') code |= UInt32(1) << i;
  // A code shorter than the index fills every slot whose low bits match it, whatever bits follow.
  // White run 2, "0111", gives code 14 and len 4, so at width 12 it takes the 256 slots 14, 30, 46
  // and so on. The code must not be longer than width.
  for (UInt32 rest = 0; rest < (UInt32(1) << (width - len)); ++rest) {
    TabEntry& e = table[code | (rest << len)];
    e.Kind = kind;
    e.Bits = static_cast<UInt8>(len);
    e.Param = param;
  }
}

// The widths 12, 13 and 7 are the longest code in each table, so one peek of that many bits
// settles any code. No code in a table is the start of another, so the order of the Put calls does
// not matter.
struct Tables {
  std::array<TabEntry, 4096> white{};
  std::array<TabEntry, 8192> black{};
  std::array<TabEntry, 128> mode{};
  std::array<Byte, 256> reverse{};

  Tables() {
    for (const auto& c : kWhiteTerm) Put(white, 12, c.bits, kTerm, c.value);
    for (const auto& c : kWhiteMakeup) Put(white, 12, c.bits, kMakeup, c.value);
    for (const auto& c : kBlackTerm) Put(black, 13, c.bits, kTerm, c.value);
    for (const auto& c : kBlackMakeup) Put(black, 13, c.bits, kMakeup, c.value);
    for (const auto& c : kCommonMakeup) {
      Put(white, 12, c.bits, kMakeup, c.value);
      Put(black, 13, c.bits, kMakeup, c.value);
    }
    Put(white, 12, kEOLCode, kEOL, 0);
    Put(black, 13, kEOLCode, kEOL, 0);
    Put(white, 12, kExt1DPrefix, kExt, 0);
    Put(black, 13, kExt1DPrefix, kExt, 0);

    Put(mode, 7, "1", kV0, 0);
    Put(mode, 7, "011", kVR, 1);
    Put(mode, 7, "000011", kVR, 2);
    Put(mode, 7, "0000011", kVR, 3);
    Put(mode, 7, "010", kVL, 1);
    Put(mode, 7, "000010", kVL, 2);
    Put(mode, 7, "0000010", kVL, 3);
    Put(mode, 7, "0001", kPass, 0);
    Put(mode, 7, "001", kHoriz, 0);
    Put(mode, 7, "0000001", kExt, 0);
    // The first seven bits of an EOL.
    Put(mode, 7, "0000000", kEOL, 0);

    // Stream bytes carry their first code bit at the top, while the tables expect it in bit 0.
    // Reversing each byte on loading bridges the two: 0xC0 becomes 0x03.
    for (int i = 0; i < 256; ++i) {
      int r = 0;
      for (int b = 0; b < 8; ++b)
        if (i & (1 << b)) r |= 0x80 >> b;
      reverse[i] = static_cast<Byte>(r);
    }
  }
};

// The static is built once, on the first call, even when threads race for it, and is only read
// afterwards. The constructor calls this so that the tables exist before the first row.
const Tables& GetTables() {
  static const Tables tables;
  return tables;
}

}  // namespace

// Without a row count the end-of-block test is forced on, so that end codes can stop decoding. The
// damage tolerance applies only when EndOfLine is set and K is not negative; otherwise it is zero
// and the first damage event ends decoding. m_is_2d keeps its value from here unless K > 0, where
// Process sets it for each row.
CCITTFaxDecode::CCITTFaxDecode(Ptr source, Int32 K, bool EndOfLine, bool EncodedByteAlign,
                               Int32 Columns, Int32 Rows, bool EndOfBlock, bool BlackIs1,
                               Int32 DamagedRowsBeforeError)
    : BufFilter(std::move(source), 0, true),
      m_K(K),
      m_EndOfLine(EndOfLine),
      m_EncodedByteAlign(EncodedByteAlign),
      m_Columns(Columns),
      m_Rows(Rows),
      m_EndOfBlock(EndOfBlock || Rows <= 0),
      m_BlackIs1(BlackIs1),
      m_DamagedRowsBeforeError(EndOfLine && K >= 0 ? DamagedRowsBeforeError : 0),
      m_reader(m_attached.get()),
      m_is_2d(K < 0) {
  ZEL_VERIFY_AT(Columns > 0 && Columns <= kMaxColumns, __LINE__, kSource, "CCITTFaxDecode",
                "CCITTFaxDecode Columns out of range: %d", static_cast<int>(Columns));
  GetTables();
  // Rows are padded to whole bytes: 1728 columns take 216 bytes, 1730 take 217 with six padding
  // bits.
  const UInt64 row_bytes = (UInt64(Columns) + 7) / 8;
  m_row = std::make_unique<Byte[]>(static_cast<std::size_t>(row_bytes));
  SetBuffer(m_row.get(), row_bytes, 0);
  ResetBuffer();
  // Room for every run of a full row plus what row completion appends.
  m_half_cap = Columns + 8;
  m_run_store = std::make_unique<UInt32[]>(2 * static_cast<std::size_t>(m_half_cap));
  m_second_runs = m_run_store.get() + m_half_cap;
  // Row 0 is decoded into the first half and refers to the second, so the second half starts out
  // as an all-white row: one run of Columns and a terminating zero, two entries in all.
  m_second_runs[0] = static_cast<UInt32>(Columns);
  m_second_runs[1] = 0;
  m_counts[1] = 2;
}

CCITTFaxDecode::~CCITTFaxDecode() = default;

void CCITTFaxDecode::AttachFilter(Ptr f) {
  // The reader takes the raw pointer first, because f is empty once it has been moved into the
  // base class.
  m_reader.AttachFilter(f.get());
  BufFilter::AttachFilter(std::move(f));
}

void CCITTFaxDecode::Flush() {
  if (!m_attached) return;
  m_reader.Commit();
  m_attached->Flush();
}

void CCITTFaxDecode::Unexpected(const char* table) {
  (void)table;  // names the place of the damage for a reader of this code
  Common::OnSoftAssertion("false", __LINE__, kSource, "Unexpected", "CCITTFaxDecode::Unexpected");
  // The count before this event is compared, so a tolerance of 2 lets two events pass and the
  // third ends decoding. A tolerance of 0 ends it at the first.
  const Int64 before = m_damage_count++;
  if (before >= m_DamagedRowsBeforeError) m_at_end = true;
}

// Callers ask for 13 bits at most, so a byte is added only while 12 or fewer are waiting. That
// leaves at most 20 bits in the 32-bit accumulator. New bytes go above the waiting bits, which
// keeps the oldest bit in bit 0.
void CCITTFaxDecode::Need(int n) {
  const auto& rev = GetTables().reverse;
  while (m_bits_avail < n && !m_input_done) {
    const int c = m_reader.Get();
    if (c < 0) {
      // Missing bits read as zeros.
      m_input_done = true;
      break;
    }
    m_bit_acc |= UInt32(rev[c]) << m_bits_avail;
    m_bits_avail += 8;
  }
}

void CCITTFaxDecode::Drop(int n) noexcept {
  // Zeros peeked past the end of the input are not real bits. Clamping keeps them out of
  // m_bits_used, which Process compares to notice a row that read nothing.
  if (n > m_bits_avail) n = m_bits_avail;
  m_bit_acc >>= n;
  m_bits_avail -= n;
  m_bits_used += static_cast<UInt64>(n);
}

// Consumes an EOL whose first 11 zero bits are next: any zero fill, the
// zeros, and the terminating 1 bit.
void CCITTFaxDecode::SkipEOL() {
  // Zero fill can be long, so it goes eight bits at a time and then bit by bit up to the 1. The
  // Exhausted tests are needed because missing bits peek as zeros and would keep either loop
  // running for ever.
  for (;;) {
    Need(8);
    if (Exhausted() || Peek(8) != 0) break;
    Drop(8);
  }
  for (;;) {
    Need(1);
    if (Exhausted() || Peek(1) != 0) break;
    Drop(1);
  }
  Drop(1);
}

// After damage: moves to just past the next EOL (not in Group 4, which has
// no EOLs to resynchronise on).
void CCITTFaxDecode::Resync() {
  // In Group 4 the tolerance is zero, so damage has already ended decoding and there is no later
  // row to align. Elsewhere the search moves by single bits, since an EOL may start at any bit
  // position. The EOL is consumed, so the next Process starts directly at the row's tag bit or
  // data.
  if (m_K < 0 || m_at_end) return;
  for (;;) {
    Need(11);
    if (Exhausted()) return;
    if (Peek(11) == 0) break;
    Drop(1);
  }
  SkipEOL();
}

// Appends a run; a full store (zero-length runs do not advance the row)
// counts as damage and ends the row.
bool CCITTFaxDecode::Store(UInt32* runs, Int32& n, Int64 run) {
  // After a successful Store, n is at most m_half_cap - 4. CompleteRow appends up to three entries
  // without a check of its own and relies on this reserve.
  if (n + 5 > m_half_cap) {
    Unexpected("Run store");
    return false;
  }
  runs[n++] = static_cast<UInt32>(run < 0 ? 0 : run > kMaxColumns + 8192 ? kMaxColumns + 8192 : run);
  return true;
}

// Reads one run of the given colour: make-up codes, then a terminating code.
CCITTFaxDecode::RunResult CCITTFaxDecode::DecodeRun(bool white, Int32& run) {
  const Tables& t = GetTables();
  run = 0;
  // Each code adds to the run until a terminating code closes it, even one of length 0. White 200
  // is make-up 192 and then 8; white 64 is make-up 64 and then 0.
  for (;;) {
    const TabEntry* tab_entry;
    if (white) {
      Need(12);
      tab_entry = &t.white[Peek(12)];
    } else {
      Need(13);
      tab_entry = &t.black[Peek(13)];
    }
    switch (tab_entry->Kind) {
      case kMakeup:
      case kTerm:
        ZEL_VERIFY_AT(int(tab_entry->Param)>=0, __LINE__, kSource, "Process", "Bad stream");
        Drop(tab_entry->Bits);
        run += tab_entry->Param;
        if (tab_entry->Kind == kTerm) return RunResult::kOk;
        // A make-up code past the row end cannot be followed by anything valid.
        if (run > m_Columns + 2560) {
          Unexpected(white ? "WhiteTable" : "BlackTable");
          return RunResult::kDamaged;
        }
        break;
      case kEOL:
        // The EOL is consumed here. Decode1D therefore does not resynchronise on kEndRow:
        // searching for another EOL would throw away the next row.
        Drop(tab_entry->Bits);
        Unexpected("Bad EOL");
        return RunResult::kEndRow;
      case kExt:
        Unexpected("Extension code");
        return RunResult::kDamaged;
      default:
        Unexpected(white ? "WhiteTable" : "BlackTable");
        return RunResult::kDamaged;
    }
  }
}

// Runs alternate from white, so even entries are white and odd ones black. A row that starts with
// black begins with a white run of 0. Runs may overshoot the right edge here; CompleteRow deals
// with the width.
void CCITTFaxDecode::Decode1D(UInt32* cur, Int32& n) {
  Int64 a0 = 0;
  bool white = true;
  while (a0 < m_Columns) {
    Int32 run = 0;
    const RunResult r = DecodeRun(white, run);
    if (r != RunResult::kOk) {
      // The part of a run that was read stays in the row.
      if (run > 0) Store(cur, n, run);
      if (r == RunResult::kDamaged) Resync();
      return;
    }
    if (!Store(cur, n, run)) {
      Resync();
      return;
    }
    a0 += run;
    white = !white;
  }
}

// Rows are coded against the changes in the reference row. The parity of n gives the colour in
// progress, and j keeps the same parity, so reference run j has that colour and b1 is its right
// end. Every step below moves j so that this still holds.
void CCITTFaxDecode::Decode2D(UInt32* cur, Int32& n, const UInt32* ref, Int32 ref_count) {
  const Tables& t = GetTables();
  const Int32 columns = m_Columns;
  // Indexes outside the list read as empty runs. j becomes -1 after a left vertical code at j = 0,
  // and look-ahead can pass the end of the list.
  auto ref_at = [&](Int32 i) -> Int32 { return i >= 0 && i < ref_count ? Int32(ref[i]) : 0; };
  Int32 a0 = 0;
  Int32 j = 0;  // index of the reference run that ends at b1
  Int32 b1 = ref_at(0);
  Int32 acc = 0;  // part of the run in progress already passed over
  bool open = false;
  // b1: the next changing element of the opposite colour right of a0.
  auto advance = [&] {
    // At the row start a0 stands for a place before the first pixel. A reference row that begins
    // with black has its first change at 0, which is a valid b1 and must not be skipped although
    // b1 <= a0.
    if (n == 0) return;
    while (b1 <= a0 && b1 < columns && j < ref_count) {
      // Two runs at a time, so b1 stays a change of the same kind and j keeps its parity.
      b1 += ref_at(j + 1) + ref_at(j + 2);
      j += 2;
    }
  };
  bool damaged = false;
  while (a0 < columns && !damaged) {
    Need(7);
    const TabEntry* tab_entry = &t.mode[Peek(7)];
    switch (tab_entry->Kind) {
      case kPass: {
        Drop(tab_entry->Bits);
        advance();
        // A pass moves a0 below b2 without ending the run, so the distance is saved in acc. With
        // reference runs 3, 2, 5 at the row start, b1 is 3 and b2 is 5: acc and a0 become 5, b1
        // becomes 10 and j 2. A V0 that follows stores 5 + 5 = 10, one white run.
        const Int32 b2 = b1 + ref_at(j + 1);
        acc += b2 - a0;
        open = true;
        a0 = b2;
        b1 = b2 + ref_at(j + 2);
        j += 2;
        break;
      }
      case kHoriz: {
        Drop(tab_entry->Bits);
        for (int k = 0; k < 2 && !damaged; ++k) {
          Int32 run = 0;
          // Store advances n, so the second run of the pair is read in the other colour.
          const RunResult r = DecodeRun(n % 2 == 0, run);
          if (r != RunResult::kOk) {
            acc += run;
            open = acc > 0;
            Resync();
            damaged = true;
            break;
          }
          if (!Store(cur, n, Int64(acc) + run)) {
            open = false;
            Resync();
            damaged = true;
            break;
          }
          // a0 already includes the distance held in acc, so only the newly read run is added.
          a0 += run;
          acc = 0;
          open = false;
        }
        if (!damaged) advance();
        break;
      }
      case kV0:
      case kVR:
      case kVL: {
        Drop(tab_entry->Bits);
        advance();
        Int32 run;
        if (tab_entry->Kind == kV0) {
          ZEL_VERIFY_AT(int(b1 - a0)>=0, __LINE__, kSource, "Process", "Bad stream");
          run = b1 - a0;
        } else if (tab_entry->Kind == kVR) {
          ZEL_VERIFY_AT(int(b1 - a0 + tab_entry->Param)>=0, __LINE__, kSource, "Process",
                        "Bad stream");
          run = b1 - a0 + tab_entry->Param;
        } else {
          ZEL_VERIFY_AT(int(b1 - a0 - tab_entry->Param)>=0, __LINE__, kSource, "Process",
                        "Bad stream");
          run = b1 - a0 - tab_entry->Param;
        }
        if (!Store(cur, n, Int64(acc) + run)) {
          open = false;
          Resync();
          damaged = true;
          break;
        }
        acc = 0;
        open = false;
        a0 += run;
        // After a move to the left, the next change of interest may lie before the old b1, so j
        // steps back and advance() catches up if needed. With reference runs 2, 6, 1 and b1 = 9 at
        // j = 2, VL3 puts a0 at 6. The next run must then look at 8, the end of run 1.
        if (tab_entry->Kind == kVL) {
          b1 -= ref_at(j);
          --j;
        } else {
          ++j;
          b1 += ref_at(j);
        }
        break;
      }
      case kExt:
      case kEOL:
        // The rest of the row in the colour in progress.
        Drop(tab_entry->Bits);
        if (Store(cur, n, Int64(acc) + (columns - a0))) a0 = columns;
        acc = 0;
        open = false;
        Unexpected(tab_entry->Kind == kExt ? "Extension code" : "Bad EOL");
        Resync();
        damaged = true;
        break;
      default:
        Unexpected("MainTable");
        Resync();
        damaged = true;
        break;
    }
  }
  // A pass that reaches the right edge, or damage in mid-run, leaves length in acc that no code
  // has closed. Without this store the row would come out too short.
  if (open) Store(cur, n, acc);
}

// Must follow the decoding of a row and precede its use as reference. It leaves a list that adds
// up to Columns, has an even number of entries and ends in a zero.
void CCITTFaxDecode::CompleteRow(UInt32* cur, Int32& n) {
  const Int64 columns = m_Columns;
  Int64 a0 = 0;
  for (Int32 i = 0; i < n; ++i) a0 += cur[i];
  if (a0 != columns) {
    Unexpected("Row width");
    while (a0 > columns && n > 0) a0 -= cur[--n];
    // Too wide a row has lost whole runs from its end by now, and the gap is filled with white.
    // White needs an even index, so an odd n first gets an empty black run. With 10 columns, runs
    // 4 and 9 lose the 9 and become 4, 0, 6.
    if (a0 < columns) {
      if (n % 2 == 1) cur[n++] = 0;
      cur[n++] = static_cast<UInt32>(columns - a0);
    }
  }
  cur[n++] = 0;
  ++m_rows_done;

  // Paint: white pairs clear, black runs set; runs are cut at the right edge
  // and the cut values kept, since the list is the next row's reference.
  if (n % 2 == 1) cur[n++] = 0;
  Byte* row = mp_buf_begin;
  std::memset(row, 0, static_cast<std::size_t>(m_buf_size));
  Int64 pos = 0;
  for (Int32 i = 0; i < n; i += 2) {
    const Int64 w = std::min<Int64>(cur[i], columns - pos);
    cur[i] = static_cast<UInt32>(w);
    pos += w;
    const Int64 b = std::min<Int64>(cur[i + 1], columns - pos);
    cur[i + 1] = static_cast<UInt32>(b);
    Int64 x = pos;
    const Int64 end = pos + b;
    // A black run is set in three parts: single bits up to a byte boundary, whole bytes, then the
    // remaining bits. Pixels 5 to 20 are bits 5 to 7, byte 1, then bits 16 to 20.
    while (x < end && (x & 7) != 0) {
      row[x >> 3] |= Byte(0x80 >> (x & 7));
      ++x;
    }
    if (x + 8 <= end) {
      std::memset(row + (x >> 3), 0xFF, static_cast<std::size_t>((end - x) >> 3));
      x += (end - x) & ~Int64(7);
    }
    for (; x < end; ++x) row[x >> 3] |= Byte(0x80 >> (x & 7));
    pos = end;
  }
  // Only the pixels are inverted; the run list keeps its meaning as a reference. The padding bits
  // at the end of the row turn to 1 as well.
  if (!m_BlackIs1)
    for (UInt64 i = 0; i < m_buf_size; ++i) row[i] = static_cast<Byte>(~row[i]);

  // Input is loaded in whole bytes, so the remainder is the unread part of the current byte: with
  // 20 bits waiting, 4 are dropped. When EndOfLine is set, zero fill is left for SkipEOL.
  if (m_EncodedByteAlign && !m_EndOfLine) Drop(m_bits_avail % 8);
}

// The outer loop goes round again only when the input runs out between rows, so the m_at_end
// branch decides whether rows are still owed.
UInt64 CCITTFaxDecode::Process() {
  for (;;) {
    if (m_at_end) {
      // Rows promised by m_Rows are still delivered after an early end. The buffer is not
      // repainted, so they carry what it already holds.
      if (m_Rows > 0 && m_rows_done < m_Rows) {
        ++m_rows_done;
        return m_buf_size;
      }
      return 0;
    }
    if (m_Rows > 0 && m_rows_done >= m_Rows) return 0;
    const UInt64 bits_at_start = m_bits_used;

    bool eol = false;
    Need(11);
    // Missing bits read as zeros, so a few zero padding bits at the end of the data also pass for
    // an EOL. SkipEOL uses them up, and the Exhausted test below ends decoding instead of starting
    // another row.
    if (Peek(11) == 0 && !Exhausted()) {
      eol = true;
      SkipEOL();
    }
    Need(1);
    if (Exhausted()) {
      m_at_end = true;
      continue;
    }
    // In mixed streams a tag bit precedes the row: 1 for one-dimensional, 0 for two-dimensional
    // coding.
    if (m_K > 0) {
      m_is_2d = Peek(1) == 0;
      Drop(1);
    }
    if (m_EndOfBlock && eol) {
      // Two or more EOLs in a row end the data (RTC, EOFB).
      int count = 1;
      for (;;) {
        Need(11);
        if (Peek(11) == 0) {
          if (Exhausted() || count >= 7) {
            m_at_end = true;
            return 0;
          }
          SkipEOL();
          if (m_K > 0) {
            Need(1);
            Drop(1);
          }
          ++count;
          continue;
        }
        // A single EOL only introduces the row whose data comes next, so decoding goes on.
        if (count > 1) {
          m_at_end = true;
          return 0;
        }
        break;
      }
    }
    // A mixed stream may not begin with a two-dimensional row.
    if (m_rows_done == 0 && m_is_2d && m_K > 0) return 0;

    // Parity is taken before CompleteRow advances m_rows_done, so the list written now is the
    // reference on the next call.
    const bool odd = (m_rows_done % 2) == 1;
    UInt32* cur = odd ? m_second_runs : m_run_store.get();
    const UInt32* ref = odd ? m_run_store.get() : m_second_runs;
    Int32 n = 0;
    if (m_is_2d)
      Decode2D(cur, n, ref, m_counts[odd ? 0 : 1]);
    else
      Decode1D(cur, n);
    CompleteRow(cur, n);
    // Stored after CompleteRow, because the entries it appends belong to the reference list too.
    m_counts[odd ? 1 : 0] = n;
    // A row that read nothing from exhausted input would repeat for ever.
    if (m_input_done && m_bits_used == bits_at_start) m_at_end = true;
    return m_buf_size;
  }
}

}  // namespace Filters
}  // namespace zel
