// The low-level document that can save itself as a linearized file, and the
// class of every document the converter opens (by path or from memory).
// Saves without e_linear_layout are the ordinary ones of SDFDoc.
#pragma once

#include <memory>
#include <string>

#include "Common/RefCountedObject.h"
#include "SDF/SDFDoc.h"

namespace zel {
namespace SDF {

struct LinearizationInfo;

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
  // The saver's road to the ordering: LinearizeObjects without LinO's
  // message wrapping.
  void OrderForLinearSave(bool use_object_streams) { LinearizeObjects(use_object_streams); }

 protected:
  // Orders the objects for the linearized layout (fills mp_linfo).
  virtual void LinearizeObjects(bool use_object_streams);
  // Writes the linearized file into `out`.
  virtual void SaveLinearized(Filters::Filter& out, iProgressMonitor* progress, const char* header,
                              bool use_object_streams);

  std::unique_ptr<LinearizationInfo> mp_linfo;
};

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
