/*
 * Turns entries of the object table into fixed-width rows, compresses them and writes them out as
 * one stream object. Both public forms end in Write, which picks the column widths, gathers the
 * rows and the Index ranges, runs the rows through Encode and fills the stream dictionary. The
 * stream's own offset is set before the rows are gathered, so that its row is right when its slot
 * lies in the range. The object is written last, once its dictionary is complete.
 */
#include "SDF/CompressedXRefWriter.h"

#include <algorithm>
#include <vector>

#include "Common/Exception.h"
#include "Filters/FilterReader.h"
#include "Filters/FilterWriter.h"
#include "Filters/FlateEncode.h"
#include "Filters/MemoryFilter.h"
#include "Filters/PNGPredictorEncode.h"
#include "SDF/Objects.h"
#include "SDF/Indirect.h"
#include "SDF/IndirectObjectWriter.h"
#include "SDF/SDFDocImpl.h"
#include "SDF/Stream.h"

namespace zel {
namespace SDF {

UInt32 XRefOffsetWidth(UInt64 max) {
  for (UInt32 w = 1; w < 8; ++w) {
    // One byte serves up to 254, and 255 already takes two; 65534 takes two and 65535 three. The
    // loop stops at 7 because a shift by 64 bits would be undefined.
    if (max <= (UInt64(1) << (8 * w)) - 2) return w;
  }
  return 8;
}

UInt32 XRefSecondWidth(UInt32 max) {
  if (max == 0) return 0;
  for (UInt32 w = 1; w <= 4; ++w) {
    // The comparison is done in 64 bits so that the shift by 32 for width 4 is valid. Only
    // 0xFFFFFFFF falls through to five bytes.
    if (UInt64{max} <= (UInt64(1) << (8 * w)) - 2) return w;
  }
  return 5;
}

namespace {

struct Layout {
  UInt32 w2;
  UInt32 w3;
};

void AppendRow(std::vector<Byte>& rows, const Layout& l, UInt32 kind, UInt64 field2, UInt64 field3) {
  XRefTable::AppendField(kind, 1, rows);
  XRefTable::AppendField(field2, l.w2, rows);
  // A width of 0 leaves the field out of the row, while the W array still lists the 0.
  if (l.w3) XRefTable::AppendField(field3, l.w3, rows);
}

// PNG Up rows of 1 + w2 + w3 columns, then Flate at the default level.
std::vector<Byte> Encode(const std::vector<Byte>& rows, UInt32 columns) {
  auto sink = std::make_unique<Filters::MemoryFilter>(rows.size() / 2 + 64, false);
  // The filter chain owns the sink. This plain pointer stays valid as long as predictor lives,
  // which is to the end of the function.
  Filters::MemoryFilter* mem = sink.get();
  Filters::Filter::Ptr flate = std::make_unique<Filters::FlateEncode>(std::move(sink), -1, 4096);
  Filters::Filter::Ptr predictor =
      std::make_unique<Filters::PNGPredictorEncode>(std::move(flate), static_cast<Int32>(columns), 2, 1, 8);
  {
    Filters::FilterWriter w(predictor.get());
    w.WriteBuffer(rows.data(), rows.size());
    // Bytes still held in the predictor or in Flate must reach the memory filter before it is
    // switched to reading.
    w.FlushAll();
  }
  mem->SwitchToInput();
  std::vector<Byte> out;
  Filters::FilterReader r(mem);
  r.ReadAll(out);
  return out;
}

void Write(SDFDocImpl& doc, Filters::FilterWriter& out, bool incremental, bool linearized, UInt32 first,
           UInt32 last, UInt64 max_offset, UInt32 max_second, UInt64 position, UInt64 prev,
           Indirect& xref_stream) {
  XRefTable& table = doc.GetXRef();
  ZEL_VERIFY(first <= last && UInt64{last} < table.size(), "Cross-reference range %u to %u is outside the table",
             first, last);
  // A largest offset of 70000 with a largest second number of 0 gives widths 3 and 0, so rows of 4
  // bytes. The linearized form ignores max_second.
  const Layout l{XRefOffsetWidth(max_offset), linearized ? 1u : XRefSecondWidth(max_second)};
  // Only a build with 32-bit file offsets refuses offsets past 4 GB.
  if (sizeof(void*) < 8 && max_offset > 0xffffffffu)
    throw Common::Exception("max_offset <= 0xffffffff || field2_bytecount > 4", __LINE__, __FILE__,
                            "WriteCompressedXRefImpl",
                            "The 32-bit Zentok SDK does not support PDF files larger than 4GB");
  // The trailer dictionary is reached through slot 0. Without it, the Info, ID, Root and Encrypt
  // keys are skipped further down.
  Indirect* trailer_holder = *table.GetEntry(0);
  Obj* trailer = trailer_holder ? trailer_holder->GetLoadedTarget() : nullptr;
  // In an incremental save the entries' offsets include the header offset, which is taken off
  // again when a row is made. With a header offset of 10 and position 5000, the entry holds 5010
  // and its row 5000.
  const UInt64 header = incremental ? table.m_header_offset : 0;
  xref_stream.SetOffset(position + header);

  std::vector<Byte> rows;
  rows.reserve((UInt64{last} - first + 1) * (1 + l.w2 + l.w3));
  std::vector<UInt64> index;
  auto entry_at = [&](UInt32 n) -> Indirect& {
    Indirect* e = *table.GetEntry(n);
    ZEL_VERIFY(e != nullptr, "Cross-reference slot %u has no entry", n);
    return *e;
  };
  if (incremental) {
    // The 64-bit counter can step past last even when last is the largest UInt32.
    for (UInt64 n = first; n <= last;) {
      if (!entry_at(static_cast<UInt32>(n)).IsDirty()) {
        ++n;
        continue;
      }
      // Each run of dirty entries becomes one pair in Index: dirty slots 3, 4 and 7 give 3 2 7 1.
      const UInt64 start = n;
      for (; n <= last && entry_at(static_cast<UInt32>(n)).IsDirty(); ++n) {
        Indirect& e = entry_at(static_cast<UInt32>(n));
        const UInt32 kind = e.GetEntryKind();
        UInt64 word = e.GetOffset();
        // Only an in-use entry has a file offset in this word. The min keeps the unsigned
        // subtraction from wrapping below 0.
        if (kind == Indirect::e_in_use) word -= std::min<UInt64>(word, table.m_header_offset);
        AppendRow(rows, l, kind, word, e.GetGenNumFull());
      }
      index.push_back(start);
      index.push_back(n - start);
    }
  } else {
    // A reader takes a missing Index as the whole table. With 10 slots, the range 0 to 9 needs
    // none, and 4 to 9 gives 4 6.
    if (first != 0 || UInt64{last} - first + 1 != table.size()) {
      index.push_back(first);
      index.push_back(UInt64{last} - first + 1);
    }
    for (UInt64 n = first; n <= last; ++n) {
      Indirect& e = entry_at(static_cast<UInt32>(n));
      AppendRow(rows, l, e.GetEntryKind(), e.GetOffset(), n == 0 ? 0 : e.GetGenNumFull());
    }
  }

  const UInt32 columns = 1 + l.w2 + l.w3;
  const std::vector<Byte> data = Encode(rows, columns);
  Obj* stream = xref_stream.GetRefObj();
  ZEL_VERIFY(stream && stream->IsStream(), "The cross-reference stream object is not a stream");
  stream->SetStreamData(data.data(), data.size(), nullptr);

  stream->PutNew<Name>("Filter", "FlateDecode");
  ObjPtr parms(new Dict());
  // Columns must equal the encoded row width, or a reader would undo the prediction at the wrong
  // row boundaries.
  parms->PutNew<Number>("Columns", columns);
  parms->PutNew<Number>("Predictor", 12);
  stream->Put("DecodeParms", std::move(parms));
  stream->PutNew<Number>("Size", static_cast<double>(prev != 0 ? table.size() : UInt64{last} - first + 1));
  stream->PutNew<Name>("Type", "XRef");
  for (const char* key : {"Info", "ID", "Root", "Encrypt"}) {
    Obj* v = trailer ? trailer->FindObj(key) : nullptr;
    if (v) stream->Put(key, v->Clone());
  }
  if (!index.empty()) {
    ObjPtr arr(new Array(static_cast<UInt32>(index.size())));
    for (UInt64 v : index) arr->PushBackNew<Number>(static_cast<double>(v));
    stream->Put("Index", std::move(arr));
  }
  ObjPtr w(new Array(3));
  w->PushBackNew<Number>(1);
  w->PushBackNew<Number>(l.w2);
  w->PushBackNew<Number>(l.w3);
  stream->Put("W", std::move(w));
  // The incremental form links to the table's own m_startxref and does not use the prev argument
  // here.
  if (incremental)
    stream->PutNew<Number>("Prev", static_cast<double>(table.m_startxref));
  else if (prev != 0)
    stream->PutNew<Number>("Prev", static_cast<double>(prev));

  WriteIndirectObject(out, &xref_stream);
}

}  // namespace

void WriteCompressedXRefImpl(SDFDocImpl& doc, Filters::FilterWriter& out, bool incremental, UInt32 first,
                             UInt32 last, UInt64 max_offset, UInt32 max_second, UInt64 position, UInt64 prev,
                             Indirect& xref_stream) {
  Write(doc, out, incremental, false, first, last, max_offset, max_second, position, prev, xref_stream);
}

void WriteCompressedXRefImpl(SDFDocImpl& doc, Filters::FilterWriter& out, UInt32 first, UInt32 last,
                             UInt64 max_offset, UInt64 position, UInt64 prev, Indirect& xref_stream) {
  Write(doc, out, false, true, first, last, max_offset, 0, position, prev, xref_stream);
}

}  // namespace SDF
}  // namespace zel
