/*
 * Exercises the document's undo store and the test for selectable objects. Entries are made for a
 * page, pushed and kept in push order; releasing a page cuts its entries loose, while the store,
 * its entries and its detached objects are freed with the document. That freeing has no
 * expectation of its own, so a fault in it shows only under a memory checker.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

#include "qzd/QZGlobal.h"
#include "qzd/QZPage.h"
#include "qzd/QZTestDoc.h"
#include "qzd/QZPath.h"
#include "qzd/QZUndo.h"
#include "qzd/QZVis.h"

namespace zel {
namespace {

// Zeroed memory leaves all links null, so a test sets only those it needs. The object belongs to
// no pool and must be handed to an owner that frees it.
QZVis* HeapVis(Byte kind, Byte subkind = 0) {
  auto* v = static_cast<QZVis*>(std::calloc(1, sizeof(QZVis)));
  v->kind = kind;
  v->subkind = subkind;
  return v;
}

TEST(UndoStore, EntriesPastTheFirstRoomStayInOrder) {
  qzdInit();
  auto d = qztest::MakeDoc("", qztest::kHelvetica, {}, 2);
  QZUndoStore* store = d->doc->undo;
  ASSERT_NE(store, nullptr);
  QZPage* p0 = qzDocGetPage(d->doc, 0);
  QZPage* p1 = qzDocGetPage(d->doc, 1);
  QZUndoEntry* pushed[20];
  for (int i = 0; i < 20; ++i) {
    pushed[i] = qzUndoNewEntry(store, i % 3 == 0 ? '/' : 'x', i % 2 ? p1 : p0);
    // The entry owns this block, so the test does not free it.
    if (pushed[i]->type == '/') pushed[i]->extra = std::malloc(16);
    ASSERT_EQ(qzUndoPush(store, pushed[i]), 0u);
  }
  EXPECT_EQ(store->length, 20u);
  EXPECT_EQ(store->change_count, 20u);
  for (int i = 0; i < 20; ++i) EXPECT_EQ(store->entries[i], pushed[i]) << i;
  // Raises the count without a push, so change_count can run ahead of the number of entries.
  qzDocNoteChange(d->doc);
  EXPECT_EQ(store->change_count, 21u);
  EXPECT_EQ(qzUndoIsOff(store), 1);

  // Releasing a page detaches its entries: type 0, the page number kept.
  EXPECT_EQ(qzPageRelease(p1), 1);
  for (int i = 0; i < 20; ++i) {
    EXPECT_EQ(pushed[i]->type == 0, i % 2 == 1) << i;
    EXPECT_EQ(pushed[i]->page_number, i % 2) << i;
  }
  qzPageRelease(p0);
  // The store's blocks and entries go with the document (AddressSanitizer).
}

TEST(UndoStore, HeapObjectsAreFreedWhole) {
  qzdInit();
  // group[galley[text(+continuation)], path] kept as detached objects.
  QZVis* group = HeapVis(kQZVisGroup, 3);
  QZVis* galley = HeapVis(kQZVisGroup, kQZGroupGalley);
  QZVis* text = HeapVis(kQZVisText);
  text->chars = qzCharsCreate(nullptr, 3);
  // Reached only through the text, not through child or next links, so freeing has to follow this
  // pointer as well.
  text->continuation = HeapVis(kQZVisText);
  text->continuation->chars = qzCharsCreate(nullptr, 2);
  galley->first_child = text;
  QZVis* path = HeapVis(kQZVisPath);
  const float at[2] = {1, 2};
  path->segments = qzPathMakeSegment(nullptr, kQZSegMove, at, 2);
  path->segments->next = qzPathMakeSegment(nullptr, kQZSegLine, at, 2);
  group->first_child = galley;
  galley->next = path;
  QZVis* image = HeapVis(kQZVisImage);
  // A sibling of the top object, so freeing must also walk along the top level.
  group->next = image;
  auto d = qztest::MakeDoc("");
  // Ownership of the whole tree passes to the document, which frees it when d goes out of scope.
  d->doc->undo->detached = group;
}

TEST(UndoStore, SelectableContent) {
  qzdInit();
  auto d = qztest::MakeDoc("");
  QZPage* page = qzDocGetPage(d->doc, 0);
  VOKChain* pool = vokChainCreate(4096);
  QZVis* text = qzVisCreate(pool, kQZVisText, nullptr);
  text->chars = qzCharsCreate(pool, 1);
  struct Case {
    const char* name;
    Byte locked, hidden;
    bool selectable;
  };
  for (const Case& c : {Case{"plain", 0, 0, true}, Case{"locked", 1, 0, false}, Case{"hidden", 0, 1, false}}) {
    text->locked = c.locked;
    text->hidden = c.hidden;
    EXPECT_EQ(qzVisIsSelectable(page, text), c.selectable) << c.name;
  }
  QZVis* image = qzVisCreate(pool, kQZVisImage, nullptr);
  const bool image_paints = qzVisIsPainting(image);
  EXPECT_EQ(qzVisIsSelectable(page, image), image_paints);
  // Stays set for the path checks below, which it does not block.
  d->doc->hidden_text = 1;
  EXPECT_FALSE(qzVisIsSelectable(page, image));
  QZVis* path = qzVisCreate(pool, kQZVisPath, nullptr);
  path->paint = 5;
  // This flag alone bars the path until option_a is set; after that, only whether it paints
  // decides.
  path->path_flag = 1;
  EXPECT_FALSE(qzVisIsSelectable(page, path));
  d->doc->option_a = 1;
  EXPECT_EQ(qzVisIsSelectable(page, path), qzVisIsPainting(path));
  EXPECT_FALSE(qzVisIsSelectable(page, nullptr));
  vokChainFree(pool, __FILE__, __LINE__);
  qzPageRelease(page);
}

}  // namespace
}  // namespace zel
