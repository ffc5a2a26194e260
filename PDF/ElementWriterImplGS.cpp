// The element writer's state changes: an operator for each attribute of the
// element's state that differs from what the output holds, and one ExtGState
// dictionary (shared with equal ones already written) for the rest.
#include <cstring>

#include "Common/Exception.h"
#include "PDF/Element.h"
#include "PDF/ElementWriterImpl.h"
#include "PDF/GStateShadow.h"
#include "SDF/ObjCompare.h"
#include "SDF/PredefinedNames.h"
#include "SDF/Objects.h"
#include "SDF/SDFDoc.h"

namespace zel {
namespace PDF {

namespace {

// Tolerance handed to the deep comparison of ExtGState dictionaries. Numbers that agree within it
// still do not make a match by themselves: FindInIndex asks for equal hashes as well.
constexpr double kExtGStateTolerance = 0.006;

// Compares identity after references are resolved, not content: two separate objects with equal
// values count as different. Null equals null and nothing else, so an absent mask, function or
// font on both sides reads as unchanged.
bool SameObj(const SDF::Obj* a, const SDF::Obj* b) {
  if (a == b) return true;
  if (!a || !b) return false;
  return const_cast<SDF::Obj*>(a)->Resolve() == const_cast<SDF::Obj*>(b)->Resolve();
}

// An invalid space is answered before its type is asked for.
bool IsDevice(const ColorSpace& cs) {
  if (!cs.IsValid()) return false;
  const Int32 t = cs.GetType();
  return t == ColorSpace::e_device_gray || t == ColorSpace::e_device_rgb || t == ColorSpace::e_device_cmyk;
}

// Device spaces are compared by type, since they may come without an object or with different
// ones. Other spaces that IsSame does not match need the same resolved object; when either has no
// object they count as different, which costs an extra operator but loses no change.
bool SameSpace(const ColorSpace& a, const ColorSpace& b) {
  if (a.IsValid() != b.IsValid()) return false;
  if (!a.IsValid() || a.IsSame(b)) return true;
  if (IsDevice(a) && IsDevice(b)) return a.GetType() == b.GetType();
  SDF::Obj* ao = a.GetSDFObj();
  SDF::Obj* bo = b.GetSDFObj();
  return ao && bo && SameObj(ao, bo);
}

// The inline operand that a state's colour space points into, looked up
// through shadows that pass the space on unchanged; null when none is known.
const std::shared_ptr<SDF::Obj>* ColorSpaceOperandOf(GState* gs, bool fill) {
  // The hop limit ends the walk on a very long or circular chain of shadows; the answer is then
  // null, as for an unknown kind of state.
  for (int hops = 0; gs != nullptr && hops < 16; ++hops) {
    if (gs->IsGStateImpl()) return &static_cast<GStateImpl*>(gs)->GetCSOperand(fill);
    auto* shadow = dynamic_cast<GStateShadow*>(gs);
    // A shadow that overrides the space has one of its own, so the operand held further down would
    // belong to a different space.
    if (shadow == nullptr || shadow->HasColorSpaceOverride(fill)) return nullptr;
    gs = shadow->GetShadowed();
  }
  return nullptr;
}

// Whether the state's change list may list any kind. A value state answers
// from its list head; a shadow lists what the state it shadows lists; other
// kinds of state may list anything. Without a listed kind no attribute is
// forced, and the per-kind questions are not asked.
bool MayListChanges(GState* gs) {
  for (int hops = 0; gs != nullptr && hops < 16; ++hops) {
    if (gs->IsGStateImpl()) return static_cast<GStateImpl*>(gs)->ChangesHead() != kGStateAttrEnd;
    auto* shadow = dynamic_cast<GStateShadow*>(gs);
    if (shadow == nullptr) return true;
    gs = shadow->GetShadowed();
  }
  // Reached for a null state or a chain longer than the limit. Answering true costs the per-kind
  // questions, while false could drop a forced attribute.
  return true;
}

// The state's font or colour space without copying its handle when the
// state can lend it; otherwise a copy kept in `held`.
const Font& FontOf(GState& gs, Font& held) {
  // The reference returned points into the state or into `held`, so the caller must keep both
  // alive, and must not change the state's font, while it uses the result.
  if (const Font* f = gs.FontHandle()) return *f;
  held = gs.GetFont();
  return held;
}
const ColorSpace& SpaceOf(GState& gs, bool fill, ColorSpace& held) {
  if (const ColorSpace* cs = fill ? gs.FillColorSpaceHandle() : gs.StrokeColorSpaceHandle()) return *cs;
  held = fill ? gs.GetFillColorSpace() : gs.GetStrokeColorSpace();
  return held;
}

SDF::Obj* SoftMaskObj(GState& gs) {
  ISoftMask* m = gs.GetSoftMask();
  return m ? m->GetSDFObj() : nullptr;
}

// Change-list kinds as bits (bit k for kind k), by the group of steps that
// writes them.
constexpr UInt64 KindBits(Int32 first, Int32 last) {
  // Both ends are included: KindBits(2, 4) gives 4 + 8 + 16 = 28. The one is shifted as a 64-bit
  // value, so kinds must stay below 64.
  UInt64 bits = 0;
  for (Int32 k = first; k <= last; ++k) bits |= UInt64{1} << k;
  return bits;
}
// The transform and the position adjustment are never forced.
constexpr UInt64 kNeverForced = KindBits(kTransform, kTransform) | KindBits(kPosAdjust, kPosAdjust);
// Text knockout stands here and not with the text kinds because it is written as the TK key of the
// dictionary, not by a text operator.
constexpr UInt64 kExtGStateKinds = KindBits(kTextKnockout, kTextKnockout) | KindBits(kBlendMode, kHalftone);
constexpr UInt64 kColorKinds = KindBits(kStrokeColorSpace, kFillColor);
constexpr UInt64 kLineKinds = KindBits(kLineWidth, kType3GlyphMetrics);
constexpr UInt64 kTextKinds = KindBits(kCharSpacing, kTextRise);
// A kind added to the enumeration outside these ranges stops the build here. Otherwise no group
// would test its bit, and a forced change of that kind could be passed over with its group.
static_assert((kExtGStateKinds | kColorKinds | kLineKinds | kTextKinds | kNeverForced |
               KindBits(kRenderingIntent, kRenderingIntent)) == KindBits(0, kGStateAttrEnd - 1),
              "every kind belongs to one group");

// An all-zero matrix cannot be a usable transform; the soft mask step takes it to mean that no
// transform was recorded with the mask.
bool AllZero(const Matrix2D& m) {
  return m.m_a == 0 && m.m_b == 0 && m.m_c == 0 && m.m_d == 0 && m.m_h == 0 && m.m_v == 0;
}

// The comparison is exact on purpose of the cm that depends on it: a scale of 1.0001 is still
// written, so small transforms are not lost one after another.
bool ExactIdentity(const Matrix2D& m) {
  return m.m_a == 1 && m.m_b == 0 && m.m_c == 0 && m.m_d == 1 && m.m_h == 0 && m.m_v == 0;
}

}  // namespace

// Answers an empty dictionary, taking the spare left by an earlier duplicate before creating
// another indirect object in the document.
SDF::Obj* ElementWriterImpl::NewExtGState() {
  if (m_caches.doc_cache.spare) {
    SDF::Obj* d = m_caches.doc_cache.spare;
    // Cleared first, so that the same dictionary cannot be handed out twice.
    m_caches.doc_cache.spare = nullptr;
    SDF::Obj* r = d->Resolve();
    while (r->DictBegin() != r->DictEnd()) r->Erase(r->DictBegin());
    return d;
  }
  return mp_doc->CreateIndirectDict();
}

// Collects one entry for the current element. The dictionary is made at the first entry, so an
// element without such changes creates none; the gs operator follows in WriteGStateChanges once
// all entries are in.
void ElementWriterImpl::PutExt(SDF::NameKey key, SDF::ObjPtr value) {
  if (!mp_pending_ext) {
    // The text still queued belongs to the state before this change and has to reach the content
    // ahead of the gs operator.
    WritePendingText();
    mp_pending_ext = NewExtGState();
  }
  mp_pending_ext->Resolve()->Put(SDF::Name(key), std::move(value));
}

// Answers the earlier dictionary equal to `dict`, or `dict` itself after listing it for later
// calls. The caller tells the two cases apart by comparing the result with what it passed in.
SDF::Obj* ElementWriterImpl::FindInIndex(SDF::Obj* dict) {
  SDF::Obj* d = dict->Resolve();
  SDF::DeepCompareOptions opts;
  opts.tolerance = kExtGStateTolerance;
  // The list serves while it holds fewer than kExtListed (16) entries and the index is empty. The
  // call that finds 16 entries moves them to the index, and later calls go there directly.
  if (m_caches.doc_cache.index.empty() && m_caches.doc_cache.list.size() < kExtListed) {
    bool hashed = false;
    UInt32 hash = 0;
    for (ExtEntry& entry : m_caches.doc_cache.list) {
      SDF::Obj* o = mp_doc->GetObj(entry.num);
      // Entries hold object numbers, so an object may have been freed since it was listed. It is
      // passed over and its entry stays.
      if (!o || o->IsFree()) continue;
      SDF::Obj* r = o->Resolve();
      // Dictionaries of different sizes never compare equal: the size is
      // asked first, since the full comparison costs about as much as a hash.
      if (!(o == dict || r == d || (r && r->IsDict() && r->Size() == d->Size() && r->IsDeepEqual(d, &opts))))
        continue;
      // Computed at the first value match and kept in the entry, so later calls do not hash the
      // same dictionary again.
      if (!entry.hashed) entry.hash = r->GetHash(), entry.hashed = true;
      if (!hashed) hash = d->GetHash(), hashed = true;
      // Values within the tolerance but with different hashes are no match; the search goes on
      // with the next entry.
      if (entry.hash == hash) return o;
    }
    // Only an indirect object has a number to be found by. The hash goes along if it was needed
    // above; otherwise `hashed` stays false and a later value match computes it.
    if (dict->IsIndirect()) m_caches.doc_cache.list.push_back({dict->GetObjNum(), hashed, hash});
    return dict;
  }
  // Moves the listed entries in their order, so that the first of several equal dictionaries
  // remains the one found. Freed ones are dropped here. Once the list is empty this loop does
  // nothing.
  for (ExtEntry& entry : m_caches.doc_cache.list) {
    SDF::Obj* o = mp_doc->GetObj(entry.num);
    if (!o || o->IsFree()) continue;
    SDF::Obj* r = o->Resolve();
    if (!r) continue;
    if (!entry.hashed) entry.hash = r->GetHash(), entry.hashed = true;
    m_caches.doc_cache.index[entry.hash].push_back(entry.num);
  }
  m_caches.doc_cache.list.clear();
  const UInt32 hash = d->GetHash();
  // Creates an empty bucket for a new hash. The reference stays good down to the push_back, as
  // nothing is inserted into the map in between.
  std::vector<UInt32>& list = m_caches.doc_cache.index[hash];
  for (UInt32 num : list) {
    SDF::Obj* o = mp_doc->GetObj(num);
    if (!o || o->IsFree()) continue;
    if (o == dict || o->Resolve() == d) return o;
    SDF::Obj* r = o->Resolve();
    if (r && r->IsDict() && r->IsDeepEqual(d, &opts)) return o;
  }
  if (dict->IsIndirect()) list.push_back(dict->GetObjNum());
  return dict;
}

// Replaces the record of what the output holds without writing an operator: later elements are
// then compared with `gs`, and only what differs from it is written. A null or non-value state
// throws; without a current state the call has no effect.
void ElementWriterImpl::SetDefaultGState(GState* gs) {
  mp_text_state = nullptr;
  if (!gs || !gs->IsGStateImpl())
    throw Common::Exception("gs->IsGStateImpl()", __LINE__, __FILE__, "SetDefaultGState",
                            "SetDefaultGState must be called with a GState of type GStateImpl");
  if (!mp_cur) return;
  *mp_cur = *static_cast<GStateImpl*>(gs);
  // The record must follow what is written, whatever the caller's lock.
  mp_cur->SetColorLock(false);
}

// Holds back the changes of an element's state until the next WriteGStateChanges, which merges
// them with that element's own or writes them just before it. A null element throws like a state
// of the wrong kind.
void ElementWriterImpl::QueueGStateChanges(Element* e) {
  mp_text_state = nullptr;
  GState* gs = e ? e->GetGState() : nullptr;
  if (!gs || !gs->IsGStateImpl())
    throw Common::Exception("gs->IsGStateImpl()", __LINE__, __FILE__, "QueueGStateChanges",
                            "SetDefaultGState must be called with a GState of type GStateImpl");
  WriteMergedQueue(*static_cast<GStateImpl*>(gs));
}

void ElementWriterImpl::WriteMergedQueue(GStateImpl& from) {
  if (!m_queued_flag) {
    // The first state is copied whole, replacing what an earlier queue left in m_queued; those
    // that follow are merged into it in the order they were queued.
    m_queued = from;
    m_queued_flag = true;
  } else {
    m_queued.MergeFrom(from);
  }
}

// Writes the cs or CS operator and records the space. The operator also resets the colour to the
// initial value of the space, so the caller must follow it with WriteColor and `space_written`
// set.
void ElementWriterImpl::WriteColorSpace(bool fill, ColorSpace cs) {
  WritePendingText();
  if (fill) mp_cur->SetFillColorSpace(cs);
  else mp_cur->SetStrokeColorSpace(cs);
  // A plain Pattern space is named directly and needs no resource. One with an underlying space,
  // such as an array of /Pattern and a base, goes on to the resource dictionary below.
  if (cs.GetType() == ColorSpace::e_pattern) {
    SDF::Obj* o = cs.GetSDFObj();
    if (!o || (o->IsName() && std::strcmp(o->GetName(), "Pattern") == 0)) {
      WriteOp(fill ? "/Pattern cs" : "/Pattern CS");
      return;
    }
  }
  WriteName(AddResource("ColorSpace", "CS", cs.GetSDFObj(), true));
  WriteOp(fill ? " cs" : " CS");
}

// Writes the colour of one side; answers whether anything was written.
bool ElementWriterImpl::WriteColor(bool fill, GState& gs, bool space_written, bool forced) {
  ColorSpace held;
  const ColorSpace& cs = SpaceOf(gs, fill, held);
  if (!cs.IsValid()) return false;
  // References into the two states: `have` changes once the record is set below, so comparisons
  // come before the setters.
  ColorPt& want = fill ? gs.GetFillColor() : gs.GetStrokeColor();
  ColorPt& have = fill ? mp_cur->GetFillColor() : mp_cur->GetStrokeColor();
  auto write_components = [&](Int32 n) {
    for (Int32 i = 0; i < n; ++i) {
      WriteNum(want.Get(i));
      m_writer.WriteUChar(' ');
    }
  };
  // Written as a negated equality so that a NaN component counts as different.
  auto same_components = [&](Int32 n) {
    for (Int32 i = 0; i < n; ++i)
      if (!(want.Get(i) == have.Get(i))) return false;
    return true;
  };
  if (cs.GetType() != ColorSpace::e_pattern) {
    const Int32 n = cs.GetComponentNum();
    // Equal components are still written after a change of space, because the record's numbers
    // were meant in the old one.
    if (!space_written && same_components(n) && !forced) return false;
    WritePendingText();
    if (fill) mp_cur->SetFillColor(want);
    else mp_cur->SetStrokeColor(want);
    if (IsDevice(cs)) {
      // Spaces go between the components here because the device operators carry a leading one:
      // red fill gives "1 0 0 rg".
      for (Int32 i = 0; i < n; ++i) {
        if (i) m_writer.WriteUChar(' ');
        WriteNum(want.Get(i));
      }
      static const char* const kFill[] = {" g", " rg", " k"};
      static const char* const kStroke[] = {" G", " RG", " K"};
      // The tables are indexed by the space type, which relies on gray, RGB and CMYK being
      // numbered 0, 1 and 2.
      WriteOp((fill ? kFill : kStroke)[cs.GetType()]);
    } else {
      write_components(n);
      // No leading space, as write_components leaves one after the last number: "0.5 scn".
      WriteOp(fill ? "scn" : "SCN");
    }
    return true;
  }
  PatternColor& pat = fill ? gs.GetFillPattern() : gs.GetStrokePattern();
  PatternColor& cur_pat = fill ? mp_cur->GetFillPattern() : mp_cur->GetStrokePattern();
  SDF::Obj* po = pat.GetSDFObj();
  if (!po) return false;
  ColorSpace base = cs.GetBaseColorSpace();
  const bool uncolored = pat.GetType() == IPatternColor::e_uncolored_tiling_pattern;
  // Only an uncoloured tiling pattern takes components, counted in the base space. For other
  // patterns this is 0, same_components then holds trivially, and the pattern object alone
  // decides.
  const Int32 nbase = uncolored && base.IsValid() ? base.GetComponentNum() : 0;
  if (!space_written && SameObj(po, cur_pat.GetSDFObj()) && !forced && same_components(nbase)) return false;
  if (uncolored && !base.IsValid()) {
    ZEL_SOFT_ASSERT(false, "Skipping uncolored pattern without base colorspace.");
    return false;
  }
  WritePendingText();
  if (uncolored) {
    if (fill) mp_cur->SetFillColor(pat, want);
    else mp_cur->SetStrokeColor(pat, want);
    // The components go before the pattern name, as in "1 0 0 /name scn" with an RGB base.
    write_components(nbase);
  } else {
    if (fill) mp_cur->SetFillColor(pat);
    else mp_cur->SetStrokeColor(pat);
  }
  WriteName(AddResource("Pattern", "PT", po, true));
  WriteOp(fill ? " scn" : " SCN");
  return true;
}

void ElementWriterImpl::WriteTransform(const Matrix2D& m, GState& gs, bool reset) {
  if (ExactIdentity(m)) return;
  WritePendingText();
  // `m` may be the state's own matrix, which the reset below clears.
  const Matrix2D written = m;
  // Keeps the record's transform in step with the cm about to be written.
  mp_cur->Concat(written);
  WriteMatrix(written);
  WriteOp(" cm");
  // Once written, the transform is in force in the output; leaving it in the state would apply it
  // a second time when that state is written again.
  if (reset) {
    if (gs.IsGStateImpl()) static_cast<GStateImpl&>(gs).AccumulatedTransform() = Matrix2D();
    else gs.ResetTransform();
  }
}

void ElementWriterImpl::WriteTextMatrix(Element* e, Int32 type) {
  if ((type == Element::e_text || type == Element::e_text_new_line) && e->HasTextMatrix()) {
    WritePendingText();
    m_last_text_matrix = e->GetTextMatrix();
    WriteMatrix(m_last_text_matrix);
    WriteOp(" Tm");
  }
}

// Brings the output from the state recorded in mp_cur to that of `gs_in`. The steps run in a fixed
// order: queued changes, the gs dictionary, the transform, rendering intent, colours, line
// attributes, the text matrix, then text attributes. Each step that writes an attribute also sets
// it in the record, so the next element is compared with what was really written.
void ElementWriterImpl::WriteGStateChanges(Element* e, Int32 type, GState* gs_in, bool reset) {
  mp_text_state = nullptr;
  if (!gs_in || !mp_cur) return;
  GState* gs = gs_in;
  if (m_queued_flag) {
    // Cleared before the recursive call below, which would otherwise find the queue still pending
    // and call itself again.
    m_queued_flag = false;
    if (gs->IsGStateImpl()) {
      GStateImpl& element_state = *static_cast<GStateImpl*>(gs);
      m_queued.MergeFrom(element_state);
      // From here on `gs` is the merged queue, so the reset at the end would miss the element's
      // own state; it is done here instead.
      if (reset) element_state.AccumulatedTransform() = Matrix2D();
      gs = &m_queued;
    } else {
      // A shadow cannot be merged, so the queue is written as a state of its own first and the
      // element is then compared with the result.
      WriteGStateChanges(e, type, &m_queued, false);
    }
  }
  GStateImpl& cur = *mp_cur;
  // A value state answers for whole groups of attributes at once: a group
  // whose values equal the output's and none of whose kinds is forced
  // writes nothing, and its steps are passed over. A shadow over a value
  // state reads every kind it does not override (and its change list)
  // through to that state, so the value state answers for the groups the
  // shadow leaves alone.
  GStateImpl* impl = nullptr;
  UInt64 overridden = 0;
  if (gs->IsGStateImpl()) {
    impl = static_cast<GStateImpl*>(gs);
  } else if (auto* shadow = dynamic_cast<GStateShadow*>(gs)) {
    GState* under = shadow->GetShadowed();
    if (under != nullptr && under->IsGStateImpl()) {
      impl = static_cast<GStateImpl*>(under);
      overridden = shadow->OverriddenKinds();
    }
  }
  // Kinds on the value state's change list that the output's record does not list. Such a kind is
  // forced: it is written even when its value equals the recorded one.
  const UInt64 unlisted = impl ? impl->ChangesNotListedIn(cur) : 0;
  auto group_same = [&](UInt64 kinds, bool (GStateImpl::*same)(const GStateImpl&) const) {
    // One overridden or unlisted kind is enough to send its group through the single steps; the
    // other groups can still be passed over. Without a value state every group takes the single
    // steps.
    return impl && ((unlisted | overridden) & kinds) == 0 && (impl->*same)(cur);
  };
  if (group_same(~kNeverForced, &GStateImpl::SameContentValues)) {
    // The usual case: only the element's own transformation (the soft mask
    // being the same, it plays no part) and the text matrix remain.
    WriteTransform(gs->GetTransform(), *gs, reset);
    WriteTextMatrix(e, type);
    return;
  }
  const bool may_force = !impl && MayListChanges(gs);
  auto forced = [&](Int32 k) {
    // `unlisted` was taken once at the start, while the record changes as the steps go on, so its
    // links are asked again.
    if (impl) return ((unlisted >> k) & 1) != 0 && cur.ChangeLinks()[k] == kGStateAttrNotIn;
    return may_force && gs->IsChanged(k) && !cur.IsChanged(k);
  };

  // A copy, since the soft mask step may split off part of it; what is left is written after the
  // dictionary.
  Matrix2D m = gs->GetTransform();
  mp_pending_ext = nullptr;

  if (!group_same(kExtGStateKinds, &GStateImpl::SameExtGStateValues)) {
    // Attributes without an operator of their own.
    if (gs->GetBlendMode() != cur.GetBlendMode() || forced(kBlendMode)) {
      // A blend mode without a name is written as Normal.
      const std::string name = BlendModeName(gs->GetBlendMode());
      PutExt(SDF::kNameBM, SDF::MakeObj<SDF::Name>(name.empty() ? "Normal" : name.c_str()));
      cur.SetBlendMode(gs->GetBlendMode());
    }
    if (!SameObj(SoftMaskObj(*gs), SoftMaskObj(cur)) || forced(kSoftMask)) {
      const Matrix2D s = gs->GetSoftMaskTransform();
      if (!AllZero(s)) {
        // The transform that makes the matrix in force in the output the
        // soft mask's own, while the element's transform waits.
        Matrix2D x = m;
        // With translations along x: m = 10, the element's CTM = 110 and the mask's s = 130 give x
        // = 10 - 110 + 130 = 30. The output stood at 100 and the cm of 30 brings it to 130, where
        // the mask was defined.
        x.Concat(e->GetCTM().Inverse());
        x.Concat(s);
        if (!x.IsIdentity()) {
          WritePendingText();
          WriteMatrix(x);
          WriteOp(" cm");
        }
        // What remains of m after x, so that both cm operators together give m: in the example -30
        // + 10 = -20, and 30 - 20 = 10.
        Matrix2D rest = x.Inverse();
        rest.Concat(m);
        m = rest;
      }
      SDF::Obj* mask = SoftMaskObj(*gs);
      PutExt(SDF::kNameSMask, mask ? SDF::ObjPtr(mask->Clone()) : SDF::MakeObj<SDF::Name>("None"));
      cur.SetSoftMask(gs->GetSoftMask());
    }
    if (!(gs->GetFillAlpha() == cur.GetFillAlpha()) || forced(kFillAlpha)) {
      PutExt(SDF::kNameca, SDF::MakeObj<SDF::Number>(gs->GetFillAlpha()));
      cur.SetFillAlpha(gs->GetFillAlpha());
    }
    if (!(gs->GetStrokeAlpha() == cur.GetStrokeAlpha()) || forced(kStrokeAlpha)) {
      PutExt(SDF::kNameCA, SDF::MakeObj<SDF::Number>(gs->GetStrokeAlpha()));
      cur.SetStrokeAlpha(gs->GetStrokeAlpha());
    }
    if (gs->GetAlphaIsShape() != cur.GetAlphaIsShape() || forced(kAlphaIsShape)) {
      PutExt(SDF::kNameAIS, SDF::MakeObj<SDF::Bool>(gs->GetAlphaIsShape()));
      cur.SetAlphaIsShape(gs->GetAlphaIsShape());
    }
    // Both keys are written even when one value changed: in PDF, an OP entry without op sets the
    // fill side too.
    if (gs->GetStrokeOverprint() != cur.GetStrokeOverprint() || gs->GetFillOverprint() != cur.GetFillOverprint() ||
        forced(kStrokeOverprint) || forced(kFillOverprint)) {
      PutExt(SDF::kNameOP, SDF::MakeObj<SDF::Bool>(gs->GetStrokeOverprint()));
      PutExt(SDF::kNameop, SDF::MakeObj<SDF::Bool>(gs->GetFillOverprint()));
      cur.SetStrokeOverprint(gs->GetStrokeOverprint());
      cur.SetFillOverprint(gs->GetFillOverprint());
    }
    if (gs->GetOverprintMode() != cur.GetOverprintMode() || forced(kOverprintMode)) {
      PutExt(SDF::kNameOPM, SDF::MakeObj<SDF::Number>(gs->GetOverprintMode()));
      cur.SetOverprintMode(gs->GetOverprintMode());
    }
    if (gs->GetStrokeAdjust() != cur.GetStrokeAdjust() || forced(kStrokeAdjust)) {
      PutExt(SDF::kNameSA, SDF::MakeObj<SDF::Bool>(gs->GetStrokeAdjust()));
      cur.SetStrokeAdjust(gs->GetStrokeAdjust());
    }
    if (!(gs->GetSmoothness() == cur.GetSmoothness()) || forced(kSmoothness)) {
      PutExt(SDF::kNameSM, SDF::MakeObj<SDF::Number>(gs->GetSmoothness()));
      cur.SetSmoothness(gs->GetSmoothness());
    }
    // Answers whether the entry was written, so that the caller updates the record only then. A
    // null function becomes the name Default, which the keys TR2, BG2, UCR2 and HT accept.
    auto function_entry = [&](SDF::Obj* want, SDF::Obj* have, Int32 kind, SDF::NameKey key) {
      if (SameObj(want, have) && !forced(kind)) return false;
      PutExt(key, want ? SDF::ObjPtr(want->Clone()) : SDF::MakeObj<SDF::Name>("Default"));
      return true;
    };
    if (function_entry(gs->GetTransfer(), cur.GetTransfer(), kTransfer, SDF::kNameTR2)) cur.SetTransfer(gs->GetTransfer());
    if (function_entry(gs->GetBlackGeneration(), cur.GetBlackGeneration(), kBlackGeneration, SDF::kNameBG2))
      cur.SetBlackGeneration(gs->GetBlackGeneration());
    if (function_entry(gs->GetUndercolorRemoval(), cur.GetUndercolorRemoval(), kUndercolorRemoval, SDF::kNameUCR2))
      cur.SetUndercolorRemoval(gs->GetUndercolorRemoval());
    if (function_entry(gs->GetHalftone(), cur.GetHalftone(), kHalftone, SDF::kNameHT)) cur.SetHalftone(gs->GetHalftone());
    if (gs->GetTextKnockout() != cur.GetTextKnockout() || forced(kTextKnockout)) {
      PutExt(SDF::kNameTK, SDF::MakeObj<SDF::Bool>(gs->GetTextKnockout()));
      cur.SetTextKnockout(gs->GetTextKnockout());
    }
    if (mp_pending_ext) {
      SDF::Obj* found = FindInIndex(mp_pending_ext);
      // An equal dictionary already exists, so the new one was not listed by FindInIndex and no
      // name refers to it. It can be emptied and filled again for a later element.
      if (found != mp_pending_ext) m_caches.doc_cache.spare = mp_pending_ext;
      m_last_ext_name = AddResource("ExtGState", "G", found, true);
      WriteName(m_last_ext_name);
      WriteOp(" gs");
      mp_pending_ext = nullptr;
    }
  }

  // Comes after the gs operator because a soft mask is placed by the transform in force when gs
  // sets it. `m` is the rest left by the mask step, or the whole transform if that step split
  // nothing off.
  WriteTransform(m, *gs, reset);

  if (gs->GetRenderingIntent() != cur.GetRenderingIntent() || forced(kRenderingIntent)) {
    WritePendingText();
    switch (gs->GetRenderingIntent()) {
      case e_absolute_colorimetric: WriteOp("/AbsoluteColorimetric ri"); break;
      case e_saturation: WriteOp("/Saturation ri"); break;
      case e_perceptual: WriteOp("/Perceptual ri"); break;
      default: WriteOp("/RelativeColorimetric ri"); break;
    }
    cur.SetRenderingIntent(gs->GetRenderingIntent());
  }

  if (!group_same(kColorKinds, &GStateImpl::SameColorValues)) {
    // Stroke first, then fill; the two sides share no values and are settled separately.
    for (const bool fill : {false, true}) {
      const Int32 k_space = fill ? kFillColorSpace : kStrokeColorSpace;
      const Int32 k_color = fill ? kFillColor : kStrokeColor;
      ColorSpace held;
      const ColorSpace& cs = SpaceOf(*gs, fill, held);
      ColorSpace have_held;
      // Refers into the output's record, which the setters below change, so it is read in the
      // comparison and not afterwards.
      const ColorSpace& have = SpaceOf(cur, fill, have_held);
      bool space_written = false;
      if (cs.IsValid() && (!SameSpace(cs, have) || forced(k_space))) {
        // A space written inline in the content (an array, /Pattern) lives as
        // long as a state holds it: the output's state holds it too, since it
        // is compared with later elements' spaces after the reader moved on.
        // Elements may carry a shadow over the reader's state: the operand is
        // looked up behind it.
        if (const std::shared_ptr<SDF::Obj>* operand = ColorSpaceOperandOf(gs, fill)) {
          if (fill) cur.SetFillCSOperand(*operand);
          else cur.SetStrokeCSOperand(*operand);
        }
        if (IsDevice(cs)) {
          // The device operators carry the colour with the space.
          WritePendingText();
          if (fill) cur.SetFillColorSpace(cs);
          else cur.SetStrokeColorSpace(cs);
          // Passed as written and forced: going from a calibrated RGB space to DeviceRGB with the
          // same 1 0 0, the components agree, yet rg must appear because it is what selects the
          // space.
          WriteColor(fill, *gs, true, true);
          continue;
        }
        WriteColorSpace(fill, cs);
        space_written = true;
      }
      WriteColor(fill, *gs, space_written, forced(k_color));
    }
  }

  if (!group_same(kLineKinds, &GStateImpl::SameLineValues)) {
    if (!(gs->GetFlatness() == cur.GetFlatness()) || forced(kFlatness)) {
      WritePendingText();
      WriteNum(gs->GetFlatness());
      WriteOp(" i");
      cur.SetFlatness(gs->GetFlatness());
    }
    if (gs->GetLineCap() != cur.GetLineCap() || forced(kLineCap)) {
      WritePendingText();
      m_writer.WriteInt(gs->GetLineCap());
      WriteOp(" J");
      cur.SetLineCap(gs->GetLineCap());
    }
    if (gs->GetLineJoin() != cur.GetLineJoin() || forced(kLineJoin)) {
      WritePendingText();
      m_writer.WriteInt(gs->GetLineJoin());
      WriteOp(" j");
      cur.SetLineJoin(gs->GetLineJoin());
    }
    if (!(gs->GetLineWidth() == cur.GetLineWidth()) || forced(kLineWidth)) {
      WritePendingText();
      WriteNum(gs->GetLineWidth());
      WriteOp(" w");
      cur.SetLineWidth(gs->GetLineWidth());
    }
    if (!(gs->GetMiterLimit() == cur.GetMiterLimit()) || forced(kMiterLimit)) {
      WritePendingText();
      WriteNum(gs->GetMiterLimit());
      WriteOp(" M");
      cur.SetMiterLimit(gs->GetMiterLimit());
    }
    {
      std::vector<double> want, have;
      gs->GetDashArray(want);
      cur.GetDashArray(have);
      // A pattern of 3 and 2 with phase 0 comes out as "[3 2 ] 0 d"; an empty array gives "[] 0
      // d", a solid line.
      if (want != have || !(gs->GetDashPhase() == cur.GetDashPhase()) || forced(kDashPattern)) {
        WritePendingText();
        m_writer.WriteUChar('[');
        for (double d : want) {
          WriteNum(d);
          m_writer.WriteUChar(' ');
        }
        m_writer.WriteString("] ");
        WriteNum(gs->GetDashPhase());
        WriteOp(" d");
        cur.SetDashPattern(want, gs->GetDashPhase());
      }
    }
    {
      const std::vector<double> want = gs->GetType3GlyphMetrics();
      // d0 takes two numbers and d1 six. A vector of another length, such as the empty one of
      // ordinary content, is passed over even when the kind is forced.
      if ((want != cur.GetType3GlyphMetrics() || forced(kType3GlyphMetrics)) &&
          (want.size() == 2 || want.size() == 6)) {
        WritePendingText();
        for (double d : want) {
          WriteNum(d);
          m_writer.WriteUChar(' ');
        }
        WriteOp(want.size() == 2 ? "d0" : "d1");
        cur.SetType3GlyphMetrics(want);
      }
    }
  }
  // Placed before the return below, since an element's text matrix is needed even when no text
  // attribute changed.
  WriteTextMatrix(e, type);
  if (group_same(kTextKinds, &GStateImpl::SameTextValues)) return;
  // Writes one numeric text attribute if it differs or is forced, and records it through the
  // setter passed in. A NaN differs from itself and is therefore written each time.
  auto number = [&](double want, double have, Int32 kind, const char* op, void (GStateImpl::*set)(double)) {
    if (want == have && !forced(kind)) return;
    WritePendingText();
    WriteNum(want);
    WriteOp(op);
    (cur.*set)(want);
  };
  number(gs->GetCharSpacing(), cur.GetCharSpacing(), kCharSpacing, " Tc", &GStateImpl::SetCharSpacing);
  number(gs->GetWordSpacing(), cur.GetWordSpacing(), kWordSpacing, " Tw", &GStateImpl::SetWordSpacing);
  number(gs->GetHorizontalScale(), cur.GetHorizontalScale(), kHorizontalScale, " Tz",
         &GStateImpl::SetHorizontalScale);
  number(gs->GetLeading(), cur.GetLeading(), kLeading, " TL", &GStateImpl::SetLeading);
  {
    Font held;
    const Font& font = FontOf(*gs, held);
    // Tf sets font and size together, so a change of either writes both. A font without an object
    // cannot be named as a resource; nothing is written then, not even a changed size, and the
    // record keeps its old values.
    if (font.IsValid() && font.GetSDFObj() &&
        (!SameObj(font.GetSDFObj(), cur.HasFont() ? cur.FontRef().GetSDFObj() : nullptr) || forced(kFont) ||
         !(gs->GetFontSize() == cur.GetFontSize()) || forced(kFontSize))) {
      WritePendingText();
      WriteName(AddResource("Font", "F", font.GetSDFObj(), true));
      m_writer.WriteUChar(' ');
      WriteNum(gs->GetFontSize());
      WriteOp(" Tf");
      cur.SetFont(font, gs->GetFontSize());
    }
  }
  if (gs->GetTextRenderMode() != cur.GetTextRenderMode() || forced(kTextRenderMode)) {
    WritePendingText();
    m_writer.WriteInt(gs->GetTextRenderMode());
    WriteOp(" Tr");
    cur.SetTextRenderMode(gs->GetTextRenderMode());
  }
  if (!(gs->GetTextRise() == cur.GetTextRise()) || forced(kTextRise)) {
    WritePendingText();
    WriteNum(gs->GetTextRise());
    WriteOp(" Ts");
    cur.SetTextRise(gs->GetTextRise());
  }
}

}  // namespace PDF
}  // namespace zel
