/*
 * Writes a cross-reference stream as a complete PDF object. One pass over the rows finds the
 * narrowest field widths, and a second packs the rows, predicts and deflates them. The dictionary
 * is built after that, because its Length is the compressed size, and is written ahead of the
 * data.
 */
#include "SDF/XRefStreamWriter.h"

#include "Common/Exception.h"
#include "Filters/FilterWriter.h"
#include "Filters/FlateEncode.h"
#include "Filters/MemoryFilter.h"
#include "SDF/Objects.h"

namespace zel {
namespace SDF {

UInt32 XRefOffsetWidth(UInt64 max) {
  for (UInt32 w = 1; w < 8; ++w) {
    // The limit is one below the all-ones value, so a field is never filled with 0xFF bytes: 254
    // takes one byte, 255 takes two.
    if (max <= (UInt64(1) << (8 * w)) - 2) return w;
  }
  return 8;
}

UInt32 XRefSecondWidth(UInt32 max) {
  // Width 0 leaves the column out of the rows; readers then take the field as 0.
  if (max == 0) return 0;
  for (UInt32 w = 1; w <= 4; ++w) {
    if (UInt64{max} <= (UInt64(1) << (8 * w)) - 2) return w;
  }
  return 5;
}

namespace {

void PutField(std::vector<Byte>& out, UInt64 value, UInt32 width) {
  for (UInt32 i = width; i > 0; --i) out.push_back(i > 8 ? Byte(0) : static_cast<Byte>(value >> (8 * (i - 1))));
}

std::vector<Byte> Deflate(const std::vector<Byte>& bytes) {
  auto* sink = new Filters::MemoryFilter(bytes.size() / 2 + 1024, false);
  Filters::FlateEncode enc{Filters::Filter::Ptr(sink)};
  Filters::FilterWriter w(enc);
  w.WriteBuffer(bytes.data(), bytes.size());
  w.FlushAll();
  // The encoder owns the sink, so the bytes are copied out while it is still alive, and only after
  // the flush has pushed the last of them through.
  const Byte* start = sink->GetBufferStart();
  return std::vector<Byte>(start, start + sink->Count());
}

}  // namespace

void WriteXRefStreamObject(Filters::FilterWriter& writer, const XRefStreamSpec& spec) {
  UInt64 max2 = 0;
  UInt32 max3 = 0;
  for (const XRefRow& r : spec.rows) {
    if (r.field2 > max2) max2 = r.field2;
    if (r.field3 > max3) max3 = r.field3;
  }
  const UInt32 w2 = XRefOffsetWidth(max2);
  const UInt32 w3 = XRefSecondWidth(max3);
  const UInt32 columns = 1 + w2 + w3;

  // Rows with the PNG Up predictor: each byte less the one above it.
  std::vector<Byte> raw;
  raw.reserve(spec.rows.size() * (columns + 1));
  std::vector<Byte> row, above(columns, 0);
  std::vector<std::pair<UInt32, UInt32>> runs;
  for (const XRefRow& r : spec.rows) {
    // Only a number directly after the previous row's extends a run: rows 0, 1, 2, 5, 6 give (0,
    // 3) and (5, 2). The runs follow row order, as Index must match the data.
    if (!runs.empty() && runs.back().first + runs.back().second == r.num)
      ++runs.back().second;
    else
      runs.emplace_back(r.num, 1);
    row.clear();
    row.push_back(static_cast<Byte>(r.kind));
    PutField(row, r.field2, w2);
    PutField(row, r.field3, w3);
    // Each row starts with its PNG filter type, 2 for Up; Columns does not count this byte.
    raw.push_back(2);
    for (UInt32 i = 0; i < columns; ++i) raw.push_back(static_cast<Byte>(row[i] - above[i]));
    above.swap(row);
  }
  const std::vector<Byte> data = Deflate(raw);

  Dict dict;
  dict.Put("Type", new Name("XRef"));
  dict.Put("Size", new Number(spec.size));
  auto* w = new Array();
  dict.Put("W", w);
  w->PushBack(new Number(1));
  w->PushBack(new Number(w2));
  w->PushBack(new Number(w3));
  // Index may be left out only when the rows cover 0 to Size - 1, its default.
  const bool whole = runs.size() == 1 && runs[0].first == 0 && runs[0].second == spec.size;
  if (!whole && !runs.empty()) {
    auto* index = new Array();
    dict.Put("Index", index);
    for (auto [first, count] : runs) {
      index->PushBack(new Number(first));
      index->PushBack(new Number(count));
    }
  }
  if (spec.has_prev) dict.Put("Prev", new Number(static_cast<double>(spec.prev)));
  dict.Put("Filter", new Name("FlateDecode"));
  auto* parms = new Dict();
  dict.Put("DecodeParms", parms);
  parms->Put("Columns", new Number(columns));
  parms->Put("Predictor", new Number(12));
  dict.Put("Length", new Number(static_cast<double>(data.size())));
  if (spec.trailer) {
    for (const char* key : {"Root", "Info", "ID", "Encrypt"}) {
      Obj* v = spec.trailer->FindObj(Name(key));
      if (v) dict.Put(key, v->IsIndirect() ? v : v->Clone());
    }
  }

  writer.WriteUInt(spec.obj_num);
  writer.WriteUChar(' ');
  writer.WriteUShort(spec.gen_num);
  writer.WriteString(" obj\r");
  dict.Write(writer, nullptr);
  writer.WriteString("stream\r\n");
  writer.WriteBuffer(data.data(), data.size());
  // The line end before "endstream" is not counted in Length.
  writer.WriteString("\r\nendstream\rendobj\r");
}

}  // namespace SDF
}  // namespace zel
