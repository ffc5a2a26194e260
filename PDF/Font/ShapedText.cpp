/*
 * Runs a composite font's program through the text shaper and keeps the positioned glyphs in a
 * result object. GetShapedText picks the font data, reads it fully into memory, opens a face on it
 * and chooses the features by whether glyph ids can serve as CIDs. Cases that cannot be shaped
 * return an empty result with a reason, while a missing descriptor or empty font data throws. The
 * result holds its own copy of the records, so it does not depend on the face.
 */
#include "PDF/Font/ShapedText.h"

#include <cstring>
#include <memory>

#include "Common/AlignedBuffer.h"
#include "Common/Exception.h"
#include "Filters/FilterReader.h"
#include "FontSupport/FreeTypeFace.h"
#include "FontSupport/FreeTypeLibrary.h"
#include "FontSupport/TextShaper.h"
#include "PDF/Font/FontImpl.h"
#include "SDF/Name.h"
#include "SDF/Obj.h"

namespace zel {
namespace PDF {

namespace {
// Tied to the face size and the 0.0625 factor in GetShapedText: 1000 pixels * 64 / 16 = 4000.
// Changing one of them means changing the others.
constexpr double kPositionScale = 4000;
constexpr UInt32 kReadStep = 2048;

// Shaper feature numbers.
enum : UInt32 {
  kLiga = 1,
  kRlig = 2,
  kDlig = 3,
  kCcmp = 11,
  kLocl = 12,
  kMark = 13,
  kMkmk = 14,
  kKern = 17,
  kCalt = 18,
};

RefCountedPtr<iShapedText> MakeResult(const UString& text, const Font& font,
                                      const FontSupport::ShapedGlyph* records, UInt32 count, Int32 status,
                                      Int32 reason) {
  return RefCountedPtr<iShapedText>(
      new ShapedTextImpl(text, font, records, count, kPositionScale, status, reason));
}
}  // namespace

ShapedTextImpl::ShapedTextImpl(const UString& text, const Font& font, const FontSupport::ShapedGlyph* records,
                               UInt32 count, double scale, Int32 status, Int32 reason)
    : m_text(text), m_font(font), m_scale(scale), m_status(status), m_reason(reason) {
  // Copied because the result outlives the face and shaper that produced the records.
  if (records && count) m_records.assign(records, records + count);
  for (UInt32 i = 0; i < m_records.size(); ++i) {
    // A record with glyph -1 and count 0 is a placeholder and gets no index. If the second of
    // three records is one, m_glyphs is {0, 2} and the caller's glyph 1 is record 2.
    if (m_records[i].glyph != -1 || m_records[i].count != 0) m_glyphs.push_back(i);
  }
}

// The index counts visible glyphs, not records, so it is checked against m_glyphs and then
// translated.
const FontSupport::ShapedGlyph& ShapedTextImpl::At(UInt32 index) const {
  ZEL_VERIFY(index < m_glyphs.size(), "Index out of range");
  return m_records[m_glyphs[index]];
}

UInt32 ShapedTextImpl::GetGlyph(UInt32 index) const { return static_cast<UInt32>(At(index).glyph); }
double ShapedTextImpl::GetGlyphXPos(UInt32 index) const { return At(index).x; }
double ShapedTextImpl::GetGlyphYPos(UInt32 index) const { return At(index).y; }

FontFileInfo GetFontFile(const Font& font) {
  Font f = font;
  if (f.GetType() == Font::e_Type0) f = f.GetDescendant();
  SDF::Obj* font_descriptor = f.IsValid() ? f.GetDescriptor() : nullptr;
  ZEL_VERIFY(font_descriptor, "Font missing FontDescriptor");
  FontFileInfo info;
  // The first key present wins. A descriptor with none of them is no error: found stays false and
  // the caller decides.
  for (const char* key : {"FontFile", "FontFile2", "FontFile3"}) {
    if (SDF::Obj* file = font_descriptor->FindObj(key)) {
      info.found = true;
      info.key = key;
      info.file = file;
      break;
    }
  }
  return info;
}

UInt64 ReadAllToBuffer(Filters::FilterReader& reader, AlignedBufferStorage<Byte>& out) {
  UInt64 total = 0;
  for (;;) {
    const UInt64 wanted = total + kReadStep;
    // Tested before the buffer grows, so the narrowing to UInt32 below cannot cut the size.
    if (wanted > kMaxBufferBytes) {
      throw StorageCapacityException("HaveEnoughBytes(new_cap, tItemMover::kItemBytes)", __LINE__,
                                     "PDF/Font/ShapedText", "ReadAllToBuffer",
                                     "required buffer exceeds maximum size", Common::Exception::Code(0));
    }
    out.Resize(static_cast<UInt32>(wanted));
    const std::size_t got = reader.Read(out.Data() + total, kReadStep);
    total += got;
    // A short read counts as the end. 5000 bytes take reads of 2048, 2048 and 904; 4096 bytes need
    // a third read that returns 0.
    if (got < kReadStep) break;
  }
  // Cuts off the unused part of the last step, so the buffer's size equals the bytes read.
  out.Resize(static_cast<UInt32>(total));
  return total;
}

RefCountedPtr<iShapedText> Font::GetShapedText(const UString& text) const {
  if (GetType() != e_Type0) {
    return MakeResult(text, *this, nullptr, 0, iShapedText::e_unshaped, iShapedText::e_unsupported_font_type);
  }
  Filters::Filter::Ptr data;
  const FontFileInfo info = GetFontFile(*this);
  // A program under "FontFile" is passed over, and so is an entry that is no stream; both go on to
  // the substitute font's data below.
  if (info.found && info.file && std::strcmp(info.key, "FontFile") != 0) {
    SDF::Obj* stream = info.file->Resolve();
    if (stream && stream->IsStream()) data = stream->GetDecodedStream();
  }
  if (!data) data = GetSubstFontData();
  if (!data) return MakeResult(text, *this, nullptr, 0, iShapedText::e_unshaped, iShapedText::e_no_font_data);

  FontImpl* impl = GetImpl();
  // With an identity map a glyph id is also the CID, so glyphs the shaper substitutes can still be
  // named in the font's text. Without an implementation object the limited mode is used.
  const bool full = impl && impl->IsCIDToGIDMapIdentity();

  AlignedBufferStorage<Byte> read;
  {
    Filters::FilterReader reader(*data);
    ReadAllToBuffer(reader, read);
  }
  ZEL_VERIFY(read.Size() > 0, "Unable to read font data");

  // Shared ownership lets the face hold on to the bytes, since FreeType reads from a memory font
  // for as long as the face is open.
  auto bytes = std::make_shared<AlignedBuffer>();
  bytes->Allocate(read.Size());
  std::memcpy(bytes->Data(), read.Data(), read.Size());

  // A private library: the face and shaper belong to this call alone.
  FT::FreeTypeLibrary library;
  auto face = std::make_unique<FT::FreeTypeFace>(&library, bytes, FT::FreeTypeFace::SizeAndResolution{64000, 72});
  FontSupport::TextShaper& shaper = face->GetTextShaper();

  FontSupport::FeatureSet features;
  if (full) {
    for (UInt32 n : {kLiga, kRlig, kDlig, kCalt, kLocl, kKern, kMark, kCcmp, kMkmk}) features.Enable(n);
  } else {
    // Substituted glyphs have no CID of their own: only move glyphs.
    for (UInt32 n : {kLiga, kRlig, kDlig, kCalt, kLocl, kCcmp}) features.Disable(n);
    // Mark placement and kerning shift glyphs without replacing them, so they work in both modes.
    for (UInt32 n : {kMark, kMkmk, kKern}) features.Enable(n);
  }
  FontSupport::ShapingContext context;
  // Kept in a named variable because StringRef only refers to the characters, which must last
  // through the Shape call.
  const std::string utf8 = text.ConvertToUtf8();
  // 26.6 units at 1000 pixels per em, times 1/16: positions in 1/4000 em.
  const FontSupport::ShapedRun run = shaper.Shape(context, StringRef(utf8), {0, 0}, {0, 0}, 0.0625, 0.0625,
                                                  context.GetFeatureArray(features), false);
  RefCountedPtr<iShapedText> result =
      full ? MakeResult(text, *this, run.glyphs, run.glyph_count, iShapedText::e_full_shaping,
                        iShapedText::e_no_reason)
           : MakeResult(text, *this, run.glyphs, run.glyph_count, iShapedText::e_positioning_only,
                        iShapedText::e_glyph_ids_not_cids);
  // Comes after the result is built, because the run's glyph records are reached by pointer and
  // have been copied by now.
  face.reset();
  return result;
}

}  // namespace PDF
}  // namespace zel
