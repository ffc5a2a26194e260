#include "Layout/FlowOutput/FootnoteAreaStep.h"

#include <algorithm>
#include <cstdint>
#include <utility>

namespace zel {
namespace Layout {
namespace {

UInt32 LimitFor(const FootnotePlacementRecord& r) {
  return static_cast<UInt32>(static_cast<Int64>(r.Count()) - 1 + r.base_count);
}

}  // namespace

void PlaceFootnoteArea(FootnotePlacementRecord& rec, iFootnoteAreaHost& host) {
  FootnoteCollector collector;
  host.GatherReferences(collector);
  const UInt32 gathered = static_cast<UInt32>(collector.References().size());
  const bool floats_ask = collector.SawWrappingFloat();
  host.ClearHiddenSkip();
  if (static_cast<Int64>(rec.base_count) != static_cast<Int64>(host.RegisteredReferences()) - gathered) {
    rec.done = true;
    rec.carried_content = nullptr;
    return;
  }
  host.SetCurrentFootnoteNumber(rec.base_count);
  const Int32 saved_second = host.SecondFootnoteValue();
  host.BeginChild();
  const Int64 avail = host.VerticalRoom();
  const Int32 s = host.BlockSpacing();

  bool accept = false;
  Int32 h = 0;
  switch (rec.state) {
    case 0:
      std::swap(rec.references, collector.MutableReferences());
      if (rec.Count() == 0 && rec.continuation_height == 0) {
        rec.done = true;
        rec.carried_content = nullptr;
        break;
      }
      h = host.LayOutReferences(rec);
      // The limit is a reference index (the base count plus a count): the
      // references gathered are compared in the same terms, so a later page
      // (base above 0) ends the retries as the first one does.
      if (rec.limit != FootnotePlacementRecord::kNoLimit &&
          Int64{rec.base_count} + rec.Count() > Int64{rec.limit}) {
        accept = true;
      } else if (!floats_ask && (host.LayoutVersion() >= 15 || !host.BodyHasCarriedContentOrSection()) &&
                 Int64{s} + h <= avail) {
        accept = true;
      } else {
        host.DiscardChild();
        rec.state = 1;
        rec.height = h;
      }
      break;
    case 1:
      if (rec.Count() <= gathered) {
        h = host.LayOutReferences(rec);
        accept = true;
      } else {
        rec.height = 0;
        rec.state = 2;
        rec.retry = true;
        rec.limit = LimitFor(rec);
      }
      break;
    case 2:
      host.ShrinkChild(s);
      h = host.LayOutReferences(rec);
      if (static_cast<Int64>(host.CurrentFootnoteNumber()) == static_cast<Int64>(host.RegisteredReferences())) {
        rec.limit = FootnotePlacementRecord::kNoLimit;
        rec.state = 3;
        rec.height = h;
      } else {
        host.DiscardChild();
        rec.height = 0;
        rec.retry = false;
        rec.state = 0;
        // Not every note starts beside the full body: the body gives up the
        // room they need to start, so that each reference keeps at least
        // its note's first line on its page and the rest goes on.
        if (!rec.gave_way) {
          const Int32 need = host.StartRoom(rec);
          if (need > 0 && Int64{need} <= avail) {
            rec.gave_way = true;
            rec.state = 3;
            rec.height = need;
            rec.limit = FootnotePlacementRecord::kNoLimit;
          }
        }
      }
      break;
    case 3:
      if (rec.Count() <= gathered) {
        std::swap(rec.references, collector.MutableReferences());
        host.ShrinkChild(s);
        h = host.LayOutReferences(rec);
        accept = true;
      } else if (rec.gave_way && s > 0) {
        // The body that gave way holds fewer references: their notes are
        // laid out when they start in what it leaves, else it gives more.
        std::swap(rec.references, collector.MutableReferences());
        const Int32 need = rec.Count() == 0 ? 0 : host.StartRoom(rec);
        if (need >= 0 && need <= rec.height) {
          if (rec.Count() == 0 && rec.continuation_height == 0) {
            rec.done = true;
            rec.carried_content = nullptr;
            break;
          }
          host.ShrinkChild(s);
          h = host.LayOutReferences(rec);
          accept = true;
        } else if (need > rec.height && Int64{need} <= avail) {
          rec.height = need;
        } else {
          rec.height = 0;
          rec.state = 0;
          rec.limit = LimitFor(rec);
        }
      } else {
        rec.height = 0;
        rec.state = 0;
        rec.retry = false;
        rec.limit = LimitFor(rec);
      }
      break;
    default:
      h = 0;
      accept = true;
      break;
  }
  if (accept) {
    const Int64 y = avail - h + rec.area_y_base;
    rec.carried_content = host.AcceptChild(rec.area_x, static_cast<Int32>(std::clamp<Int64>(y, INT32_MIN, INT32_MAX)));
    host.SetSecondFootnoteValue(saved_second);
    rec.done = true;
  }
  host.TearDownChild();
}

}  // namespace Layout
}  // namespace zel
