// Writes a page's changed visual objects back into its content: the
// injection points are the content indices of deleted objects, of the
// galleys' text and of modified or selected paths and images; at each,
// the library's content copy leaves the old element out and the injector
// writes the objects recorded there (a modified path with its new paint).
// Typed text, which has no content index, and the texts whose elements
// were left out (what a removal left of them, or a galley's text as laid
// out now) are written after the content as TJ text.
#pragma once

#include <vector>

#include "PDF/IElementInjector.h"
#include "qzd/QZPage.h"

namespace zel {

class ElementInjector : public PDF::IElementInjector {
 public:
  explicit ElementInjector(QZPage* page) noexcept : m_page(page) {}
  virtual ~ElementInjector() = default;

  bool IsInjectionPoint(UInt32 index) override;
  bool Inject(UInt32 index, PDF::ElementBuilder& builder, PDF::ElementWriter& writer) override;
  void Reset() override;

  // Recollects the points (sorted, without duplicates) and the groups.
  void Build();
  const std::vector<Int32>& Points() const noexcept { return m_points; }
  // Sets the points directly (sorted and made unique as Build does).
  void SetPoints(std::vector<Int32> indices);
  // Objects to write at a content index (which becomes a point), after
  // the groups already there: paths, images, marked content (a marker's
  // `marked_content` holds its tag name, `props` its dictionary), and
  // state saves and restores.
  void AddGroup(Int32 index, std::vector<QZVis*> objects);
  // The flag handed to the text writer (0 at construction): when set, the
  // written text of a field is highlighted in the field's colour.
  void SetTextFlag(Byte flag) noexcept { m_text_flag = flag; }
  Byte TextFlag() const noexcept { return m_text_flag; }

 private:
  struct Group {
    Int32 index;
    std::vector<QZVis*> objects;
  };
  QZPage* m_page;
  Byte m_text_flag = 0;
  std::vector<Int32> m_points;
  size_t m_point_cursor = 0;
  std::vector<Group> m_groups;
  size_t m_group_cursor = 0;
  // Typed text objects (no content index), written after the content.
  std::vector<QZVis*> m_new_texts;
};

// Stores a copy of the dictionary in the "Para" dictionary of the given
// resources (the page's when none) under the first free name
// "Para<page>-<n>", n from the entry count + 1; the name into out. False
// when nothing could be stored.
bool qzPageNameParagraph(QZPage* page, SDF::Obj* resources, SDF::Obj* dict, char* out, std::size_t room);

// The TJ array of a run of characters written with the first text's look,
// positions relative to `to_text` (the inverse of its text matrix): built
// in a chain of its own and kept as "TJ Array" in the scratch dictionary,
// whose library array is the result (null when none could be made).
SDF::Obj* qzTextBuildTJArray(QZPage* page, const QZVis* first, QZChars* chars, const QZMatrix* to_text);

// The page's injector, made and rebuilt; null for a null page.
ElementInjector* qzPageBuildInjectionPoints(QZPage* page);
void qzPageFreeInjector(QZPage* page);
// Writes the page's changes into its library page, then releases the
// page's text lines (cleaning edited text) and clears its edit count: 0,
// 1 when the library failed (its text passed to the message sink, the
// page left as it was), or the error of committing the lines.
UInt32 qzPageWriteBack(QZPage* page);
// Marks an object changed so that the write-back writes it again.
void qzVisNoteModified(QZVis* v);
bool qzVisIsModified(const QZVis* v);

}  // namespace zel
