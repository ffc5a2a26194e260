// Runs the converter over metafile bytes in a fresh document and gives the
// form's content text, with the converter kept for inspection.
#pragma once

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "Common/UString.h"
#include "EMF2PDF/EMF_ConvertBase.h"
#include "PDF/Font/FontConfigSetup.h"
#include "Filters/FilterReader.h"
#include "PDF/ElementWriter.h"
#include "SDF/Name.h"
#include "SDF/Obj.h"
#include "SDF/SDFDoc.h"

namespace zel {
namespace EMF {
namespace test {

// Fontconfig as library start-up would set it up (the first call counts),
// shut down at exit as library termination does.
inline void StartFonts() {
  static const bool started = [] {
    PDF::StartFontConfigSetup(UString(), {});
    std::atexit([] { PDF::ShutdownFontConfig(); });
    return true;
  }();
  (void)started;
}

inline std::string StreamText(SDF::Obj* stream) {
  Filters::Filter::Ptr f = stream->Resolve()->GetDecodedStream();
  Filters::FilterReader r(*f);
  std::string out;
  for (int c; (c = r.Get()) >= 0;) out.push_back(static_cast<char>(c));
  return out;
}

// A converter with its own document and writer; Play walks the bytes.
struct Player {
  std::string file;  // the target document's bytes, when it has any
  std::unique_ptr<SDF::SDFDoc> owned;
  SDF::SDFDoc& doc;
  EMF_FontManager fonts;
  PDF::ElementWriter writer;
  EMF_ConvertSettings settings;
  std::unique_ptr<EMF_ConvertBase> conv;
  bool result = false;
  std::string content;

  Player() : owned(std::make_unique<SDF::SDFDoc>()), doc(*owned) { Init(); }
  explicit Player(std::string pdf)
      : file(std::move(pdf)), owned(std::make_unique<SDF::SDFDoc>(file.data(), file.size())), doc(*owned) {
    Init();
  }
  void Init() {
    StartFonts();
    settings.target[2] = 1, settings.target[3] = 1;
    settings.keep_aspect = false;
  }
  Player& Play(const std::vector<uint8_t>& bytes) {
    conv = std::make_unique<EMF_ConvertBase>(fonts, writer, doc, settings);
    writer.Begin(doc, false);
    result = conv->EnumEMF(bytes.data(), bytes.size());
    stream = writer.End();
    content = StreamText(stream);
    return *this;
  }
  SDF::Obj* stream = nullptr;
};

// The /BM names of the stream's ExtGState resources, space separated.
inline std::string BlendModes(SDF::Obj* stream) {
  std::string out;
  SDF::Obj* res = stream->Resolve()->FindObj("Resources");
  SDF::Obj* ext = res ? res->Resolve()->FindObj("ExtGState") : nullptr;
  if (!ext) return out;
  ext = ext->Resolve();
  for (auto it = ext->DictBegin(); it != ext->DictEnd(); ++it) {
    SDF::Obj* bm = it->second->Resolve()->FindObj("BM");
    if (bm && bm->IsName()) out += std::string(bm->GetName()) + " ";
  }
  return out;
}

// The one XObject the content uses (null when none or several).
inline SDF::Obj* OnlyXObject(SDF::Obj* stream) {
  SDF::Obj* res = stream->Resolve()->FindObj("Resources");
  SDF::Obj* xo = res ? res->Resolve()->FindObj("XObject") : nullptr;
  if (!xo || xo->Resolve()->Size() != 1) return nullptr;
  return xo->Resolve()->DictBegin()->second->Resolve();
}

// The fill opacities (/ca) of the stream's graphics states, each cut to
// `chars` characters, space separated.
inline std::string FillAlphas(SDF::Obj* stream, size_t chars) {
  std::string out;
  SDF::Obj* res = stream->Resolve()->FindObj("Resources");
  SDF::Obj* ext = res ? res->Resolve()->FindObj("ExtGState") : nullptr;
  if (!ext) return out;
  for (auto it = ext->Resolve()->DictBegin(); it != ext->Resolve()->DictEnd(); ++it) {
    SDF::Obj* ca = it->second->Resolve()->FindObj("ca");
    if (ca && ca->IsNumber()) out += std::to_string(ca->GetNumber()).substr(0, chars) + " ";
  }
  return out;
}

inline size_t Count(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

}  // namespace test
}  // namespace EMF
}  // namespace zel
