#include "EMF2PDF/ClipRegion.h"

#include <clipper.hpp>
#include <cmath>
#include <exception>
#include <new>

#include "Common/Exception.h"
#include "Common/LibraryLookup.h"

namespace zel {
namespace EMF {
namespace {

// Clipper's library is opened by the first clip region combined instead of
// being linked: it is a C++ library, and loading it brings the shared C++
// runtime, whose loading and symbol binding every run of the program would
// pay, while only metafiles with clip regions use it. A clipper is made in
// storage of the header's size and worked through the library's exported
// entry points; a member function takes its object as the first argument
// in the C++ binary interface, so each is called as a plain function.
struct ClipperLibrary {
  void (*construct)(void* self, int options) = nullptr;
  void (*destruct)(void* self) = nullptr;
  bool (*add_paths)(ClipperLib::ClipperBase* self, const ClipperLib::Paths& paths, ClipperLib::PolyType type,
                    bool closed) = nullptr;
  bool (*execute)(ClipperLib::Clipper* self, ClipperLib::ClipType type, ClipperLib::Paths& solution,
                  ClipperLib::PolyFillType subject_fill, ClipperLib::PolyFillType clip_fill) = nullptr;
  void (*simplify)(const ClipperLib::Paths& in, ClipperLib::Paths& out, ClipperLib::PolyFillType fill) = nullptr;
};

const ClipperLibrary* LoadClipper() noexcept {
  static ClipperLibrary lib;
  Common::LibraryLookup library(ZEL_CLIPPER_SONAME);
  library.Get(lib.construct, "_ZN10ClipperLib7ClipperC1Ei");
  library.Get(lib.destruct, "_ZN10ClipperLib7ClipperD1Ev");
  library.Get(lib.add_paths, "_ZN10ClipperLib11ClipperBase8AddPathsERKSt6vectorIS1_INS_8IntPointESaIS2_EESaIS4_EENS_8PolyTypeEb");
  library.Get(lib.execute,
              "_ZN10ClipperLib7Clipper7ExecuteENS_8ClipTypeERSt6vectorIS2_INS_8IntPointESaIS3_EESaIS5_EENS_12PolyFillTypeES9_");
  library.Get(lib.simplify, "_ZN10ClipperLib16SimplifyPolygonsERKSt6vectorIS0_INS_8IntPointESaIS1_EESaIS3_EERS5_NS_12PolyFillTypeE");
  return library.Found() ? &lib : nullptr;
}

const ClipperLibrary& Clipper() {
  static const ClipperLibrary* lib = LoadClipper();
  if (lib == nullptr) ZEL_THROW("Clip regions cannot be combined: the polygon clipping library cannot be loaded");
  return *lib;
}

// Pointer checks of the undefined-behaviour sanitizer read the type
// information of the class they check, which lives in the library: the
// few functions that convert or call through a clipper go unchecked.
#define ZEL_CLIPPER_UNCHECKED __attribute__((no_sanitize("vptr")))

// A clipper of the library's, destroyed with its scope.
class ClipperObject {
 public:
  ZEL_CLIPPER_UNCHECKED explicit ClipperObject(const ClipperLibrary& lib) : m_lib(lib) {
    m_lib.construct(m_storage, 0);
    m_clipper = std::launder(reinterpret_cast<ClipperLib::Clipper*>(m_storage));
  }
  ~ClipperObject() { m_lib.destruct(m_storage); }
  ClipperObject(const ClipperObject&) = delete;
  ClipperObject& operator=(const ClipperObject&) = delete;

  ZEL_CLIPPER_UNCHECKED void Add(const ClipperLib::Paths& paths, ClipperLib::PolyType type) {
    // The clipper's base is virtual: the conversion reads its place from
    // the object's own table.
    m_lib.add_paths(static_cast<ClipperLib::ClipperBase*>(m_clipper), paths, type, true);
  }
  ZEL_CLIPPER_UNCHECKED void Execute(ClipperLib::ClipType type, ClipperLib::Paths& solution) {
    m_lib.execute(m_clipper, type, solution, ClipperLib::pftEvenOdd, ClipperLib::pftEvenOdd);
  }

 private:
  const ClipperLibrary& m_lib;
  alignas(ClipperLib::Clipper) unsigned char m_storage[sizeof(ClipperLib::Clipper)];
  ClipperLib::Clipper* m_clipper = nullptr;
};

constexpr double kScale = 1073741824.0;  // 2^30
// Clipper's full range is about 4.6e18; keep well inside it.
constexpr double kLimit = 4.0e18;

bool ToPaths(const ClipRegion& r, ClipperLib::Paths& out) {
  out.clear();
  out.reserve(r.contours.size());
  for (const ClipContour& c : r.contours) {
    ClipperLib::Path p;
    p.reserve(c.size());
    for (const ClipPoint& pt : c) {
      const double x = std::nearbyint(pt.x * kScale), y = std::nearbyint(pt.y * kScale);
      if (!std::isfinite(x) || !std::isfinite(y) || std::fabs(x) > kLimit || std::fabs(y) > kLimit) return false;
      p.emplace_back(static_cast<ClipperLib::cInt>(x), static_cast<ClipperLib::cInt>(y));
    }
    out.push_back(std::move(p));
  }
  return true;
}

void FromPaths(const ClipperLib::Paths& in, ClipRegion& r) {
  r.contours.clear();
  for (const ClipperLib::Path& p : in) {
    if (p.size() < 3) continue;
    ClipContour c;
    c.reserve(p.size());
    for (const ClipperLib::IntPoint& pt : p)
      c.push_back({static_cast<double>(pt.X) / kScale, static_cast<double>(pt.Y) / kScale});
    r.contours.push_back(std::move(c));
  }
}

}  // namespace

void ClipRegion::Combine(const ClipRegion& other, Op op) {
  ClipperLib::Paths a, b, result;
  if (!ToPaths(*this, a) || !ToPaths(other, b)) {
    contours.clear();
    return;
  }
  ClipperLib::ClipType type = ClipperLib::ctIntersection;
  switch (op) {
    case kIntersection: type = ClipperLib::ctIntersection; break;
    case kUnion: type = ClipperLib::ctUnion; break;
    case kXor: type = ClipperLib::ctXor; break;
    case kDifference: type = ClipperLib::ctDifference; break;
  }
  const ClipperLibrary& lib = Clipper();
  try {
    ClipperObject c(lib);
    c.Add(a, ClipperLib::ptSubject);
    c.Add(b, ClipperLib::ptClip);
    c.Execute(type, result);
  } catch (const std::bad_alloc&) {
    throw;
  } catch (const std::exception&) {
    // The kit's own refusal (its exception type is the library's).
    result.clear();
  }
  FromPaths(result, *this);
}

void ClipRegion::SimplifyNonZero() {
  ClipperLib::Paths a, result;
  if (!ToPaths(*this, a)) {
    contours.clear();
    return;
  }
  const ClipperLibrary& lib = Clipper();
  try {
    lib.simplify(a, result, ClipperLib::pftNonZero);
  } catch (const std::bad_alloc&) {
    throw;
  } catch (const std::exception&) {
    result.clear();
  }
  FromPaths(result, *this);
}

void ClipRegion::Offset(double dx, double dy) noexcept {
  for (ClipContour& c : contours)
    for (ClipPoint& p : c) p.x += dx, p.y += dy;
}

}  // namespace EMF
}  // namespace zel
