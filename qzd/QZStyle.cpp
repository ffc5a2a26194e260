// Styles with inheritance.
#include "qzd/QZStyle.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <memory>
#include <string>

#include "SDF/Array.h"
#include "SDF/Dict.h"
#include "SDF/Indirect.h"
#include "SDF/Name.h"
#include "SDF/SDFDoc.h"
#include "SDF/Str.h"
#include "global/VokError.h"
#include "global/VokUtil.h"
#include "qzd/QZBridge.h"
#include "qzd/QZColour.h"
#include "qzd/QZFont.h"
#include "qzd/QZPage.h"
#include "qzd/VokFont.h"

namespace zel {
namespace {

SDF::Obj* R(SDF::Obj* o) { return o ? o->Resolve() : nullptr; }

bool IsDict(SDF::Obj* o) { return o && R(o)->IsDict(); }

const char* TypeOf(SDF::Obj* style) {
  SDF::Obj* t = qzObjFindName(style, "Type");
  return t ? t->GetName() : nullptr;
}

std::string StringOf(SDF::Obj* s) {
  s = R(s);
  if (!s || !s->IsString()) return {};
  return std::string(reinterpret_cast<const char*>(s->GetBuffer()), s->Size());
}

SDF::Obj* NewIndirectDict(QZDoc* doc) { return qzDocNewIndirectDict(doc); }

// The style as an indirect object of the document (copied when direct).
SDF::Obj* Indirect(QZDoc* doc, SDF::Obj* style) {
  if (!style || style->IsIndirect()) return style;
  SDF::Obj* copy = NewIndirectDict(doc);
  if (!copy) return style;
  qzDictCopyEntries(copy, style);
  return copy;
}

void Append(QZDoc* doc, const char* category, SDF::Obj* style) {
  SDF::Obj* list = qzStyleCategory(doc, category);
  if (list && style) qzArrayPush(list, style->IsIndirect() ? style : style->Clone());
}

bool SameTypedValue(SDF::Obj* a, SDF::Obj* b) {
  return qzObjGetType(a) == qzObjGetType(b) && qzObjEqual(a, b);
}

Int32 NextGalley(QZDoc* doc) {
  if (doc->highest_galley < 0x7fffffff) ++doc->highest_galley;
  return doc->highest_galley;
}

// |id| without overflow for the most negative number.
UInt32 Magnitude(Int32 id) { return id < 0 ? 0u - static_cast<UInt32>(id) : static_cast<UInt32>(id); }

void NoteGalley(QZDoc* doc, Int32 id) {
  const UInt32 m = Magnitude(id);
  if (m > static_cast<UInt32>(doc->highest_galley)) doc->highest_galley = m > 0x7fffffffu ? 0x7fffffff : static_cast<Int32>(m);
}

// The last galley of the list whose ID has magnitude `m`. Each style is read
// once as the list grows, so registering the galleys of a page that repeats
// many marks stays linear.
SDF::Obj* FindGalley(QZDoc* doc, SDF::Obj* list, UInt32 m) {
  QZDoc::GalleyIndex& ix = doc->galley_index;
  const UInt32 size = list ? list->Size() : 0;
  for (int attempt = 0; attempt < 2; ++attempt) {
    if (attempt == 1 || ix.list != list || size < ix.indexed) {
      ix.by_id.clear();
      ix.indexed = 0;
      ix.list = list;
    }
    for (; ix.indexed < size; ++ix.indexed) {
      SDF::Obj* gid = qzObjGetTyped(R(list->GetAt(ix.indexed)), "ID", 5);
      if (gid) ix.by_id[Magnitude(qzObjGetInt(gid))] = ix.indexed;
    }
    const auto it = ix.by_id.find(m);
    if (it == ix.by_id.end()) return nullptr;
    SDF::Obj* g = R(list->GetAt(it->second));
    SDF::Obj* gid = qzObjGetTyped(g, "ID", 5);
    // An entry whose number was changed since it was indexed: index again.
    if (gid && Magnitude(qzObjGetInt(gid)) == m) return g;
  }
  return nullptr;
}

}  // namespace

SDF::Obj* qzDocGetStylesDict(QZDoc* doc) {
  SDF::Obj* scratch = qzDocGetScratchDict(doc);
  if (!scratch) return nullptr;
  SDF::Obj* styles = qzObjFind(scratch, "Styles");
  if (styles && styles->IsDict()) return styles;
  return qzObjPutNewDict(scratch, "Styles");
}

SDF::Obj* qzDocGetStylesDictFrom(QZDoc* doc, SDF::Obj* templ) {
  SDF::Obj* scratch = qzDocGetScratchDict(doc);
  if (!scratch) return nullptr;
  SDF::Obj* styles = qzObjFind(scratch, "Styles");
  if (styles && styles->IsDict()) return styles;
  if (!templ) return qzDocGetStylesDict(doc);
  SDF::Obj* copy = qzDocAnonCopy(doc, templ);
  if (!copy) return nullptr;
  try {
    scratch->Put(SDF::Name("Styles"), copy->IsIndirect() ? copy : copy->Clone());
  } catch (const std::exception&) {
    return nullptr;
  }
  return qzObjFind(scratch, "Styles");
}

SDF::Obj* qzStyleCategory(QZDoc* doc, const char* category) {
  SDF::Obj* styles = qzDocGetStylesDict(doc);
  if (!styles || !category) return nullptr;
  SDF::Obj* list = qzObjFind(styles, category);
  if (list && list->IsArray()) return list;
  return qzObjPutNewArray(styles, category);
}

void qzStyleRegisterPara(SDF::Obj** out_current, QZDoc* doc, SDF::Obj* style) {
  if (!doc || !style) return;
  if (qzStyleHasParent(style)) {
    doc->derived_para_styles.push_back(style);
    qzObjErase(style, "EditCount");
    if (out_current) *out_current = style;
    return;
  }
  Append(doc, "Para", style);
}

UInt32 qzStyleRegister(QZPage* page, SDF::Obj* style) {
  if (!page || !page->doc || !IsDict(style)) return 0;
  QZDoc* doc = page->doc;
  const char* type = TypeOf(style);
  if (!type) return 0;
  page->has_styles = 1;
  style = Indirect(doc, style);
  const std::string t = type;
  if (t == "Galley") {
    SDF::Obj* id = qzObjGetTyped(style, "ID", 5);
    if (id) {
      const Int32 n = qzObjGetInt(id);
      SDF::Obj* existing = FindGalley(doc, qzStyleCategory(doc, "Galley"), Magnitude(n));
      SDF::Obj* pg = qzObjGetTyped(existing, "Pg", 5);
      const bool conflict = existing && (!pg || qzObjGetInt(pg) != page->page_index);
      if (conflict) qzTrace("Masking multiply defined GID: %d\n", n);
      if (!conflict && !doc->renumber_galleys) {
        qzStyleSetInt(style, "Pg", page->page_index);
        page->current_galley = n;
        NoteGalley(doc, n);
      } else {
        const Int32 fresh = NextGalley(doc);
        qzStyleSetInt(style, "ID", fresh);
        qzObjErase(style, "NextID");
        qzObjErase(style, "PrevID");
        qzStyleSetInt(style, "Pg", page->page_index);
        page->current_galley = fresh;
      }
    }
    Append(doc, "Galley", style);
  } else if (t == "Field") {
    Append(doc, "Field", style);
  } else if (t == "Para") {
    SDF::Obj* name = qzObjFind(style, "Name");
    if (!name) {
      qzTrace("Missing name for selvo para\n");
      qzDocSetValidStructure(doc, 0);
      VOK_SET_ERROR(kVokErrNotFound, "Name for para");
      return vokGetError();
    }
    const std::string text = name->IsName() ? name->GetName() : StringOf(name);
    SDF::Obj* found = nullptr;
    try {
      found = qzPageFindResource(page->pdf_page, "Para", text.c_str());
    } catch (const std::exception&) {
    }
    if (found && found->IsDict()) {
      qzStyleRegisterPara(&page->current_para_style, doc, found);
      page->current_para_style = found;
    } else {
      qzTrace("Ignoring - Missing resources for selvo %s\n", text.c_str());
    }
  } else if (t == "TextAttribs") {
    page->text_attributes = style;
  } else {
    qzTrace("** Possible uknown style type: %s\n", type);
    Append(doc, type, style);
  }
  return 0;
}

SDF::Obj* qzStyleFind(QZDoc* doc, const char* category, const char* key, SDF::Obj* value) {
  if (!doc || !category || !key) return nullptr;
  SDF::Obj* list = qzStyleCategory(doc, category);
  for (UInt32 i = list ? list->Size() : 0; i-- > 0;) {
    SDF::Obj* s = R(list->GetAt(i));
    if (SameTypedValue(qzObjFind(s, key), value)) return s;
  }
  if (std::strcmp(category, "Para") == 0)
    for (SDF::Obj* s : doc->derived_para_styles)
      if (SameTypedValue(qzObjFind(s, key), value)) return R(s);
  return nullptr;
}

bool qzStyleHasParent(SDF::Obj* style) { return qzObjFind(style, "Parent") != nullptr; }

SDF::Obj* qzStyleGetParent(SDF::Obj* style) {
  SDF::Obj* p = qzObjFind(style, "Parent");
  return p && p->IsDict() ? p : nullptr;
}

SDF::Obj* qzStyleLookup(SDF::Obj* style, const char* key, SDF::Obj** out_owner) {
  if (out_owner) *out_owner = nullptr;
  if (!key) return nullptr;
  const bool list_key = std::strstr(key, "List") != nullptr;
  // Parent chains are bounded: a style that derives from itself ends here.
  for (int depth = 0; style && depth < 64; ++depth) {
    if (SDF::Obj* v = qzObjFind(style, key)) {
      if (out_owner) *out_owner = R(style);
      return v;
    }
    if (list_key) {
      SDF::Obj* list_style = qzObjFind(style, "ListStyle");
      if (SDF::Obj* v = qzObjFind(list_style, key)) {
        if (out_owner) *out_owner = list_style;
        return v;
      }
    }
    style = qzStyleGetParent(style);
  }
  return nullptr;
}

SDF::Obj* qzStyleGetValue(SDF::Obj* style, const char* key) { return qzStyleLookup(style, key, nullptr); }

float qzStyleGetFloat(SDF::Obj* style, const char* key) {
  SDF::Obj* v = qzStyleGetValue(style, key);
  return v && v->IsNumber() ? static_cast<float>(v->GetNumber()) : 0.0f;
}

Int32 qzStyleGetInt(SDF::Obj* style, const char* key) {
  SDF::Obj* v = qzStyleGetValue(style, key);
  if (!v) return 0;
  if (v->IsNumber()) return qzObjGetInt(v);
  if (v->IsBool()) return v->GetBool() ? 1 : 0;
  return 0;
}

SDF::Obj* qzStyleDerive(QZDoc* doc, SDF::Obj* style) {
  if (!doc || !IsDict(style)) return nullptr;
  SDF::Obj* given = style;
  style = R(style);
  const char* type = TypeOf(style);
  const bool para = type && std::strcmp(type, "Para") == 0;
  if (para) {
    SDF::Obj* made = NewIndirectDict(doc);
    if (!made) return nullptr;
    if (qzStyleHasParent(style)) {
      qzDictCopyEntries(made, style);
    } else if (SDF::Obj* owner = style->IsIndirect() ? style : style->GetOwnerIndirect()) {
      qzStyleSetValue(made, "Parent", owner);
    }
    doc->derived_para_styles.push_back(made);
    return made;
  }
  if (qzStyleHasParent(style)) return given;
  SDF::Obj* made = NewIndirectDict(doc);
  if (!made) return nullptr;
  if (SDF::Obj* owner = style->IsIndirect() ? style : style->GetOwnerIndirect()) qzStyleSetValue(made, "Parent", owner);
  doc->derived_styles.push_back(made);
  return made;
}

SDF::Obj* qzStyleCloneForEdit(QZDoc* doc, SDF::Obj* style) {
  SDF::Obj* parent = qzStyleGetParent(style);
  if (!parent) return qzStyleDerive(doc, style);
  SDF::Obj* made = qzStyleDerive(doc, parent);
  if (!made) return nullptr;
  SDF::Obj* s = R(style);
  for (auto it = s->DictBegin(); it != s->DictEnd(); ++it) qzStyleMergeMissing(it->first->GetName(), it->second, made);
  return made;
}

void qzStyleMergeMissing(const char* key, SDF::Obj* value, SDF::Obj* target) {
  if (!key || !value || !target || std::strcmp(key, "Parent") == 0 || qzObjFind(target, key)) return;
  SDF::Obj* r = R(value);
  // Dictionaries are shared, other values copied; a dictionary held in
  // place by its owner is copied too, since one container owns it.
  if (r && r->IsDict() && value->IsIndirect())
    qzObjPut(target, key, value);
  else
    qzObjPutClone(target, key, value);
}

PDF::VokFont* qzStyleGetFontResolved(QZDoc* doc, SDF::Obj* style) { return qzStyleGetFont(doc, style, true); }

PDF::VokFont* qzStyleGetFont(QZDoc* doc, SDF::Obj* style, bool resolve) {
  if (!style) return nullptr;
  if (PDF::VokFont* f = qzObjGetFontRef(qzStyleGetValue(style, "Font"))) return f;
  if (!resolve || !doc) return nullptr;
  SDF::Obj* name = qzStyleGetValue(style, "FontName");
  if (!name || !name->IsName()) return nullptr;
  for (auto& entry : doc->fonts) {
    char base[kQZFontNameRoom];
    qzFontGetBaseName(entry.second.get(), base, sizeof base);
    if (std::strcmp(base, name->GetName()) == 0 ||
        std::strcmp(vokSkipSubsetPrefix(base), name->GetName()) == 0) {
      if (base[0]) qzStyleSetName(style, "FontName", base);
      qzObjSetFontRef(style, "Font", entry.second.get());
      return entry.second.get();
    }
  }
  return nullptr;
}

QZColour* qzStyleGetColour(QZDoc* doc, SDF::Obj* style, const char* key) {
  SDF::Obj* a = qzObjFind(style, key);
  if (!doc || !a || !a->IsArray()) return nullptr;
  const UInt32 n = a->Size();
  if (n != 1 && n != 3 && n != 4) return nullptr;
  QZColour* c = qzColourCreate(doc->object_pool, nullptr);
  if (!c) return nullptr;
  c->kind = n == 1 ? kQZColourGray : (n == 3 ? kQZColourRGB : kQZColourCMYK);
  c->count = static_cast<Byte>(n);
  for (UInt32 i = 0; i < n; ++i) c->components[i] = qzArrayGetReal(a, i);
  return c;
}

SDF::Obj* qzStyleFindOrCreatePara(QZDoc* doc, cistr name, PDF::VokFont* font, float size) {
  if (!doc) return nullptr;
  SDF::Obj* list = qzStyleCategory(doc, "Para");
  if (!name) {
    for (UInt32 i = list ? list->Size() : 0; i-- > 0;) {
      SDF::Obj* s = R(list->GetAt(i));
      if (qzStyleHasParent(s) || qzStyleGetFont(doc, s, false) != font) continue;
      SDF::Obj* fs = qzStyleGetValue(s, "FontSize");
      if (fs && fs->IsNumber() && std::fabs(fs->GetNumber() - size) < 5e-4) return s;
    }
  }
  std::string text;
  if (name) {
    char* utf8 = istrtoUTF8Alloc(name);
    text = utf8 ? utf8 : "";
    std::free(utf8);
  } else {
    do {
      char buf[32];
      std::snprintf(buf, sizeof buf, "PStyle%d", ++doc->para_name_counter);
      text = buf;
    } while (qzStyleFind(doc, "Para", "Name", std::make_unique<SDF::Str>(StringRef(text)).get()));
  }
  SDF::Obj* made = NewIndirectDict(doc);
  if (!made) return nullptr;
  made->PutNew<SDF::Str>("Name", StringRef(text));
  qzStyleSetName(made, "Type", "Para");
  qzObjPutReal(made, "FontSizeRatio", size);
  if (font) {
    char base[kQZFontNameRoom];
    qzFontGetBaseName(font, base, 101);
    qzStyleSetName(made, "FontName", base);
    qzObjSetFontRef(made, "Font", font);
  }
  qzStyleSetName(made, "LeadingMode", "Auto");
  qzObjPutReal(made, "Leading", 1.2f);
  qzStyleRegisterPara(nullptr, doc, made);
  return made;
}

void qzStyleSetName(SDF::Obj* style, const char* key, const char* value) { qzObjPutName(style, key, value); }
void qzStyleSetInt(SDF::Obj* style, const char* key, Int32 value) { qzObjPutInt(style, key, value); }

void qzStyleSetValue(SDF::Obj* style, const char* key, SDF::Obj* value) {
  SDF::Obj* d = R(style);
  if (!d || !d->IsDict() || !key || !value) return;
  qzObjPut(d, key, value);
}

void qzStyleRelease(QZDoc*) {}

}  // namespace zel
