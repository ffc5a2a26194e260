// Creating new stream objects from data and an encoder chain, and writing
// streams into a saved file with a Length that matches the bytes written.
#include <atomic>
#include <cstring>

#include "Common/Exception.h"
#include "Filters/FilterReader.h"
#include "Filters/FilterWriter.h"
#include "Filters/MemoryFilter.h"
#include "SDF/Objects.h"
#include "SDF/PredefinedNames.h"
#include "SDF/SDFDoc.h"
#include "SDF/SDFDocImpl.h"
#include "SDF/SecurityHandler.h"
#include "SDF/TempFile.h"

namespace zel {
namespace SDF {

namespace {
std::atomic<bool> g_new_streams_to_temp{false};

// Puts `n` as a direct number under "Length", reusing a direct number.
void SetLength(Obj* stream, UInt64 n, bool mark_dirty) {
  Obj* length = stream->FindObj(Name(kNameLength));
  if (length && !length->IsIndirect() && length->IsNumber()) {
    if (length->GetNumber() == static_cast<double>(n)) return;
    if (mark_dirty) {
      length->SetNumber(static_cast<double>(n));
    } else {
      length->SetNumberNoSetDirty(static_cast<double>(n));
    }
    return;
  }
  stream->PutNew<Number>(Name(kNameLength), static_cast<double>(n));
}
}  // namespace

bool SDFDocImpl::GetDefaultNewStreamsToTempFile() noexcept { return g_new_streams_to_temp.load(); }
void SDFDocImpl::SetDefaultNewStreamsToTempFile(bool on) noexcept { g_new_streams_to_temp.store(on); }

Filters::Filter::Ptr SDFDocImpl::GetTempFileWriter() {
  if (!m_temp_file) m_temp_file = std::make_shared<TempFile>();
  Filters::Filter::Ptr writer = m_temp_file->OpenWriteFilter();
  writer->Seek(0, Filters::e_end);
  return writer;
}

Indirect* FileStream::CreateIndirectHelper(SDFDoc& doc, Filters::Filter* source, const Byte* data, UInt64 size,
                                           Filters::Filter::Ptr encoder, Dict* dict, Indirect* obj_to_update) {
  return CreateIndirectHelper(doc.GetImpl(), source, data, size, std::move(encoder), dict, obj_to_update);
}

Indirect* FileStream::CreateIndirectHelper(SDFDocImpl& doc, Filters::Filter* source, const Byte* data, UInt64 size,
                                           Filters::Filter::Ptr encoder, Dict* dict, Indirect* obj_to_update) {
  ObjPtr owned_dict(dict ? dict : new Dict());
  const bool to_temp = doc.GetNewStreamsToTempFile();
  // Bytes held in memory as they are need no filter chain: they are kept
  // at once, as the chain would have left them.
  const bool direct = !to_temp && !encoder && !source;

  // 1. Destination and the position where the data starts.
  Filters::Filter::Ptr destination;
  if (direct) {
    // nothing to open: the data starts at 0
  } else if (to_temp) {
    destination = doc.GetTempFileWriter();
    Filters::FilterWriter w(destination.get());
    w.WriteString("stream");
    w.WriteUChar(13);
    w.Flush();
  } else {
    const UInt64 capacity = data && size > 0 && size < kMaxBufferBytes ? size : Filters::MemoryFilter::kMinCapacity;
    destination = std::make_unique<Filters::MemoryFilter>(capacity, false);
  }
  const UInt64 data_start = direct ? 0 : static_cast<UInt64>(destination->Tell());

  // 2. The entry holding the stream.
  Indirect* entry = nullptr;
  FileStream* stream = nullptr;
  if (!obj_to_update) {
    auto* fs = new FileStream(static_cast<Dict*>(owned_dict.release()), data_start, 0, 0, true);
    ObjPtr owned_stream(fs);
    entry = doc.AddObj(fs);
    owned_stream.release();
    FileStream* fstm_obj = fs;
    Obj* stm_obj = entry;
    ZEL_VERIFY_AT(fstm_obj && stm_obj, __LINE__, "SDF/FileStream", "CreateIndirectHelper", "Wrong object type");
    stream = fs;
  } else {
    ZEL_VERIFY_AT(obj_to_update->IsStream() && obj_to_update->IsIndirect (), __LINE__, "SDF/FileStream",
                  "CreateIndirectHelper", "Wrong object type");
    entry = obj_to_update;
    auto* fstm_obj = dynamic_cast<FileStream*>(obj_to_update->GetRefObj());
    Obj* stm_obj = entry;
    ZEL_VERIFY_AT(fstm_obj && stm_obj, __LINE__, "SDF/FileStream", "CreateIndirectHelper", "Wrong object type");
    stream = fstm_obj;
    stream->SetNewDataOffset(data_start);
  }
  entry->SetDirty(true);

  if (direct) {
    const UInt64 n = data ? size : 0;
    stream->Erase(Name(kNameFilter));
    PutMeasuredLength(stream, n);
    stream->SetMemoryData(n > 0 ? std::vector<Byte>(data, data + n) : std::vector<Byte>());
    return entry;
  }

  // 3. Filters: the decoders in the order a reader applies them.
  Filters::Filter* dest_raw = destination.get();
  Filters::Filter::Ptr chain;
  if (encoder) {
    UInt32 count = 0;
    for (Filters::Filter* f = encoder.get(); f; f = f->GetAttachedFilter()) ++count;
    if (count > 1) {
      auto* names = new Array(count);
      stream->Put(Name(kNameFilter), names);
      for (Filters::Filter* f = encoder.get(); f; f = f->GetAttachedFilter()) {
        names->InsertNew<Name>(0, f->GetDecodeName());
      }
    } else {
      stream->PutNew<Name>(Name(kNameFilter), encoder->GetDecodeName());
    }
    Filters::Filter* last = encoder.get();
    while (last->GetAttachedFilter()) last = last->GetAttachedFilter();
    last->AttachFilter(std::move(destination));
    chain = std::move(encoder);
  } else {
    chain = std::move(destination);
    stream->Erase(Name(kNameFilter));
  }

  // 4. The data.
  {
    Filters::FilterWriter w(chain.get());
    if (data) {
      UInt64 left = size;
      const Byte* p = data;
      while (left > 0) {
        const std::size_t n = static_cast<std::size_t>(left < 0x100000 ? left : 0x100000);
        w.WriteBuffer(p, n);
        p += n;
        left -= n;
      }
    } else if (source) {
      Filters::FilterReader r(source);
      w.WriteFilter(r);
    }
    w.FlushAll();
  }
  const UInt64 n = static_cast<UInt64>(dest_raw->Tell()) - data_start;

  // 5. Length: always a direct number.
  PutMeasuredLength(stream, n);

  // 6. Close the data.
  if (to_temp) {
    Filters::FilterWriter w(dest_raw);
    w.WriteUChar(13);
    w.WriteString("endstream");
    w.WriteUChar(13);
    w.Flush();
  } else {
    auto* mem = static_cast<Filters::MemoryFilter*>(dest_raw);
    mem->SwitchToInput();
    // Exactly the bytes written: many small streams stay held, and an
    // empty one costs no buffer at all.
    std::vector<Byte> bytes(static_cast<std::size_t>(n));
    if (n > 0) {
      Filters::FilterReader r(mem);
      r.Seek(static_cast<Int64>(data_start));
      r.Read(bytes.data(), bytes.size());
    }
    stream->SetMemoryData(std::move(bytes));
  }
  return entry;
}

UInt64 FileStream::WriteToOutput(Filters::FilterWriter& writer, WriteContext* ctx) {
  const Indirect* owner = GetOwnerIndirect();
  SDFDocImpl* doc = owner ? owner->GetDocImpl() : nullptr;
  // The bytes as they will stand in the output: decrypted by the reading
  // handler (GetRawStream does nothing for new data), encrypted by the
  // saving one. Reading them first gives the true Length.
  Filters::Filter::Ptr data = GetRawStream(true);
  SecurityHandler* saving = doc ? doc->GetSavingSecurityHandler() : nullptr;
  if (saving && owner) {
    m_obj_num = owner->GetObjNum();
    m_gen_num = owner->GetGenNum();
    data = saving->CreateEncryptFilter(std::move(data), m_obj_num, m_gen_num);
  }
  std::vector<Byte> bytes;
  {
    Filters::FilterReader reader(data.get());
    reader.ReadAll(bytes);
  }
  SetLength(this, bytes.size(), false);

  mp_dict->Write(writer, ctx);
  writer.WriteUChar(13);
  writer.WriteString("stream");
  writer.WriteUChar(10);
  writer.Commit();
  const UInt64 start = static_cast<UInt64>(writer.Tell());
  writer.WriteBuffer(bytes.data(), bytes.size());
  writer.WriteUChar(10);
  writer.WriteString("endstream");
  return start;
}

Indirect* SDFDoc::CreateIndirectStream(const Byte* data, UInt64 size, Filters::Filter::Ptr encoder) {
  static const Byte kNothing = 0;
  return FileStream::CreateIndirectHelper(*mp_impl, nullptr, data ? data : &kNothing, data ? size : 0,
                                          std::move(encoder), nullptr, nullptr);
}

Indirect* SDFDoc::CreateIndirectStream(StringRef bytes, Filters::Filter::Ptr encoder) {
  return CreateIndirectStream(reinterpret_cast<const Byte*>(bytes.Data()), bytes.size(), std::move(encoder));
}

Indirect* SDFDoc::CreateIndirectStream(Filters::Filter& source, Dict* dict) {
  return FileStream::CreateIndirectHelper(*mp_impl, &source, nullptr, 0, nullptr, dict, nullptr);
}

}  // namespace SDF
}  // namespace zel
