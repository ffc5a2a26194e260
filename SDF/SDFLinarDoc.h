// The low-level document that can save itself as a linearized file, and the
// class of every document the converter opens (by path or from memory).
// Saves without e_linear_layout are the ordinary ones of SDFDoc.
#pragma once

#include <map>
#include <memory>
#include <string>

#include "Common/RefCountedObject.h"
#include "SDF/SDFDoc.h"

namespace zel {
namespace SDF {

struct LinearizationInfo;
class WriteContext;

class SDFLinarDoc : public SDFDoc {
 public:
  // Opens the bytes of `input` (taken out of the holder), then FixMissingRoot.
  explicit SDFLinarDoc(Filters::Filter::Ptr& input);
  // Opens a private copy of `size` bytes, then FixMissingRoot.
  SDFLinarDoc(const void* data, UInt64 size);
  ~SDFLinarDoc() override;

  // The converter's road: the file at `path` (UTF-8) through a mapped file.
  static RefCountedPtr<SDFLinarDoc> OpenPath(const std::string& path);
  static RefCountedPtr<SDFLinarDoc> OpenMemory(const void* data, UInt64 size);

  void SaveToPath(const std::string& path, UInt32 flags, iProgressMonitor* progress = nullptr,
                  const char* header = "%PDF-1.7") override;
  void SaveToBuffer(const Byte*& out_buf, UInt64& out_size, UInt32 flags, iProgressMonitor* progress = nullptr,
                    const char* header = "%PDF-1.7") override;
  void LinO(bool use_object_streams) override;

  // A trailer without "Root" gets the lowest-numbered dictionary of type
  // Catalog that has a Pages dictionary (objects that fail to load are
  // skipped); nothing when none qualifies.
  void FixMissingRoot();

  LinearizationInfo* GetLinearizationInfo() const noexcept { return mp_linfo.get(); }

  // Where the last linearization moved each annotation that has an
  // appearance: its number before any linearization of this document to
  // its number and generation now. Each linearization replaces it.
  struct AnnotNumber {
    UInt32 num;
    UInt16 gen;
  };
  const std::map<UInt32, AnnotNumber>& GetAnnotRenumbering() const noexcept { return m_annot_renumbering; }
  // The saver's road to the ordering: LinearizeObjects without LinO's
  // message wrapping.
  // `ctx` writes the numbers inside the object streams as the save does.
  void OrderForLinearSave(bool use_object_streams, WriteContext* ctx = nullptr);

 protected:
  // Orders the objects for the linearized layout (fills mp_linfo).
  virtual void LinearizeObjects(bool use_object_streams);
  // Writes the linearized file into `out`.
  virtual void SaveLinearized(Filters::Filter& out, iProgressMonitor* progress, const char* header,
                              bool use_object_streams);

  std::unique_ptr<LinearizationInfo> mp_linfo;

 private:
  WriteContext* mp_pack_ctx = nullptr;
  std::map<UInt32, AnnotNumber> m_annot_renumbering;
};

// Test seams of the linearized writer, to reach its bounds without files of
// many gigabytes; zero values (the default) leave it as it is.
struct LinearWriterSeams {
  // The main section's offsets as if it started this many bytes later
  // (nothing more is written: only for saves meant to fail).
  UInt64 main_shift = 0;
  // Carriage returns added to the first-page cross-reference section at
  // each measurement, as if it grew between tries (written as the padding
  // after it would be).
  UInt32 first_xref_growth = 0;
};
void SetLinearWriterSeams(const LinearWriterSeams& seams) noexcept;
LinearWriterSeams GetLinearWriterSeams() noexcept;

// The save target held open while a linearized file is written: the
// document's own file for update, or a check that another path can be
// written (without emptying an existing file before the save succeeds).
class SaveLock {
 public:
  SaveLock(const std::string& path, bool same_file);
  ~SaveLock();
  SaveLock(const SaveLock&) = delete;
  SaveLock& operator=(const SaveLock&) = delete;

  const std::string& GetPath() const noexcept { return m_path; }
  bool IsSameFile() const noexcept { return m_same_file; }

 private:
  Filters::Filter::Ptr m_file;
  std::string m_path;
  bool m_same_file;
};

}  // namespace SDF
}  // namespace zel
