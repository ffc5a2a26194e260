/*
 * Moves the bytes of undo snapshots between memory and a scratch file. A block starts a task that
 * holds it weakly; the task calls MoveOut, which appends each item to the ScratchStore, or
 * MoveBack, which reads it in again. The atomic state tells a running move to stop, and the mutex
 * keeps moves and Dissolve from touching the items together. For that to work, a caller raises the
 * state before it waits for the mutex.
 */
#include "SDF/CompressedSnapshotList.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "Common/Exception.h"
#include "Common/Task.h"
#include "Common/UString.h"
#include "Filters/ExtBufInputFilter.h"
#include "Filters/FilterReader.h"

namespace zel {
namespace SDF {

namespace {

// The background moves: one step each, on the block while it lives.
class CompressionTask : public iTask {
 public:
  explicit CompressionTask(std::weak_ptr<SnapshotBlock> block) : m_block(std::move(block)) {}
  bool Run() override {
    // The locked pointer keeps the block alive for the whole move. If the block is already gone,
    // the task does nothing.
    if (auto b = m_block.lock()) Move(*b);
    return false;
  }

 protected:
  virtual void Move(SnapshotBlock& b) { b.MoveOut(); }

 private:
  std::weak_ptr<SnapshotBlock> m_block;
};

class DecompressionTask : public CompressionTask {
 public:
  using CompressionTask::CompressionTask;

 protected:
  void Move(SnapshotBlock& b) override { b.MoveBack(); }
};

}  // namespace

ScratchStore::ScratchStore() {
  const char* tmp = std::getenv("TMPDIR");
  std::string base = tmp && *tmp ? tmp : "/tmp";
  std::string pattern = base + "/zel-undo-XXXXXX";
  std::vector<char> buf(pattern.begin(), pattern.end());
  // mkdtemp replaces the X characters in place, so it needs a writable, terminated buffer rather
  // than the string.
  buf.push_back('\0');
  // mkdtemp makes the folder with mode 0700.
  ZEL_VERIFY(::mkdtemp(buf.data()) != nullptr, "The scratch folder for undo data cannot be made: %s",
             std::strerror(errno));
  m_folder = buf.data();
  m_path = m_folder + "/block.temp";
  // The name is claimed exclusively; the storage then writes the file.
  const int fd = ::open(m_path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) {
    // errno is saved because rmdir may change it. The folder must go here, since no destructor
    // runs when a constructor throws.
    const int err = errno;
    ::rmdir(m_folder.c_str());
    ZEL_THROW("The scratch file for undo data cannot be made: %s", std::strerror(err));
  }
  ::close(fd);
  m_storage = std::make_unique<Filters::DiskFilterStorage>(UString::FromUtf8StdString(m_path));
}

ScratchStore::~ScratchStore() {
  // Reader and storage close before the file is unlinked, and the folder goes last because rmdir
  // takes only an empty one.
  m_reader.reset();
  m_storage.reset();
  ::unlink(m_path.c_str());
  ::rmdir(m_folder.c_str());
}

UInt64 ScratchStore::Append(const Byte* data, std::size_t size) {
  ZEL_VERIFY(!m_reader, "Undo data cannot be added after it was read back");
  // Appends of 100 and then 50 bytes answer 0 and 100 and leave m_size at 150.
  const UInt64 at = m_size;
  Filters::ExtBufInputFilter source(data, size);
  ZEL_VERIFY(m_storage->Store(source) == size, "Undo data cannot be written to the scratch file");
  m_size += size;
  return at;
}

std::vector<Byte> ScratchStore::Read(UInt64 at, std::size_t size) const {
  // The reader opens on the first call and is shared by later ones, so callers must not overlap;
  // SnapshotBlock reads under its mutex.
  if (!m_reader) m_reader = m_storage->OpenForReading();
  ZEL_VERIFY(m_reader && at + size <= m_size, "Undo data cannot be read back from the scratch file");
  std::vector<Byte> out(size);
  Filters::FilterReader reader(*m_reader);
  reader.Seek(static_cast<Int64>(at));
  ZEL_VERIFY(reader.Read(out.data(), size) == size, "Undo data cannot be read back from the scratch file");
  return out;
}

SnapshotBlock::SnapshotBlock(std::vector<Item> items) : m_items(std::move(items)) {}

SnapshotBlock::~SnapshotBlock() { Dissolve(); }

Int32 SnapshotBlock::RaiseState(Int32 at_least) noexcept {
  // A fetch-max: the state never shows a lower value, not even briefly.
  Int32 old = m_state.load();
  // A failed exchange reloads old, so the loop ends once another thread has raised the state far
  // enough. With state 3, RaiseState(2) changes nothing and answers 3.
  while (old < at_least && !m_state.compare_exchange_weak(old, at_least)) {
  }
  return old;
}

void SnapshotBlock::MoveOut() {
  const Int32 old = RaiseState(e_moving_out);
  if (old >= e_moved_out) return;
  std::lock_guard<std::mutex> lock(m_mutex);
  // The state may have risen while this thread waited for the mutex.
  if (GetState() >= e_moving_back) return;
  if (!m_store) m_store = std::make_unique<ScratchStore>();
  for (Item& item : m_items) {
    // MoveBack and Dissolve raise the state without the mutex, which ends this loop early. Items
    // already written keep kOnDisk, and MoveBack finds them by it.
    if (GetState() >= e_moving_back) return;
    if (!item.data || item.size == 0 || (item.flags & kOnDisk)) continue;
    const std::vector<Byte>& bytes = item.data->GetBytes();
    // The data is released only after the append succeeded; if that throws, the item still has its
    // bytes in memory.
    item.store_at = m_store->Append(bytes.data(), bytes.size());
    item.size = bytes.size();
    item.data.reset();
    item.flags |= kOnDisk;
    m_on_disk += item.size;
  }
  RaiseState(e_moved_out);
}

void SnapshotBlock::MoveBack() {
  const Int32 old = RaiseState(e_moving_back);
  if (old >= e_destroyed) return;
  std::lock_guard<std::mutex> lock(m_mutex);
  for (Item& item : m_items) {
    if (GetState() >= e_destroyed) return;
    if (!(item.flags & kOnDisk)) continue;
    item.data = std::make_shared<IncrementalSaveData>(m_store->Read(item.store_at, static_cast<std::size_t>(item.size)),
                                                      item.offset);
    item.flags &= ~kOnDisk;
    m_on_disk -= item.size;
  }
  RaiseState(e_moved_back);
}

void SnapshotBlock::StartMoveOut() {
  // weak_from_this is empty unless a shared_ptr owns the block, and the task would then do
  // nothing.
  auto task = std::make_shared<CompressionTask>(weak_from_this());
  m_out_task = task;
  StartTask(task, "zel undo out");
}

void SnapshotBlock::StartMoveBack() {
  auto task = std::make_shared<DecompressionTask>(weak_from_this());
  m_back_task = task;
  StartTask(task, "zel undo back");
}

std::vector<SnapshotBlock::Item> SnapshotBlock::Restore() {
  MoveBack();
  return GetItems();
}

void SnapshotBlock::Dissolve() noexcept {
  // Raising the state first makes queued moves return at once and a running one give up the mutex
  // soon.
  RaiseState(e_destroyed);
  for (std::weak_ptr<iTask>* t : {&m_out_task, &m_back_task})
    if (auto task = t->lock()) task->Cancel();
  // A running move holds the mutex and stops at its next item.
  std::lock_guard<std::mutex> lock(m_mutex);
  m_store.reset();
  m_items.clear();
  m_on_disk = 0;
}

std::vector<SnapshotBlock::Item> SnapshotBlock::GetItems() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_items;
}

std::string SnapshotBlock::GetStorePath() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_store ? m_store->GetPath() : std::string();
}

}  // namespace SDF
}  // namespace zel
