// Creating new stream objects from data and an encoder chain, and writing
// streams into a saved file with a Length that matches the bytes written.
// Every stream a save writes goes through WriteToOutput.
#include <algorithm>
#include <atomic>
#include <cstring>

#include "Common/Exception.h"
#include "Common/StringPrintf.h"
#include "Filters/FilterReader.h"
#include "Filters/FilterWriter.h"
#include "Filters/MemoryFilter.h"
#include "SDF/ObjPut.h"
#include "SDF/Objects.h"
#include "SDF/PredefinedNames.h"
#include "SDF/SDFDoc.h"
#include "SDF/SDFDocImpl.h"
#include "SDF/SecurityHandler.h"
#include "SDF/StdSecurityHandler.h"
#include "SDF/TempFile.h"

namespace zel {
namespace SDF {

namespace {
std::atomic<bool> g_new_streams_to_temp{false};

bool UsesAESStreams(SecurityHandler* handler) {
  auto* std_handler = dynamic_cast<StdSecurityHandler*>(handler);
  return std_handler && std_handler->UsesAESStreams();
}

// No handler, or a standard one: the written length follows from the raw one.
bool HasLengthRule(SecurityHandler* handler) {
  return !handler || dynamic_cast<StdSecurityHandler*>(handler) != nullptr;
}

UInt64 CountBytes(Filters::Filter::Ptr chain) {
  UInt64 count = 0;
  for (UInt64 n; (n = chain->Size()) != 0;) {
    chain->Consume(n);
    count += n;
  }
  return count;
}

// The dictionary with "Length" `length` in its sorted place, whatever the
// entry holds (an indirect length, a damaged one, none).
void WriteDictWithLength(Filters::FilterWriter& w, Dict& dict, UInt64 length, WriteContext* ctx) {
  w.WriteString("<<");
  bool wrote_length = false;
  for (auto& [key, value] : dict.Entries()) {
    const int cmp = std::strcmp(key->GetName(), "Length");
    if (!wrote_length && cmp >= 0) {
      w.WriteString("/Length ");
      w.WriteULong(length);
      wrote_length = true;
      if (cmp == 0) continue;
    }
    key->Write(w, ctx);
    if (value->IsIndirect() || value->IsNumber() || value->IsBool() || value->IsNull()) w.WriteUChar(' ');
    value->Write(w, ctx);
  }
  if (!wrote_length) {
    w.WriteString("/Length ");
    w.WriteULong(length);
  }
  w.WriteString(">>");
}

// Stands for data that a measure pass does not read.
void WriteZeros(Filters::FilterWriter& w, UInt64 n) {
  static constexpr std::size_t kPiece = 1024;
  static const Byte kZeros[kPiece] = {};
  for (UInt64 left = n; left != 0;) {
    const std::size_t k = static_cast<std::size_t>(std::min<UInt64>(left, kPiece));
    w.WriteBuffer(kZeros, k);
    left -= k;
  }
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

FileStream::SaveCoding FileStream::CodingFor(const StreamWriteRequest& request) {
  using Crypt = StreamWriteRequest::Crypt;
  SaveCoding c;
  const Indirect* owner = GetOwnerIndirect();
  c.doc = owner ? owner->GetDocImpl() : nullptr;
  c.reading = c.doc && request.crypt != Crypt::kAsStored ? c.doc->GetSecurityHandler() : nullptr;
  c.saving = c.doc && request.crypt == Crypt::kSave ? c.doc->GetSavingSecurityHandler() : nullptr;
  c.from_file = !m_in_memory && !m_is_new;
  // Stored bytes are kept as they are unless their encryption changes:
  // new data is encrypted when the output is; data from the file is
  // re-coded when a handler comes, goes or changes, or when its number
  // (which keys the encryption) is not the one it is written under.
  if (c.saving || c.reading) {
    if (!c.from_file)
      c.recode = c.saving != nullptr;
    else if (!c.saving || c.saving->HasChanges())
      c.recode = true;
    else
      c.recode = m_obj_num != request.obj_num || m_gen_num != request.gen_num;
  }
  // Data the reading handler left in the clear is read as it lies; a
  // stream whose own crypt filter names Identity stays in the clear.
  c.clear_in = c.recode && c.from_file && c.reading && IsStoredInClear(*c.reading);
  c.clear_out = c.saving && HasIdentityCryptFilter();
  return c;
}

Filters::Filter::Ptr FileStream::SaveDataChain(const SaveCoding& c, const StreamWriteRequest& request) {
  Filters::Filter::Ptr chain = GetRawStream(c.recode && c.from_file && c.reading != nullptr);
  if (c.recode && c.saving && !c.clear_out)
    chain = c.saving->CreateEncryptFilter(std::move(chain), request.obj_num, request.gen_num);
  return chain;
}

UInt64 FileStream::WriteForMeasure(Filters::FilterWriter& writer, WriteContext* ctx,
                                   const StreamWriteRequest& request, UInt64& start) {
  const SaveCoding c = CodingFor(request);
  // The standard handlers' stream encryption keeps the length (RC4) or
  // adds a vector and padding (AES): their lengths follow from the raw
  // one. Under any other handler the data is counted through the chain.
  const bool known = !c.recode || (HasLengthRule(c.from_file ? c.reading : nullptr) && HasLengthRule(c.saving));
  const bool aes_in = c.recode && c.from_file && !c.clear_in && UsesAESStreams(c.reading);
  const bool aes_out = c.recode && !c.clear_out && UsesAESStreams(c.saving);
  UInt64 length = 0;
  if (!known || (aes_in && !aes_out)) {
    length = CountBytes(SaveDataChain(c, request));
  } else {
    if (m_in_memory) {
      length = m_data.size();
    } else {
      // Opening the data verifies the declared length, or finds the real one.
      GetRawStream(false);
      length = m_raw_length.load(std::memory_order_relaxed);
    }
    // A 16-byte vector, then the data padded to the next multiple of 16.
    if (aes_out && !aes_in) length = length - length % 16 + 32;
  }
  WriteDictWithLength(writer, *mp_dict, length, ctx);
  writer.WriteString(request.crlf ? "stream\r\n" : "stream\n");
  start = request.base + static_cast<UInt64>(writer.Tell());
  WriteZeros(writer, length);
  writer.WriteString(request.crlf ? "\r\nendstream" : "\nendstream");
  return length;
}

UInt64 FileStream::WriteToOutput(Filters::FilterWriter& writer, WriteContext* ctx, const StreamWriteRequest& request,
                                 StreamPlacement* placed) {
  using Crypt = StreamWriteRequest::Crypt;
  using Pass = StreamWriteRequest::Pass;
  UInt64 length = 0;
  UInt64 start = 0;
  std::vector<Byte> bytes;
  SDFDocImpl* doc = nullptr;
  if (request.pass == Pass::kMeasure) {
    length = WriteForMeasure(writer, ctx, request, start);
    const Indirect* owner = GetOwnerIndirect();
    doc = owner ? owner->GetDocImpl() : nullptr;
  } else {
    const SaveCoding c = CodingFor(request);
    doc = c.doc;
    {
      Filters::Filter::Ptr chain = SaveDataChain(c, request);
      Filters::FilterReader reader(chain.get());
      reader.ReadAll(bytes);
    }
    if (request.pass == Pass::kReplay) {
      // Short data (a stream that runs past the end of a damaged file)
      // fills the room measured for it with zeros; more data than measured
      // would move every later object.
      ZEL_VERIFY(bytes.size() <= request.measured, "Stream object %u holds %zu bytes, %llu were measured",
                 request.obj_num, bytes.size(), static_cast<unsigned long long>(request.measured));
      if (bytes.size() < request.measured) {
        const std::string text =
            StringPrintf("The data of stream object %u ended after %zu of %llu bytes (filled with zeros)",
                         request.obj_num, bytes.size(), static_cast<unsigned long long>(request.measured));
        if (doc) doc->GetSaveState().warnings.push_back(text);
        Common::OnSoftAssertion("false", __LINE__, __FILE__, "WriteToOutput", text.c_str());
        bytes.resize(static_cast<std::size_t>(request.measured), 0);
      }
    }
    length = bytes.size();
    WriteDictWithLength(writer, *mp_dict, length, ctx);
    writer.WriteString(request.crlf ? "stream\r\n" : "stream\n");
    start = request.base + static_cast<UInt64>(writer.Tell());
    writer.WriteBuffer(bytes.data(), bytes.size());
    writer.WriteString(request.crlf ? "\r\nendstream" : "\nendstream");
  }

  if (placed) {
    placed->stream = this;
    placed->data_offset = start;
    placed->size = length;
    placed->obj_num = request.obj_num;
    placed->gen_num = request.gen_num;
    // Data written in the clear beside encrypted data cannot be read back
    // through the reading handler: the stream keeps it in memory instead.
    placed->keep = request.crypt == Crypt::kClear && doc && doc->GetSavingSecurityHandler();
    placed->clear.clear();
    if (placed->keep && request.pass != Pass::kMeasure) placed->clear = std::move(bytes);
  }
  return start;
}

void FileStream::Write(Filters::FilterWriter& writer, WriteContext* ctx) {
  StreamWriteRequest request;
  request.crypt = StreamWriteRequest::Crypt::kAsStored;
  request.crlf = false;
  WriteToOutput(writer, ctx, request);
}

StreamPlacement FileStream::Write(Filters::FilterWriter& writer, WriteContext* ctx,
                                  const StreamWriteRequest& request) {
  StreamPlacement placed;
  WriteToOutput(writer, ctx, request, &placed);
  return placed;
}

void FileStream::ApplyPlacement(StreamPlacement placement) {
  if (placement.keep)
    SetMemoryData(std::move(placement.clear));
  else
    SetFileLocation(placement.data_offset, placement.obj_num, placement.gen_num);
  // The dictionary describes the data where it now lies: the length written
  // can differ from the one held (an encrypted new stream grows by the AES
  // vector and padding; a reference became a number).
  Obj* length = mp_dict->FindObj(Name(kNameLength));
  if (!length || !length->IsNumber() || length->GetNumber() != static_cast<double>(placement.size))
    PutNumber(mp_dict, Name(kNameLength), static_cast<double>(placement.size));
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
