// Documents built in code for the object-service tests: a page tree with a
// catalog, and small helpers for exceptions.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "Common/Exception.h"
#include "Common/RefCountedObject.h"
#include "SDF/Objects.h"
#include "SDF/SDFDoc.h"
#include "SDF/SDFDocImpl.h"
#include "support/Thrown.h"

namespace zel {
namespace SDF {
namespace test {

using testing_support::kNoException;
using testing_support::ThrownCondition;
using testing_support::ThrownMessage;

// A document whose catalog holds a flat page tree of `count` pages, each
// with a Parent link and a content stream.
struct PagedDoc {
  RefCountedPtr<SDFDoc> doc{new SDFDoc()};
  Indirect* catalog = nullptr;
  Indirect* pages = nullptr;
  std::vector<Indirect*> page;
  std::vector<Indirect*> contents;

  explicit PagedDoc(int count, bool with_parent = true) {
    catalog = doc->CreateIndirectDict();
    catalog->PutNew<Name>(Name("Type"), "Catalog");
    pages = doc->CreateIndirectDict();
    pages->PutNew<Name>(Name("Type"), "Pages");
    Obj* kids = pages->PutNew<Array>(Name("Kids"));
    pages->PutNew<Number>(Name("Count"), count);
    catalog->Put(Name("Pages"), pages);
    for (int i = 0; i < count; ++i) {
      Indirect* p = NewPage(with_parent);
      kids->PushBack(p);
    }
    doc->GetTrailer()->Put(Name("Root"), catalog);
  }

  Indirect* NewPage(bool with_parent = true) {
    Indirect* p = doc->CreateIndirectDict();
    p->PutNew<Name>(Name("Type"), "Page");
    if (with_parent) p->Put(Name("Parent"), pages);
    Indirect* c = doc->AddObj(new FileStream(nullptr, std::vector<Byte>{'q', ' ', 'Q'}));
    p->Put(Name("Contents"), c);
    page.push_back(p);
    contents.push_back(c);
    return p;
  }

  SDFDocImpl& Impl() const { return doc->GetImpl(); }
};

}  // namespace test
}  // namespace SDF
}  // namespace zel
