#include "SDF/HintStreamWriter.h"

#include <algorithm>

#include "Common/Exception.h"
#include "Filters/FilterReader.h"
#include "Filters/FilterWriter.h"
#include "Filters/HintBitWriter.h"
#include "Filters/MemoryFilter.h"
#include "SDF/HintHelpers.h"

namespace zel {
namespace SDF {

namespace {

UInt32 Bits(UInt64 n) { return static_cast<UInt32>(GetHintBitWidth(n)); }

template <typename F>
void ForEachPage(std::size_t pages, F f) {
  for (std::size_t i = 0; i < pages; ++i) f(i);
}

void WriteGeneric(Filters::HintBitWriter& bits, const GenericHint& g) {
  bits.PutBits(g.first_object, 32);
  bits.PutBits(g.location, 32);
  bits.PutBits(g.objects, 32);
  bits.PutBits(g.length, 32);
  bits.Align();
}

}  // namespace

HintStreamData WriteHintTables(const HintStreamLayout& l) {
  const std::size_t pages = l.page_objects.size();
  ZEL_VERIFY(pages >= 1 && l.page_lengths.size() == pages && l.page_shared_ids.size() == pages,
             "The hint tables need the objects, length and shared groups of every page");
  ZEL_VERIFY(l.first_page_groups <= l.group_lengths.size(), "More first-page groups than groups");
  for (const auto& ids : l.page_shared_ids)
    for (UInt32 id : ids) ZEL_VERIFY(id < l.group_lengths.size(), "A page refers to shared group %u of %zu", id, l.group_lengths.size());

  HintStreamData out;
  Filters::MemoryFilter mem(4096, false);
  {
    Filters::FilterWriter w(&mem);
    Filters::HintBitWriter bits(w);

    // Page offset table.
    const UInt64 lo = *std::min_element(l.page_objects.begin(), l.page_objects.end());
    const UInt64 hi = *std::max_element(l.page_objects.begin(), l.page_objects.end());
    const UInt64 plo = *std::min_element(l.page_lengths.begin(), l.page_lengths.end());
    const UInt64 phi = *std::max_element(l.page_lengths.begin(), l.page_lengths.end());
    UInt64 sref = l.page_objects[0];
    for (const auto& ids : l.page_shared_ids) sref = std::max<UInt64>(sref, ids.size());
    const UInt64 ids_total = l.group_lengths.size();
    const UInt32 bits_objects = Bits(hi - lo), bits_length = Bits(phi - plo);
    const UInt32 bits_refs = Bits(sref), bits_ids = Bits(ids_total);
    bits.PutBits(lo, 32);
    bits.PutBits(l.first_page_location, 32);
    bits.PutBits(bits_objects, 16);
    bits.PutBits(plo, 32);
    bits.PutBits(bits_length, 16);
    bits.PutBits(0, 32);  // content streams: no offsets
    bits.PutBits(0, 16);
    bits.PutBits(0, 32);  // nor lengths
    bits.PutBits(bits_length, 16);
    bits.PutBits(bits_refs, 16);
    bits.PutBits(bits_ids, 16);
    bits.PutBits(4, 16);  // numerator bits
    bits.PutBits(8, 16);  // denominator
    ForEachPage(pages, [&](std::size_t i) { bits.PutBits(l.page_objects[i] - lo, bits_objects); });
    bits.Align();
    ForEachPage(pages, [&](std::size_t i) { bits.PutBits(l.page_lengths[i] - plo, bits_length); });
    bits.Align();
    ForEachPage(pages, [&](std::size_t i) { bits.PutBits(l.page_shared_ids[i].size(), bits_refs); });
    bits.Align();
    ForEachPage(pages, [&](std::size_t i) {
      for (UInt32 id : l.page_shared_ids[i]) bits.PutBits(id, bits_ids);
    });
    bits.Align();
    ForEachPage(pages, [&](std::size_t i) {
      for (std::size_t k = 0; k < l.page_shared_ids[i].size(); ++k) bits.PutBits(0, 4);
    });
    bits.Align();
    // (content offsets: zero bits each)
    ForEachPage(pages, [&](std::size_t) { bits.PutBits(0, bits_length); });
    bits.Align();

    // Shared object table.
    out.shared_offset = bits.GetBitCount() / 8;
    const bool has_shared = l.group_lengths.size() > l.first_page_groups;
    UInt64 glo = 0, ghi = 0;
    if (!l.group_lengths.empty()) {
      glo = *std::min_element(l.group_lengths.begin(), l.group_lengths.end());
      ghi = *std::max_element(l.group_lengths.begin(), l.group_lengths.end());
    }
    const UInt32 bits_group = Bits(ghi - glo);
    bits.PutBits(has_shared ? l.first_shared_object : 1, 32);
    bits.PutBits(has_shared ? l.first_shared_location : 0, 32);
    bits.PutBits(l.first_page_groups, 32);
    bits.PutBits(l.group_lengths.size(), 32);
    bits.PutBits(0, 16);  // one object per group
    bits.PutBits(glo, 32);
    bits.PutBits(bits_group, 16);
    for (UInt64 len : l.group_lengths) bits.PutBits(len - glo, bits_group);
    bits.Align();
    for (std::size_t i = 0; i < l.group_lengths.size(); ++i) bits.PutBits(0, 1);  // no signatures
    bits.Align();

    // Thumbnail table.
    const bool has_thumbs = std::any_of(l.thumbnail_objects.begin(), l.thumbnail_objects.end(), [](UInt64 n) { return n != 0; });
    if (has_thumbs) {
      ZEL_VERIFY(l.thumbnail_objects.size() == pages && l.thumbnail_lengths.size() == pages,
                 "The thumbnail table needs every page's thumbnail");
      out.thumbnail_offset = bits.GetBitCount() / 8;
      std::vector<UInt64> runs, objects, lengths;
      UInt64 run = 0;
      for (std::size_t i = 0; i < pages; ++i) {
        if (l.thumbnail_objects[i] == 0) {
          ++run;
          continue;
        }
        runs.push_back(run);
        objects.push_back(l.thumbnail_objects[i]);
        lengths.push_back(l.thumbnail_lengths[i]);
        run = 0;
      }
      const UInt64 rmax = *std::max_element(runs.begin(), runs.end());
      const UInt64 tlo = *std::min_element(lengths.begin(), lengths.end());
      const UInt64 thi = *std::max_element(lengths.begin(), lengths.end());
      const UInt64 olo = *std::min_element(objects.begin(), objects.end());
      const UInt64 ohi = *std::max_element(objects.begin(), objects.end());
      bits.PutBits(l.first_thumbnail_object, 32);
      bits.PutBits(l.thumbnail_location, 32);
      bits.PutBits(objects.size(), 32);
      bits.PutBits(Bits(rmax), 16);
      bits.PutBits(tlo, 32);
      bits.PutBits(Bits(thi - tlo), 16);
      bits.PutBits(olo, 32);
      bits.PutBits(Bits(ohi - olo), 16);
      for (int i = 0; i < 4; ++i) bits.PutBits(0, 32);  // no shared thumbnail objects
      for (UInt64 r : runs) bits.PutBits(r, Bits(rmax));
      bits.Align();
      for (UInt64 o : objects) bits.PutBits(o - olo, Bits(ohi - olo));
      bits.Align();
      for (UInt64 len : lengths) bits.PutBits(len - tlo, Bits(thi - tlo));
      bits.Align();
    }
    if (l.outlines && l.outlines->objects != 0) {
      out.outline_offset = bits.GetBitCount() / 8;
      WriteGeneric(bits, *l.outlines);
    }
    if (l.names && l.names->objects != 0) {
      out.names_offset = bits.GetBitCount() / 8;
      WriteGeneric(bits, *l.names);
    }
    bits.Align();
    w.Flush();
  }
  mem.SwitchToInput();
  Filters::FilterReader r(&mem);
  r.ReadAll(out.bytes);
  return out;
}

}  // namespace SDF
}  // namespace zel
