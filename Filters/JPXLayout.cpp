#include "Filters/JPXLayout.h"

#include <algorithm>
#include <cstring>

namespace zel {
namespace Filters {
namespace jpx {

namespace {

UInt16 Be16(const Byte* p) { return static_cast<UInt16>(p[0] << 8 | p[1]); }
UInt32 Be32(const Byte* p) { return UInt32(p[0]) << 24 | UInt32(p[1]) << 16 | UInt32(p[2]) << 8 | p[3]; }
UInt64 Be64(const Byte* p) { return UInt64(Be32(p)) << 32 | Be32(p + 4); }

bool Is(const Byte* type, const char* name) { return std::memcmp(type, name, 4) == 0; }

// One box of a sequence: its type and its contents.
struct Box {
  const Byte* type = nullptr;
  const Byte* body = nullptr;
  UInt64 size = 0;
};

// The boxes of [p, end) in order. A length of 0 runs to the end; so does
// a length that runs past it (a truncated file keeps what it holds), and
// the walk ends there.
std::vector<Box> Boxes(const Byte* p, const Byte* end) {
  std::vector<Box> out;
  while (end - p >= 8) {
    UInt64 len = Be32(p);
    UInt64 header = 8;
    if (len == 1) {
      if (end - p < 16) break;
      len = Be64(p + 8);
      header = 16;
    } else if (len == 0) {
      len = static_cast<UInt64>(end - p);
    }
    if (len < header) break;
    if (len > static_cast<UInt64>(end - p)) len = static_cast<UInt64>(end - p);
    out.push_back({p + 4, p + header, len - header});
    p += len;
  }
  return out;
}

const Box* Find(const std::vector<Box>& boxes, const char* name) {
  for (const Box& b : boxes)
    if (Is(b.type, name)) return &b;
  return nullptr;
}

std::vector<Box> Children(const Box& b) { return Boxes(b.body, b.body + b.size); }

ColourSpec ReadColour(const Byte* b, UInt64 n) {
  ColourSpec c;
  if (n < 3) return c;
  const Byte method = b[0];
  if (method == 1 && n >= 7) {
    c.method = 1;
    c.enumerated = Be32(b + 3);
    if (c.enumerated == kEnumCIELab && n >= 7 + 28) {
      c.lab_given = true;
      for (int i = 0; i < 7; ++i) c.lab[i] = Be32(b + 7 + 4 * i);
    }
  } else if ((method == 2 || method == 3) && n > 3) {
    c.method = method;
    c.icc = b + 3;
    c.icc_size = n - 3;
  }
  return c;
}

std::vector<ChannelDef> ReadChannels(const Box* cdef) {
  std::vector<ChannelDef> out;
  if (cdef == nullptr || cdef->size < 2) return out;
  const UInt64 count = Be16(cdef->body);
  if (cdef->size < 2 + 6 * count) return out;
  for (UInt64 i = 0; i < count; ++i) {
    const Byte* e = cdef->body + 2 + 6 * i;
    out.push_back({Be16(e), Be16(e + 2), Be16(e + 4)});
  }
  return out;
}

// The compositing layers of a JPX file, in order.
void ReadLayers(const std::vector<Box>& top, const ColourSpec& header_colour,
                const std::vector<ChannelDef>& header_channels, std::vector<Layer>& layers) {
  Int32 index = 0;
  for (const Box& b : top) {
    if (!Is(b.type, "jplh")) continue;
    const std::vector<Box> kids = Children(b);
    Layer layer;
    // Without a registration box, layer k shows code stream k.
    layer.codestream = index++;
    if (const Box* creg = Find(kids, "creg"); creg && creg->size >= 4 + 6)
      layer.codestream = Be16(creg->body + 4);
    layer.colour = header_colour;
    if (const Box* cgrp = Find(kids, "cgrp")) {
      const ColourSpec own = ReadColourGroup(cgrp->body, cgrp->size);
      if (own.method != 0) layer.colour = own;
    }
    layer.channels = header_channels;
    if (const Box* cdef = Find(kids, "cdef")) layer.channels = ReadChannels(cdef);
    if (const Box* opct = Find(kids, "opct"); opct && opct->size >= 1 && opct->body[0] <= 1)
      layer.opacity = opct->body[0] + 1;
    layers.push_back(std::move(layer));
  }
}

// The first frame of a composition: the placements of the layers it
// draws, which end at the first instruction with a life of its own.
bool ReadComposition(const Box& comp, FileLayout& out) {
  const std::vector<Box> kids = Children(comp);
  const Box* copt = Find(kids, "copt");
  if (copt == nullptr || copt->size < 8) return false;
  out.canvas_height = Be32(copt->body);
  out.canvas_width = Be32(copt->body + 4);
  if (out.canvas_width == 0 || out.canvas_height == 0) return false;
  const Box* inst = Find(kids, "inst");
  if (inst == nullptr || inst->size < 8) return false;
  const UInt16 kinds = Be16(inst->body);
  const UInt64 fields = (kinds & 1 ? 2 : 0) + (kinds & 2 ? 2 : 0) + (kinds & 4 ? 2 : 0) + (kinds & 32 ? 4 : 0);
  if (fields == 0) return false;
  const Byte* p = inst->body + 8;
  const Byte* end = inst->body + inst->size;
  while (static_cast<UInt64>(end - p) >= 4 * fields) {
    Placement pl;
    UInt32 life = 0;
    if (kinds & 1) { pl.x = Be32(p); pl.y = Be32(p + 4); p += 8; }
    if (kinds & 2) { pl.width = Be32(p); pl.height = Be32(p + 4); p += 8; }
    if (kinds & 4) { life = Be32(p) & 0x7FFFFFFFu; p += 8; }
    if (kinds & 32) {
      pl.cropped = true;
      pl.crop_x = Be32(p);
      pl.crop_y = Be32(p + 4);
      pl.crop_width = Be32(p + 8);
      pl.crop_height = Be32(p + 12);
      p += 16;
    }
    out.placements.push_back(pl);
    if (life != 0) break;
  }
  return !out.placements.empty();
}

// The first sample of the first video track of a Motion JPEG 2000 file
// whose sample description is a JPEG 2000 one, with that description's
// colour; false when there is none.
bool ReadMotionTrack(const Byte* data, UInt64 size, const Box& moov, FileLayout& out) {
  for (const Box& trak : Children(moov)) {
    if (!Is(trak.type, "trak")) continue;
    const std::vector<Box> tk = Children(trak);
    const Box* mdia = Find(tk, "mdia");
    if (mdia == nullptr) continue;
    const std::vector<Box> md = Children(*mdia);
    const Box* hdlr = Find(md, "hdlr");
    if (hdlr == nullptr || hdlr->size < 12 || !Is(hdlr->body + 8, "vide")) continue;
    const Box* minf = Find(md, "minf");
    if (minf == nullptr) continue;
    const std::vector<Box> mi = Children(*minf);
    const Box* stbl = Find(mi, "stbl");
    if (stbl == nullptr) continue;
    const std::vector<Box> st = Children(*stbl);
    const Box* stsd = Find(st, "stsd");
    const Box* stsz = Find(st, "stsz");
    const Box* stco = Find(st, "stco");
    const Box* co64 = Find(st, "co64");
    if (stsd == nullptr || stsd->size < 8 || Be32(stsd->body + 4) == 0 || stsz == nullptr ||
        stsz->size < 12 || (stco == nullptr && co64 == nullptr))
      continue;
    // The first sample description; a visual one has 78 bytes of fields
    // in front of its own boxes.
    const std::vector<Box> entries = Boxes(stsd->body + 8, stsd->body + stsd->size);
    if (entries.empty() || !Is(entries[0].type, "mjp2") || entries[0].size < 78) continue;
    const std::vector<Box> desc = Boxes(entries[0].body + 78, entries[0].body + entries[0].size);
    // The first sample starts its chunk.
    UInt64 sample_size = Be32(stsz->body + 4);
    const UInt32 samples = Be32(stsz->body + 8);
    if (samples == 0) continue;
    if (sample_size == 0) {
      if (stsz->size < 16) continue;
      sample_size = Be32(stsz->body + 12);
    }
    UInt64 offset = 0;
    if (stco != nullptr) {
      if (stco->size < 12 || Be32(stco->body + 4) == 0) continue;
      offset = Be32(stco->body + 8);
    } else {
      if (co64->size < 16 || Be32(co64->body + 4) == 0) continue;
      offset = Be64(co64->body + 8);
    }
    if (offset >= size || sample_size > size - offset || sample_size < 4) continue;
    // A sample holds the code stream of each field in a box of its own;
    // the first field is shown.
    const Byte* s = data + offset;
    ByteSpan cs{offset, sample_size};
    if (!(s[0] == 0xFF && s[1] == 0x4F)) {
      const std::vector<Box> in = Boxes(s, s + sample_size);
      const Box* jp2c = Find(in, "jp2c");
      if (jp2c == nullptr || jp2c->size < 4) continue;
      cs = {static_cast<UInt64>(jp2c->body - data), jp2c->size};
    }
    if (data[cs.offset] != 0xFF || data[cs.offset + 1] != 0x4F) continue;
    Layer layer;
    if (const Box* jp2h = Find(desc, "jp2h")) {
      const std::vector<Box> h = Children(*jp2h);
      layer.colour = ReadColourGroup(jp2h->body, jp2h->size);
      layer.channels = ReadChannels(Find(h, "cdef"));
    }
    out.kind = FileLayout::kMJ2;
    out.codestreams.assign(1, cs);
    out.layers.assign(1, std::move(layer));
    return true;
  }
  return false;
}

}  // namespace

ColourSpec ReadColourGroup(const Byte* body, UInt64 n) {
  for (const Box& b : Boxes(body, body + n)) {
    if (!Is(b.type, "colr")) continue;
    const ColourSpec c = ReadColour(b.body, b.size);
    if (c.method != 0) return c;
  }
  return {};
}

bool ReadLayout(const Byte* data, UInt64 size, FileLayout& out) {
  out = FileLayout{};
  if (data == nullptr || size < 4) return false;
  if (data[0] == 0xFF && data[1] == 0x4F) {
    out.kind = FileLayout::kBare;
    out.codestreams.push_back({0, size});
    out.layers.emplace_back();
    return true;
  }
  if (size < 12 || !Is(data + 4, "jP  ")) return false;
  const std::vector<Box> top = Boxes(data, data + size);
  if (const Box* moov = Find(top, "moov")) return ReadMotionTrack(data, size, *moov, out);

  for (const Box& b : top) {
    if (Is(b.type, "jp2c")) out.codestreams.push_back({static_cast<UInt64>(b.body - data), b.size});
    // A code stream in fragments keeps its place in the numbering.
    if (Is(b.type, "ftbl")) out.codestreams.push_back({static_cast<UInt64>(b.body - data), 0});
  }
  if (out.codestreams.empty()) return false;

  ColourSpec header_colour;
  std::vector<ChannelDef> header_channels;
  if (const Box* jp2h = Find(top, "jp2h")) {
    const std::vector<Box> h = Children(*jp2h);
    header_colour = ReadColourGroup(jp2h->body, jp2h->size);
    header_channels = ReadChannels(Find(h, "cdef"));
    out.has_palette = Find(h, "pclr") != nullptr;
  }
  ReadLayers(top, header_colour, header_channels, out.layers);
  out.kind = out.layers.empty() ? FileLayout::kJP2 : FileLayout::kJPX;
  if (out.layers.empty()) {
    Layer layer;
    layer.colour = header_colour;
    layer.channels = header_channels;
    out.layers.push_back(std::move(layer));
  }
  if (const Box* comp = Find(top, "comp"); comp && out.kind == FileLayout::kJPX) {
    FileLayout composed = out;
    if (ReadComposition(*comp, composed) && composed.placements.size() <= composed.layers.size()) {
      composed.composed = true;
      composed.layers.resize(composed.placements.size());
      out = std::move(composed);
    }
  }
  auto shows = [&](const Layer& l) {
    return l.codestream >= 0 && static_cast<std::size_t>(l.codestream) < out.codestreams.size() &&
           out.codestreams[l.codestream].size > 0;
  };
  // A composition with a layer that cannot be shown falls back to layer 0.
  if (out.composed && !std::all_of(out.layers.begin(), out.layers.end(), shows)) {
    out.composed = false;
    out.placements.clear();
  }
  if (!out.composed) out.layers.resize(1);
  return shows(out.layers.front());
}

}  // namespace jpx
}  // namespace Filters
}  // namespace zel
