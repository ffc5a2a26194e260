// Small operations of the engine document: its flags, a counter, the list
// of files its release deletes and the autosave name.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "global/VokError.h"
#include "global/VokFile.h"
#include "qzd/QZPage.h"

namespace zel {

UInt32 qzDocNextCount(QZDoc* doc) { return doc ? ++doc->counter : 0; }

Int32 qzDocGetValidStructure(const QZDoc* doc) { return doc ? doc->valid_structure : 0; }

void qzDocSetValidStructure(QZDoc* doc, Int32 value) {
  if (!doc) return;
  // Records a change from non-zero to 0; the flag is not cleared here when the value becomes
  // non-zero again.
  if (value == 0 && doc->valid_structure != 0) doc->structure_invalidated = 1;
  doc->valid_structure = value;
}

Int32 qzDocGetHiddenText(const QZDoc* doc) { return doc ? doc->hidden_text : 0; }
Int32 qzDocGetOptionA(const QZDoc* doc) { return doc ? doc->option_a : 0; }
Int32 qzDocKeepsUnavailableChars(const QZDoc* doc) { return doc && doc->keep_unavailable_chars ? 1 : 0; }
Byte qzDocIsModifyLocked(const QZDoc* doc) { return doc ? doc->modify_lock : 0; }

void qzDocMarkModified(QZDoc* doc) {
  // While the lock is set, neither the flag nor the selection counter moves.
  if (!doc || doc->modify_lock) return;
  doc->modified = 1;
  doc->selection_changes += 1;
}

UInt32 qzDocAddFileToDelete(QZDoc* doc, const char* path) {
  if (!doc || !path || !*path) return 0;
  auto* rec = static_cast<QZFileToDelete*>(vokChainAllocr(doc->object_pool, sizeof(QZFileToDelete)));
  if (!rec) return vokGetError();
  const std::size_t n = strnlen(path, sizeof rec->path - 1);
  std::memcpy(rec->path, path, n);
  rec->path[n] = 0;
  // New records go to the head, so the files are later deleted in reverse order of their listing.
  rec->next = doc->files_to_delete;
  doc->files_to_delete = rec;
  return 0;
}

void qzDocAutosavePathIn(const char* path, const char* temp_folder, char* out, std::size_t room) {
  if (!out || !room) return;
  out[0] = 0;
  if (!path || !*path) return;
  // Each buffer has room for the whole path and its terminator, since one part may take up nearly
  // all of it. With "/a/plan.pdf" and the temporary folder "/tmp" the result is
  // "/tmp/plan(autosave).pdf"; without a temporary folder it lands beside the original.
  const std::size_t len = std::strlen(path) + 1;
  std::vector<char> folder(len), name(len), stem(len), ext(len);
  vokSplitPath(folder.data(), name.data(), path);
  vokSplitExtension(stem.data(), ext.data(), name.data());
  const std::string file = std::string(stem.data()) + "(autosave)." + ext.data();
  const std::string full =
      temp_folder && *temp_folder ? std::string(temp_folder) + '/' + file : std::string(folder.data()) + '/' + file;
  std::snprintf(out, room, "%s", full.c_str());
}

void qzDocAutosavePath(const char* path, char* out, std::size_t room) {
  char temp[512];
  const bool have_temp = vokTempFolder(temp, sizeof temp) == 0;
  // A missing temporary folder is no failure here: any error it left is dropped and the document's
  // own folder is used.
  vokClearError();
  qzDocAutosavePathIn(path, have_temp ? temp : nullptr, out, room);
}

void qzDocDeleteListedFiles(QZDoc* doc) {
  if (!doc) return;
  for (QZFileToDelete* f = doc->files_to_delete; f; f = f->next)
    if (vokFExists(f->path)) vokFDelete(f->path);
  // The records came from the object pool, so they are not released one by one; dropping the head
  // keeps a second call from going through them again.
  doc->files_to_delete = nullptr;
}

void qzPageNoOp(QZPage*) {}

}  // namespace zel
