/*
 * Turns message templates into finished text, and measures and checks such templates.
 * resolve_placeholders is the full path: it first settles the "{a|b}" groups through
 * resolve_spintax, then replaces words such as {LINK} or {DATA} in one pass. The random choice and
 * the longest choice run through the same group loop and differ only in the option they pick, the
 * longest one being judged by tco_len, which gives each web address a fixed weight. Around this
 * stand checks that report template mistakes, helpers for pauses, and functions that clean a link,
 * cut it out of a text or read the id from it. Nothing is remembered between calls: clock, random
 * generator and settings come from the caller.
 */
#include "engine/compose.h"

#include <algorithm>
#include <cmath>
#include <ctime>
#include <unordered_set>

#include "base/ascii.h"
#include "base/utf8.h"

namespace tavlin {
namespace {

// Code points of general category L (letters) or N (numbers) above U+007F, as closed ranges
// (Unicode 14.0, taken from python3's unicodedata). Together with ASCII letters and digits
// they are the "word" characters after which a bare address does not start.
constexpr std::pair<char32_t, char32_t> kLetterNumberRanges[] = {
    {0xAA, 0xAA},       {0xB2, 0xB3},       {0xB5, 0xB5},       {0xB9, 0xBA},
    {0xBC, 0xBE},       {0xC0, 0xD6},       {0xD8, 0xF6},       {0xF8, 0x2C1},
    {0x2C6, 0x2D1},     {0x2E0, 0x2E4},     {0x2EC, 0x2EC},     {0x2EE, 0x2EE},
    {0x370, 0x374},     {0x376, 0x377},     {0x37A, 0x37D},     {0x37F, 0x37F},
    {0x386, 0x386},     {0x388, 0x38A},     {0x38C, 0x38C},     {0x38E, 0x3A1},
    {0x3A3, 0x3F5},     {0x3F7, 0x481},     {0x48A, 0x52F},     {0x531, 0x556},
    {0x559, 0x559},     {0x560, 0x588},     {0x5D0, 0x5EA},     {0x5EF, 0x5F2},
    {0x620, 0x64A},     {0x660, 0x669},     {0x66E, 0x66F},     {0x671, 0x6D3},
    {0x6D5, 0x6D5},     {0x6E5, 0x6E6},     {0x6EE, 0x6FC},     {0x6FF, 0x6FF},
    {0x710, 0x710},     {0x712, 0x72F},     {0x74D, 0x7A5},     {0x7B1, 0x7B1},
    {0x7C0, 0x7EA},     {0x7F4, 0x7F5},     {0x7FA, 0x7FA},     {0x800, 0x815},
    {0x81A, 0x81A},     {0x824, 0x824},     {0x828, 0x828},     {0x840, 0x858},
    {0x860, 0x86A},     {0x870, 0x887},     {0x889, 0x88E},     {0x8A0, 0x8C9},
    {0x904, 0x939},     {0x93D, 0x93D},     {0x950, 0x950},     {0x958, 0x961},
    {0x966, 0x96F},     {0x971, 0x980},     {0x985, 0x98C},     {0x98F, 0x990},
    {0x993, 0x9A8},     {0x9AA, 0x9B0},     {0x9B2, 0x9B2},     {0x9B6, 0x9B9},
    {0x9BD, 0x9BD},     {0x9CE, 0x9CE},     {0x9DC, 0x9DD},     {0x9DF, 0x9E1},
    {0x9E6, 0x9F1},     {0x9F4, 0x9F9},     {0x9FC, 0x9FC},     {0xA05, 0xA0A},
    {0xA0F, 0xA10},     {0xA13, 0xA28},     {0xA2A, 0xA30},     {0xA32, 0xA33},
    {0xA35, 0xA36},     {0xA38, 0xA39},     {0xA59, 0xA5C},     {0xA5E, 0xA5E},
    {0xA66, 0xA6F},     {0xA72, 0xA74},     {0xA85, 0xA8D},     {0xA8F, 0xA91},
    {0xA93, 0xAA8},     {0xAAA, 0xAB0},     {0xAB2, 0xAB3},     {0xAB5, 0xAB9},
    {0xABD, 0xABD},     {0xAD0, 0xAD0},     {0xAE0, 0xAE1},     {0xAE6, 0xAEF},
    {0xAF9, 0xAF9},     {0xB05, 0xB0C},     {0xB0F, 0xB10},     {0xB13, 0xB28},
    {0xB2A, 0xB30},     {0xB32, 0xB33},     {0xB35, 0xB39},     {0xB3D, 0xB3D},
    {0xB5C, 0xB5D},     {0xB5F, 0xB61},     {0xB66, 0xB6F},     {0xB71, 0xB77},
    {0xB83, 0xB83},     {0xB85, 0xB8A},     {0xB8E, 0xB90},     {0xB92, 0xB95},
    {0xB99, 0xB9A},     {0xB9C, 0xB9C},     {0xB9E, 0xB9F},     {0xBA3, 0xBA4},
    {0xBA8, 0xBAA},     {0xBAE, 0xBB9},     {0xBD0, 0xBD0},     {0xBE6, 0xBF2},
    {0xC05, 0xC0C},     {0xC0E, 0xC10},     {0xC12, 0xC28},     {0xC2A, 0xC39},
    {0xC3D, 0xC3D},     {0xC58, 0xC5A},     {0xC5D, 0xC5D},     {0xC60, 0xC61},
    {0xC66, 0xC6F},     {0xC78, 0xC7E},     {0xC80, 0xC80},     {0xC85, 0xC8C},
    {0xC8E, 0xC90},     {0xC92, 0xCA8},     {0xCAA, 0xCB3},     {0xCB5, 0xCB9},
    {0xCBD, 0xCBD},     {0xCDD, 0xCDE},     {0xCE0, 0xCE1},     {0xCE6, 0xCEF},
    {0xCF1, 0xCF2},     {0xD04, 0xD0C},     {0xD0E, 0xD10},     {0xD12, 0xD3A},
    {0xD3D, 0xD3D},     {0xD4E, 0xD4E},     {0xD54, 0xD56},     {0xD58, 0xD61},
    {0xD66, 0xD78},     {0xD7A, 0xD7F},     {0xD85, 0xD96},     {0xD9A, 0xDB1},
    {0xDB3, 0xDBB},     {0xDBD, 0xDBD},     {0xDC0, 0xDC6},     {0xDE6, 0xDEF},
    {0xE01, 0xE30},     {0xE32, 0xE33},     {0xE40, 0xE46},     {0xE50, 0xE59},
    {0xE81, 0xE82},     {0xE84, 0xE84},     {0xE86, 0xE8A},     {0xE8C, 0xEA3},
    {0xEA5, 0xEA5},     {0xEA7, 0xEB0},     {0xEB2, 0xEB3},     {0xEBD, 0xEBD},
    {0xEC0, 0xEC4},     {0xEC6, 0xEC6},     {0xED0, 0xED9},     {0xEDC, 0xEDF},
    {0xF00, 0xF00},     {0xF20, 0xF33},     {0xF40, 0xF47},     {0xF49, 0xF6C},
    {0xF88, 0xF8C},     {0x1000, 0x102A},   {0x103F, 0x1049},   {0x1050, 0x1055},
    {0x105A, 0x105D},   {0x1061, 0x1061},   {0x1065, 0x1066},   {0x106E, 0x1070},
    {0x1075, 0x1081},   {0x108E, 0x108E},   {0x1090, 0x1099},   {0x10A0, 0x10C5},
    {0x10C7, 0x10C7},   {0x10CD, 0x10CD},   {0x10D0, 0x10FA},   {0x10FC, 0x1248},
    {0x124A, 0x124D},   {0x1250, 0x1256},   {0x1258, 0x1258},   {0x125A, 0x125D},
    {0x1260, 0x1288},   {0x128A, 0x128D},   {0x1290, 0x12B0},   {0x12B2, 0x12B5},
    {0x12B8, 0x12BE},   {0x12C0, 0x12C0},   {0x12C2, 0x12C5},   {0x12C8, 0x12D6},
    {0x12D8, 0x1310},   {0x1312, 0x1315},   {0x1318, 0x135A},   {0x1369, 0x137C},
    {0x1380, 0x138F},   {0x13A0, 0x13F5},   {0x13F8, 0x13FD},   {0x1401, 0x166C},
    {0x166F, 0x167F},   {0x1681, 0x169A},   {0x16A0, 0x16EA},   {0x16EE, 0x16F8},
    {0x1700, 0x1711},   {0x171F, 0x1731},   {0x1740, 0x1751},   {0x1760, 0x176C},
    {0x176E, 0x1770},   {0x1780, 0x17B3},   {0x17D7, 0x17D7},   {0x17DC, 0x17DC},
    {0x17E0, 0x17E9},   {0x17F0, 0x17F9},   {0x1810, 0x1819},   {0x1820, 0x1878},
    {0x1880, 0x1884},   {0x1887, 0x18A8},   {0x18AA, 0x18AA},   {0x18B0, 0x18F5},
    {0x1900, 0x191E},   {0x1946, 0x196D},   {0x1970, 0x1974},   {0x1980, 0x19AB},
    {0x19B0, 0x19C9},   {0x19D0, 0x19DA},   {0x1A00, 0x1A16},   {0x1A20, 0x1A54},
    {0x1A80, 0x1A89},   {0x1A90, 0x1A99},   {0x1AA7, 0x1AA7},   {0x1B05, 0x1B33},
    {0x1B45, 0x1B4C},   {0x1B50, 0x1B59},   {0x1B83, 0x1BA0},   {0x1BAE, 0x1BE5},
    {0x1C00, 0x1C23},   {0x1C40, 0x1C49},   {0x1C4D, 0x1C7D},   {0x1C80, 0x1C88},
    {0x1C90, 0x1CBA},   {0x1CBD, 0x1CBF},   {0x1CE9, 0x1CEC},   {0x1CEE, 0x1CF3},
    {0x1CF5, 0x1CF6},   {0x1CFA, 0x1CFA},   {0x1D00, 0x1DBF},   {0x1E00, 0x1F15},
    {0x1F18, 0x1F1D},   {0x1F20, 0x1F45},   {0x1F48, 0x1F4D},   {0x1F50, 0x1F57},
    {0x1F59, 0x1F59},   {0x1F5B, 0x1F5B},   {0x1F5D, 0x1F5D},   {0x1F5F, 0x1F7D},
    {0x1F80, 0x1FB4},   {0x1FB6, 0x1FBC},   {0x1FBE, 0x1FBE},   {0x1FC2, 0x1FC4},
    {0x1FC6, 0x1FCC},   {0x1FD0, 0x1FD3},   {0x1FD6, 0x1FDB},   {0x1FE0, 0x1FEC},
    {0x1FF2, 0x1FF4},   {0x1FF6, 0x1FFC},   {0x2070, 0x2071},   {0x2074, 0x2079},
    {0x207F, 0x2089},   {0x2090, 0x209C},   {0x2102, 0x2102},   {0x2107, 0x2107},
    {0x210A, 0x2113},   {0x2115, 0x2115},   {0x2119, 0x211D},   {0x2124, 0x2124},
    {0x2126, 0x2126},   {0x2128, 0x2128},   {0x212A, 0x212D},   {0x212F, 0x2139},
    {0x213C, 0x213F},   {0x2145, 0x2149},   {0x214E, 0x214E},   {0x2150, 0x2189},
    {0x2460, 0x249B},   {0x24EA, 0x24FF},   {0x2776, 0x2793},   {0x2C00, 0x2CE4},
    {0x2CEB, 0x2CEE},   {0x2CF2, 0x2CF3},   {0x2CFD, 0x2CFD},   {0x2D00, 0x2D25},
    {0x2D27, 0x2D27},   {0x2D2D, 0x2D2D},   {0x2D30, 0x2D67},   {0x2D6F, 0x2D6F},
    {0x2D80, 0x2D96},   {0x2DA0, 0x2DA6},   {0x2DA8, 0x2DAE},   {0x2DB0, 0x2DB6},
    {0x2DB8, 0x2DBE},   {0x2DC0, 0x2DC6},   {0x2DC8, 0x2DCE},   {0x2DD0, 0x2DD6},
    {0x2DD8, 0x2DDE},   {0x2E2F, 0x2E2F},   {0x3005, 0x3007},   {0x3021, 0x3029},
    {0x3031, 0x3035},   {0x3038, 0x303C},   {0x3041, 0x3096},   {0x309D, 0x309F},
    {0x30A1, 0x30FA},   {0x30FC, 0x30FF},   {0x3105, 0x312F},   {0x3131, 0x318E},
    {0x3192, 0x3195},   {0x31A0, 0x31BF},   {0x31F0, 0x31FF},   {0x3220, 0x3229},
    {0x3248, 0x324F},   {0x3251, 0x325F},   {0x3280, 0x3289},   {0x32B1, 0x32BF},
    {0x3400, 0x4DBF},   {0x4E00, 0xA48C},   {0xA4D0, 0xA4FD},   {0xA500, 0xA60C},
    {0xA610, 0xA62B},   {0xA640, 0xA66E},   {0xA67F, 0xA69D},   {0xA6A0, 0xA6EF},
    {0xA717, 0xA71F},   {0xA722, 0xA788},   {0xA78B, 0xA7CA},   {0xA7D0, 0xA7D1},
    {0xA7D3, 0xA7D3},   {0xA7D5, 0xA7D9},   {0xA7F2, 0xA801},   {0xA803, 0xA805},
    {0xA807, 0xA80A},   {0xA80C, 0xA822},   {0xA830, 0xA835},   {0xA840, 0xA873},
    {0xA882, 0xA8B3},   {0xA8D0, 0xA8D9},   {0xA8F2, 0xA8F7},   {0xA8FB, 0xA8FB},
    {0xA8FD, 0xA8FE},   {0xA900, 0xA925},   {0xA930, 0xA946},   {0xA960, 0xA97C},
    {0xA984, 0xA9B2},   {0xA9CF, 0xA9D9},   {0xA9E0, 0xA9E4},   {0xA9E6, 0xA9FE},
    {0xAA00, 0xAA28},   {0xAA40, 0xAA42},   {0xAA44, 0xAA4B},   {0xAA50, 0xAA59},
    {0xAA60, 0xAA76},   {0xAA7A, 0xAA7A},   {0xAA7E, 0xAAAF},   {0xAAB1, 0xAAB1},
    {0xAAB5, 0xAAB6},   {0xAAB9, 0xAABD},   {0xAAC0, 0xAAC0},   {0xAAC2, 0xAAC2},
    {0xAADB, 0xAADD},   {0xAAE0, 0xAAEA},   {0xAAF2, 0xAAF4},   {0xAB01, 0xAB06},
    {0xAB09, 0xAB0E},   {0xAB11, 0xAB16},   {0xAB20, 0xAB26},   {0xAB28, 0xAB2E},
    {0xAB30, 0xAB5A},   {0xAB5C, 0xAB69},   {0xAB70, 0xABE2},   {0xABF0, 0xABF9},
    {0xAC00, 0xD7A3},   {0xD7B0, 0xD7C6},   {0xD7CB, 0xD7FB},   {0xF900, 0xFA6D},
    {0xFA70, 0xFAD9},   {0xFB00, 0xFB06},   {0xFB13, 0xFB17},   {0xFB1D, 0xFB1D},
    {0xFB1F, 0xFB28},   {0xFB2A, 0xFB36},   {0xFB38, 0xFB3C},   {0xFB3E, 0xFB3E},
    {0xFB40, 0xFB41},   {0xFB43, 0xFB44},   {0xFB46, 0xFBB1},   {0xFBD3, 0xFD3D},
    {0xFD50, 0xFD8F},   {0xFD92, 0xFDC7},   {0xFDF0, 0xFDFB},   {0xFE70, 0xFE74},
    {0xFE76, 0xFEFC},   {0xFF10, 0xFF19},   {0xFF21, 0xFF3A},   {0xFF41, 0xFF5A},
    {0xFF66, 0xFFBE},   {0xFFC2, 0xFFC7},   {0xFFCA, 0xFFCF},   {0xFFD2, 0xFFD7},
    {0xFFDA, 0xFFDC},   {0x10000, 0x1000B}, {0x1000D, 0x10026}, {0x10028, 0x1003A},
    {0x1003C, 0x1003D}, {0x1003F, 0x1004D}, {0x10050, 0x1005D}, {0x10080, 0x100FA},
    {0x10107, 0x10133}, {0x10140, 0x10178}, {0x1018A, 0x1018B}, {0x10280, 0x1029C},
    {0x102A0, 0x102D0}, {0x102E1, 0x102FB}, {0x10300, 0x10323}, {0x1032D, 0x1034A},
    {0x10350, 0x10375}, {0x10380, 0x1039D}, {0x103A0, 0x103C3}, {0x103C8, 0x103CF},
    {0x103D1, 0x103D5}, {0x10400, 0x1049D}, {0x104A0, 0x104A9}, {0x104B0, 0x104D3},
    {0x104D8, 0x104FB}, {0x10500, 0x10527}, {0x10530, 0x10563}, {0x10570, 0x1057A},
    {0x1057C, 0x1058A}, {0x1058C, 0x10592}, {0x10594, 0x10595}, {0x10597, 0x105A1},
    {0x105A3, 0x105B1}, {0x105B3, 0x105B9}, {0x105BB, 0x105BC}, {0x10600, 0x10736},
    {0x10740, 0x10755}, {0x10760, 0x10767}, {0x10780, 0x10785}, {0x10787, 0x107B0},
    {0x107B2, 0x107BA}, {0x10800, 0x10805}, {0x10808, 0x10808}, {0x1080A, 0x10835},
    {0x10837, 0x10838}, {0x1083C, 0x1083C}, {0x1083F, 0x10855}, {0x10858, 0x10876},
    {0x10879, 0x1089E}, {0x108A7, 0x108AF}, {0x108E0, 0x108F2}, {0x108F4, 0x108F5},
    {0x108FB, 0x1091B}, {0x10920, 0x10939}, {0x10980, 0x109B7}, {0x109BC, 0x109CF},
    {0x109D2, 0x10A00}, {0x10A10, 0x10A13}, {0x10A15, 0x10A17}, {0x10A19, 0x10A35},
    {0x10A40, 0x10A48}, {0x10A60, 0x10A7E}, {0x10A80, 0x10A9F}, {0x10AC0, 0x10AC7},
    {0x10AC9, 0x10AE4}, {0x10AEB, 0x10AEF}, {0x10B00, 0x10B35}, {0x10B40, 0x10B55},
    {0x10B58, 0x10B72}, {0x10B78, 0x10B91}, {0x10BA9, 0x10BAF}, {0x10C00, 0x10C48},
    {0x10C80, 0x10CB2}, {0x10CC0, 0x10CF2}, {0x10CFA, 0x10D23}, {0x10D30, 0x10D39},
    {0x10E60, 0x10E7E}, {0x10E80, 0x10EA9}, {0x10EB0, 0x10EB1}, {0x10F00, 0x10F27},
    {0x10F30, 0x10F45}, {0x10F51, 0x10F54}, {0x10F70, 0x10F81}, {0x10FB0, 0x10FCB},
    {0x10FE0, 0x10FF6}, {0x11003, 0x11037}, {0x11052, 0x1106F}, {0x11071, 0x11072},
    {0x11075, 0x11075}, {0x11083, 0x110AF}, {0x110D0, 0x110E8}, {0x110F0, 0x110F9},
    {0x11103, 0x11126}, {0x11136, 0x1113F}, {0x11144, 0x11144}, {0x11147, 0x11147},
    {0x11150, 0x11172}, {0x11176, 0x11176}, {0x11183, 0x111B2}, {0x111C1, 0x111C4},
    {0x111D0, 0x111DA}, {0x111DC, 0x111DC}, {0x111E1, 0x111F4}, {0x11200, 0x11211},
    {0x11213, 0x1122B}, {0x11280, 0x11286}, {0x11288, 0x11288}, {0x1128A, 0x1128D},
    {0x1128F, 0x1129D}, {0x1129F, 0x112A8}, {0x112B0, 0x112DE}, {0x112F0, 0x112F9},
    {0x11305, 0x1130C}, {0x1130F, 0x11310}, {0x11313, 0x11328}, {0x1132A, 0x11330},
    {0x11332, 0x11333}, {0x11335, 0x11339}, {0x1133D, 0x1133D}, {0x11350, 0x11350},
    {0x1135D, 0x11361}, {0x11400, 0x11434}, {0x11447, 0x1144A}, {0x11450, 0x11459},
    {0x1145F, 0x11461}, {0x11480, 0x114AF}, {0x114C4, 0x114C5}, {0x114C7, 0x114C7},
    {0x114D0, 0x114D9}, {0x11580, 0x115AE}, {0x115D8, 0x115DB}, {0x11600, 0x1162F},
    {0x11644, 0x11644}, {0x11650, 0x11659}, {0x11680, 0x116AA}, {0x116B8, 0x116B8},
    {0x116C0, 0x116C9}, {0x11700, 0x1171A}, {0x11730, 0x1173B}, {0x11740, 0x11746},
    {0x11800, 0x1182B}, {0x118A0, 0x118F2}, {0x118FF, 0x11906}, {0x11909, 0x11909},
    {0x1190C, 0x11913}, {0x11915, 0x11916}, {0x11918, 0x1192F}, {0x1193F, 0x1193F},
    {0x11941, 0x11941}, {0x11950, 0x11959}, {0x119A0, 0x119A7}, {0x119AA, 0x119D0},
    {0x119E1, 0x119E1}, {0x119E3, 0x119E3}, {0x11A00, 0x11A00}, {0x11A0B, 0x11A32},
    {0x11A3A, 0x11A3A}, {0x11A50, 0x11A50}, {0x11A5C, 0x11A89}, {0x11A9D, 0x11A9D},
    {0x11AB0, 0x11AF8}, {0x11C00, 0x11C08}, {0x11C0A, 0x11C2E}, {0x11C40, 0x11C40},
    {0x11C50, 0x11C6C}, {0x11C72, 0x11C8F}, {0x11D00, 0x11D06}, {0x11D08, 0x11D09},
    {0x11D0B, 0x11D30}, {0x11D46, 0x11D46}, {0x11D50, 0x11D59}, {0x11D60, 0x11D65},
    {0x11D67, 0x11D68}, {0x11D6A, 0x11D89}, {0x11D98, 0x11D98}, {0x11DA0, 0x11DA9},
    {0x11EE0, 0x11EF2}, {0x11FB0, 0x11FB0}, {0x11FC0, 0x11FD4}, {0x12000, 0x12399},
    {0x12400, 0x1246E}, {0x12480, 0x12543}, {0x12F90, 0x12FF0}, {0x13000, 0x1342E},
    {0x14400, 0x14646}, {0x16800, 0x16A38}, {0x16A40, 0x16A5E}, {0x16A60, 0x16A69},
    {0x16A70, 0x16ABE}, {0x16AC0, 0x16AC9}, {0x16AD0, 0x16AED}, {0x16B00, 0x16B2F},
    {0x16B40, 0x16B43}, {0x16B50, 0x16B59}, {0x16B5B, 0x16B61}, {0x16B63, 0x16B77},
    {0x16B7D, 0x16B8F}, {0x16E40, 0x16E96}, {0x16F00, 0x16F4A}, {0x16F50, 0x16F50},
    {0x16F93, 0x16F9F}, {0x16FE0, 0x16FE1}, {0x16FE3, 0x16FE3}, {0x17000, 0x187F7},
    {0x18800, 0x18CD5}, {0x18D00, 0x18D08}, {0x1AFF0, 0x1AFF3}, {0x1AFF5, 0x1AFFB},
    {0x1AFFD, 0x1AFFE}, {0x1B000, 0x1B122}, {0x1B150, 0x1B152}, {0x1B164, 0x1B167},
    {0x1B170, 0x1B2FB}, {0x1BC00, 0x1BC6A}, {0x1BC70, 0x1BC7C}, {0x1BC80, 0x1BC88},
    {0x1BC90, 0x1BC99}, {0x1D2E0, 0x1D2F3}, {0x1D360, 0x1D378}, {0x1D400, 0x1D454},
    {0x1D456, 0x1D49C}, {0x1D49E, 0x1D49F}, {0x1D4A2, 0x1D4A2}, {0x1D4A5, 0x1D4A6},
    {0x1D4A9, 0x1D4AC}, {0x1D4AE, 0x1D4B9}, {0x1D4BB, 0x1D4BB}, {0x1D4BD, 0x1D4C3},
    {0x1D4C5, 0x1D505}, {0x1D507, 0x1D50A}, {0x1D50D, 0x1D514}, {0x1D516, 0x1D51C},
    {0x1D51E, 0x1D539}, {0x1D53B, 0x1D53E}, {0x1D540, 0x1D544}, {0x1D546, 0x1D546},
    {0x1D54A, 0x1D550}, {0x1D552, 0x1D6A5}, {0x1D6A8, 0x1D6C0}, {0x1D6C2, 0x1D6DA},
    {0x1D6DC, 0x1D6FA}, {0x1D6FC, 0x1D714}, {0x1D716, 0x1D734}, {0x1D736, 0x1D74E},
    {0x1D750, 0x1D76E}, {0x1D770, 0x1D788}, {0x1D78A, 0x1D7A8}, {0x1D7AA, 0x1D7C2},
    {0x1D7C4, 0x1D7CB}, {0x1D7CE, 0x1D7FF}, {0x1DF00, 0x1DF1E}, {0x1E100, 0x1E12C},
    {0x1E137, 0x1E13D}, {0x1E140, 0x1E149}, {0x1E14E, 0x1E14E}, {0x1E290, 0x1E2AD},
    {0x1E2C0, 0x1E2EB}, {0x1E2F0, 0x1E2F9}, {0x1E7E0, 0x1E7E6}, {0x1E7E8, 0x1E7EB},
    {0x1E7ED, 0x1E7EE}, {0x1E7F0, 0x1E7FE}, {0x1E800, 0x1E8C4}, {0x1E8C7, 0x1E8CF},
    {0x1E900, 0x1E943}, {0x1E94B, 0x1E94B}, {0x1E950, 0x1E959}, {0x1EC71, 0x1ECAB},
    {0x1ECAD, 0x1ECAF}, {0x1ECB1, 0x1ECB4}, {0x1ED01, 0x1ED2D}, {0x1ED2F, 0x1ED3D},
    {0x1EE00, 0x1EE03}, {0x1EE05, 0x1EE1F}, {0x1EE21, 0x1EE22}, {0x1EE24, 0x1EE24},
    {0x1EE27, 0x1EE27}, {0x1EE29, 0x1EE32}, {0x1EE34, 0x1EE37}, {0x1EE39, 0x1EE39},
    {0x1EE3B, 0x1EE3B}, {0x1EE42, 0x1EE42}, {0x1EE47, 0x1EE47}, {0x1EE49, 0x1EE49},
    {0x1EE4B, 0x1EE4B}, {0x1EE4D, 0x1EE4F}, {0x1EE51, 0x1EE52}, {0x1EE54, 0x1EE54},
    {0x1EE57, 0x1EE57}, {0x1EE59, 0x1EE59}, {0x1EE5B, 0x1EE5B}, {0x1EE5D, 0x1EE5D},
    {0x1EE5F, 0x1EE5F}, {0x1EE61, 0x1EE62}, {0x1EE64, 0x1EE64}, {0x1EE67, 0x1EE6A},
    {0x1EE6C, 0x1EE72}, {0x1EE74, 0x1EE77}, {0x1EE79, 0x1EE7C}, {0x1EE7E, 0x1EE7E},
    {0x1EE80, 0x1EE89}, {0x1EE8B, 0x1EE9B}, {0x1EEA1, 0x1EEA3}, {0x1EEA5, 0x1EEA9},
    {0x1EEAB, 0x1EEBB}, {0x1F100, 0x1F10C}, {0x1FBF0, 0x1FBF9}, {0x20000, 0x2A6DF},
    {0x2A700, 0x2B738}, {0x2B740, 0x2B81D}, {0x2B820, 0x2CEA1}, {0x2CEB0, 0x2EBE0},
    {0x2F800, 0x2FA1D}, {0x30000, 0x3134A},
};

// Decides whether the code point before a position forbids a bare address there. ASCII is answered
// directly and the rest by binary search, which relies on kLetterNumberRanges staying sorted and
// free of overlaps. The value 0, used for the start of the text, is neither a word character nor a
// dot, so an address may start there.
bool is_word_or_dot(char32_t cp) {
  if (cp < 0x80) {
    return (cp >= 'a' && cp <= 'z') || (cp >= 'A' && cp <= 'Z') || (cp >= '0' && cp <= '9') ||
           cp == '_' || cp == '.';
  }
  const auto* end = std::end(kLetterNumberRanges);
  // Finds the first range that starts after cp, so the only range that can hold cp is the one
  // before it. For 0xB4 the search stops at {0xB5, 0xB5}, the range before is {0xB2, 0xB3}, and
  // 0xB4 > 0xB3 gives false.
  const auto* it = std::upper_bound(std::begin(kLetterNumberRanges), end, cp,
                                    [](char32_t c, const auto& r) { return c < r.first; });
  // The begin check must come first: a cp below the first range, such as 0x85, has no previous
  // range to look at.
  return it != std::begin(kLetterNumberRanges) && cp <= std::prev(it)->second;
}

// Besides tab to carriage return and the blank, the separators 0x1C to 0x1F count as space, so
// they end an address too.
constexpr bool is_ascii_space(unsigned char b) {
  return (b >= 0x09 && b <= 0x0D) || (b >= 0x1C && b <= 0x20);
}

constexpr bool is_ascii_letter(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// True when s[i..] begins with `word`, ASCII letter case ignored.
bool starts_with_ci(std::string_view s, std::size_t i, std::string_view word) {
  // substr throws when i is past the end, so callers must keep i <= s.size(); i equal to the size
  // is fine and simply does not match a non-empty word.
  return ascii::starts_with_ignoring_case(s.substr(i), word);
}

// The end of the run of non-space code points starting at i.
std::size_t non_space_run(std::string_view s, std::size_t i) {
  // Stops on the first byte of the space, never inside a character, and returns i unchanged when a
  // space stands there at once. Callers compare the result with their start to learn whether the
  // run was empty.
  while (i < s.size()) {
    const auto b = static_cast<unsigned char>(s[i]);
    if (b < 0x80) {
      if (is_ascii_space(b)) break;
      ++i;
    } else {
      // Decodes with a copy of the position, because utf8::next moves it; i advances only once the
      // code point is known not to be a space.
      std::size_t k = i;
      if (utf8::is_space(utf8::next(s, k))) break;
      i = k;
    }
  }
  return i;
}

// The end of the web address starting at s[i], or npos; `prev` is the code point before i
// (0 at the start of the text).
std::size_t address_at(std::string_view s, std::size_t i, char32_t prev, std::string_view web,
                       std::string_view former) {
  if (starts_with_ci(s, i, "http")) {
    std::size_t j = i + 4;
    // The "s" is optional. j cannot pass the end here, since "http" matched and the step is taken
    // only when a byte is left, which keeps the next starts_with_ci call in range.
    if (j < s.size() && ascii::to_lower(s[j]) == 's') ++j;
    if (starts_with_ci(s, j, "://")) {
      const std::size_t end = non_space_run(s, j + 3);
      if (end > j + 3) return end;
    }
  }
  if (is_word_or_dot(prev)) return std::string_view::npos;
  if (starts_with_ci(s, i, "www.")) return non_space_run(s, i + 4);
  for (const std::string_view host : {web, former}) {
    // A host name counts only with a "/" right behind it, so its bare mention in a sentence stays
    // plain text. An unset host is skipped, since an empty prefix would match everywhere, and the
    // size check keeps the read of the next byte inside the text.
    if (!host.empty() && starts_with_ci(s, i, host) && i + host.size() < s.size() &&
        s[i + host.size()] == '/') {
      return non_space_run(s, i + host.size() + 1);
    }
  }
  return std::string_view::npos;
}

// True for valid UTF-8; ASCII runs are skipped without decoding, as templates are mostly ASCII.
bool is_valid_utf8(std::string_view s) {
  for (std::size_t i = 0; i < s.size();) {
    if (static_cast<unsigned char>(s[i]) < 0x80) {
      ++i;
      continue;
    }
    const std::size_t at = i;
    // A U+FFFD that really stands in the text takes three bytes, so the replacement character
    // together with a step of a single byte is what marks a broken sequence. Testing the code
    // point alone would reject valid text that contains U+FFFD.
    if (utf8::next(s, i) == 0xFFFD && i - at == 1) return false;
  }
  return true;
}

// Repairs only when needed, so valid text is copied byte for byte.
std::string valid_copy(std::string_view s) {
  return is_valid_utf8(s) ? std::string(s) : utf8::repair(s);
}

// Appends a text that should be valid UTF-8, repairing it when it is not.
void append_valid(std::string& out, std::string_view piece) {
  if (is_valid_utf8(piece)) {
    out += piece;
  } else {
    out += utf8::repair(piece);
  }
}

// Writes exactly two digits, the last two of v: 7 gives "07" and 123 gives "23". Meant for values
// that are not negative.
void append_2digits(std::string& out, int v) {
  out += static_cast<char>('0' + (v / 10) % 10);
  out += static_cast<char>('0' + v % 10);
}

// The first group ("{", no braces, at least one "|", "}") at or after `from`, as the
// positions of its braces; npos when there is none.
std::pair<std::size_t, std::size_t> find_group(std::string_view s, std::size_t from) {
  constexpr auto npos = std::string_view::npos;
  std::size_t open = npos;
  bool bar = false;
  for (std::size_t i = from; i < s.size(); ++i) {
    const char c = s[i];
    // Each "{" starts the search afresh and forgets earlier bars, so the innermost group is found
    // first. In "{a|{b|c}}" the brace at 3 replaces the one at 0 and the result is {3, 7}; once
    // that group is replaced, the outer one has no inner braces and can be found.
    if (c == '{') {
      open = i;
      bar = false;
    } else if (c == '}') {
      // A pair without a bar, such as "{RT}", is no group: its opening brace is dropped and the
      // text stays for the placeholder step.
      if (open != npos && bar) return {open, i};
      open = npos;
    } else if (c == '|') {
      bar = true;
    }
  }
  return {npos, npos};
}

// The options of a group's inner text, bars as separators.
void split_options(std::string_view inner, std::vector<std::string_view>& options) {
  // Always yields at least one option, one more than there are bars, and keeps empty ones: "a||b"
  // gives "a", "" and "b". The options are views into `inner`, valid only while the text behind it
  // is unchanged.
  options.clear();
  std::size_t start = 0;
  for (;;) {
    const std::size_t bar = inner.find('|', start);
    if (bar == std::string_view::npos) {
      options.push_back(inner.substr(start));
      return;
    }
    options.push_back(inner.substr(start, bar - start));
    start = bar + 1;
  }
}

// The loop shared by resolve_spintax and resolve_spintax_longest: `choose` picks the index
// of the option that replaces the first group. Iterative, so deep nesting costs no stack.
template <typename Choose>
std::string resolve_groups(std::string_view text, int max_iterations, Choose choose) {
  // Works on a repaired copy and replaces one group per round, innermost first. max_iterations
  // therefore limits the number of groups replaced, nested ones included; groups beyond it stay in
  // the result as written, and with 0 the text comes back with only its encoding repaired.
  std::string s = valid_copy(text);
  std::vector<std::string_view> options;
  std::size_t from = 0;
  for (int it = 0; it < max_iterations; ++it) {
    const auto [open, close] = find_group(s, from);
    if (open == std::string_view::npos) break;
    split_options(std::string_view(s).substr(open + 1, close - open - 1), options);
    const std::string_view pick = options[choose(std::as_const(options))];
    // The pick is a view into s, so its position is taken as an offset before the erasing below
    // moves the characters.
    const auto pick_begin = static_cast<std::size_t>(pick.data() - s.data());
    const std::size_t pick_end = pick_begin + pick.size();
    // The tail goes first, because erasing it leaves the earlier positions valid. For "x{a|bc}y"
    // with "bc" picked, open is 1, close is 6 and the pick spans 4 to 6: this removes "}", the
    // next line removes "{a|", and "xbcy" remains. The views in `options` are stale from here on
    // until split_options fills them again.
    s.erase(pick_end, close + 1 - pick_end);
    s.erase(open, pick_begin - open);
    // Everything before the group held no group, and the option holds no brace, so the next
    // group can only begin at the last brace before this one or later.
    from = open;
    while (from > 0 && s[from - 1] != '{' && s[from - 1] != '}') --from;
    // The loop stops just behind a brace, so one more step back puts the brace itself into the
    // next search. In "{a|{b|c}d}" the inner group opens at 3, the loop stops at 1 and this gives
    // 0, the "{" of the outer group; starting at 1 would miss it.
    if (from > 0) --from;
  }
  return s;
}

// What a placeholder stands for, apart from its spelling; several words can lead to one kind.
enum class Word { link, rt, emoji, date, time, random };

// Spellings in several languages, all to be written in upper case because placeholder_word
// compares against upper-cased input. A new word longer than kLongestWord also needs that constant
// raised, or it is never recognised.
constexpr std::pair<std::string_view, Word> kPlaceholderWords[] = {
    {"LINK", Word::link},        {"RT", Word::rt},
    {"EMOJI", Word::emoji},      {"DATA", Word::date},
    {"DATE", Word::date},        {"DATUM", Word::date},
    {"FECHA", Word::date},       {"ORA", Word::time},
    {"HORA", Word::time},        {"TIME", Word::time},
    {"ZEIT", Word::time},        {"HEURE", Word::time},
    {"RANDOM", Word::random},    {"ZUFALL", Word::random},
    {"CASUALE", Word::random},   {"ALEATOIRE", Word::random},
    {"ALEATORIO", Word::random},
};
// The length of "ALEATOIRE" and "ALEATORIO". It sizes the buffer in placeholder_word and is the
// limit checked before that buffer is filled.
constexpr std::size_t kLongestWord = 9;

// Looks the letters up without regard to case, so "fecha" and "FECHA" are the same word. The
// length check is what keeps the copy inside the fixed buffer, so it must stay ahead of the loop.
std::optional<Word> placeholder_word(std::string_view letters) {
  if (letters.size() > kLongestWord) return std::nullopt;
  char buf[kLongestWord];
  for (std::size_t k = 0; k < letters.size(); ++k) buf[k] = ascii::to_upper(letters[k]);
  const std::string_view upper(buf, letters.size());
  for (const auto& [word, kind] : kPlaceholderWords) {
    if (word == upper) return kind;
  }
  return std::nullopt;
}

}  // namespace

// Pauses for a random time between the bounds and returns the milliseconds chosen. Bounds that are
// not finite, negative or in the wrong order, and a maximum of zero, give 0 with no pause and
// leave the random generator untouched.
double random_delay(Clock& clock, std::mt19937_64& rng, double min_ms, double max_ms) {
  if (!std::isfinite(min_ms) || !std::isfinite(max_ms) || max_ms <= 0 || min_ms < 0 ||
      min_ms > max_ms) {
    return 0.0;
  }
  // Equal bounds skip the distribution, so a fixed delay draws nothing from rng and later random
  // choices are not shifted by it.
  const double ms =
      min_ms == max_ms ? min_ms : std::uniform_real_distribution<double>(min_ms, max_ms)(rng);
  clock.pause_for(ms / 1000.0);
  return ms;
}

// Zero, negative and NaN values make the comparison false and cause no pause.
void fixed_delay(Clock& clock, double ms) {
  if (ms > 0) clock.pause_for(ms / 1000.0);
}

// Reduces a link to its bare form: "host/a/1/?s=20#x" loses "?s=20#x", then the slash, and
// "host/a/1" is left. No value, or blank text, gives an empty string.
std::string clean_link(std::optional<std::string_view> u) {
  std::string s = utf8::trim(utf8::repair(u.value_or(std::string_view{})));
  if (const auto q = s.find('?'); q != std::string::npos) s.erase(q);
  if (const auto h = s.find('#'); h != std::string::npos) s.erase(h);
  // Cutting at "?" or "#" can bare a space that stood before it, as in "host/a ?x", so the text is
  // trimmed a second time. This has to happen before the slashes go, since a space at the end
  // would hide them.
  s = utf8::trim(s);
  const auto last = s.find_last_not_of('/');
  // All slashes at the end are removed, not just one. A text that is empty or made of slashes
  // alone has no other character and is emptied.
  s.erase(last == std::string::npos ? 0 : last + 1);
  return s;
}

// Each option of a group is equally likely and each replaced group costs one distribution draw, so
// the same generator state and text give the same result. size() - 1 cannot wrap, because
// split_options never returns an empty list.
std::string resolve_spintax(std::mt19937_64& rng, std::string_view text, int max_iterations) {
  return resolve_groups(text, max_iterations, [&](const std::vector<std::string_view>& options) {
    return std::uniform_int_distribution<std::size_t>(0, options.size() - 1)(rng);
  });
}

// Lists the "{letters}" words that placeholder_word does not know, braces included, in order of
// first appearance. Repeats are dropped by exact spelling, so "{foo}" and "{FOO}" are both listed.
std::vector<std::string> unknown_placeholders(std::string_view text) {
  std::vector<std::string> out;
  // The search resumes right behind each "{", not behind the whole word, so a nested one is seen
  // as well: "{{foo}}" is skipped at 0 and yields "{foo}" at 1.
  for (std::size_t open = text.find('{'); open != std::string_view::npos;
       open = text.find('{', open + 1)) {
    std::size_t j = open + 1;
    while (j < text.size() && is_ascii_letter(text[j])) ++j;
    // Only letters directly between two braces count as a word; "{}", "{a b}" and the group
    // "{a|b}" are passed over.
    if (j == open + 1 || j >= text.size() || text[j] != '}') continue;
    if (placeholder_word(text.substr(open + 1, j - open - 1))) continue;
    std::string word(text.substr(open, j + 1 - open));
    if (std::find(out.begin(), out.end(), word) == out.end()) out.push_back(std::move(word));
  }
  return out;
}

std::string resolve_placeholders(Clock& clock, std::mt19937_64& rng, std::string_view text,
                                 std::string_view link, std::int64_t counter,
                                 std::span<const std::string> emoji_pool) {
  // The time is read once, so a date and an hour in the same text belong to the same moment even
  // around midnight.
  const Clock::wall_time now = clock.now();
  // Groups are settled before any placeholder is replaced, so a bar or brace inside the link or an
  // emoji is never taken for template syntax. At most 20 groups are replaced.
  const std::string s = resolve_spintax(rng, text, 20);

  // Broken down only when a date or time is asked for: the conversion is the costly part.
  std::optional<std::tm> local;
  // Converts on first use and hands out the stored result afterwards; the reference stays valid
  // because `local` lives until the function returns.
  const auto local_time = [&]() -> const std::tm& {
    if (!local) local = local_tm(now);
    return *local;
  };

  std::string out;
  out.reserve(s.size() + 32);
  std::size_t i = 0;
  while (i < s.size()) {
    // The output is built apart from s and the scan moves only forward through s, so inserted text
    // is not searched for placeholders again.
    const std::size_t open = s.find('{', i);
    if (open == std::string::npos) {
      out.append(s, i);
      break;
    }
    out.append(s, i, open - i);
    std::size_t j = open + 1;
    while (j < s.size() && is_ascii_letter(s[j])) ++j;
    const bool braced = j > open + 1 && j < s.size() && s[j] == '}';
    const std::optional<Word> word =
        braced ? placeholder_word(std::string_view(s).substr(open + 1, j - open - 1))
               : std::nullopt;
    if (!word) {
      // Not a placeholder: its letters cannot start one, so the scan goes on after them.
      out.append(s, open, (braced ? j + 1 : j) - open);
      // An unknown "{foo}" is passed over whole, while without a closing brace the scan resumes at
      // the character that stopped the letters, which may itself be a "{". So "{{RT}}" with
      // counter 7 copies the first brace, replaces "{RT}" and ends as "{7}".
      i = braced ? j + 1 : j;
      continue;
    }
    switch (*word) {
      case Word::link:
        append_valid(out, link);
        break;
      case Word::rt:
        out += std::to_string(counter);
        break;
      case Word::emoji:
        // The caller's pool wins and the built-in one serves when it is empty. The check is also
        // needed because size() - 1 would wrap on an empty pool.
        if (emoji_pool.empty()) {
          out +=
              EMOJI_POOL[std::uniform_int_distribution<std::size_t>(0, EMOJI_POOL.size() - 1)(rng)];
        } else {
          append_valid(out, emoji_pool[std::uniform_int_distribution<std::size_t>(
                                0, emoji_pool.size() - 1)(rng)]);
        }
        break;
      case Word::date: {
        const std::tm& tm = local_time();
        // Day, month and year, with the offsets of std::tm undone: tm_mday 5, tm_mon 2 and tm_year
        // 124 give "05/03/2024".
        append_2digits(out, tm.tm_mday);
        out += '/';
        append_2digits(out, tm.tm_mon + 1);
        out += '/';
        const int year = tm.tm_year + 1900;
        // Pads the year to four digits: 33 gets "00" in front and becomes "0033", 850 becomes
        // "0850".
        if (year >= 0 && year < 1000) out.append(year < 10 ? "000" : year < 100 ? "00" : "0");
        out += std::to_string(year);
        break;
      }
      case Word::time: {
        const std::tm& tm = local_time();
        append_2digits(out, tm.tm_hour);
        out += ':';
        append_2digits(out, tm.tm_min);
        break;
      }
      case Word::random:
        // From 1 to 9999 with both ends included and no leading zeros, so the length varies from
        // one to four digits.
        out += std::to_string(std::uniform_int_distribution<int>(1, 9999)(rng));
        break;
    }
    // j stands on the closing brace here, since only a braced word reaches the switch.
    i = j + 1;
  }
  return out;
}

std::size_t tco_len(const Settings& settings, std::string_view text) {
  const std::string_view web = settings.x_web_host;
  const std::string_view former = settings.x_former_web_host;
  // The ASCII bytes at which an address may begin; every other byte is only counted.
  std::array<bool, 128> may_start{};
  for (const char c : {'h', 'w', web.empty() ? 'h' : web[0], former.empty() ? 'h' : former[0]}) {
    const auto lower = static_cast<unsigned char>(ascii::to_lower(c));
    const auto upper = static_cast<unsigned char>(ascii::to_upper(c));
    // A host that begins with a non-ASCII byte is left out, as the table has room for 128 entries
    // only.
    if (lower < 0x80) may_start[lower] = true;
    if (upper < 0x80) may_start[upper] = true;
  }

  std::size_t weight = 0;
  char32_t prev = 0;
  std::size_t i = 0;
  while (i < text.size()) {
    const auto b = static_cast<unsigned char>(text[i]);
    if (b < 0x80) {
      // Inside a word only a scheme can start an address.
      if (may_start[b] && (b == 'h' || b == 'H' || !is_word_or_dot(prev))) {
        const std::size_t end = address_at(text, i, prev, web, former);
        if (end != std::string_view::npos) {
          weight += _TCO_LEN;
          // Every form that address_at accepts is at least one character long, so the loop always
          // moves on. The address ends at a space or at the end of the text, and that space is
          // then counted as a character of its own.
          i = end;
          prev = 0;
          continue;
        }
      }
      weight += 1;
      prev = b;
      ++i;
    } else {
      prev = utf8::next(text, i);
      // Matches the number of UTF-16 units the code point needs, so an emoji such as U+1F600
      // weighs 2.
      weight += prev > 0xFFFF ? 2 : 1;
    }
  }
  return weight;
}

// Reports template mistakes as messages for the user: first whether the braces balance, then
// whether groups are empty or have empty options. An empty list means neither check found
// anything.
std::vector<std::string> spintax_issues(std::string_view text) {
  const std::string s = utf8::repair(text);
  std::vector<std::string> issues;
  std::unordered_set<std::string> seen;
  const auto record = [&](std::string message) {
    // insert copies the message, so it can still be moved into the list, which keeps the order of
    // discovery; the set only filters repeats.
    if (seen.insert(message).second) issues.push_back(std::move(message));
  };

  long depth = 0;
  for (const char c : s) {
    if (c == '{') {
      ++depth;
    } else if (c == '}' && --depth < 0) {
      record("Hay una llave '}' de más (llaves desbalanceadas)");
      break;
    }
  }
  if (depth > 0) record("Falta cerrar una llave '{' (llaves desbalanceadas)");

  std::vector<std::string_view> options;
  std::size_t i = 0;
  while ((i = s.find('{', i)) != std::string::npos) {
    const std::size_t next_brace = s.find_first_of("{}", i + 1);
    if (next_brace == std::string::npos) break;
    // Another "{" before any "}" means the current one is not innermost, so the check moves
    // inward. In "{a|{b||c}}" it goes from 0 to 3 and then examines "b||c".
    if (s[next_brace] == '{') {
      i = next_brace;
      continue;
    }
    const std::string_view inner = std::string_view(s).substr(i + 1, next_brace - i - 1);
    // Blanks alone count as empty, so "{ }" is reported like "{}".
    if (utf8::is_blank(inner)) {
      record("Grupo vacío {} en la plantilla");
    } else if (inner.find('|') != std::string_view::npos) {
      split_options(inner, options);
      // An option of spaces only is empty as well. A pair without a bar never gets here, which
      // leaves placeholders like "{LINK}" unreported.
      if (std::any_of(options.begin(), options.end(), utf8::is_blank)) {
        record("Opción vacía en {" + std::string(inner) + "}");
      }
    }
    i = next_brace + 1;
  }
  return issues;
}

// Picks the heaviest option in each group, to show how long a text can get. Since inner groups go
// first, an outer group compares options whose nested groups are already at their longest:
// "{a|{bb|ccc}}" becomes "{a|ccc}" and then "ccc". Placeholders outside groups stay as written.
std::string resolve_spintax_longest(const Settings& settings, std::string_view text,
                                    int max_iterations) {
  return resolve_groups(text, max_iterations, [&](const std::vector<std::string_view>& options) {
    std::size_t best = 0;
    std::size_t best_len = tco_len(settings, options[0]);
    for (std::size_t k = 1; k < options.size(); ++k) {
      const std::size_t len = tco_len(settings, options[k]);
      // The strict comparison keeps the first of several equally long options, so the result is
      // the same on each call.
      if (len > best_len) {
        best = k;
        best_len = len;
      }
    }
    return best;
  });
}

// An id missing from HOTKEY_LABELS is shown as itself in upper case, so there is always a label
// unless the id is empty.
std::string format_hotkey_label(std::string_view key_id) {
  for (const auto& [id, label] : HOTKEY_LABELS) {
    if (id == key_id) return std::string(label);
  }
  return utf8::to_upper(key_id);
}

// Removes the last occurrence of the link and one whitespace character beside it. No value means
// there was nothing to remove, which differs from an empty string, the result when the text was
// the link alone.
std::optional<std::string> remove_link(const std::string& text, const std::string& link) {
  // Searching for an empty string would succeed at the end of the text and could eat a whitespace
  // character there.
  if (link.empty()) return std::nullopt;
  const auto at = text.rfind(link);
  if (at == std::string::npos) return std::nullopt;
  const auto is_ws = [](char c) { return c == '\n' || c == '\r' || c == ' ' || c == '\t'; };
  const std::size_t end = at + link.size();
  // The character behind goes first and only one is taken, so a separator remains between the
  // neighbours: with L as the link, "a L b" becomes "a b". The character before is removed only
  // when none follows, so "a L" becomes "a".
  if (end < text.size() && is_ws(text[end])) return text.substr(0, at) + text.substr(end + 1);
  if (at > 0 && is_ws(text[at - 1])) return text.substr(0, at - 1) + text.substr(end);
  return text.substr(0, at) + text.substr(end);
}

// Returns the digits as text, so a long id cannot overflow, and an empty string when the pattern
// is not found. What stands before the host, such as a scheme, or after the digits is ignored:
// "host/user/status/123?s=1" gives "123".
std::string tweet_id_of(const Settings& settings, const std::string& link) {
  const auto is_word = [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
  };
  const auto is_digit = [](char c) { return c >= '0' && c <= '9'; };
  // The first place where host "/" handle "/status/" digits stands, letter case significant.
  for (std::size_t at = 0; at < link.size(); ++at) {
    for (const std::string* host : {&settings.x_web_host, &settings.x_former_web_host}) {
      if (host->empty() || link.compare(at, host->size(), *host) != 0) continue;
      std::size_t i = at + host->size();
      if (i >= link.size() || link[i] != '/') continue;
      // Steps over the slash and remembers where the handle starts, so that an empty handle, as in
      // "host//status/1", can be refused.
      const std::size_t handle = ++i;
      while (i < link.size() && is_word(link[i])) ++i;
      if (i == handle || link.compare(i, 8, "/status/") != 0) continue;
      i += 8;
      const std::size_t digits = i;
      while (i < link.size() && is_digit(link[i])) ++i;
      // Without a digit after "/status/" the search goes on with the other host and the later
      // positions instead of giving up.
      if (i > digits) return link.substr(digits, i - digits);
    }
  }
  return std::string();
}

}  // namespace tavlin
