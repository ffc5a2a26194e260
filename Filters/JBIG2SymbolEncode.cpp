#include "Filters/JBIG2SymbolEncode.h"

#include <algorithm>
#include <bit>
#include <numeric>

#include "Filters/JBIG2Encode.h"

namespace zel {
namespace Filters {

namespace {
// How many symbols of one size a component is compared with when no
// symbol matches it exactly: bounds the matching of pages with thousands of
// same-sized specks to a linear cost while still finding the repeats of
// text glyphs, which come in far fewer shapes per size.
constexpr std::size_t kMaxMatchCandidates = 64;
// The weight of a symbol's fill in the matching threshold: fuller shapes
// need a higher score, as thin glyphs differ in few pixels.
constexpr float kFillWeight = 0.5f;

void Be32(std::vector<Byte>& out, UInt32 v) {
  for (int s = 24; s >= 0; s -= 8) out.push_back(static_cast<Byte>(v >> s));
}

// A segment: header (number, type, referred segments, page association,
// data length) then data. Referred numbers below 256 take one byte.
void Segment(std::vector<Byte>& out, UInt32 number, Byte type, Byte page, const std::vector<UInt32>& refers,
             const std::vector<Byte>& data) {
  Be32(out, number);
  out.push_back(type);
  out.push_back(static_cast<Byte>(refers.size() << 5));
  for (UInt32 r : refers) out.push_back(static_cast<Byte>(r));
  out.push_back(page);
  Be32(out, static_cast<UInt32>(data.size()));
  out.insert(out.end(), data.begin(), data.end());
}

// The integer arithmetic coder of one kind of value (512 contexts).
class IntCoder {
 public:
  IntCoder() : m_cx(512) {}
  void Encode(MQEncoder& mq, Int64 v) {
    const UInt64 mag = static_cast<UInt64>(v < 0 ? -v : v);
    struct Range {
      UInt64 limit;  // first magnitude beyond the range
      int prefix_len, bits;
      UInt32 prefix;
      UInt64 offset;
    };
    static constexpr Range kRanges[] = {{4, 1, 2, 0b0, 0},          {20, 2, 4, 0b10, 4},
                                        {84, 3, 6, 0b110, 20},      {340, 4, 8, 0b1110, 84},
                                        {4436, 5, 12, 0b11110, 340}, {~0ull, 5, 32, 0b11111, 4436}};
    const Range* r = kRanges;
    while (mag >= r->limit) ++r;
    m_prev = 1;
    Bit(mq, v < 0 ? 1 : 0);
    for (int i = r->prefix_len - 1; i >= 0; --i) Bit(mq, (r->prefix >> i) & 1);
    const UInt64 rest = mag - r->offset;
    for (int i = r->bits - 1; i >= 0; --i) Bit(mq, static_cast<int>((rest >> i) & 1));
  }
  // Out of band: negative zero.
  void EncodeOOB(MQEncoder& mq) {
    m_prev = 1;
    Bit(mq, 1);
    Bit(mq, 0);
    Bit(mq, 0);
    Bit(mq, 0);
  }

 private:
  void Bit(MQEncoder& mq, int bit) {
    mq.Encode(m_cx, m_prev, bit);
    m_prev = m_prev < 256 ? (m_prev << 1) | UInt32(bit) : (((m_prev << 1) | UInt32(bit)) & 511) | 256;
  }
  MQContexts m_cx;
  UInt32 m_prev = 1;
};

// The symbol-ID coder: code_len bits, each in the context of the bits before.
class IdCoder {
 public:
  explicit IdCoder(int code_len) : m_len(code_len), m_cx(std::size_t(1) << (code_len + 1)) {}
  void Encode(MQEncoder& mq, UInt32 id) {
    UInt32 prev = 1;
    for (int i = m_len - 1; i >= 0; --i) {
      const int bit = static_cast<int>((id >> i) & 1);
      mq.Encode(m_cx, prev, bit);
      prev = (prev << 1) | UInt32(bit);
    }
  }

 private:
  int m_len;
  MQContexts m_cx;
};

int CodeLength(std::size_t symbols) {
  int len = 0;
  while ((std::size_t(1) << len) < symbols) ++len;
  return len;
}

UInt64 SizeKey(UInt32 w, UInt32 h) { return UInt64(w) << 32 | h; }

UInt64 ContentHash(UInt32 w, UInt32 h, const std::vector<Byte>& bits) {
  UInt64 hash = 1469598103934665603ull ^ SizeKey(w, h);
  for (Byte b : bits) hash = (hash ^ b) * 1099511628211ull;
  return hash;
}

// One run of black pixels in a row, linked to the others of its component.
struct Run {
  UInt32 y, x0, x1;  // x1 inclusive
  UInt32 parent;
};

UInt32 Root(std::vector<Run>& runs, UInt32 i) {
  while (runs[i].parent != i) {
    runs[i].parent = runs[runs[i].parent].parent;
    i = runs[i].parent;
  }
  return i;
}
}  // namespace

JBIG2SymbolEncoder::JBIG2SymbolEncoder(float threshold) : m_threshold(threshold) {}

void JBIG2SymbolEncoder::AddPage(const Byte* rows, UInt32 width, UInt32 height, UInt64 stride) {
  Page page{width, height, {}, true};
  // The black runs of every row, joined with the runs of the row above that
  // touch them (8-connected).
  std::vector<Run> runs;
  std::size_t above_begin = 0, above_end = 0;
  for (UInt32 y = 0; y < height; ++y) {
    const Byte* row = rows + UInt64(y) * stride;
    const std::size_t row_begin = runs.size();
    for (UInt32 x = 0; x < width;) {
      if (!((row[x >> 3] >> (7 - (x & 7))) & 1)) {
        ++x;
        continue;
      }
      const UInt32 x0 = x;
      while (x < width && ((row[x >> 3] >> (7 - (x & 7))) & 1)) ++x;
      runs.push_back({y, x0, x - 1, static_cast<UInt32>(runs.size())});
    }
    std::size_t a = above_begin;
    for (std::size_t i = row_begin; i < runs.size(); ++i) {
      while (a < above_end && runs[a].x1 + 1 < runs[i].x0) ++a;
      for (std::size_t b = a; b < above_end && runs[b].x0 <= runs[i].x1 + 1; ++b) {
        const UInt32 ra = Root(runs, static_cast<UInt32>(b)), rb = Root(runs, static_cast<UInt32>(i));
        if (ra != rb) runs[std::max(ra, rb)].parent = std::min(ra, rb);
      }
    }
    above_begin = row_begin;
    above_end = runs.size();
  }
  // Components in the order their first run was found, with their boxes.
  struct Box {
    UInt32 x0, y0, x1, y1;
  };
  std::vector<UInt32> component(runs.size());
  std::vector<Box> boxes;
  std::vector<std::vector<UInt32>> members;
  for (UInt32 i = 0; i < runs.size(); ++i) {
    const UInt32 root = Root(runs, i);
    if (root == i) {
      component[i] = static_cast<UInt32>(boxes.size());
      boxes.push_back({runs[i].x0, runs[i].y, runs[i].x1, runs[i].y});
      members.emplace_back();
    } else {
      component[i] = component[root];
    }
    Box& box = boxes[component[i]];
    box.x0 = std::min(box.x0, runs[i].x0);
    box.x1 = std::max(box.x1, runs[i].x1);
    box.y1 = std::max(box.y1, runs[i].y);
    members[component[i]].push_back(i);
  }
  for (std::size_t c = 0; c < boxes.size(); ++c) {
    const Box& box = boxes[c];
    Symbol s;
    s.width = box.x1 - box.x0 + 1;
    s.height = box.y1 - box.y0 + 1;
    s.black = 0;
    const std::size_t row = (s.width + 7) / 8;
    s.bits.assign(row * s.height, 0);
    for (UInt32 i : members[c]) {
      const Run& r = runs[i];
      Byte* dst = s.bits.data() + (r.y - box.y0) * row;
      for (UInt32 x = r.x0 - box.x0; x <= r.x1 - box.x0; ++x) dst[x >> 3] |= static_cast<Byte>(0x80 >> (x & 7));
      s.black += r.x1 - r.x0 + 1;
    }
    bool exact = true;
    const UInt32 id = Classify(std::move(s), exact);
    page.exact = page.exact && exact;
    page.instances.push_back({box.x0, box.y1, id});
  }
  m_pages.push_back(std::move(page));
}

UInt32 JBIG2SymbolEncoder::Classify(Symbol&& candidate, bool& exact) {
  const UInt64 hash = ContentHash(candidate.width, candidate.height, candidate.bits);
  std::vector<UInt32>& same_hash = m_by_hash[hash];
  for (UInt32 id : same_hash) {
    const Symbol& s = m_symbols[id];
    if (s.width == candidate.width && s.height == candidate.height && s.bits == candidate.bits) return id;
  }
  std::vector<UInt32>& same_size = m_by_size[SizeKey(candidate.width, candidate.height)];
  if (m_threshold < 1.0f) {
    // The best correlation score |A and B|^2 / (|A| |B|) among the latest
    // symbols of this size, against a threshold raised by the symbol's fill.
    const std::size_t from = same_size.size() > kMaxMatchCandidates ? same_size.size() - kMaxMatchCandidates : 0;
    const double area = double(candidate.width) * candidate.height;
    double best_margin = -1;
    UInt32 best = 0;
    for (std::size_t k = from; k < same_size.size(); ++k) {
      const Symbol& s = m_symbols[same_size[k]];
      UInt64 overlap = 0;
      for (std::size_t i = 0; i < s.bits.size(); ++i) overlap += std::popcount(UInt32(s.bits[i] & candidate.bits[i]));
      const double score = double(overlap) * double(overlap) / (double(s.black) * double(candidate.black));
      const double needed = m_threshold + (1.0 - m_threshold) * kFillWeight * (s.black / area);
      if (score >= needed && score - needed > best_margin) {
        best_margin = score - needed;
        best = same_size[k];
      }
    }
    if (best_margin >= 0) {
      exact = false;
      return best;
    }
  }
  const UInt32 id = static_cast<UInt32>(m_symbols.size());
  same_hash.push_back(id);
  same_size.push_back(id);
  m_symbols.push_back(std::move(candidate));
  return id;
}

namespace {
// The order symbols take in the dictionary: by height, then by width, as
// the dictionary codes them in height classes.
std::vector<UInt32> DictionaryOrder(const std::vector<UInt32>& widths, const std::vector<UInt32>& heights) {
  std::vector<UInt32> order(widths.size());
  std::iota(order.begin(), order.end(), 0u);
  std::stable_sort(order.begin(), order.end(), [&](UInt32 a, UInt32 b) {
    return heights[a] != heights[b] ? heights[a] < heights[b] : widths[a] < widths[b];
  });
  return order;
}
}  // namespace

std::vector<Byte> JBIG2SymbolEncoder::PagesComplete() const {
  std::vector<UInt32> widths, heights;
  for (const Symbol& s : m_symbols) {
    widths.push_back(s.width);
    heights.push_back(s.height);
  }
  const std::vector<UInt32> order = DictionaryOrder(widths, heights);
  MQEncoder mq;
  MQContexts gb(1u << 16);
  IntCoder dh, dw, ex;
  UInt32 class_height = 0;
  for (std::size_t i = 0; i < order.size();) {
    const UInt32 h = m_symbols[order[i]].height;
    dh.Encode(mq, Int64(h) - Int64(class_height));
    class_height = h;
    UInt32 prev_width = 0;
    for (; i < order.size() && m_symbols[order[i]].height == h; ++i) {
      const Symbol& s = m_symbols[order[i]];
      dw.Encode(mq, Int64(s.width) - Int64(prev_width));
      prev_width = s.width;
      EncodeGenericTemplate0(mq, gb, s.bits.data(), s.width, s.height, (s.width + 7) / 8);
    }
    dw.EncodeOOB(mq);
  }
  // Exported: a run of none not exported, then all of them.
  if (!order.empty()) {
    ex.Encode(mq, 0);
    ex.Encode(mq, Int64(order.size()));
  }
  const std::vector<Byte>& code = mq.Finish();

  std::vector<Byte> data;
  data.push_back(0);  // arithmetic coding, no refinement, template 0
  data.push_back(0);
  for (signed char a : kJBIG2NominalAT) data.push_back(static_cast<Byte>(a));
  Be32(data, static_cast<UInt32>(order.size()));  // exported
  Be32(data, static_cast<UInt32>(order.size()));  // new
  data.insert(data.end(), code.begin(), code.end());
  std::vector<Byte> out;
  Segment(out, 0, 0, 0, {}, data);
  return out;
}

std::vector<Byte> JBIG2SymbolEncoder::ProducePage(std::size_t index) const {
  const Page& page = m_pages.at(index);
  std::vector<Byte> out;
  std::vector<Byte> info;
  Be32(info, page.width);
  Be32(info, page.height);
  Be32(info, 0);  // no resolution
  Be32(info, 0);
  info.push_back(page.exact ? 0x01 : 0x00);  // eventually lossless when exact; white default, OR
  info.push_back(0);                         // no striping
  info.push_back(0);
  Segment(out, 1, 48, 1, {}, info);

  if (!page.instances.empty()) {
    // The symbols' places in the dictionary.
    std::vector<UInt32> widths, heights;
    for (const Symbol& s : m_symbols) {
      widths.push_back(s.width);
      heights.push_back(s.height);
    }
    const std::vector<UInt32> order = DictionaryOrder(widths, heights);
    std::vector<UInt32> place(order.size());
    for (UInt32 i = 0; i < order.size(); ++i) place[order[i]] = i;
    // Strips of one row each: instances by bottom row, then left to right;
    // the reference corner is the bottom left.
    std::vector<Instance> instances = page.instances;
    std::stable_sort(instances.begin(), instances.end(), [](const Instance& a, const Instance& b) {
      return a.bottom != b.bottom ? a.bottom < b.bottom : a.x < b.x;
    });
    MQEncoder mq;
    IntCoder dt, fs, ds;
    IdCoder id(CodeLength(m_symbols.size()));
    dt.Encode(mq, 0);  // the strip origin 0
    Int64 strip_t = 0, first_s = 0;
    for (std::size_t i = 0; i < instances.size();) {
      const UInt32 t = instances[i].bottom;
      dt.Encode(mq, Int64(t) - strip_t);
      strip_t = t;
      fs.Encode(mq, Int64(instances[i].x) - first_s);
      first_s = instances[i].x;
      for (;;) {
        const Instance& in = instances[i];
        id.Encode(mq, place[in.symbol]);
        const Int64 cur_s = Int64(in.x) + m_symbols[in.symbol].width - 1;
        ++i;
        if (i == instances.size() || instances[i].bottom != t) {
          ds.EncodeOOB(mq);
          break;
        }
        ds.Encode(mq, Int64(instances[i].x) - cur_s);
      }
    }
    const std::vector<Byte>& code = mq.Finish();
    std::vector<Byte> region;
    Be32(region, page.width);
    Be32(region, page.height);
    Be32(region, 0);
    Be32(region, 0);
    region.push_back(0);  // external combination: OR
    region.push_back(0);  // arithmetic, no refinement, one-row strips, bottom-left corner, OR, offset 0
    region.push_back(0);
    Be32(region, static_cast<UInt32>(page.instances.size()));
    region.insert(region.end(), code.begin(), code.end());
    Segment(out, 2, 6, 1, {0}, region);
  }
  // PDF carries no end-of-page segment: the stream ends the page.
  return out;
}

}  // namespace Filters
}  // namespace zel
