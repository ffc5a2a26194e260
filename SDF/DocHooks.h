// Small interfaces through which the layers above the document take part
// in opening and in the document's life: progressive download (the state a
// download keeps for a document and the filter that delivers the bytes as
// they arrive) and the notification that a document's file has moved.
#pragma once

#include <string>
#include <vector>

namespace zel {
namespace Common {
class KeyValueSerializerBase;
}
namespace Filters {
class Filter;
}
namespace SDF {

class Obj;
class SDFDoc;

// What a progressive download keeps for one document.
class iDownloadState {
 public:
  virtual ~iDownloadState() = default;
  // True once every byte of the file has arrived.
  virtual bool IsDownloadComplete() const = 0;
  // The catalog to answer while the download runs (an object of the
  // document's table, or null to answer the real catalog).
  virtual Obj* GetPlaceholderCatalog() const = 0;
  // Called at the document's teardown; true when the download layer keeps
  // the state alive itself, false to let the document delete it.
  virtual bool ReleaseForDocument() = 0;
  // Page `number` (1-based) as far as it has arrived: null for 0, for a
  // number past the page table and while the page's object is missing.
  virtual Obj* GetPageForDownload(unsigned number) const {
    (void)number;
    return nullptr;
  }
};

// Implemented by filters that receive a file progressively; opening resets
// their read bookkeeping so a document starts from a clean state.
class iDownloadFilter {
 public:
  virtual ~iDownloadFilter() = default;
  virtual void ResetReadBookkeeping() = 0;
};

// Told when a document's file path changes (after saving to a new path),
// so caches filed under the old path can follow.
class iFileMoveListener {
 public:
  virtual ~iFileMoveListener() = default;
  virtual void NotifyFileMoved(const std::string& old_path, const std::string& new_path) = 0;
};

// The process-wide listener (null for none); the caller keeps it alive
// until it is replaced.
void SetFileMoveListener(iFileMoveListener* listener) noexcept;
iFileMoveListener* GetFileMoveListener() noexcept;

// Fills a document's XFA data store from the decoded XML of the form's
// "datasets" packet; the forms layer registers one for the process.
class iXFADatasetsReader {
 public:
  virtual ~iXFADatasetsReader() = default;
  virtual void ReadDatasets(SDFDoc& doc, Filters::Filter& xml) = 0;
};

void SetXFADatasetsReader(iXFADatasetsReader* reader) noexcept;
iXFADatasetsReader* GetXFADatasetsReader() noexcept;

// Run by the savers before anything is written (font finalisation); the
// layer that needs it installs it once for the process.
using SavePreparationHook = void (*)(SDFDoc& doc);
void SetSavePreparationHook(SavePreparationHook hook) noexcept;
SavePreparationHook GetSavePreparationHook() noexcept;

// Writes the "pages" array of the viewer prime data (runs of pages of one
// geometry) for a linearized save; the page layer installs it. Without one
// the array is written empty.
using PrimePageRunsWriter = void (*)(SDFDoc& doc, Common::KeyValueSerializerBase& serializer);
void SetPrimePageRunsWriter(PrimePageRunsWriter writer) noexcept;
PrimePageRunsWriter GetPrimePageRunsWriter() noexcept;

// Makes a document's page tree ready for a linearized save and lists its
// pages in page order, each an indirect object of its own holding the
// attributes it inherited; the page layer installs it. A linearized save
// without one fails.
using LinearPagePreparation = std::vector<Obj*> (*)(SDFDoc& doc);
void SetLinearPagePreparation(LinearPagePreparation prepare) noexcept;
LinearPagePreparation GetLinearPagePreparation() noexcept;

// Tells whether a document holds a cryptographic signature (a signature
// field with a signature value); the forms layer installs it. An
// incremental save of such a document writes the numbers of the objects it
// rewrites as the file spelled them. Without one no document counts as
// signed.
using SignedDocumentTest = bool (*)(SDFDoc& doc);
void SetSignedDocumentTest(SignedDocumentTest test) noexcept;
SignedDocumentTest GetSignedDocumentTest() noexcept;

}  // namespace SDF
}  // namespace zel
