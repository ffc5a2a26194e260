#include "Image/TIFFSeparated.h"

#include <cstring>

#include "Common/Exception.h"

namespace zel {
namespace Img {

namespace {
UInt32 Be16(const Byte* p) { return UInt32(p[0]) << 8 | p[1]; }
UInt32 Be32(const Byte* p) { return UInt32(p[0]) << 24 | UInt32(p[1]) << 16 | UInt32(p[2]) << 8 | p[3]; }

void AppendUTF8(std::string& out, UInt32 cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | cp >> 6);
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | cp >> 12);
    out += static_cast<char>(0x80 | (cp >> 6 & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | cp >> 18);
    out += static_cast<char>(0x80 | (cp >> 12 & 0x3F));
    out += static_cast<char>(0x80 | (cp >> 6 & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}
}  // namespace

void ParseUnicodeAlphaNames(const Byte* data, UInt64 size, PsdChannelInfo& info) {
  UInt64 at = 0;
  while (size - at > 4) {
    const UInt64 units = Be32(data + at);
    at += 4;
    if (units > (size - at) / 2) return;
    std::string name;
    for (UInt64 i = 0; i < units; ++i) {
      UInt32 u = Be16(data + at + 2 * i);
      if (u == 0) break;
      if (u >= 0xD800 && u < 0xDC00 && i + 1 < units) {
        const UInt32 lo = Be16(data + at + 2 * (i + 1));
        if (lo >= 0xDC00 && lo < 0xE000) {
          u = 0x10000 + ((u - 0xD800) << 10) + (lo - 0xDC00);
          ++i;
        }
      }
      AppendUTF8(name, u);
    }
    info.spot_names.push_back(std::move(name));
    at += 2 * units;
  }
}

void ParseAlternateSpotColors(const Byte* data, UInt64 size, PsdChannelInfo& info) {
  if (size < 4) return;
  const UInt64 n = Be16(data + 2);
  if (size < 4 + 14 * n) return;
  UInt32 positions = 0;
  for (UInt64 i = 0; i < n; ++i) {
    const Byte* r = data + 4 + 14 * i;
    const UInt32 id = Be32(r) & 0xFFFF;
    if (id == 0) continue;
    if (info.id_to_position.size() < id) info.id_to_position.resize(id, -1);
    Int32& pos = info.id_to_position[id - 1];
    if (pos < 0) pos = static_cast<Int32>(positions++);
    if (Be16(r + 4) == 7) {
      if (info.colors.size() <= static_cast<std::size_t>(pos)) info.colors.resize(static_cast<std::size_t>(pos) + 1);
      const auto comp = [&](int k) { return static_cast<Int16>(Be16(r + 6 + 2 * k)) / 100.0; };
      info.colors[static_cast<std::size_t>(pos)] = {comp(0), comp(1), comp(2)};
    }
  }
}

void ParsePhotoshopResources(const Byte* data, UInt64 size, PsdChannelInfo& info) {
  UInt64 at = 0;
  while (data && size - at >= 12) {
    const Byte* b = data + at;
    if (std::memcmp(b, "8BIM", 4) != 0) return;
    const UInt32 id = Be16(b + 4);
    UInt64 p = at + 6;
    const UInt64 name_len = data[p];
    UInt64 name_total = (1 + name_len + 1) & ~UInt64(1);
    if (name_total > size - p) return;
    p += name_total;
    if (size - p < 4) return;
    const UInt64 data_size = Be32(data + p);
    p += 4;
    if (data_size > size - p) return;
    if (id == 1045) ParseUnicodeAlphaNames(data + p, data_size, info);
    if (id == 1067) ParseAlternateSpotColors(data + p, data_size, info);
    p += (data_size + 1) & ~UInt64(1);
    if (p > size) return;
    at = p;
  }
}

std::vector<std::string> SplitInkNames(const char* text, UInt64 size, UInt32 count) {
  std::vector<std::string> names;
  UInt64 at = 0;
  for (UInt32 i = 0; i < count; ++i) {
    UInt64 end = at;
    while (end < size && text[end] != '\0') ++end;
    names.emplace_back(at < size ? std::string(text + at, end - at) : std::string());
    at = end < size ? end + 1 : size;
  }
  return names;
}

SeparatedPage DescribeSeparatedPage(const SeparatedTags& tags) {
  SeparatedPage page;
  PsdChannelInfo psd;
  if (tags.photoshop) ParsePhotoshopResources(tags.photoshop, tags.photoshop_size, psd);
  const UInt32 extras = static_cast<UInt32>(tags.extra_kinds.size());
  UInt32 first_remaining = 0;
  if (tags.ink_set == 2) {
    page.num_comps = tags.number_of_inks;
    if (tags.has_ink_names)
      page.ink_names = SplitInkNames(tags.ink_names.data(), tags.ink_names.size(), tags.number_of_inks);
    page.color_kind = 4;
  } else {
    ZEL_VERIFY_AT(tags.spp >= 4, __LINE__, "Image/TIFFImage", "TIFF2Image",
                  "Separated CMYK image must have at least 4 channels");
    page.ink_names = {"Cyan", "Magenta", "Yellow", "Black"};
    page.num_comps = 4;
    if (extras == 1 && tags.extra_kinds[0] == 0) {
      page.ink_names.emplace_back("Alpha");
      first_remaining = 1;
      page.color_kind = 2;
    } else if (extras > 1 && tags.extra_kinds[0] == 0) {
      page.color_kind = 4;
    } else {
      page.color_kind = 2;
    }
  }
  page.spot_colors.resize(page.ink_names.size());
  UInt32 separation_counter = 0;
  bool alpha_named = false;
  for (UInt32 i = first_remaining; i < extras; ++i) {
    if (tags.extra_kinds[i] == 0) {
      if (page.ink_names.size() > UInt64(i) + 4) continue;
      const UInt32 index = static_cast<UInt32>(page.ink_names.size());
      if (i < psd.spot_names.size() && !psd.spot_names[i].empty()) {
        page.ink_names.push_back(psd.spot_names[i]);
        page.invert.push_back(index);
      } else {
        page.ink_names.push_back("separation_" + std::to_string(separation_counter++));
      }
      if (i < psd.colors.size()) {
        page.spot_colors.push_back(std::make_unique<LabColor>(psd.colors[i]));
      } else {
        page.spot_colors.emplace_back();
      }
    } else if (!alpha_named) {
      alpha_named = true;
      page.ink_names.emplace_back("Alpha");
      page.spot_colors.emplace_back();
    } else {
      page.remove.push_back(tags.spp - extras + i);
    }
  }
  ZEL_VERIFY_AT(page.ink_names.size() >= page.num_comps, __LINE__, "Image/TIFFImage", "TIFF2Image",
                "mismatched inks and component numbers");
  page.num_comps = static_cast<UInt32>(page.ink_names.size());
  page.has_alpha = !page.ink_names.empty() && page.ink_names.back() == "Alpha";
  return page;
}

}  // namespace Img
}  // namespace zel
