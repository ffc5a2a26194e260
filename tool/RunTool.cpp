#include "tool/RunTool.h"

#include <unistd.h>

#include <climits>
#include <exception>
#include <sstream>
#include <string>
#include <vector>

#include <boost/algorithm/string/predicate.hpp>
#include <boost/filesystem.hpp>
#include <boost/program_options.hpp>

#include "Common/Exception.h"
#include "Layout/FlowDocument/RC/RichTextAppearance.h"
#include "Layout/FlowOutput/FormToLayoutConverter.h"
#include "PDF/ConfigFile.h"
#include "PDF/Morlex.h"
#include "tool/DocumentConverter.h"

namespace fs = boost::filesystem;
namespace po = boost::program_options;

namespace zel {
namespace dravik {
namespace {

// Exit statuses besides 0 (everything converted) and 1 (bad options).
constexpr int kExitSomethingFailed = 2;  // an input, document or page failed
constexpr int kExitOutputFolder = 3;     // the output folder cannot be made

const char kUsage[] = "Usage: dravik [<options>] file...\n";

const char kExamples[] =
    "\nExamples:\n dravik -o test_out/ex1 \"Vornial DRAVIK User Manual.pdf\"\n"
    " dravik -o test_out/ex2 --svgz --nothumbs --noxmldoc -i .\n"
    " dravik -o test_out/ex3 -p tebrun secret.pdf\n"
    " dravik -o test_out/ex4 --verb 3 --digits 6 -i --pages odd --svgz --noclip box .\n"
    " dravik -o test_out/ex5 --verb 3 --embedimages --pages 1 --svgz --box media .\n\n";

const char kBanner[] =
    "\nZentok DRAVIK V11.9086415.\n"
    "Copyright (c) Vornial. All rights reserved.\n";

void BuildDescription(po::options_description& d, ToolOptions& o) {
  // clang-format off
  d.add_options()
    ("file...", po::value<std::vector<std::string>>(), "A list of folders and/or file names to process.\n")
    ("output,o", po::value<std::string>(), "The output folder used to store modified files. By default, the current working folder will be used to store converted files.\n")
    ("subfolders", "Process all subfolders.\n")
    ("prefix", po::value<std::string>(), "The prefix for the output image file. The output filename will be constructed by concatenating the prefix string, the page number,and the appropriate extension (e.g. myfile_01.svg, myfile_02.svg, etc).The prefix option should be used only for conversion of individual documents. By default, each input filename will be used as a prefix.\n")
    ("digits", po::value<Int32>(&o.m_digits), "The number of digits used in the page counter portion of the output filename.\n")
    ("omit_dtd", "Removes the DTD declaration at the top of SVG file.\n")
    ("pages,a", po::value<std::string>(&o.m_pages)->default_value("-"), "Specifies the list of pages to convert. By default, all pages are converted.\n")
    ("svgz", "Compress output SVG files using SVGZ. By default, generated SVG output is not compressed.\n")
    ("embedimages,i", "Embeds all images. By default, all images are saved as external files.\n")
    ("embedfonts,f", "Write the fonts needed by an SVG file directly into the SVG file itself. By default, fonts are written into separate files that are shared by the SVG page files.\n")
    ("nofonts", "Disables conversion of font data to SVG. By default, all available fonts are converted to SVG.\n")
    ("nounicode", "Disables mapping of text to public Unicode region. Instead text will be converted using a custom encoding. By default, all text is mapped to Unicode.\n")
    ("noglyphhex", "Removes hex escape strings for the unicode attribute of glyph. This is useful when using the --nounicode option and the resulting SVG will be displayed in a web browser as it prevents mismapping of charcodes to glyphs. This option is only applied when fonts are embeded.\n")
    ("preserve_fontnames", "Use the font/font-family naming scheme as obtained from the source file.\n")
    ("svgfonts", "Use SVG fonts instead of Opentype fonts.\n")
    ("flatten", po::value<std::string>()->default_value("fast"), "Used to reduce some PDF content to a simple background image. While flattening tries to preserve vector text, some text might be flattened, especially in simple mode.\n \t off, disable flattening.\n \t fast, will convert content deemed complex to a background image, while trying to preserve vector text, and keeping file size down.\n \t simple, reduces the PDF to two layers; a RGB background image layer and an overlapping vector text layer.\nBy default, fast is used for conversion.\n")
    ("flatten_threshold", po::value<std::string>()->default_value("default"), "For conversions that use --flatten [simple|fast]. Used to control how precise or relaxed text flattening is. Some text can be preserved (not flattened to image) at the expense that the output might not be exactly the same as the input.\n \t very_strict, render (flatten) any text that is clipped or occluded.\n \t strict, render text that are marginally clipped or occluded.\n \t default, render text that are somewhat clipped or occluded.\n \t keep_most, only render text that are seriously clipped or occluded.\n \t keep_all, only render text that are completely occluded, or used as a clipping path.\n")
    ("flatten_dpi,d", po::value<UInt32>(&o.m_flatten_dpi)->default_value(140), "For conversions to .xps, .quv, .html or .epub only. The output resolution, from 1 to 1000, in Dots Per Inch (DPI) at which to render elements which cannot be directly converted. The higher the DPI, the larger the image.\n")
    ("flatten_max_pixels", po::value<UInt32>(&o.m_flatten_max_pixels)->default_value(10000000), "For conversions to .quv, .pdf (with flattening), .html or .epub. Specifies the maximum image size in pixels.")
    ("box,b", po::value<std::string>(&o.m_box)->default_value("crop"), "Specifies the page box/region to use for clipping. Possible values are:\n \t media\n \t crop\n \t trim\n \t bleed\n \t art\nThe default is page crop region.\n")
    ("crop,c", po::value<std::string>(&o.m_crop), "User definable crop box to be used as a top level clip region in the output SVG. By default, the clip region is identical to currently selected page 'box'.\n")
    ("noclip", "Disables page clipping. Any content outside of page boundaries will be visible. By default, all pages are clipped.\n")
    ("noannots", "Disables conversion of form fields and annotations.\n")
    ("op", po::value<std::string>()->default_value("pdfx"), "Specifies if overprint simulation is used. Overprint is a device dependent feature and the results will vary depending on the output color space and supported colorants (i.e. CMYK, CMYK+spot, RGB, etc). Possible values are:\n \t off, overprint is turned off\n \t on, overprint is turned on\n \t pdfx, overprint is turned on only for PDF/X files\nBy default, pdfx is used.\n")
    ("noxmldoc", "Disables generation of the XML wrapper document.\n")
    ("thumbsize", po::value<Int32>(&o.m_thumb_size)->default_value(400), "The maximum dimension of thumbnail image in pixels. Default is 400.\n")
    ("squarethumbs", "Generates square thumbs, whose dimensions are <thumbsize> x <thumbsize>.\n")
    ("nothumbs", "Disables generation of thumbnail images.\n")
    ("individual_char_placement", "Some viewers do not support the default text positioning correctly.  This option works around this issue to place text correctly, but produces verbose output.  This option will override --remove_char_placement.\n")
    ("remove_char_placement", "Disable the output of character positions.  This will produce slightly smaller output files than the default setting, but many viewers do not support the output correctly.\n")
    ("config", po::value<std::string>(&o.m_config), "Load xml file to configure font substitution for missing fonts. By default, tries to load the file \"config.xml\" in the current working directory.\n")
    ("noprompt", "Disables any user input. By default, the application will ask for a valid password if the password is incorrect.\n")
    ("pass,p", po::value<std::string>(), "The password for secured PDF files. Not required if the input document is not secured using the 'open' password.\n")
    ("extension", po::value<std::string>()->default_value(".pdf"), "The default file extension used to process PDF documents. The default extension is \".pdf\".\n")
    ("verb", po::value<Int32>(&o.m_verbosity)->default_value(1), "Set the opt.m_verbosity level to 'arg' (0-2).\n")
    ("version,v", "Print the version information.\n")
    ("help,h", "Print a listing of available options.\n");
  // clang-format on
}

struct Switch {
  const char* name;
  bool ToolOptions::*field;
  bool value;
};

void SetSwitches(const po::variables_map& vm, ToolOptions& o, std::initializer_list<Switch> switches) {
  for (const Switch& s : switches) {
    if (!vm.count(s.name)) continue;
    o.*(s.field) = s.value;
    if (o.m_verbosity > 1) o.Send(2, std::string("'") + s.name + "' parameter: true\n");
  }
}

void SendParameter(const ToolOptions& o, const char* name, const std::string& value) {
  if (o.m_verbosity > 1) o.Send(2, std::string("'") + name + "' parameter: " + value + "\n");
}

// Returns 0 when all values were good, else the exit status.
int HandleOptions(const po::variables_map& vm, ToolOptions& o, std::string& requested_output) {
  if (vm.count("output")) {
    requested_output = vm["output"].as<std::string>();
    SendParameter(o, "output", requested_output);
  }
  SetSwitches(vm, o,
              {{"subfolders", &ToolOptions::m_subfolders, true},
               {"noprompt", &ToolOptions::m_no_prompt, true},
               {"svgz", &ToolOptions::m_svgz, true},
               {"embedimages", &ToolOptions::m_embed_images, true},
               {"omit_dtd", &ToolOptions::m_omit_dtd, true},
               {"nofonts", &ToolOptions::m_no_fonts, true},
               {"svgfonts", &ToolOptions::m_svg_fonts, true},
               {"nounicode", &ToolOptions::m_no_unicode, true},
               {"noglyphhex", &ToolOptions::m_no_glyph_hex, true},
               {"preserve_fontnames", &ToolOptions::m_preserve_fontnames, true},
               {"noclip", &ToolOptions::m_no_clip, true},
               {"noannots", &ToolOptions::m_no_annots, true}});
  if (vm.count("op")) {
    const std::string op = vm["op"].as<std::string>();
    SendParameter(o, "op", op);
    if (op == "off")
      o.m_overprint = OverprintMode::e_off;
    else if (op == "on")
      o.m_overprint = OverprintMode::e_on;
    else if (op == "pdfx")
      o.m_overprint = OverprintMode::e_pdfx;
    else {
      o.Send(1, "Invalid op parameter: '" + op + "' is not one of off, on, pdfx.");
      return 1;
    }
  }
  SetSwitches(vm, o,
              {{"noxmldoc", &ToolOptions::m_xml_wrapper, false},
               {"nothumbs", &ToolOptions::m_thumbnails, false},
               {"squarethumbs", &ToolOptions::m_square_thumbs, true}});
  if (vm.count("flatten")) {
    const std::string v = vm["flatten"].as<std::string>();
    if (boost::iequals(v, "fast"))
      o.m_flatten = FlattenMode::e_fast;
    else if (boost::iequals(v, "simple"))
      o.m_flatten = FlattenMode::e_simple;
    else if (boost::iequals(v, "off"))
      o.m_flatten = FlattenMode::e_off;
    else {
      o.Send(1, "Invalid flatten parameter.");
      return 1;
    }
    static const char* const kNames[] = {"off", "fast", "simple"};
    SendParameter(o, "flatten", kNames[static_cast<Int32>(o.m_flatten)]);
  }
  if (vm.count("flatten_threshold")) {
    const std::string v = vm["flatten_threshold"].as<std::string>();
    SendParameter(o, "flatten_threshold", v);
    static const char* const kThresholds[] = {"very_strict", "strict", "default", "keep_most", "keep_all"};
    Int32 found = -1;
    for (Int32 i = 0; i < 5; ++i)
      if (boost::iequals(v, kThresholds[i])) found = i;
    if (found < 0) {
      o.Send(1, "Invalid flatten_threshold parameter.");
      return 1;
    }
    o.m_flatten_threshold = static_cast<FlattenThreshold>(found);
  }
  SetSwitches(vm, o,
              {{"embedfonts", &ToolOptions::m_embed_fonts, true},
               {"individual_char_placement", &ToolOptions::m_individual_char_placement, true},
               {"remove_char_placement", &ToolOptions::m_remove_char_placement, true}});
  // The password is kept but never shown, whatever the verbosity.
  if (vm.count("pass")) o.m_password = vm["pass"].as<std::string>();
  if (vm.count("extension")) {
    const std::string v = vm["extension"].as<std::string>();
    o.m_extension = UString::FromUtf8StdString(v);
    SendParameter(o, "extension", v);
  }
  if (vm.count("prefix")) {
    const std::string v = vm["prefix"].as<std::string>();
    o.m_prefix = v;
    SendParameter(o, "prefix", v);
  }
  return 0;
}

// An installed program keeps its resource data (the default CMYK profile)
// in a share folder beside its own; a program run from the build tree has
// none and uses the system's.
void AddInstalledResources(const std::string& run_folder) {
#ifdef DRAVIK_RESOURCES_FROM_BIN
  const fs::path folder = (fs::path(run_folder) / DRAVIK_RESOURCES_FROM_BIN).lexically_normal();
  boost::system::error_code ec;
  if (fs::is_directory(folder, ec)) PDF::AddResourcePath(UString::FromUtf8StdString(folder.string()));
#else
  (void)run_folder;
#endif
}

void LoadConfiguration(const ToolOptions& o, const std::string& run_folder) {
  if (o.m_config.empty()) {
    const std::string fallback = run_folder + "/config.xml";
    boost::system::error_code ec;
    if (!fs::exists(fallback, ec)) return;
    try {
      PDF::LoadConfigFile(fallback.c_str());
    } catch (...) {
      // A broken default configuration is ignored.
    }
    return;
  }
  try {
    PDF::LoadConfigFile(o.m_config.c_str());
  } catch (const Common::Exception& e) {
    o.Send(2, "\nFailed to load Morlex xml configuration file. " + o.m_config + ": " + e.GetMessage() + "\n");
  } catch (const std::exception& e) {
    o.Send(2, "\nFailed to load Morlex xml configuration file. " + o.m_config + ": " + e.what() + "\n");
  }
}

int Drive(int argc, char** argv, ToolOptions& o, const std::string& run_folder) {
  o.m_output = fs::initial_path().string();
  po::options_description description("OPTIONS", 80, 40);
  BuildDescription(description, o);
  po::positional_options_description positional;
  positional.add("file...", -1);
  po::variables_map vm;
  po::store(po::command_line_parser(argc, argv).options(description).positional(positional).run(), vm);
  po::notify(vm);

  if (argc <= 1 || vm.count("help")) {
    o.Send(2, kBanner);
    std::ostringstream listing;
    listing << kUsage << "\n" << description << kExamples;
    o.Send(2, listing.str());
    return 0;
  }
  if (vm.count("version")) {
    o.Send(2, kBanner);
    return 0;
  }
  if (!vm.count("file...")) {
    if (o.m_verbosity > 0) o.Send(2, "No input files specified.\n");
    return 0;
  }
  // The library starts only for a run that converts: help, the version and
  // an empty file list need none of it (fonts, colour engine, temporary
  // folder), and are answered in a fraction of the time.
  PDF::Morlex::Initialize();
  // Rich free text without an appearance is laid out by the flow engine.
  Layout::InstallRichTextAppearances();
  // Appearance comparisons record paths as flow drawing content.
  Layout::InstallAppearancePathRecording();
  AddInstalledResources(run_folder);
  std::string requested_output;
  if (const int status = HandleOptions(vm, o, requested_output)) return status;
  const std::vector<std::string> files = vm["file..."].as<std::vector<std::string>>();

  if (!requested_output.empty()) {
    o.m_output = fs::absolute(fs::path(requested_output)).string();
    boost::system::error_code ec;
    if (fs::exists(o.m_output, ec) && !fs::is_directory(o.m_output, ec)) {
      o.Send(1, "Failed to create the output directory: " + o.m_output + " (a file of that name is in the way)");
      return kExitOutputFolder;
    }
    if (!fs::exists(o.m_output, ec)) {
      fs::create_directories(o.m_output, ec);
      if (ec || !fs::is_directory(o.m_output)) {
        o.Send(1, "Failed to create the output directory: " + o.m_output + (ec ? " (" + ec.message() + ")" : ""));
        return kExitOutputFolder;
      }
    }
  }
  LoadConfiguration(o, run_folder);
  if (o.m_verbosity > 0) o.Send(2, "Processing... \n");

  for (const std::string& typed : files) {
    fs::path path = fs::absolute(fs::path(typed));
    boost::system::error_code ec;
    if (!fs::exists(path, ec) && !path.has_extension())
      path = fs::absolute(fs::path(typed + o.m_extension.ConvertToUtf8()));
    if (!fs::exists(path, ec)) {
      if (o.m_verbosity > 0) o.Send(1, "Wrong input filename or path: " + typed);
      o.m_failed = true;
      continue;
    }
    if (fs::is_directory(path))
      ConvertDirectory(path.string(), std::string(), o);
    else
      ConvertFile(path.string(), std::string(), o);
  }
  return o.m_failed ? kExitSomethingFailed : 0;
}

}  // namespace

bool FindRunDirectory(const char* argv0, std::string& run_folder) {
  if (!argv0 || !*argv0) return false;
  char cwd[PATH_MAX];
  if (!::getcwd(cwd, sizeof cwd)) return false;
  std::string program;
  if (std::string(argv0).find('/') != std::string::npos) {
    char resolved[PATH_MAX];
    if (!::realpath(argv0, resolved)) return false;
    program = resolved;
  } else {
    char target[4097];
    const ssize_t n = ::readlink("/proc/self/exe", target, sizeof target - 1);
    if (n <= 0) return false;
    program.assign(target, static_cast<size_t>(n));
  }
  run_folder = fs::path(program).parent_path().string();
  if (run_folder.empty()) run_folder = "/";
  return true;
}

int RunTool(int argc, char** argv, ToolOptions& options, const std::string& run_folder) {
  try {
    return Drive(argc, argv, options, run_folder);
  } catch (const std::exception& e) {
    options.Send(1, e.what());
  } catch (...) {
    options.Send(1, "An unknown error encountered.");
  }
  return options.m_error_code != 0 ? options.m_error_code : 1;
}

}  // namespace dravik
}  // namespace zel
