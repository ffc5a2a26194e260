// Converting a 4-megapixel buffer to RGB through the colour spaces (CMYK,
// Lab and ICC-based RGB) against Little CMS's own cmsDoTransform on the same
// buffer with the same transform. The "ratio" counter is peer time over our
// time (1 means as fast as the peer).
#include <benchmark/benchmark.h>
#include <lcms2.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "CMS/CMSBase.h"
#include "CMS/LittleCMS.h"
#include "PDF/Color/ICC.h"
#include "PDF/Color/Lab.h"
#include "PDF/ColorSpace.h"
#include "SDF/Indirect.h"
#include "SDF/SDFDoc.h"
#include "tests/support/PdfBuilder.h"

namespace {

using namespace zel;

constexpr UInt32 kPixels = 2048 * 2048;

// The first save, with a null buffer, only reports the size; the second writes the profile.
std::string SRGBProfileBytes() {
  cmsHPROFILE h = cmsCreate_sRGBProfile();
  cmsUInt32Number size = 0;
  cmsSaveProfileToMem(h, nullptr, &size);
  std::string bytes(size, '\0');
  cmsSaveProfileToMem(h, bytes.data(), &size);
  cmsCloseProfile(h);
  return bytes;
}

// Holds the document and the three colour spaces under test. The spaces are declared after doc and
// so are destroyed before it, as two of them are made from its objects.
struct Setup {
  std::unique_ptr<SDF::SDFDoc> doc;
  PDF::ColorSpace cmyk, lab, icc;
  Setup() {
    // Selected before the spaces are made, so that both sides of the comparison use Little CMS.
    CMS::SetColorManagement(CMS::e_little_cms);
    testing_support::PdfBuilder b;
    b.Object(1, "<< /Type /Catalog /Pages 2 0 R >>");
    b.Object(2, "<< /Type /Pages /Kids [] /Count 0 >>");
    // The white point must stay equal to the one in PeerTransform, or the two sides would compute
    // different conversions.
    b.Object(10, "[/Lab << /WhitePoint [0.9505 1 1.089] >>]");
    b.Object(11, "[/ICCBased 12 0 R]");
    b.Stream(12, "/N 3", SRGBProfileBytes());
    const std::string bytes = b.FinishClassic("/Root 1 0 R");
    doc = std::make_unique<SDF::SDFDoc>(bytes.data(), bytes.size(), false);
    cmyk = PDF::ColorSpace::CreateDeviceCMYK();
    lab = PDF::ColorSpace(doc->GetObj(10));
    icc = PDF::ColorSpace(doc->GetObj(11));
  }
};

Setup& Shared() {
  static Setup s;
  return s;
}

std::vector<Byte> Samples(UInt32 comps) {
  std::vector<Byte> v(static_cast<std::size_t>(kPixels) * comps);
  UInt32 x = 12345;
  // Takes the top byte because the low bits of such a generator repeat after short periods.
  for (Byte& b : v) b = static_cast<Byte>((x = x * 1103515245u + 12345u) >> 24);
  return v;
}

// The peer: a Little CMS transform made directly from the same profiles.
cmsHTRANSFORM PeerTransform(int kind) {
  cmsHPROFILE rgb = cmsCreate_sRGBProfile();
  cmsHPROFILE src = nullptr;
  cmsUInt32Number format = TYPE_RGB_8;
  if (kind == 0) {
    // Opens the default CMYK profile that the library itself finds. If that fails, src stays null,
    // the function returns null and the benchmark is skipped with an error.
    src = cmsOpenProfileFromFile(CMS::LittleCMS::FindDefaultCMYKProfilePath().c_str(), "r");
    format = TYPE_CMYK_8;
  } else if (kind == 1) {
    const cmsCIEXYZ white{0.9505, 1, 1.089};
    cmsCIExyY xyy;
    // The Lab profile call wants the white point as xyY: 0.9505, 1, 1.089 becomes x 0.3127, y
    // 0.3290 and Y 1.
    cmsXYZ2xyY(&xyy, &white);
    src = cmsCreateLab2Profile(&xyy);
    format = TYPE_Lab_8;
  } else {
    const std::string bytes = SRGBProfileBytes();  // what the document embeds
    // Little CMS copies the block when it opens a profile for reading, so bytes may go out of
    // scope before the transform is made.
    src = cmsOpenProfileFromMem(bytes.data(), static_cast<cmsUInt32Number>(bytes.size()));
  }
  cmsHTRANSFORM t = src ? cmsCreateTransform(src, format, rgb, TYPE_RGB_8, INTENT_PERCEPTUAL, 0) : nullptr;
  // A finished transform no longer needs its profiles, so both can be closed here. The caller
  // deletes the transform.
  if (src) cmsCloseProfile(src);
  cmsCloseProfile(rgb);
  return t;
}

const PDF::ColorSpace& SpaceOf(int kind) {
  Setup& s = Shared();
  return kind == 0 ? s.cmyk : kind == 1 ? s.lab : s.icc;
}

void BM_ColorConvertToRGB(benchmark::State& state) {
  const int kind = static_cast<int>(state.range(0));
  const PDF::ColorSpace& cs = SpaceOf(kind);
  const UInt32 comps = static_cast<UInt32>(cs.GetComponentNum());
  const std::vector<Byte> in = Samples(comps);
  std::vector<Byte> out(static_cast<std::size_t>(kPixels) * 3);
  cmsHTRANSFORM peer_transform = PeerTransform(kind);
  if (!peer_transform) {
    state.SkipWithError("no peer transform");
    return;
  }
  cs.Convert2RGB(in.data(), static_cast<UInt32>(in.size()), out.data());  // builds lazy transforms
  double ours = 0, peer = 0;
  for (auto _ : state) {
    // Both conversions run in each iteration, so a change in machine speed affects the two alike.
    // The peer writes over our output in the same buffer.
    auto a = std::chrono::steady_clock::now();
    // This length is in bytes, while cmsDoTransform counts pixels: 16777216 against 4194304 for
    // CMYK.
    cs.Convert2RGB(in.data(), static_cast<UInt32>(in.size()), out.data());
    auto b = std::chrono::steady_clock::now();
    cmsDoTransform(peer_transform, in.data(), out.data(), kPixels);
    auto c = std::chrono::steady_clock::now();
    ours += std::chrono::duration<double>(b - a).count();
    peer += std::chrono::duration<double>(c - b).count();
    benchmark::DoNotOptimize(out.data());
  }
  cmsDeleteTransform(peer_transform);
  // A peer time of 30 ms against 20 ms of ours gives 1.5.
  state.counters["ratio"] = ours > 0 ? peer / ours : 0;
  state.SetLabel(kind == 0 ? "DeviceCMYK" : kind == 1 ? "Lab" : "ICC RGB");
}
// The argument is the kind: 0 for CMYK, 1 for Lab, 2 for ICC. The time reported by the framework
// covers both conversions together, so the comparison is in the ratio counter.
BENCHMARK(BM_ColorConvertToRGB)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->Iterations(10);

}  // namespace
