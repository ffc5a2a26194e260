/*
 * Builds a five-element DeviceN array in a document and wraps it as a ColorSpace.
 * CreateDeviceNForChannels gathers the existing Separation spaces, then pushes the type name,
 * colorant names, alternate, tint function and attributes in that order, since readers find them
 * by position. One Lab-to-CMYK transform serves both the tint function and the new Separation
 * spaces written by WriteNChannelAttributes, so both start from the same conversion.
 */
#include "PDF/Color/DeviceNForChannels.h"

#include <cstring>
#include <memory>

#include "CMS/CMSBase.h"
#include "Common/ColorPt.h"
#include "PDF/Color/ColorHandOver.h"
#include "PDF/Color/DeviceNAttributes.h"
#include "PDF/Color/SepCollector.h"
#include "PDF/Forms/SpotColors.h"
#include "SDF/ObjPut.h"
#include "SDF/Objects.h"
#include "SDF/SDFDoc.h"
#include "SDF/TintTransform.h"

namespace zel {
namespace PDF {
namespace Color {

namespace {
// The CMYK of a Lab colour given as (L / 100, (a + 128) / 256, (b + 128) / 256).
ColorPt EncodedLabToCMYK(const CMS::ColorTransform& t, const double in[3]) {
  ColorPt out(0, 0, 0, 0);
  HandOverColor(out, &t, ColorPt(in[0], in[1], in[2]));
  return out;
}
}  // namespace

void WriteNChannelAttributes(SDF::SDFDoc& doc, SDF::Obj* names, SDF::Obj* attributes,
                             const std::map<std::string, SDF::Obj*>& seps, const std::vector<const double*>& labs,
                             const CMS::ColorTransform* lab_to_cmyk) {
  SDF::Obj* process = doc.CreateIndirectDict();
  SDF::PutName(process, "ColorSpace", "DeviceCMYK");
  SDF::Obj* components = SDF::PutArray(process, "Components");
  for (const char* c : {"Cyan", "Magenta", "Yellow", "Black"})
    SDF::PushBackName(components, c, static_cast<UInt32>(std::strlen(c)));
  SDF::Put(attributes, "Process", process);
  SDF::Obj* colorants = doc.CreateIndirectDict();
  for (UInt32 i = 0; i < names->Size(); ++i) {
    SDF::Obj* n = names->GetAt(i);
    if (!n || !n->IsName()) continue;
    const char* name = n->GetName();
    // Process names are already covered by the Process dictionary, and an alpha channel is no ink,
    // so neither gets a Colorants entry.
    if (IsProcessColorant(name) || !std::strcmp(name, "Alpha")) continue;
    SDF::Obj* sep = nullptr;
    if (auto it = seps.find(name); it != seps.end() && it->second) {
      sep = it->second;
    } else {
      // `i` indexes names and labs alike; a list shorter than the names leaves the rest without a
      // colour.
      const double* lab = i < labs.size() ? labs[i] : nullptr;
      ColorPt cmyk(0, 0, 0, 0);
      if (lab && lab_to_cmyk) {
        // Brings Lab into 0..1: L 50, a 0, b -128 becomes (0.5, 0.5, 0).
        const double in[3] = {lab[0] / 100.0, (lab[1] + 128.0) / 256.0, (lab[2] + 128.0) / 256.0};
        cmyk = EncodedLabToCMYK(*lab_to_cmyk, in);
      }
      sep = CreateSeparationColorSpace(doc, name, cmyk);
    }
    SDF::Put(colorants, SDF::Name(name), sep);
  }
  SDF::Put(attributes, "Colorants", colorants);
  SDF::PutName(attributes, "Subtype", "NChannel");
}

ColorSpace CreateDeviceNForChannels(SDF::SDFDoc& doc, const std::vector<std::string>& names,
                                    const std::vector<const double*>& labs) {
  // Runs before the new objects are created, so the collected spaces are those the document
  // already had.
  SepCollector collector;
  doc.AcceptAll(collector);
  SDF::Obj* cs = doc.CreateIndirectArray();
  SDF::PushBackName(cs, "DeviceN", 7);
  SDF::Obj* name_array = doc.CreateIndirectArray();
  for (std::size_t i = 0; i < names.size(); ++i) {
    const std::string name = names[i].empty() ? "Color" + std::to_string(i) : names[i];
    SDF::PushBackName(name_array, name.data(), static_cast<UInt32>(name.size()));
  }
  cs->PushBack(name_array);
  SDF::PushBackName(cs, "DeviceCMYK", 10);
  // Lab (white point 1, 1, 1) to the engine's default CMYK, when there is
  // an engine and it makes both.
  std::unique_ptr<CMS::ColorProfile> lab_profile;
  // Declared after the profile, so it is destroyed first.
  std::unique_ptr<CMS::ColorTransform> lab_to_cmyk;
  if (CMS::CMSBase* engine = CMS::GetColorManagement()) {
    lab_profile = engine->CreateLabProfile(1, 1, 1);
    CMS::ColorProfile* cmyk = engine->GetDefaultCMYKProfile();
    if (lab_profile && cmyk) lab_to_cmyk = engine->CreateTransform(*lab_profile, *cmyk);
  }
  SDF::TintFunctionRecord rec;
  rec.m_colorants.assign(labs.begin(), labs.end());
  // Gives one entry per name, dropping extra labs and filling missing ones with null.
  rec.m_colorants.resize(names.size(), nullptr);
  if (lab_to_cmyk) {
    const CMS::ColorTransform& t = *lab_to_cmyk;
    // The lambda refers to the transform owned by lab_to_cmyk, so `rec` must not be used after
    // this function returns.
    rec.m_lab_to_cmyk = [&t](const double in[3], double out[4]) {
      const ColorPt c = EncodedLabToCMYK(t, in);
      for (int k = 0; k < 4; ++k) out[k] = c.Get(k);
    };
  }
  rec.m_depth = static_cast<Int32>(names.size());
  cs->PushBack(SDF::CreateTintTransformFunction(doc, rec));
  SDF::Obj* attributes = SDF::PushBackDict(cs);
  // Takes name_array rather than `names`, so a generated name such as Color0 gets its Colorants
  // key too.
  WriteNChannelAttributes(doc, name_array, attributes, collector.m_seps, labs, lab_to_cmyk.get());
  return ColorSpace(cs);
}

}  // namespace Color
}  // namespace PDF
}  // namespace zel
