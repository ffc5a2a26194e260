// The file a save writes before it takes the place of its destination: a
// new file in the destination's folder, renamed over the destination only
// once it is complete, so a failed save never leaves a half-written file
// (or a truncated original) at the destination.
#pragma once

#include <string>

#include "Filters/Filter.h"

namespace zel {
namespace SDF {

// The texts that a failed save to a file, or to a memory buffer, puts
// before the reason.
extern const char kSaveFileErrorPrefix[];
extern const char kSaveBufferErrorPrefix[];

// Throws the library's exception, reported from `func`, with the text
// prefix + reason.
[[noreturn]] void ThrowSaveError(const char* func, const char* prefix, const std::string& reason);

class SaveTarget {
 public:
  // Creates the file beside `destination` (a UTF-8 path).
  explicit SaveTarget(const std::string& destination);
  // Deletes the file unless it was committed or kept.
  ~SaveTarget();
  SaveTarget(const SaveTarget&) = delete;
  SaveTarget& operator=(const SaveTarget&) = delete;

  // A writer over the file (the caller owns it and flushes it).
  Filters::Filter::Ptr OpenWriter();
  // Makes the data durable and renames the file over the destination;
  // throws with the system's reason when that fails.
  void Commit();
  // Leaves the file in place after a failure (the document reads it).
  void Keep() noexcept { m_keep = true; }
  const std::string& GetPath() const noexcept { return m_path; }
  const std::string& GetDestination() const noexcept { return m_destination; }

 private:
  std::string m_destination;
  std::string m_path;
  bool m_done = false;
  bool m_keep = false;
};

}  // namespace SDF
}  // namespace zel
