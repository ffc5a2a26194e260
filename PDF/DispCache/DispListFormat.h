// The display-list record format: one opcode byte per content operator and
// its operands packed after it in machine byte order, without header,
// padding or alignment. F is a 4-byte float, I a 4-byte integer, B one
// byte, R an 8-byte object pointer (0 for none), M six doubles (48 bytes).
// Lists hold raw pointers to objects of a live document: they never leave
// the process that built them.
#pragma once

#include "Common/BasicTypes.h"

namespace zel {
namespace PDF {
namespace DispList {

enum Op : Byte {
  k_b = 0, k_b_star = 1, k_B = 2, k_B_star = 3, k_BDC = 4, k_BMC = 5, k_BT = 6, k_DoForm = 7, k_DP = 8,
  k_EMC = 9, k_ET = 10, k_f = 11, k_f_star = 12, k_MP = 13, k_n = 14, k_q = 15, k_Q = 16, k_s = 17, k_S = 18,
  k_sh = 19, k_Td = 20, k_TD = 21, k_Tj = 22, k_TJ = 23, k_T_star = 24, k_Quote = 25, k_DoubleQuote = 26,
  k_InlineImage = 27, k_c = 28, k_cm = 29, k_cs = 30, k_CS = 31, k_d = 32, k_d0 = 33, k_d1 = 34, k_g = 35,
  k_gs = 36, k_G = 37, k_h = 38, k_i = 39, k_j = 40, k_J = 41, k_k = 42, k_K = 43, k_l = 44, k_m = 45, k_M = 46,
  k_re = 47, k_rg = 48, k_ri = 49, k_RG = 50, k_sc1 = 51, k_sc3 = 52, k_sc4 = 53, k_scn_pattern = 54,
  k_scn = 55, k_SC1 = 56, k_SC3 = 57, k_SC4 = 58, k_SCN = 59, k_SCN_pattern = 60, k_Tc = 61, k_Tf = 62,
  k_TL = 63, k_Tm = 64, k_Tr = 65, k_Ts = 66, k_Tw = 67, k_Tz = 68, k_v = 69, k_w = 70, k_W = 71,
  k_W_star = 72, k_y = 73, k_DoImage = 74,
  kLastOp = 74,
  // A two-byte filler: the reader skips it with the byte after it.
  kFiller2 = 191,
};

constexpr UInt32 kFloatSize = 4;
constexpr UInt32 kIntSize = 4;
constexpr UInt32 kRefSize = 8;
constexpr UInt32 kMatrixSize = 48;
constexpr UInt32 kInlineImageHeaderSize = 48;

// Rendering intents as stored: AbsoluteColorimetric 0, RelativeColorimetric
// 1, Saturation 2, Perceptual 3, any other name 4.
Int32 IntentCode(const char* name);

}  // namespace DispList
}  // namespace PDF
}  // namespace zel
