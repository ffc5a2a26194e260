/*
 * Writes JSON events as text into a growing byte buffer. A Writer keeps a second byte stack of
 * open levels; before a name or value, Prefix reads the count of the top level to choose the
 * separator, and the bytes are then appended. PrettyWriter changes the separators and
 * CompatibleWriter the form of doubles. Doubles otherwise run through Grisu2, which yields digits
 * and a decimal exponent, and Prettify, which places the point. The order of calls is not checked,
 * so callers must pair starts with ends and names with values.
 */
#include "Common/JsonWriter.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "Common/Exception.h"
#include "Common/StringStream.h"

namespace zel {
namespace Common {
namespace Json {

// ---------------------------------------------------------------------------
// Growable bytes

ByteStack::~ByteStack() { std::free(m_begin); }

// Makes room for n more bytes by adding half the old capacity, so 100 becomes 150, or more if n
// needs it. The block can move, so pointers from earlier Push calls must not be used afterwards.
void ByteStack::Grow(std::size_t n) {
  const std::size_t size = Size();
  const std::size_t capacity = Capacity();
  // Compared by subtraction because size + n could wrap around.
  ZEL_VERIFY_T(BadAllocException, n <= kMaxBufferBytes - size, "Bad Allocation");
  std::size_t new_capacity = capacity == 0 ? m_initial_capacity : capacity + (capacity + 1) / 2;
  if (new_capacity < size + n) new_capacity = size + n;
  void* grown = std::realloc(m_begin, new_capacity);
  // When realloc fails, m_begin still owns the old block, so the exception leaves the contents as
  // they were.
  ZEL_VERIFY_T(BadAllocException, grown != nullptr, "Bad Allocation");
  m_begin = static_cast<char*>(grown);
  m_top = m_begin + size;
  m_end = m_begin + new_capacity;
}

void GenericStringBuffer::Append(const char* text, std::size_t n) {
  // Returning early allows a null text with no bytes. Otherwise text must not point into this
  // buffer, because Push may move it.
  if (n == 0) return;
  std::memcpy(Push(n), text, n);
}

// ---------------------------------------------------------------------------
// Grisu2: shortest digits of a double from a 64-bit approximation

namespace {

// A number f * 2^e with a 64-bit significand.
struct DiyFp {
  UInt64 f;
  int e;
};

constexpr UInt64 kHiddenBit = UInt64{1} << 52;
constexpr UInt64 kSignificandMask = kHiddenBit - 1;

// Splits a double into f * 2^e. 1075 is the bias 1023 plus the 52 fraction bits, so 1.0, with a
// biased exponent of 1023, gives 2^52 * 2^-52. The sign bit is dropped.
DiyFp FromDouble(double d) noexcept {
  UInt64 bits;
  std::memcpy(&bits, &d, sizeof bits);
  const int biased = static_cast<int>((bits >> 52) & 0x7FF);
  const UInt64 significand = bits & kSignificandMask;
  if (biased != 0) return DiyFp{significand + kHiddenBit, biased - 1075};
  // A biased exponent of 0 means a denormal, which has no hidden bit and a fixed exponent.
  return DiyFp{significand, -1074};
}

// The product rounded to 64 bits, through 32-bit halves so that no 128-bit
// type is needed.
DiyFp Multiply(const DiyFp& x, const DiyFp& y) noexcept {
  const UInt64 m32 = 0xFFFFFFFFu;
  const UInt64 a = x.f >> 32, b = x.f & m32, c = y.f >> 32, d = y.f & m32;
  const UInt64 ac = a * c, bc = b * c, ad = a * d, bd = b * d;
  // Sums bits 32 to 63 of the 128-bit product. Three terms below 2^32 and the rounding bit fit in
  // 64 bits, and mid >> 32 is the carry into the upper half.
  UInt64 mid = (bd >> 32) + (ad & m32) + (bc & m32);
  mid += UInt64{1} << 31;  // round the dropped half
  return DiyFp{ac + (ad >> 32) + (bc >> 32) + (mid >> 32), x.e + y.e + 64};
}

DiyFp Normalize(DiyFp v) noexcept {
  // f must not be zero, or bit 63 would never be set and the loop would not end; WriteWriterDouble
  // deals with zero beforehand. For 1.0 this takes 11 shifts and gives 2^63 * 2^-63.
  while ((v.f & (UInt64{1} << 63)) == 0) {
    v.f <<= 1;
    --v.e;
  }
  return v;
}

// The boundaries halfway to the neighbouring doubles, on a common exponent.
void NormalizedBoundaries(const DiyFp& v, DiyFp& minus, DiyFp& plus) noexcept {
  // 2f + 1 at an exponent one lower is the point halfway to the next double up. The loop shifts
  // for denormals; a normal f already brings bit 53 with it.
  DiyFp pl{(v.f << 1) + 1, v.e - 1};
  while ((pl.f & (kHiddenBit << 1)) == 0) {
    pl.f <<= 1;
    --pl.e;
  }
  // Ten more places move bit 53 to bit 63.
  pl.f <<= 64 - 52 - 2;
  pl.e -= 64 - 52 - 2;
  // Below a power of two the lower neighbour is twice as close.
  DiyFp mi = v.f == kHiddenBit ? DiyFp{(v.f << 2) - 1, v.e - 2} : DiyFp{(v.f << 1) - 1, v.e - 1};
  // With a shared exponent the significands can be subtracted from each other directly.
  mi.f <<= mi.e - pl.e;
  mi.e = pl.e;
  minus = mi;
  plus = pl;
}

// 10^-348, 10^-340, ..., 10^340 with normalised 64-bit significands, each
// rounded to nearest.
constexpr DiyFp kCachedPowers[] = {
    {0xfa8fd5a0081c0288ull, -1220}, {0xbaaee17fa23ebf76ull, -1193}, {0x8b16fb203055ac76ull, -1166},
    {0xcf42894a5dce35eaull, -1140}, {0x9a6bb0aa55653b2dull, -1113}, {0xe61acf033d1a45dfull, -1087},
    {0xab70fe17c79ac6caull, -1060}, {0xff77b1fcbebcdc4full, -1034}, {0xbe5691ef416bd60cull, -1007},
    {0x8dd01fad907ffc3cull, -980}, {0xd3515c2831559a83ull, -954}, {0x9d71ac8fada6c9b5ull, -927},
    {0xea9c227723ee8bcbull, -901}, {0xaecc49914078536dull, -874}, {0x823c12795db6ce57ull, -847},
    {0xc21094364dfb5637ull, -821}, {0x9096ea6f3848984full, -794}, {0xd77485cb25823ac7ull, -768},
    {0xa086cfcd97bf97f4ull, -741}, {0xef340a98172aace5ull, -715}, {0xb23867fb2a35b28eull, -688},
    {0x84c8d4dfd2c63f3bull, -661}, {0xc5dd44271ad3cdbaull, -635}, {0x936b9fcebb25c996ull, -608},
    {0xdbac6c247d62a584ull, -582}, {0xa3ab66580d5fdaf6ull, -555}, {0xf3e2f893dec3f126ull, -529},
    {0xb5b5ada8aaff80b8ull, -502}, {0x87625f056c7c4a8bull, -475}, {0xc9bcff6034c13053ull, -449},
    {0x964e858c91ba2655ull, -422}, {0xdff9772470297ebdull, -396}, {0xa6dfbd9fb8e5b88full, -369},
    {0xf8a95fcf88747d94ull, -343}, {0xb94470938fa89bcfull, -316}, {0x8a08f0f8bf0f156bull, -289},
    {0xcdb02555653131b6ull, -263}, {0x993fe2c6d07b7facull, -236}, {0xe45c10c42a2b3b06ull, -210},
    {0xaa242499697392d3ull, -183}, {0xfd87b5f28300ca0eull, -157}, {0xbce5086492111aebull, -130},
    {0x8cbccc096f5088ccull, -103}, {0xd1b71758e219652cull, -77}, {0x9c40000000000000ull, -50},
    {0xe8d4a51000000000ull, -24}, {0xad78ebc5ac620000ull, 3}, {0x813f3978f8940984ull, 30},
    {0xc097ce7bc90715b3ull, 56}, {0x8f7e32ce7bea5c70ull, 83}, {0xd5d238a4abe98068ull, 109},
    {0x9f4f2726179a2245ull, 136}, {0xed63a231d4c4fb27ull, 162}, {0xb0de65388cc8ada8ull, 189},
    {0x83c7088e1aab65dbull, 216}, {0xc45d1df942711d9aull, 242}, {0x924d692ca61be758ull, 269},
    {0xda01ee641a708deaull, 295}, {0xa26da3999aef774aull, 322}, {0xf209787bb47d6b85ull, 348},
    {0xb454e4a179dd1877ull, 375}, {0x865b86925b9bc5c2ull, 402}, {0xc83553c5c8965d3dull, 428},
    {0x952ab45cfa97a0b3ull, 455}, {0xde469fbd99a05fe3ull, 481}, {0xa59bc234db398c25ull, 508},
    {0xf6c69a72a3989f5cull, 534}, {0xb7dcbf5354e9beceull, 561}, {0x88fcf317f22241e2ull, 588},
    {0xcc20ce9bd35c78a5ull, 614}, {0x98165af37b2153dfull, 641}, {0xe2a0b5dc971f303aull, 667},
    {0xa8d9d1535ce3b396ull, 694}, {0xfb9b7cd9a4a7443cull, 720}, {0xbb764c4ca7a44410ull, 747},
    {0x8bab8eefb6409c1aull, 774}, {0xd01fef10a657842cull, 800}, {0x9b10a4e5e9913129ull, 827},
    {0xe7109bfba19c0c9dull, 853}, {0xac2820d9623bf429ull, 880}, {0x80444b5e7aa7cf85ull, 907},
    {0xbf21e44003acdd2dull, 933}, {0x8e679c2f5e44ff8full, 960}, {0xd433179d9c8cb841ull, 986},
    {0x9e19db92b4e31ba9ull, 1013}, {0xeb96bf6ebadf77d9ull, 1039}, {0xaf87023b9bf0ee6bull, 1066},
};
static_assert(sizeof(kCachedPowers) / sizeof(kCachedPowers[0]) == 87, "87 cached powers");

// The cached power that brings a number of binary exponent e into the
// range where digit generation works; K is minus its decimal exponent.
DiyFp GetCachedPower(int e, int& K) noexcept {
  // Estimates the decimal exponent with log10(2). The added 347 keeps dk positive over the range
  // of a double, so truncating and adding one rounds up. For 1.0 the upper boundary has e = -63:
  // dk is about 347.6, k is 348, index is 44 and K is -4, which selects 10^4.
  const double dk = (-61 - e) * 0.30102999566398114 + 347;
  int k = static_cast<int>(dk);
  if (dk - k > 0.0) ++k;
  const unsigned index = static_cast<unsigned>(k >> 3) + 1;
  K = 348 - static_cast<int>(index * 8);
  return kCachedPowers[index];
}

constexpr UInt32 kPow10[] = {1,      10,      100,      1000,      10000,
                             100000, 1000000, 10000000, 100000000, 1000000000};

int CountDecimalDigits(UInt32 n) noexcept {
  // Starting at 1 makes 0 count as one digit, and the limit of 10 keeps the index inside the
  // table.
  int count = 1;
  while (count < 10 && n >= kPow10[count]) ++count;
  return count;
}

// Moves the last digit down while that brings the digits closer to the value.
void RoundWeed(char* buffer, int length, UInt64 delta, UInt64 rest, UInt64 ten_kappa, UInt64 wp_w) noexcept {
  // The digits were cut from the upper boundary, so they lie rest below it, while the value lies
  // wp_w below it. A step down adds ten_kappa, one unit of the last digit. It is taken while the
  // digits are still above the value, the step stays inside the interval of width delta, and it
  // ends nearer to the value.
  while (rest < wp_w && delta - rest >= ten_kappa &&
         (rest + ten_kappa < wp_w || wp_w - rest > rest + ten_kappa - wp_w)) {
    --buffer[length - 1];
    rest += ten_kappa;
  }
}

// Generates the digits of the upper boundary mp from the left and stops once what remains fits
// into delta, the width of the interval around the value. K comes in from GetCachedPower and is
// corrected by the position of the last digit.
void DigitGen(const DiyFp& w, const DiyFp& mp, UInt64 delta, char* buffer, int& length, int& K) noexcept {
  const int shift = -mp.e;
  const UInt64 one = UInt64{1} << shift;
  const UInt64 wp_w = mp.f - w.f;
  // mp is a fixed-point number with shift fraction bits: p1 is its integer part and p2 its
  // fraction. GetCachedPower keeps shift between 32 and 60, so p1 fits in 32 bits.
  UInt32 p1 = static_cast<UInt32>(mp.f >> shift);
  UInt64 p2 = mp.f & (one - 1);
  int kappa = CountDecimalDigits(p1);
  length = 0;
  while (kappa > 0) {
    const UInt32 unit = kPow10[kappa - 1];
    const UInt32 d = p1 / unit;
    p1 %= unit;
    // Leading zeros are skipped until a first digit has been stored.
    if (d != 0 || length != 0) buffer[length++] = static_cast<char>('0' + d);
    --kappa;
    const UInt64 rest = (static_cast<UInt64>(p1) << shift) + p2;
    // The rest can be dropped without leaving the interval, and the kappa integer digits not
    // written move into the exponent. For 1.0, scaled to 10000, the digit 1 is enough: kappa is 4
    // and K goes from -4 to 0.
    if (rest <= delta) {
      K += kappa;
      RoundWeed(buffer, length, delta, rest, static_cast<UInt64>(kPow10[kappa]) << shift, wp_w);
      return;
    }
  }
  for (;;) {
    // Brings the next fraction digit above the binary point. delta grows along with p2 so that
    // both stay in the same unit; p2 is below 2^60, so ten times it still fits in 64 bits.
    p2 *= 10;
    delta *= 10;
    const char d = static_cast<char>(p2 >> shift);
    if (d != 0 || length != 0) buffer[length++] = static_cast<char>('0' + d);
    p2 &= one - 1;
    --kappa;
    if (p2 < delta) {
      K += kappa;
      const int index = -kappa;
      // wp_w was not scaled in the loop and catches up here by 10^index. Beyond the table it is
      // passed as 0, which makes RoundWeed leave the digits alone.
      RoundWeed(buffer, length, delta, p2, one, index <= 9 ? wp_w * kPow10[index] : 0);
      return;
    }
  }
}

// Digits d1..dn and K with value = d1..dn * 10^K.
void Grisu2(double value, char* buffer, int& length, int& K) noexcept {
  const DiyFp v = FromDouble(value);
  DiyFp w_minus, w_plus;
  NormalizedBoundaries(v, w_minus, w_plus);
  // Once normalized, all three numbers have the exponent of w_plus, so one power serves them and
  // their products can be subtracted.
  const DiyFp c_mk = GetCachedPower(w_plus.e, K);
  const DiyFp w = Multiply(Normalize(v), c_mk);
  DiyFp wp = Multiply(w_plus, c_mk);
  DiyFp wm = Multiply(w_minus, c_mk);
  // The cached power and the products are rounded, so the interval is drawn in by one unit at each
  // end; digits inside it still read back as the same double.
  ++wm.f;
  --wp.f;
  DigitGen(w, wp, wp.f - wm.f, buffer, length, K);
}

// Writes no plus sign and no leading zeros: -7 gives -7, and 105 gives 105 because the tens digit
// is written even when it is 0.
int WriteExponent(int k, char* out) noexcept {
  int n = 0;
  if (k < 0) {
    out[n++] = '-';
    k = -k;
  }
  if (k >= 100) {
    out[n++] = static_cast<char>('0' + k / 100);
    k %= 100;
    out[n++] = static_cast<char>('0' + k / 10);
    out[n++] = static_cast<char>('0' + k % 10);
  } else if (k >= 10) {
    out[n++] = static_cast<char>('0' + k / 10);
    out[n++] = static_cast<char>('0' + k % 10);
  } else {
    out[n++] = static_cast<char>('0' + k);
  }
  return n;
}

// Places the decimal point (or an exponent) into the digits in `buffer`.
int Prettify(char* buffer, int length, int k) noexcept {
  // kk is the place of the decimal point counted from the first digit: digits 1234 with k = -2
  // give kk = 2.
  const int kk = length + k;
  // There is no fraction, so zeros fill up to the point: digit 1 with k = 3 becomes 1000.0. With k
  // = 21, kk is 22 and the exponent form 1e21 is used.
  if (length <= kk && kk <= 21) {
    for (int i = length; i < kk; ++i) buffer[i] = '0';
    buffer[kk] = '.';
    buffer[kk + 1] = '0';
    return kk + 2;
  }
  // The point falls inside the digits: 1234 with kk = 2 becomes 12.34. The moved bytes can overlap
  // their target, hence memmove.
  if (0 < kk && kk <= 21) {
    std::memmove(buffer + kk + 1, buffer + kk, static_cast<std::size_t>(length - kk));
    buffer[kk] = '.';
    return length + 1;
  }
  // Small fractions get zeros in front: 1234 with k = -7 has kk = -3 and offset 5 and becomes
  // 0.0001234. 0.000001 still takes this form, 1e-7 does not.
  if (-6 < kk && kk <= 0) {
    const int offset = 2 - kk;
    std::memmove(buffer + offset, buffer, static_cast<std::size_t>(length));
    buffer[0] = '0';
    buffer[1] = '.';
    for (int i = 2; i < offset; ++i) buffer[i] = '0';
    return length + offset;
  }
  if (length == 1) {
    buffer[1] = 'e';
    return 2 + WriteExponent(kk - 1, buffer + 2);
  }
  // With several digits the point goes behind the first: 1234 with k = 30 has kk = 34 and becomes
  // 1.234e33.
  std::memmove(buffer + 2, buffer + 1, static_cast<std::size_t>(length - 1));
  buffer[1] = '.';
  buffer[length + 1] = 'e';
  return length + 2 + WriteExponent(kk - 1, buffer + length + 2);
}

}  // namespace

// Takes a finite number above zero. The bare digits go into out and are then rearranged in place,
// so out needs room for the final text: 17 digits with kk = -5, for instance, take 24 bytes.
UInt32 FormatJsonDouble(double magnitude, char* out) noexcept {
  int length = 0;
  int K = 0;
  Grisu2(magnitude, out, length, K);
  return static_cast<UInt32>(Prettify(out, length, K));
}

// ---------------------------------------------------------------------------
// Writer

Writer::Writer(GenericStringBuffer& output) noexcept : m_output(&output), m_levels(kInitialLevelBytes) {}

Writer::~Writer() = default;

std::size_t Writer::GetLevelCount() const noexcept { return m_levels.Size() / sizeof(Level); }

Writer::Level* Writer::TopLevel() noexcept {
  // Null means that no level is open. The pointer holds until the next PushLevel, which may move
  // the level stack.
  if (m_levels.Size() < sizeof(Level)) return nullptr;
  return reinterpret_cast<Level*>(m_levels.Top() - sizeof(Level));
}

void Writer::PushLevel(bool in_array) {
  Level* level = reinterpret_cast<Level*>(m_levels.Push(sizeof(Level)));
  level->value_count = 0;
  level->in_array = in_array;
}

Writer::Level Writer::PopLevel() noexcept {
  Level* top = TopLevel();
  // An end without a start yields an empty level instead of popping below the bottom.
  if (top == nullptr) return Level{0, false};
  const Level level = *top;
  m_levels.Pop(sizeof(Level));
  return level;
}

// Names and values are counted alike, so in an object an odd count means that a name waits for its
// value: after the name in {"a" the count is 1 and a colon follows, after its value it is 2 and a
// comma follows. The argument is unused here; the version in PrettyWriter reads it.
void Writer::Prefix(bool) {
  Level* level = TopLevel();
  if (level == nullptr) return;  // a root value
  if (level->value_count > 0) {
    if (level->in_array)
      m_output->Put(',');
    else
      m_output->Put((level->value_count & 1) != 0 ? ':' : ',');
  }
  ++level->value_count;
}

bool Writer::Null() {
  Prefix(false);
  m_output->Append("null", 4);
  return true;
}

bool Writer::Bool(bool b) {
  Prefix(false);
  if (b)
    m_output->Append("true", 4);
  else
    m_output->Append("false", 5);
  return true;
}

namespace {

// Integers go straight into room reserved at the end of the buffer.
void WriteDecimal(GenericStringBuffer& out, UInt32 room, char letter, UInt64 value) {
  char* p = out.Push(room + 1);
  const UInt32 n = WriteInteger(p, room, letter, value);
  // Gives back what the number did not use: 42 written by Uint keeps 2 of 11 bytes.
  out.Pop(room + 1 - n);
}

}  // namespace

bool Writer::Int(Int32 i) {
  Prefix(false);
  // Widened through Int64 so that the sign reaches all 64 bits. The room of 11 is the length of
  // -2147483648.
  WriteDecimal(*m_output, 11, 'd', static_cast<UInt64>(static_cast<zel::Int64>(i)));
  return true;
}

bool Writer::Uint(UInt32 u) {
  Prefix(false);
  WriteDecimal(*m_output, 10, 'u', u);
  return true;
}

bool Writer::Int64(zel::Int64 i) {
  Prefix(false);
  WriteDecimal(*m_output, 21, 'd', static_cast<UInt64>(i));
  return true;
}

bool Writer::Uint64(zel::UInt64 u) {
  Prefix(false);
  WriteDecimal(*m_output, 20, 'u', u);
  return true;
}

void Writer::WriteShortestDouble(double d) {
  char text[32];
  m_output->Append(text, WriteWriterDouble(d, text));
}

bool Writer::Double(double d) {
  Prefix(false);
  WriteShortestDouble(d);
  return true;
}

void Writer::WriteString(const char* text, UInt32 length) {
  UInt32 plain = 0;
  while (plain < length) {
    const unsigned char c = static_cast<unsigned char>(text[plain]);
    if (c < 0x20 || c == '"' || c == '\\') break;
    ++plain;
  }
  if (plain == length) {
    // Nothing to escape (the usual case): the quoted text in one piece.
    char* p = m_output->Push(size_t{length} + 2);
    p[0] = '"';
    // The test keeps a null text of length 0 away from memcpy.
    if (length != 0) std::memcpy(p + 1, text, length);
    p[length + 1] = '"';
    return;
  }
  // The plain start in one piece, the rest escaped.
  char* p = m_output->Push(size_t{plain} + 1);
  p[0] = '"';
  if (plain != 0) std::memcpy(p + 1, text, plain);
  AppendEscapedJsonTail(*m_output, text, plain, length);
}

// Expects the opening quote and the first from bytes of the text to be in out already, and ends
// the string with the closing quote. WriteString and JsonSerializer::WriteQuoted both hand over at
// the first byte to escape.
void AppendEscapedJsonTail(GenericStringBuffer& out, const char* text, UInt32 from, UInt32 length) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  // Stretches that need no escape are copied whole.
  UInt32 plain = from;
  for (UInt32 i = from; i < length; ++i) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (c >= 0x20 && c != '"' && c != '\\') continue;
    // plain marks the first byte not yet copied, so the stretch before this byte goes out ahead of
    // its escape.
    out.Append(text + plain, i - plain);
    plain = i + 1;
    char escape = 0;
    switch (c) {
      case 0x08: escape = 'b'; break;
      case 0x09: escape = 't'; break;
      case 0x0A: escape = 'n'; break;
      case 0x0C: escape = 'f'; break;
      case 0x0D: escape = 'r'; break;
      case '"': escape = '"'; break;
      case '\\': escape = '\\'; break;
      default: break;
    }
    if (escape != 0) {
      char* p = out.Push(2);
      p[0] = '\\';
      p[1] = escape;
    } else {
      char* p = out.Push(6);
      std::memcpy(p, "\\u00", 4);
      p[4] = kHex[c >> 4];
      p[5] = kHex[c & 15];
    }
  }
  out.Append(text + plain, length - plain);
  out.Put('"');
}

bool Writer::String(const char* text, UInt32 length, bool) {
  Prefix(false);
  WriteString(text, length);
  return true;
}

// A name is written like any other string; its even place in the count of the level is what makes
// it a name.
bool Writer::Key(const char* text, UInt32 length, bool copy) { return String(text, length, copy); }

bool Writer::String(const char* text) {
  // A null text is written as an empty string.
  return String(text, text != nullptr ? static_cast<UInt32>(std::strlen(text)) : 0u, false);
}

bool Writer::Key(const char* text) {
  return Key(text, text != nullptr ? static_cast<UInt32>(std::strlen(text)) : 0u, false);
}

bool Writer::StartObject() {
  // Prefix works on the enclosing level, so it has to run before PushLevel. The true tells
  // PrettyWriter that an object starts.
  Prefix(true);
  PushLevel(false);
  m_output->Put('{');
  return true;
}

bool Writer::EndObject(UInt32) {
  PopLevel();
  m_output->Put('}');
  return true;
}

bool Writer::StartArray() {
  Prefix(false);
  PushLevel(true);
  m_output->Put('[');
  return true;
}

bool Writer::EndArray(UInt32) {
  PopLevel();
  m_output->Put(']');
  return true;
}

// ---------------------------------------------------------------------------
// PrettyWriter

void PrettyWriter::WriteIndent(std::size_t levels) {
  const std::size_t n = levels * m_indent_count;
  if (n == 0) return;
  std::memset(m_output->Push(n), m_indent_char, n);
}

void PrettyWriter::Prefix(bool object_start) {
  Level* level = TopLevel();
  if (level == nullptr) return;
  const std::size_t depth = GetLevelCount();
  // In an array an object starts on a line of its own, while other values follow each other on one
  // line with a comma and a space.
  if (level->in_array) {
    if (object_start) {
      if (level->value_count > 0) m_output->Put(',');
      m_output->Put('\n');
      WriteIndent(depth);
    } else if (level->value_count > 0) {
      m_output->Put(',');
      m_output->Put(' ');
    }
  } else {
    // Names are indented on a new line; a value stays on the line of its name.
    const bool key_next = (level->value_count & 1) == 0;
    if (level->value_count == 0) {
      m_output->Put('\n');
    } else if (!key_next) {
      m_output->Put(':');
      m_output->Put(' ');
    } else {
      m_output->Put(',');
      m_output->Put('\n');
    }
    if (key_next) WriteIndent(depth);
  }
  ++level->value_count;
}

bool PrettyWriter::EndObject(UInt32) {
  // Popped first, so that GetLevelCount gives the depth of the enclosing level for the closing
  // brace. An object without members stays {} on one line.
  const Level popped = PopLevel();
  if (popped.value_count > 0) {
    m_output->Put('\n');
    WriteIndent(GetLevelCount());
  }
  m_output->Put('}');
  return true;
}

// ---------------------------------------------------------------------------
// CompatibleWriter

bool CompatibleWriter::Double(double d) {
  Prefix(false);
  // snprintf is held to 24 bytes including its zero byte, so at most 23 are kept and the rest is
  // given back.
  char* p = m_output->Push(24);
  m_output->Pop(24 - WriteCompatibleDouble(d, p));
  return true;
}

UInt32 WriteWriterDouble(double d, char* out) noexcept {
  // JSON has no number text for NaN or infinity, so both become null.
  if (!std::isfinite(d)) {
    std::memcpy(out, "null", 4);
    return 4;
  }
  // Minus zero compares equal and loses its sign. Zero must be caught here because Normalize could
  // not finish on it.
  if (d == 0.0) {
    std::memcpy(out, "0.0", 3);
    return 3;
  }
  UInt32 n = 0;
  if (d < 0) {
    out[n++] = '-';
    d = -d;
  }
  return n + FormatJsonDouble(d, out + n);
}

// 3.0 prints as 3 and 0.5 as 0.5. %g keeps six significant digits, so 1234567.5 prints as
// 1.23457e+06; 2^63 is just outside the integer range and also takes %g.
UInt32 WriteCompatibleDouble(double d, char* out) noexcept {
  int n;
  // Integral values inside the 64-bit range print as integers; the range
  // test keeps the conversion defined.
  if (d - std::floor(d) == 0.0 && d >= -9223372036854775808.0 && d < 9223372036854775808.0)
    n = std::snprintf(out, 24, "%lld", static_cast<long long>(d));
  else
    n = std::snprintf(out, 24, "%g", d);
  // snprintf returns a negative number on failure and the full length when the text was cut, so
  // the result is brought back to the bytes really stored.
  if (n < 0) n = 0;
  if (n > 23) n = 23;
  return static_cast<UInt32>(n);
}

}  // namespace Json
}  // namespace Common
}  // namespace zel
