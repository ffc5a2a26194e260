// Streams: a dictionary followed by a run of bytes. Stream answers every
// dictionary operation through its stream dictionary (but is not itself a
// dictionary: IsDict is false). FileStream keeps the bytes in the
// document's file, in the document's temporary file (data written since
// opening) or in memory, and hands them out as filter chains.
#pragma once

#include <atomic>
#include <vector>

#include "SDF/Container.h"

namespace zel {
namespace SDF {

class Dict;
class Indirect;
class SecurityHandler;

class Stream : public Container {
 public:
  // Takes ownership of `dict` (a new empty dictionary when null).
  explicit Stream(Dict* dict);
  ~Stream() override;

  Type GetType() const override { return e_stream; }
  void Accept(ObjVisitor& visitor) override;
  UInt32 Size() const override;
  DictIterator DictBegin() override;
  DictConstIterator DictBegin() const override;
  DictIterator DictEnd() override;
  DictConstIterator DictEnd() const override;
  DictIterator Find(const Name& key) override;
  Obj* FindObj(const Name& key) override;
  DictIterator Get(const Name& key) override;
  DictIterator Put(const Name& key, Obj* value) override;
  using Obj::Put;
  void Erase(const Name& key) override;
  void Erase(DictIterator pos) override;
  void Replace(DictIterator pos, Obj* value) override;
  using Obj::Replace;
  DictIterator Rename(DictIterator pos, const char* new_key) override;
  DictIterator Rename(const char* old_key, const char* new_key) override;
  bool IsStream() const override { return true; }
  // The kind code, then the raw (decrypted) bytes.
  void HashFeedShallow(ObjHasher& hasher) override;
  void HashFeed(ObjHasher& hasher) override;

  Dict& GetDict() const noexcept { return *mp_dict; }

 protected:
  friend void DestroyTree(Obj* root) noexcept;
  Dict* mp_dict;
};

class FileStream;
class SecurityHandler;

// How a save writes one stream (FileStream::WriteToOutput).
struct StreamWriteRequest {
  enum class Crypt : UInt8 {
    // Decrypted by the reading security handler and encrypted by the saving
    // one; stored bytes stay as they are when that changes nothing.
    kSave,
    // Decrypted, never encrypted: the encryption dictionary, metadata the
    // saving handler leaves in the clear.
    kClear,
    // The bytes as they lie, whatever the handlers.
    kAsStored,
  };
  enum class Pass : UInt8 {
    kWrite,
    // Zeros stand for the data, which is not read where its length follows
    // from the raw length and the handlers; the output is a counter.
    kMeasure,
    // The data, into the room a measure pass found (`measured` bytes):
    // shorter data is filled with zeros and a warning, longer is refused.
    kReplay,
  };
  Crypt crypt = Crypt::kAsStored;
  Pass pass = Pass::kWrite;
  // The number and generation the saving handler encrypts under.
  UInt32 obj_num = 0;
  UInt16 gen_num = 0;
  UInt64 measured = 0;
  // The position in the file of the writer's first byte.
  UInt64 base = 0;
  // CR LF around the data (a save's objects) or LF alone.
  bool crlf = true;
};

// Where a save put a stream's data: in the output at `data_offset`,
// encrypted under obj_num / gen_num, or (`keep`) nowhere it could read
// back, so the stream keeps the clear bytes it wrote in memory.
struct StreamPlacement {
  FileStream* stream = nullptr;
  UInt64 data_offset = 0;
  UInt64 size = 0;  // bytes of data written
  UInt32 obj_num = 0;
  UInt16 gen_num = 0;
  bool keep = false;
  std::vector<Byte> clear;
};

class FileStream : public Stream {
 public:
  // Data stored at `offset` of the document's file, or of its temporary
  // file when `is_new`; encrypted (in the file) under obj_num / gen_num.
  FileStream(Dict* dict, UInt64 offset, UInt32 obj_num, UInt16 gen_num, bool is_new);
  // Data held in memory.
  FileStream(Dict* dict, std::vector<Byte> data);
  ~FileStream() override;

  // The owning indirect object (a stream is never copied by value), or null.
  Obj* Clone() const override;
  bool IsNewStream() const override { return m_is_new != 0; }
  UInt64 GetRawStreamLength() override;
  Filters::Filter::Ptr GetRawStream(bool decrypt) override;
  Filters::Filter::Ptr GetDecodedStream(bool all_but_last) override;
  Filters::Filter::Ptr GetDecodedStream() override { return GetDecodedStream(false); }
  void SetStreamData(const Byte* data, UInt64 length, Filters::Filter::Ptr encoder) override;

  // Makes (or, with `obj_to_update`, refills) an indirect stream of `doc`
  // from `data` (size bytes) or else from everything `source` yields, sent
  // through the encoder chain `encoder` (may be null) into the document's
  // temporary file or memory. Takes over `dict` (a new one when null) and
  // the chain; sets "Filter" from the chain and "Length" from the bytes.
  static Indirect* CreateIndirectHelper(SDFDocImpl& doc, Filters::Filter* source, const Byte* data, UInt64 size,
                                        Filters::Filter::Ptr encoder, Dict* dict, Indirect* obj_to_update);
  static Indirect* CreateIndirectHelper(SDFDoc& doc, Filters::Filter* source, const Byte* data, UInt64 size,
                                        Filters::Filter::Ptr encoder, Dict* dict, Indirect* obj_to_update);
  // Writes the stream as a save does: the dictionary with a Length that
  // matches the data written, "stream", the data, "endstream" (line ends
  // as `request` asks). Answers the position (request.base plus the
  // writer's) where the data starts; with `placed`, also fills in where
  // the data went, for ApplyPlacement once the whole output is written.
  // Nothing of the stream changes here, so a save that fails leaves it
  // reading its source.
  UInt64 WriteToOutput(Filters::FilterWriter& writer, WriteContext* ctx, const StreamWriteRequest& request,
                       StreamPlacement* placed = nullptr);
  // The object's text, its bytes as they lie, with LF line ends.
  void Write(Filters::FilterWriter& writer, WriteContext* ctx = nullptr) override;
  // The stream's part of an object as a measure pass writes it: the
  // dictionary with the length the data will have in the output,
  // "stream", that many zero bytes in place of the data and "endstream",
  // so the data is not copied. Answers the length; `start` gets the
  // position (request.base plus the writer's) where the data starts.
  UInt64 WriteForMeasure(Filters::FilterWriter& writer, WriteContext* ctx, const StreamWriteRequest& request,
                         UInt64& start);
  // Writes the stream for a save and answers where its data went, which
  // the save applies with ApplyPlacement once its output is complete.
  StreamPlacement Write(Filters::FilterWriter& writer, WriteContext* ctx, const StreamWriteRequest& request);
  // The stream reads its data where a finished save put it (or keeps the
  // clear bytes it wrote), with a Length that matches.
  void ApplyPlacement(StreamPlacement placement);
  // The data is new (never encrypted) and starts at `offset` of the
  // document's temporary file.
  void SetNewDataOffset(UInt64 offset) noexcept {
    m_offset = offset;
    m_is_new = 1;
    m_in_memory = 0;
    m_raw_length.store(0, std::memory_order_relaxed);
  }

  // Unloads the value of an indirect Length entry (and what it refers to).
  void UnloadLength();

  bool IsInMemory() const noexcept { return m_in_memory != 0; }
  const std::vector<Byte>& GetMemoryData() const noexcept { return m_data; }
  // Replaces the stream's bytes by `data` held in memory.
  void SetMemoryData(std::vector<Byte> data);
  // The data now lies at `offset` of the document's file (after saving).
  void SetFileLocation(UInt64 offset, UInt32 obj_num, UInt16 gen_num);
  UInt64 GetDataOffset() const noexcept { return m_offset; }
  // The length found by verification or scanning (0 until found).
  UInt64 GetFoundRawLength() const noexcept { return m_raw_length.load(std::memory_order_relaxed); }
  UInt32 GetCryptObjNum() const noexcept { return m_obj_num; }
  UInt16 GetCryptGenNum() const noexcept { return m_gen_num; }

  // The first filter is a crypt filter naming Identity: the data is never
  // encrypted, whatever the document's handler.
  bool HasIdentityCryptFilter();
  // The data lies in the file in the clear under `reading`: an Identity
  // crypt filter of the stream's own, or the document's metadata when the
  // handler leaves metadata unencrypted.
  bool IsStoredInClear(SecurityHandler& reading);
  // A save put an Identity crypt filter in front that the stored data does
  // not have, or took away the one the data had; cleared once the data
  // lies elsewhere.
  void NoteCryptFilterAdded() noexcept { m_crypt_note = kCryptAdded; }
  void NoteCryptFilterRemoved() noexcept { m_crypt_note = kCryptRemoved; }

 private:
  // Which handlers a save's data passes and whether it is re-coded.
  struct SaveCoding {
    SDFDocImpl* doc = nullptr;
    SecurityHandler* reading = nullptr;
    SecurityHandler* saving = nullptr;
    bool from_file = false;
    bool recode = false;
    bool clear_in = false;   // stored in the clear under the reading handler
    bool clear_out = false;  // kept in the clear by its own Identity crypt filter
  };
  SaveCoding CodingFor(const StreamWriteRequest& request);
  Filters::Filter::Ptr SaveDataChain(const SaveCoding& coding, const StreamWriteRequest& request);

  UInt64 m_offset = 0;
  UInt32 m_obj_num = 0;
  UInt16 m_gen_num = 0;
  UInt8 m_is_new = 0;
  // Found on the first read of the raw data, by whichever thread reads
  // first (readers of one document on two threads may both find it).
  std::atomic<UInt64> m_raw_length{0};
  std::vector<Byte> m_data;
  UInt8 m_in_memory = 0;
  enum : UInt8 { kCryptAsStored, kCryptAdded, kCryptRemoved };
  UInt8 m_crypt_note = kCryptAsStored;
};

// The input chain wrapped in the predictor decoder that `params` (a
// DecodeParms dictionary, may be null) asks for, or the input itself.
Filters::Filter::Ptr StreamCreatePredictorFilter(Obj* params, Filters::Filter::Ptr input);

// Sets the stream's Length to the measured length of new data: a direct
// number is set in place; an absent, indirect or damaged one is replaced.
void PutMeasuredLength(Obj* stream, UInt64 length);

}  // namespace SDF
}  // namespace zel
