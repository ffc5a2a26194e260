// JPEG 2000 family files laid down box by box around given code streams:
// JP2 files, Motion JPEG 2000 files with several tracks, and the boxes
// they are made of.
#pragma once

#include <string>
#include <vector>

#include "Common/BasicTypes.h"

namespace zel {
namespace testing_support {
namespace jpx_boxes {

inline std::string Be(UInt64 v, int bytes) {
  std::string s;
  for (int i = bytes - 1; i >= 0; --i) s += static_cast<char>((v >> (8 * i)) & 0xFF);
  return s;
}
inline std::string Box(const char* type, const std::string& body) { return Be(8 + body.size(), 4) + type + body; }

inline const std::string kSignature = Box("jP  ", "\x0D\x0A\x87\x0A");
inline std::string FileType(const char* brand) { return Box("ftyp", std::string(brand, 4) + Be(0, 4) + std::string(brand, 4)); }
inline std::string Enumerated(UInt32 space, const std::string& params = "") {
  return Box("colr", std::string("\x01\x00\x00", 3) + Be(space, 4) + params);
}
inline std::string Profile(const std::string& icc) { return Box("colr", std::string("\x02\x00\x00", 3) + icc); }
inline std::string ImageHeader(UInt32 w, UInt32 h, UInt16 nc) {
  return Box("ihdr", Be(h, 4) + Be(w, 4) + Be(nc, 2) + std::string("\x07\x07\x00\x00", 4));
}
// A JP2 file of one code stream with the given colour box.
inline std::string JP2(const std::string& cs, UInt32 w, UInt32 h, UInt16 nc, const std::string& colr) {
  return kSignature + FileType("jp2 ") + Box("jp2h", ImageHeader(w, h, nc) + colr) + Box("jp2c", cs);
}


// One track of a motion file: its handler, its sample description's type
// and the code streams of its samples (one chunk).
struct Track {
  const char* handler;
  const char* entry;
  std::vector<std::string> samples;
  std::string colr;
};

// A Motion JPEG 2000 file: the samples of every track in the media box,
// the movie box behind it.
inline std::string MotionFile(const std::vector<Track>& tracks) {
  const std::string head = kSignature + FileType("mjp2");
  std::string media;
  std::vector<UInt64> chunk_offsets;
  UInt64 at = head.size() + 8;
  for (const Track& t : tracks) {
    chunk_offsets.push_back(at);
    for (const std::string& s : t.samples) {
      const std::string sample = Box("jp2c", s);
      media += sample;
      at += sample.size();
    }
  }
  std::string moov = Box("mvhd", std::string(100, '\0'));
  for (size_t i = 0; i < tracks.size(); ++i) {
    const Track& t = tracks[i];
    std::string sizes = Be(0, 4) + Be(0, 4) + Be(t.samples.size(), 4);
    for (const std::string& s : t.samples) sizes += Be(8 + s.size(), 4);
    std::string entry_fields(78, '\0');
    const std::string entry = Box(t.entry, entry_fields + Box("jp2h", ImageHeader(16, 10, 3) + t.colr));
    const std::string stbl = Box("stsd", Be(0, 4) + Be(1, 4) + entry) + Box("stsz", sizes) +
                             Box("stco", Be(0, 4) + Be(1, 4) + Be(chunk_offsets[i], 4));
    const std::string hdlr = Box("hdlr", Be(0, 4) + Be(0, 4) + t.handler + std::string(12, '\0'));
    const std::string mdia = Box("mdhd", std::string(24, '\0')) + hdlr + Box("minf", Box("stbl", stbl));
    moov += Box("trak", Box("tkhd", std::string(84, '\0')) + Box("mdia", mdia));
  }
  return head + Box("mdat", media) + Box("moov", moov);
}

}  // namespace jpx_boxes
}  // namespace testing_support
}  // namespace zel
