/*
 * Keeps the predefined names in one constant character block and finds them in both directions: a
 * key gives its text through an offset table, and a text gives its stored pointer through a hash
 * index. The compiler builds the index from the same block and offsets, so nothing has to be set
 * up before the first call. Lookup hashes the caller's bytes exactly as the index builder hashed
 * the table texts, then compares length and words before it answers. Both directions return the
 * same address for the same name, so callers can compare names by pointer. The data is constant
 * and can be read from several threads without a lock.
 */
#include "SDF/PredefinedNames.h"

#include <bit>
#include <cstdint>
#include <cstring>
#include <type_traits>

namespace zel {
namespace SDF {

namespace {

// Every predefined text with its terminating zero, one after the other, so
// that a pointer into this array identifies an interned text.
constexpr char kText[] =
    ".notdef\0"
    "1.4\0"
    "A\0"
    "A85\0"
    "AA\0"
    "AC\0"
    "AESV2\0"
    "AESV3\0"
    "AHx\0"
    "AIS\0"
    "AP\0"
    "AS\0"
    "ASCII85Decode\0"
    "ASCIIHexDecode\0"
    "AbsoluteColorimetric\0"
    "AcroForm\0"
    "Action\0"
    "ActualText\0"
    "All\0"
    "AllOff\0"
    "AllOn\0"
    "Alpha\0"
    "Alt\0"
    "Alternate\0"
    "AlternatePresentations\0"
    "Alternates\0"
    "Angle\0"
    "Annot\0"
    "Annots\0"
    "AntiAlias\0"
    "AnyOff\0"
    "AnyOn\0"
    "ArtBox\0"
    "Ascent\0"
    "AuthEvent\0"
    "Author\0"
    "AvgWidth\0"
    "B\0"
    "BBox\0"
    "BC\0"
    "BE\0"
    "BEI\0"
    "BG\0"
    "BG2\0"
    "BM\0"
    "BPC\0"
    "BS\0"
    "Background\0"
    "BaseEncoding\0"
    "BaseFont\0"
    "BaseState\0"
    "Before\0"
    "BitsPerComponent\0"
    "BitsPerCoordinate\0"
    "BitsPerFlag\0"
    "BitsPerSample\0"
    "Bl\0"
    "BlackIs1\0"
    "BlackPoint\0"
    "BleedBox\0"
    "BlockAlign\0"
    "Border\0"
    "Bounds\0"
    "BoxColorInfo\0"
    "Btn\0"
    "ByteRange\0"
    "C\0"
    "C0\0"
    "C1\0"
    "CA\0"
    "CCF\0"
    "CCITTFaxDecode\0"
    "CF\0"
    "CFM\0"
    "CIDFontType0\0"
    "CIDFontType0C\0"
    "CIDFontType2\0"
    "CIDSet\0"
    "CIDSystemInfo\0"
    "CIDToGIDMap\0"
    "CL\0"
    "CMYK\0"
    "CMap\0"
    "CMapName\0"
    "CO\0"
    "CP\0"
    "CS\0"
    "Cap\0"
    "CapHeight\0"
    "Caret\0"
    "Catalog\0"
    "Category\0"
    "Center\0"
    "Centered\0"
    "Ch\0"
    "CharProcs\0"
    "CharSet\0"
    "Circle\0"
    "ClassMap\0"
    "Cloudy\0"
    "ColSpan\0"
    "ColorSpace\0"
    "ColorTransform\0"
    "Colorants\0"
    "Colors\0"
    "Columns\0"
    "Components\0"
    "Computer\0"
    "Contents\0"
    "Coords\0"
    "Count\0"
    "Courier\0"
    "Courier-Bold\0"
    "Courier-BoldOblique\0"
    "Courier-Oblique\0"
    "CreationDate\0"
    "Creator\0"
    "CropBox\0"
    "CropRect\0"
    "Crypt\0"
    "D\0"
    "DA\0"
    "DCT\0"
    "DCTDecode\0"
    "DP\0"
    "DR\0"
    "DS\0"
    "DV\0"
    "DW\0"
    "DW2\0"
    "DamagedRowsBeforeError\0"
    "Decode\0"
    "DecodeParms\0"
    "Default\0"
    "DefaultCMYK\0"
    "DefaultForPrinting\0"
    "DefaultGray\0"
    "DefaultRGB\0"
    "Desc\0"
    "DescendantFonts\0"
    "Descent\0"
    "Dest\0"
    "DestOutputProfile\0"
    "DestOutputProfileRef\0"
    "Dests\0"
    "DeviceCMYK\0"
    "DeviceGray\0"
    "DeviceN\0"
    "DeviceRGB\0"
    "Differences\0"
    "DigestLocation\0"
    "DigestMethod\0"
    "DigestValue\0"
    "Dither\0"
    "DocMDP\0"
    "DocOpen\0"
    "Domain\0"
    "Dur\0"
    "E\0"
    "EF\0"
    "EFOpen\0"
    "EarlyChange\0"
    "EmbeddedFiles\0"
    "Encode\0"
    "EncodedByteAlign\0"
    "Encoding\0"
    "Encrypt\0"
    "EncryptMetadata\0"
    "End\0"
    "EndIndent\0"
    "EndOfBlock\0"
    "EndOfLine\0"
    "Event\0"
    "ExtGState\0"
    "Extend\0"
    "Extends\0"
    "F\0"
    "FB\0"
    "FDF\0"
    "FDecodeParms\0"
    "FFilter\0"
    "FG\0"
    "FRM\0"
    "FS\0"
    "FT\0"
    "Ff\0"
    "Fields\0"
    "Figure\0"
    "FileAttachment\0"
    "FileSpec\0"
    "Filespec\0"
    "Filter\0"
    "Filters\0"
    "First\0"
    "FirstChar\0"
    "Fit\0"
    "FitB\0"
    "FitBH\0"
    "FitBV\0"
    "FitH\0"
    "FitR\0"
    "FitV\0"
    "Fl\0"
    "Flags\0"
    "FlateDecode\0"
    "Fo\0"
    "Font\0"
    "FontBBox\0"
    "FontDescriptor\0"
    "FontFamily\0"
    "FontFile\0"
    "FontFile2\0"
    "FontFile3\0"
    "FontMatrix\0"
    "FontName\0"
    "FontSize\0"
    "FontStretch\0"
    "FontWeight\0"
    "Form\0"
    "FormType\0"
    "FreeText\0"
    "Frequency\0"
    "FullScreen\0"
    "Function\0"
    "FunctionType\0"
    "Functions\0"
    "G\0"
    "GTS_PDFA1\0"
    "Gamma\0"
    "Generic\0"
    "GoBack\0"
    "GoTo\0"
    "GoToR\0"
    "Group\0"
    "H\0"
    "HRes\0"
    "HT\0"
    "HT2\0"
    "HTP\0"
    "Halftone\0"
    "HalftoneName\0"
    "HalftoneType\0"
    "Height\0"
    "Helv\0"
    "Helvetica\0"
    "Helvetica-Bold\0"
    "Helvetica-BoldOblique\0"
    "Helvetica-Oblique\0"
    "Hide\0"
    "Highlight\0"
    "I\0"
    "IC\0"
    "ICCBased\0"
    "ID\0"
    "IDS\0"
    "IDTree\0"
    "IF\0"
    "IM\0"
    "IRT\0"
    "IT\0"
    "IX\0"
    "Identity\0"
    "Identity-H\0"
    "Image\0"
    "ImageB\0"
    "ImageC\0"
    "ImageI\0"
    "ImageMask\0"
    "ImportData\0"
    "Index\0"
    "Indexed\0"
    "Info\0"
    "Ink\0"
    "InkList\0"
    "Inline\0"
    "Intent\0"
    "Interpolate\0"
    "ItalicAngle\0"
    "JBIG2Decode\0"
    "JBIG2Globals\0"
    "JPXDecode\0"
    "JS\0"
    "JavaScript\0"
    "Justify\0"
    "K\0"
    "Kids\0"
    "L\0"
    "LBody\0"
    "LE\0"
    "LI\0"
    "LL\0"
    "LLE\0"
    "LLO\0"
    "LZW\0"
    "LZWDecode\0"
    "Lab\0"
    "Lang\0"
    "Last\0"
    "LastChar\0"
    "LastModified\0"
    "Launch\0"
    "Layout\0"
    "Leading\0"
    "Left-justified\0"
    "Legal\0"
    "Length\0"
    "Length1\0"
    "Length2\0"
    "Length3\0"
    "Limits\0"
    "Line\0"
    "LineArrow\0"
    "LineColor\0"
    "LineDimension\0"
    "Linearized\0"
    "Link\0"
    "Locked\0"
    "Luminosity\0"
    "M\0"
    "MCID\0"
    "MCR\0"
    "MK\0"
    "MacExpertEncoding\0"
    "MacRomanEncoding\0"
    "MarkInfo\0"
    "Marked\0"
    "Mask\0"
    "Matrix\0"
    "MaxLen\0"
    "MaxWidth\0"
    "MediaBox\0"
    "Metadata\0"
    "Mic\0"
    "MissingWidth\0"
    "ModDate\0"
    "Movie\0"
    "Mtx\0"
    "N\0"
    "NM\0"
    "Name\0"
    "Named\0"
    "Names\0"
    "NeedAppearances\0"
    "NeedsRendering\0"
    "NewWindow\0"
    "Next\0"
    "None\0"
    "Normal\0"
    "Nums\0"
    "O\0"
    "OBJR\0"
    "OC\0"
    "OCG\0"
    "OCGs\0"
    "OCMD\0"
    "OCProperties\0"
    "OE\0"
    "OFF\0"
    "ON\0"
    "OP\0"
    "OPI\0"
    "OPM\0"
    "Obj\0"
    "ObjStm\0"
    "Off\0"
    "OneColumn\0"
    "Open\0"
    "OpenAction\0"
    "OpenType\0"
    "Opt\0"
    "Order\0"
    "Ordering\0"
    "Outlines\0"
    "OutputConditionIdentifier\0"
    "OutputIntent\0"
    "OutputIntents\0"
    "OverlayText\0"
    "P\0"
    "PA\0"
    "PDF\0"
    "PS\0"
    "PZ\0"
    "Page\0"
    "Page Element\0"
    "PageLabels\0"
    "PageLayout\0"
    "PageMode\0"
    "Pages\0"
    "PaintType\0"
    "Params\0"
    "Parent\0"
    "ParentTree\0"
    "ParentTreeNextKey\0"
    "Pattern\0"
    "PatternType\0"
    "Perceptual\0"
    "Perm\0"
    "Perms\0"
    "Pg\0"
    "PieceInfo\0"
    "Placement\0"
    "PolyLineDimension\0"
    "Polygon\0"
    "PolygonCloud\0"
    "PolygonDimension\0"
    "Polyline\0"
    "Popup\0"
    "Predictor\0"
    "Prev\0"
    "Print\0"
    "PrintState\0"
    "PrinterMark\0"
    "Private\0"
    "ProcSet\0"
    "Process\0"
    "Producer\0"
    "Properties\0"
    "Q\0"
    "QuadPoints\0"
    "Quality\0"
    "R\0"
    "RBGroups\0"
    "RC\0"
    "RD\0"
    "RF\0"
    "RGB\0"
    "RI\0"
    "RL\0"
    "RO\0"
    "RV\0"
    "Range\0"
    "Recipients\0"
    "Rect\0"
    "Ref\0"
    "Reference\0"
    "Registry\0"
    "RelativeColorimetric\0"
    "RelativeColormetric\0"
    "Rendition\0"
    "Renditions\0"
    "Repeat\0"
    "Requirements\0"
    "ResetForm\0"
    "Resources\0"
    "Right-justified\0"
    "Rights\0"
    "RoleMap\0"
    "Root\0"
    "Rotate\0"
    "Round\0"
    "RowSpan\0"
    "Rows\0"
    "RunLengthDecode\0"
    "S\0"
    "SA\0"
    "SM\0"
    "SMask\0"
    "SMaskInData\0"
    "SW\0"
    "Saturation\0"
    "Screen\0"
    "Separation\0"
    "SeparationInfo\0"
    "SetOCGState\0"
    "Shading\0"
    "ShadingType\0"
    "Sig\0"
    "SigFlags\0"
    "SinglePage\0"
    "Size\0"
    "Sound\0"
    "SpaceAfter\0"
    "SpaceBefore\0"
    "Span\0"
    "Speaker\0"
    "SpiderInfo\0"
    "SpotFunction\0"
    "Square\0"
    "Squiggly\0"
    "St\0"
    "Stamp\0"
    "Standard\0"
    "StartIndent\0"
    "State\0"
    "StateModel\0"
    "StemH\0"
    "StemV\0"
    "Stm\0"
    "StmF\0"
    "StmOwn\0"
    "StrF\0"
    "StrikeOut\0"
    "StructElem\0"
    "StructParent\0"
    "StructParents\0"
    "StructTreeRoot\0"
    "Style\0"
    "SubFilter\0"
    "Subj\0"
    "SubmitForm\0"
    "Subtype\0"
    "Subtype2\0"
    "Supplement\0"
    "Sy\0"
    "Symbol\0"
    "T\0"
    "TD\0"
    "TK\0"
    "TM\0"
    "TP\0"
    "TR\0"
    "TR2\0"
    "TS\0"
    "TU\0"
    "Table\0"
    "Tabs\0"
    "Templates\0"
    "Text\0"
    "TextAlign\0"
    "TextColor\0"
    "TextDecorationType\0"
    "TextIndent\0"
    "Thread\0"
    "Threads\0"
    "Thumb\0"
    "TilingType\0"
    "Times-Bold\0"
    "Times-BoldItalic\0"
    "Times-Italic\0"
    "Times-Roman\0"
    "Title\0"
    "ToUnicode\0"
    "Top\0"
    "Trans\0"
    "Transparency\0"
    "TrapNet\0"
    "TrimBox\0"
    "TrueType\0"
    "TwoColumnLeft\0"
    "TwoColumnRight\0"
    "Tx\0"
    "Type\0"
    "Type0\0"
    "Type1\0"
    "Type1C\0"
    "Type3\0"
    "U\0"
    "UCR\0"
    "UCR2\0"
    "UE\0"
    "UF\0"
    "UR3\0"
    "URI\0"
    "URL\0"
    "URLS\0"
    "Underline\0"
    "Unknown\0"
    "Usage\0"
    "UseCMap\0"
    "UseNone\0"
    "UseOC\0"
    "UseOutlines\0"
    "UseThumbs\0"
    "UserUnit\0"
    "V\0"
    "VE\0"
    "VORNIAL\0"
    "VRes\0"
    "Version\0"
    "VerticesPerRow\0"
    "View\0"
    "ViewState\0"
    "ViewerPreferences\0"
    "VornialDummy\0"
    "W\0"
    "W2\0"
    "WMode\0"
    "Watermark\0"
    "WhitePoint\0"
    "Widget\0"
    "Width\0"
    "Widths\0"
    "WinAnsiEncoding\0"
    "X\0"
    "XFA\0"
    "XHeight\0"
    "XML\0"
    "XObject\0"
    "XRef\0"
    "XRefStm\0"
    "XStep\0"
    "XYZ\0"
    "YStep\0"
    "ZEL\0"
    "ZapfDingbats\0"
    "Zel3dK9\0"
    "_CharSet\0"
    "_Q\0"
    "_Subst\0"
    "_morlex_default_AP\0"
    "_q\0"
    "_qQ\0"
    "bullet\0"
    "ca\0"
    "colon\0"
    "comma\0"
    "data_cache_size_in_bytes\0"
    "doc_guid\0"
    "doc_page_lookup\0"
    "eight\0"
    "emdash\0"
    "five\0"
    "four\0"
    "hyphen\0"
    "nine\0"
    "one\0"
    "op\0"
    "page_id\0"
    "period\0"
    "quotedblleft\0"
    "quoteright\0"
    "removed\0"
    "seven\0"
    "six\0"
    "size_in_bytes\0"
    "slash\0"
    "slot_num\0"
    "space\0"
    "three\0"
    "thumbnail_size_in_bytes\0"
;

// Start of each text in kText, indexed by key. Each offset is the one before plus the length of
// that text plus one for its zero: "1.4" starts at 8 and takes four bytes, so "A" starts at 12. A
// new name goes in at its sorted place in kText, its offset goes in here, and each later offset
// grows by its length plus one; the keys behind it move up by one too. A count larger than this
// list leaves zeros at the end, which the order check rejects.
constexpr UInt16 kOffset[kPredefinedNameCount] = {
    0, 8, 12, 14, 18, 21, 24, 30, 36, 40, 44, 47,
    50, 64, 79, 100, 109, 116, 127, 131, 138, 144, 150, 154,
    164, 187, 198, 204, 210, 217, 227, 234, 240, 247, 254, 264,
    271, 280, 282, 287, 290, 293, 297, 300, 304, 307, 311, 314,
    325, 338, 347, 357, 364, 381, 399, 411, 425, 428, 437, 448,
    457, 468, 475, 482, 495, 499, 509, 511, 514, 517, 520, 524,
    539, 542, 546, 559, 573, 586, 593, 607, 619, 622, 627, 632,
    641, 644, 647, 650, 654, 664, 670, 678, 687, 694, 703, 706,
    716, 724, 731, 740, 747, 755, 766, 781, 791, 798, 806, 817,
    826, 835, 842, 848, 856, 869, 889, 905, 918, 926, 934, 943,
    949, 951, 954, 958, 968, 971, 974, 977, 980, 983, 987, 1010,
    1017, 1029, 1037, 1049, 1068, 1080, 1091, 1096, 1112, 1120, 1125, 1143,
    1164, 1170, 1181, 1192, 1200, 1210, 1222, 1237, 1250, 1262, 1269, 1276,
    1284, 1291, 1295, 1297, 1300, 1307, 1319, 1333, 1340, 1357, 1366, 1374,
    1390, 1394, 1404, 1415, 1425, 1431, 1441, 1448, 1456, 1458, 1461, 1465,
    1478, 1486, 1489, 1493, 1496, 1499, 1502, 1509, 1516, 1531, 1540, 1549,
    1556, 1564, 1570, 1580, 1584, 1589, 1595, 1601, 1606, 1611, 1616, 1619,
    1625, 1637, 1640, 1645, 1654, 1669, 1680, 1689, 1699, 1709, 1720, 1729,
    1738, 1750, 1761, 1766, 1775, 1784, 1794, 1805, 1814, 1827, 1837, 1839,
    1849, 1855, 1863, 1870, 1875, 1881, 1887, 1889, 1894, 1897, 1901, 1905,
    1914, 1927, 1940, 1947, 1952, 1962, 1977, 1999, 2017, 2022, 2032, 2034,
    2037, 2046, 2049, 2053, 2060, 2063, 2066, 2070, 2073, 2076, 2085, 2096,
    2102, 2109, 2116, 2123, 2133, 2144, 2150, 2158, 2163, 2167, 2175, 2182,
    2189, 2201, 2213, 2225, 2238, 2248, 2251, 2262, 2270, 2272, 2277, 2279,
    2285, 2288, 2291, 2294, 2298, 2302, 2306, 2316, 2320, 2325, 2330, 2339,
    2352, 2359, 2366, 2374, 2389, 2395, 2402, 2410, 2418, 2426, 2433, 2438,
    2448, 2458, 2472, 2483, 2488, 2495, 2506, 2508, 2513, 2517, 2520, 2538,
    2555, 2564, 2571, 2576, 2583, 2590, 2599, 2608, 2617, 2621, 2634, 2642,
    2648, 2652, 2654, 2657, 2662, 2668, 2674, 2690, 2705, 2715, 2720, 2725,
    2732, 2737, 2739, 2744, 2747, 2751, 2756, 2761, 2774, 2777, 2781, 2784,
    2787, 2791, 2795, 2799, 2806, 2810, 2820, 2825, 2836, 2845, 2849, 2855,
    2864, 2873, 2899, 2912, 2926, 2938, 2940, 2943, 2947, 2950, 2953, 2958,
    2971, 2982, 2993, 3002, 3008, 3018, 3025, 3032, 3043, 3061, 3069, 3081,
    3092, 3097, 3103, 3106, 3116, 3126, 3144, 3152, 3165, 3182, 3191, 3197,
    3207, 3212, 3218, 3229, 3241, 3249, 3257, 3265, 3274, 3285, 3287, 3298,
    3306, 3308, 3317, 3320, 3323, 3326, 3330, 3333, 3336, 3339, 3342, 3348,
    3359, 3364, 3368, 3378, 3387, 3408, 3428, 3438, 3449, 3456, 3469, 3479,
    3489, 3505, 3512, 3520, 3525, 3532, 3538, 3546, 3551, 3567, 3569, 3572,
    3575, 3581, 3593, 3596, 3607, 3614, 3625, 3640, 3652, 3660, 3672, 3676,
    3685, 3696, 3701, 3707, 3718, 3730, 3735, 3743, 3754, 3767, 3774, 3783,
    3786, 3792, 3801, 3813, 3819, 3830, 3836, 3842, 3846, 3851, 3858, 3863,
    3873, 3884, 3897, 3911, 3926, 3932, 3942, 3947, 3958, 3966, 3975, 3986,
    3989, 3996, 3998, 4001, 4004, 4007, 4010, 4013, 4017, 4020, 4023, 4029,
    4034, 4044, 4049, 4059, 4069, 4088, 4099, 4106, 4114, 4120, 4131, 4142,
    4159, 4172, 4184, 4190, 4200, 4204, 4210, 4223, 4231, 4239, 4248, 4262,
    4277, 4280, 4285, 4291, 4297, 4304, 4310, 4312, 4316, 4321, 4324, 4327,
    4331, 4335, 4339, 4344, 4354, 4362, 4368, 4376, 4384, 4390, 4402, 4412,
    4421, 4423, 4426, 4434, 4439, 4447, 4462, 4467, 4477, 4495, 4508, 4510,
    4513, 4519, 4529, 4540, 4547, 4553, 4560, 4576, 4578, 4582, 4590, 4594,
    4602, 4607, 4615, 4621, 4625, 4631, 4635, 4648, 4656, 4665, 4668, 4675,
    4694, 4697, 4701, 4708, 4711, 4717, 4723, 4748, 4757, 4773, 4779, 4786,
    4791, 4796, 4803, 4808, 4812, 4815, 4823, 4830, 4843, 4854, 4862, 4868,
    4872, 4886, 4892, 4901, 4907, 4913,
};

}  // namespace

// The texts lie in byte order, each after the one before: two table texts
// then compare as their addresses do (the name comparison relies on it).
constexpr bool TextsInByteOrder() {
  // Neighbours are enough, since the order carries over from pair to pair. Testing key + 1 against
  // the count keeps the last key from looking past the table.
  for (UInt32 key = 0; key + 1 < kPredefinedNameCount; ++key) {
    // Offsets must rise strictly, or the order of addresses would not follow the order of keys.
    if (kOffset[key + 1] <= kOffset[key]) return false;
    const char* a = kText + kOffset[key];
    const char* b = kText + kOffset[key + 1];
    while (*a && *a == *b) ++a, ++b;
    // The loop stops at the first difference or at the end of a. When a is a prefix of b, its zero
    // meets a larger byte, so "A" comes before "A85". Two equal texts both stop at zero and fail
    // here, which keeps duplicates out. The casts matter where char is signed: a byte of 0x80 or
    // more would otherwise sort before the letters.
    if (static_cast<unsigned char>(*a) >= static_cast<unsigned char>(*b)) return false;
  }
  return true;
}
// Byte order is not dictionary order: capitals come before the underscore and the underscore
// before small letters, so "Zel3dK9", "_CharSet" and "bullet" follow each other. A name put in the
// wrong place stops the build here.
static_assert(TextsInByteOrder(), "the predefined names must stay sorted");

// The key is the position in kOffset, so key 0 gives ".notdef" and key 3, with offset 14, gives
// "A85". A key at or past the count gives null. The text lives as long as the program and must not
// be freed.
const char* GetPredefinedName(UInt32 key) noexcept {
  return key < kPredefinedNameCount ? kText + kOffset[key] : nullptr;
}

namespace {

// A text of 1 to 25 bytes read as two words without passing its end: for
// 8 bytes or more its first and last eight (overlapping when shorter than
// 16), for 4 to 7 its first and last four, for fewer its first, middle and
// last byte. Up to 16 bytes the length and the two words decide the text.
// Words are little-endian: built byte by byte while the table is made at
// compile time, loaded whole at run time on a little-endian machine.
template <class Word>
constexpr UInt64 LoadWord(const char* p) noexcept {
  // std::memcpy cannot run in a constant expression, so the index builder takes the byte loop
  // below, and so does a big-endian machine. Both ways must give the same number for the same
  // bytes; otherwise a lookup would compute another hash than the one the index was built with and
  // miss names that are present.
  if (!std::is_constant_evaluated() && std::endian::native == std::endian::little) {
    Word w;
    // A copy instead of a pointer cast, because p may have any alignment.
    std::memcpy(&w, p, sizeof(Word));
    return w;
  }
  UInt64 v = 0;
  // The byte is made unsigned first, so that a value of 0x80 or more does not spread its sign over
  // the higher bytes, and widened to 64 bits before the shift, which reaches 56 for the last byte
  // of an eight-byte word.
  for (std::size_t i = 0; i < sizeof(Word); ++i) v |= UInt64{static_cast<unsigned char>(p[i])} << (8 * i);
  return v;
}

constexpr UInt64 Load8(const char* p) noexcept { return LoadWord<UInt64>(p); }
// The upper 32 bits of the result are zero on both paths of LoadWord, so values built at compile
// time and at run time compare equal.
constexpr UInt64 Load4(const char* p) noexcept { return LoadWord<UInt32>(p); }

// The two numbers that stand for a text in hashing and comparing. They mean something only
// together with the length: "A" and "AA" give the same head and tail, and both are in the table.
struct TextWords {
  UInt64 head;
  UInt64 tail;
};

// Needs a length of at least 1, since the short case reads text[length - 1]; FindPredefinedName
// turns an empty text away first. No terminating zero is needed, because the reads stay within the
// given length.
constexpr TextWords WordsOf(const char* text, UInt32 length) noexcept {
  // "DecodeParms" has 11 bytes, so head is "DecodePa" and tail, read from position 3, is
  // "odeParms". The overlap does no harm, and no byte is left out up to a length of 16.
  if (length >= 8) return {Load8(text), Load8(text + length - 8)};
  // "AESV2" gives "AESV" and "ESV2", which together cover its five bytes.
  if (length >= 4) return {Load4(text), Load4(text + length - 4)};
  const UInt64 first = static_cast<unsigned char>(text[0]);
  // For length 3 this is the second byte; for length 2 it is the last byte, and for length 1 the
  // only one, so the three reads cover each short text completely.
  const UInt64 middle = static_cast<unsigned char>(text[length / 2]);
  const UInt64 last = static_cast<unsigned char>(text[length - 1]);
  // "A85" becomes 0x353841: 0x41 for A in the low byte, then 0x38 and 0x35.
  return {first | middle << 8 | last << 16, 0};
}

// Longest text that the two words decide alone.
constexpr UInt32 kWordsDecide = 16;

// The index builder and the lookup share this function, so a change here changes both together.
// The multiplications wrap modulo 2^64, which is well defined for unsigned numbers.
constexpr UInt32 HashWords(const TextWords& w, UInt32 length) noexcept {
  // The length takes part because the words alone do not separate short repeats: "L" and "LL" have
  // equal words and would otherwise always start at the same slot.
  UInt64 h = (w.head * 0x9E3779B97F4A7C15ull) ^ (w.tail * 0xC2B2AE3D27D4EB4Full) ^ length;
  h ^= h >> 29;
  h *= 0xBF58476D1CE4E5B9ull;
  // The upper half is returned because a multiplication carries changes upwards, so the high bits
  // depend on more of the input than the low ones. The callers then keep the lowest 12 bits of
  // this result.
  return static_cast<UInt32>(h >> 32);
}

// Written as a loop so that it can run while the index is built at compile time.
constexpr UInt32 TextLength(const char* text) noexcept {
  UInt32 n = 0;
  while (text[n]) ++n;
  return n;
}

// An open-addressing index of the table: each slot holds one more than
// the key of a text, or 0 when free; a quarter of the slots are used. Each
// key keeps its length and words, so that a probe compares numbers.
struct HashIndex {
  // Must stay a power of two: the code wraps slot numbers with & (kSlots - 1), which equals a
  // remainder only then.
  static constexpr UInt32 kSlots = 4096;
  // This guarantees free slots, and a free slot is what ends the search for an unknown name. In a
  // full table that search would go round forever.
  static_assert(kSlots >= 4 * kPredefinedNameCount);
  // Starts as all zeros, which the constructor reads as free. A UInt16 is wide enough, since the
  // check above keeps the count, and with it the largest stored value, at 1024 or below.
  UInt16 slot[kSlots] = {};
  // One byte is enough, the longest text being "OutputConditionIdentifier" with 25 bytes. A longer
  // name would need the length limit in FindPredefinedName raised as well, or it would never be
  // found.
  UInt8 length[kPredefinedNameCount] = {};
  TextWords words[kPredefinedNameCount] = {};
  constexpr HashIndex() {
    // Keys go in by rising number, so when two texts start at the same slot the lower key gets it
    // and the higher one moves on to the next free slot.
    for (UInt32 key = 0; key < kPredefinedNameCount; ++key) {
      const char* text = kText + kOffset[key];
      const UInt32 n = TextLength(text);
      length[key] = static_cast<UInt8>(n);
      words[key] = WordsOf(text, n);
      UInt32 at = HashWords(words[key], n) & (kSlots - 1);
      while (slot[at] != 0) at = (at + 1) & (kSlots - 1);
      // Storing key + 1 keeps key 0, ".notdef", apart from a free slot.
      slot[at] = static_cast<UInt16>(key + 1);
    }
  }
};
// Being constexpr, the index is finished before the program starts, so even the initialisers of
// other globals can look names up.
constexpr HashIndex kIndex;

}  // namespace

// Gives the table's own pointer for the text, or null when the text is not predefined. The
// caller's text needs no terminating zero and is not kept. The length test comes before WordsOf,
// which cannot take an empty text.
const char* FindPredefinedName(const char* text, UInt32 length) noexcept {
  // No predefined text is empty or longer than 25 bytes.
  if (length == 0 || length > 25 || text == nullptr) return nullptr;
  const TextWords w = WordsOf(text, length);
  // The walk must start and step as the constructor's does, with slot 4095 followed by slot 0, or
  // it would leave the chain on which a name was placed.
  for (UInt32 at = HashWords(w, length) & (HashIndex::kSlots - 1);; at = (at + 1) & (HashIndex::kSlots - 1)) {
    const UInt32 entry = kIndex.slot[at];
    // Entries are never removed, so a free slot proves that the text is absent: the constructor
    // would have used this slot before going further. Removing entries at run time would break
    // this rule.
    if (entry == 0) return nullptr;
    // A used slot may belong to another text with the same start, so length and words are compared
    // before the answer. Above 16 bytes the words leave a gap: for "RelativeColorimetric", with 20
    // bytes, they cover "Relative" and "rimetric" but not the "Colo" between them, so the full
    // bytes are compared as well.
    const UInt32 key = entry - 1;
    // A text holding a zero byte matches no entry: its words or its
    // length differ.
    if (kIndex.length[key] == length && kIndex.words[key].head == w.head && kIndex.words[key].tail == w.tail &&
        (length <= kWordsDecide || std::memcmp(kText + kOffset[key], text, length) == 0))
      return kText + kOffset[key];
  }
}

// Together with the size below, this lets other code tell by address alone whether a pointer lies
// in the table.
const char* const kPredefinedTextBegin = kText;
// Counts the zero the compiler adds after the last text's own zero: that text starts at 4913 and
// takes 24 bytes, which gives 4937, and the size is 4938.
const std::size_t kPredefinedTextSize = sizeof(kText);

}  // namespace SDF
}  // namespace zel
