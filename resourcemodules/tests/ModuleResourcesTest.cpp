// The non-text resources of the modules: inventory and language, Sorvell's menus and
// dialogs, the bitmaps of Ambrowe and Sorvell, version blocks and manifests.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <map>
#include <ostream>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "ModuleUnderTest.h"
#include "ResourceFormats.h"
#include "XmlTree.h"
#include "qxfw/WString.h"

namespace restest {
namespace {

// Standard Win32 resource type ids. A module's resources are keyed by type, name and language.
constexpr std::uint16_t kRtBitmap = 2, kRtMenu = 4, kRtDialog = 5, kRtString = 6, kRtVersion = 16, kRtHtml = 23,
                        kRtManifest = 24;
// 1036 is the language id for French (France).
constexpr std::uint16_t kFrench = 1036;

// Window, dialog and control styles.
constexpr std::uint32_t kWsChild = 0x40000000, kWsVisible = 0x10000000, kWsTabStop = 0x00010000,
                        kWsBorder = 0x00800000, kWsVScroll = 0x00200000;
// Dialog style bits. DS_SHELLFONT is DS_SETFONT together with DS_FIXEDSYS, as in the Windows
// headers.
constexpr std::uint32_t kDsSetFont = 0x40, kDsFixedSys = 0x08, kDsControl = 0x0400;
constexpr std::uint32_t kDsShellFont = kDsSetFont | kDsFixedSys;
// Class-specific style bits live in the low word. They are compared together with the WS_ bits as
// one 32-bit value.
constexpr std::uint32_t kBsDefPushButton = 0x01, kBsIcon = 0x40;
constexpr std::uint32_t kLbsNotify = 0x01, kLbsSort = 0x02, kLbsNoIntegralHeight = 0x100;
constexpr std::uint32_t kLvsReport = 0x01, kLvsAutoArrange = 0x100, kLvsNoColumnHeader = 0x4000;
constexpr std::uint32_t kWsExTransparent = 0x20;
// Predefined class atoms of dialog templates: 0x80 is a button and 0x83 a list box.
constexpr std::uint16_t kButtonAtom = 0x80, kListBoxAtom = 0x83;

std::string Utf8(const std::u16string& s) { return qxfw::ToUtf8(s); }

// A resource type or name is either a number or a string.
std::string Describe(const qxfw::ResId& id) { return id.IsId() ? std::to_string(id.Id()) : Utf8(id.Name()); }

// ---- inventory ----

struct Inventory {
  Module module;
  // Each pair is (type, name). String tables are left out because their block names follow from
  // the string ids, sixteen strings per block.
  std::vector<std::pair<std::uint16_t, std::uint16_t>> resources;  // besides the string blocks
};

const Inventory kInventories[] = {
    {Module::kAmbrowe,
     {{kRtBitmap, 230}, {kRtVersion, 1}, {kRtHtml, 206}, {kRtHtml, 207}, {kRtHtml, 208}, {kRtHtml, 212}, {kRtManifest, 2}}},
    {Module::kTarnquill,
     {{kRtVersion, 1}, {kRtHtml, 206}, {kRtHtml, 207}, {kRtHtml, 208}, {kRtHtml, 212}, {kRtManifest, 2}}},
    {Module::kSorvell, {{kRtBitmap, 5002}, {kRtBitmap, 5020}, {kRtBitmap, 5021}, {kRtBitmap, 5022}, {kRtBitmap, 5023},
                        {kRtMenu, 5001}, {kRtMenu, 5006}, {kRtMenu, 5025}, {kRtMenu, 5028}, {kRtMenu, 5029},
                        {kRtMenu, 5045}, {kRtDialog, 5012}, {kRtDialog, 5032}, {kRtDialog, 5045}, {kRtVersion, 1},
                        {kRtManifest, 2}}},
    {Module::kOstravin, {{kRtVersion, 1}, {kRtManifest, 2}}},
};

// Lets gtest print a parameter by the module's name instead of its raw bytes.
void PrintTo(const Inventory& i, std::ostream* os) { *os << ModuleName(i.module); }

class ModuleInventory : public ::testing::TestWithParam<Inventory> {};
INSTANTIATE_TEST_SUITE_P(AllModules, ModuleInventory, ::testing::ValuesIn(kInventories),
                         [](const auto& p) { return std::string(ModuleName(p.param.module)); });

// Named types or names are not expected. One stops the test, since the id pairs below could not be
// built.
TEST_P(ModuleInventory, EveryResourceIsFrenchAndNoneIsMissingOrExtra) {
  std::vector<std::pair<std::uint16_t, std::uint16_t>> found;
  for (const auto& e : qxfw::EnumerateResources(Handle(GetParam().module))) {
    ASSERT_TRUE(e.type.IsId() && e.name.IsId()) << Describe(e.type) << "/" << Describe(e.name);
    EXPECT_EQ(e.language, kFrench) << Describe(e.type) << "/" << Describe(e.name);
    if (e.type.Id() != kRtString) found.emplace_back(e.type.Id(), e.name.Id());
  }
  auto expected = GetParam().resources;
  // Both lists are sorted, so enumeration order does not matter. Vectors, not sets, so a duplicate
  // still fails.
  std::sort(expected.begin(), expected.end());
  std::sort(found.begin(), found.end());
  EXPECT_EQ(found, expected);
}

// ---- menus ----

struct ExpectedItem {
  int depth;  // 0 top level, 1 inside the popup
  bool popup;
  std::uint16_t id;
  const char* text;
  bool checked;
};

struct ExpectedMenu {
  std::uint16_t id;
  std::vector<ExpectedItem> items;
};

// Items are listed in pre-order: a popup, then the items inside it. A separator is a non-popup
// item with id 0 and empty text.
const ExpectedMenu kMenus[] = {
    {5001, {{0, false, 65535, "&Gestion de variables\t600", false}}},
    {5006,
     {{0, true, 0, "Contrôle de la sélection de variable", false},
      {1, false, 0, "", false},
      {1, false, 34404, "&Liste de labels", true}}},
    {5025,
     {{0, true, 0, "Éditeur de la liste de labels", false},
      {1, false, 34404, "Liste de labels", true},
      {1, false, 0, "", false},
      {1, false, 34405, "Supprimer des variables", false},
      {1, false, 34406, "Supprimer tout", false},
      {1, false, 34407, "Importer la liste de labels...", false},
      {1, false, 34408, "Exporter la liste de labels...", false},
      {1, false, 34409, "Ajouter une nouvelle variable", false}}},
    {5028,
     {{0, true, 0, "Dispositif", false},
      {1, false, 34410, "&Ajouter une description de variable...", false},
      {1, false, 34415, "&Remplacer la description de variables active", false}}},
    {5029,
     {{0, true, 0, "Description de variable", false},
      {1, false, 34411, "&Activer la description de variable", false},
      {1, false, 34413, "&Recharger la description de variables", false}}},
    {5045, {{0, true, 0, "Sélectionner la description de variables", false}, {1, false, 34416, "Supprimer", false}}},
};

void PrintTo(const ExpectedMenu& menu, std::ostream* os) { *os << "menu " << menu.id; }

class SorvellMenus : public ::testing::TestWithParam<ExpectedMenu> {};
INSTANTIATE_TEST_SUITE_P(Sorvell, SorvellMenus, ::testing::ValuesIn(kMenus),
                         [](const auto& p) { return "Menu" + std::to_string(p.param.id); });

// Depth-first pre-order. With a popup holding items a and b it gives (0, popup), (1, a), (1, b).
// The pointers refer into items, which must outlive out.
void Flatten(const std::vector<MenuItem>& items, int depth, std::vector<std::pair<int, const MenuItem*>>& out) {
  for (const auto& item : items) {
    out.emplace_back(depth, &item);
    Flatten(item.items, depth + 1, out);
  }
}

TEST_P(SorvellMenus, ItemsIdsTextsAndTicks) {
  // The decoded menu stays alive for the whole test, because flat points into it.
  const auto menu = DecodeMenu(FrenchResource(Module::kSorvell, kRtMenu, GetParam().id));
  ASSERT_TRUE(menu.has_value());
  std::vector<std::pair<int, const MenuItem*>> flat;
  Flatten(*menu, 0, flat);
  const auto& expected = GetParam().items;
  ASSERT_EQ(flat.size(), expected.size());
  for (std::size_t i = 0; i < flat.size(); ++i) {
    SCOPED_TRACE(i);
    const auto& [depth, item] = flat[i];
    EXPECT_EQ(depth, expected[i].depth);
    EXPECT_EQ((item->flags & kMfPopup) != 0, expected[i].popup);
    EXPECT_EQ(item->id, expected[i].id);
    EXPECT_EQ(Utf8(item->text), expected[i].text);
    EXPECT_EQ((item->flags & kMfChecked) != 0, expected[i].checked);
    // Nothing else is flagged: no item is greyed, disabled or broken into columns.
    EXPECT_EQ(item->flags & ~(kMfPopup | kMfChecked | kMfEnd), 0) << item->flags;
  }
  // The menu has one top-level entry, which closes it.
  ASSERT_EQ(menu->size(), 1u);
  // The end flag marks the last item of a level. Here it must be on the only top-level item.
  EXPECT_TRUE(menu->front().flags & kMfEnd);
}

// ---- dialogs ----

struct ExpectedControl {
  std::uint32_t id;
  // Zero means className holds the class name and the template names the class by text.
  std::uint16_t classAtom;  // 0: a class named by text
  const char* className;
  const char* text;
  std::int16_t x, y, cx, cy;
  std::uint32_t style, exStyle;
};

struct ExpectedDialog {
  std::uint16_t id;
  std::int16_t cx, cy;
  std::uint32_t style;
  std::vector<ExpectedControl> controls;
};

// An icon button differs from a plain button only by BS_ICON.
constexpr std::uint32_t kIconButton = kWsChild | kWsVisible | kWsTabStop | kBsIcon;
constexpr std::uint32_t kButton = kWsChild | kWsVisible | kWsTabStop;

// Controls are listed in template order. Positions and sizes are in dialog units.
const ExpectedDialog kDialogs[] = {
    {5012, 22, 88, kWsChild | kWsVisible | kDsControl | kDsShellFont,
     {{5011, kButtonAtom, "", "", 4, 9, 14, 14, kIconButton, 0},
      {5013, kButtonAtom, "", "", 4, 27, 14, 14, kIconButton, 0},
      {5024, kButtonAtom, "", "", 4, 45, 14, 14, kIconButton, 0},
      {5026, kButtonAtom, "", "", 4, 63, 14, 14, kIconButton, 0}}},
    {5032, 241, 28, kWsChild | kWsVisible | kDsShellFont,
     {{5032, kButtonAtom, "", "Configure les Variables cochées...", 94, 7, 140, 14, kButton | kBsDefPushButton, 0},
      {5033, kButtonAtom, "", "Désactiver tout", 7, 7, 80, 14, kButton, 0}}},
    {5045, 317, 143, kWsChild | kDsShellFont,
     {{5048, kListBoxAtom, "", "", 1, 1, 246, 64,
       kWsChild | kWsVisible | kWsBorder | kWsVScroll | kWsTabStop | kLbsSort | kLbsNotify | kLbsNoIntegralHeight, 0},
      {5045, kButtonAtom, "", "&Importer ...", 267, 0, 50, 14, kButton, 0},
      {5046, kButtonAtom, "", "&Supprimer", 267, 18, 50, 14, kButton, 0},
      {5050, 0, "SysListView32", "List1", 1, 73, 246, 69,
       kWsChild | kWsVisible | kWsBorder | kLvsReport | kLvsNoColumnHeader | kLvsAutoArrange, kWsExTransparent}}},
};

void PrintTo(const ExpectedDialog& d, std::ostream* os) { *os << "dialog " << d.id; }

class SorvellDialogs : public ::testing::TestWithParam<ExpectedDialog> {};
INSTANTIATE_TEST_SUITE_P(Sorvell, SorvellDialogs, ::testing::ValuesIn(kDialogs),
                         [](const auto& p) { return "Dialog" + std::to_string(p.param.id); });

// Checks the header of the extended template, then each control against the list.
TEST_P(SorvellDialogs, ExtendedTemplateWithShellFontAndTheDocumentedControls) {
  const auto& want = GetParam();
  const auto dialog = DecodeDialogEx(FrenchResource(Module::kSorvell, kRtDialog, want.id));
  ASSERT_TRUE(dialog.has_value());
  EXPECT_EQ(dialog->style, want.style);
  EXPECT_EQ(dialog->exStyle, 0u);
  EXPECT_EQ(dialog->x, 0);
  EXPECT_EQ(dialog->y, 0);
  EXPECT_EQ(dialog->cx, want.cx);
  EXPECT_EQ(dialog->cy, want.cy);
  // A menu or class with isOrdinal false and empty text means the template names none.
  EXPECT_FALSE(dialog->menu.isOrdinal);
  EXPECT_TRUE(dialog->menu.text.empty());
  EXPECT_FALSE(dialog->windowClass.isOrdinal);
  EXPECT_TRUE(dialog->windowClass.text.empty());
  EXPECT_TRUE(dialog->title.empty());
  // DS_SETFONT is part of every expected style, so the template must carry the font fields: 8
  // points, MS Shell Dlg.
  ASSERT_TRUE(dialog->hasFont);
  EXPECT_EQ(dialog->pointSize, 8);
  EXPECT_EQ(Utf8(dialog->typeface), "MS Shell Dlg");
  ASSERT_EQ(dialog->items.size(), want.controls.size());
  for (std::size_t i = 0; i < want.controls.size(); ++i) {
    const auto& c = want.controls[i];
    const auto& item = dialog->items[i];
    SCOPED_TRACE(c.id);
    EXPECT_EQ(item.id, c.id);
    // A control is matched either by predefined atom or by class name.
    if (c.classAtom) {
      EXPECT_TRUE(item.windowClass.isOrdinal);
      EXPECT_EQ(item.windowClass.ordinal, c.classAtom);
    } else {
      EXPECT_FALSE(item.windowClass.isOrdinal);
      // Window class names are matched without regard to case; the resource compiler
      // stores them in capitals.
      std::string name = Utf8(item.windowClass.text), wanted = c.className;
      // Both names are upper-cased, so SysListView32 and SYSLISTVIEW32 compare equal.
      for (auto* s : {&name, &wanted})
        std::transform(s->begin(), s->end(), s->begin(), [](unsigned char ch) { return static_cast<char>(std::toupper(ch)); });
      EXPECT_EQ(name, wanted);
    }
    EXPECT_FALSE(item.title.isOrdinal);
    EXPECT_EQ(Utf8(item.title.text), c.text);
    EXPECT_EQ(item.x, c.x);
    EXPECT_EQ(item.y, c.y);
    EXPECT_EQ(item.cx, c.cx);
    EXPECT_EQ(item.cy, c.cy);
    EXPECT_EQ(item.style, c.style) << std::hex << item.style;
    EXPECT_EQ(item.exStyle, c.exStyle);
    // No control carries creation data.
    EXPECT_EQ(item.extraCount, 0);
  }
}

// The buttons of dialog 5012 share their ids with the prompt strings of what they do.
TEST(SorvellDialogs, LabelListButtonsShareIdsWithTheirStrings) {
  // Each id must resolve to a non-empty string in the same module.
  for (unsigned id : {5011u, 5013u, 5024u, 5026u}) EXPECT_FALSE(LoadString(Module::kSorvell, id).empty()) << id;
}

// ---- bitmaps ----

const std::vector<Rgb> kStandard16 = {{0, 0, 0},     {128, 0, 0},   {0, 128, 0},   {128, 128, 0},
                                      {0, 0, 128},   {128, 0, 128}, {0, 128, 128}, {192, 192, 192},
                                      {128, 128, 128}, {255, 0, 0}, {0, 255, 0},   {255, 255, 0},
                                      {0, 0, 255},   {255, 0, 255}, {0, 255, 255}, {255, 255, 255}};
// Colours compared with Dib::At in the pixel tests below.
constexpr Rgb kBlack{0, 0, 0}, kWhite{255, 255, 255}, kSilver{192, 192, 192}, kGreen{0, 255, 0},
    kMagenta{255, 0, 255};

// On failure this records a non-fatal error and returns a default Dib, so the caller's size
// assertions then fail.
Dib Bitmap(Module module, std::uint16_t id) {
  const auto dib = DecodeDib(FrenchResource(module, kRtBitmap, id));
  if (!dib) {
    ADD_FAILURE() << "bitmap " << id << " missing or malformed";
    return {};
  }
  return *dib;
}

struct BitmapShape {
  Module module;
  std::uint16_t id;
  int width, height, bits;
};

// Each shape is module, id, width, height and bits per pixel.
const BitmapShape kShapes[] = {{Module::kAmbrowe, 230, 48, 16, 4},  {Module::kSorvell, 5002, 16, 15, 4},
                               {Module::kSorvell, 5020, 16, 16, 8}, {Module::kSorvell, 5021, 16, 16, 8},
                               {Module::kSorvell, 5022, 16, 16, 8}, {Module::kSorvell, 5023, 16, 16, 8}};

void PrintTo(const BitmapShape& b, std::ostream* os) { *os << "bitmap " << b.id; }

class BitmapShapes : public ::testing::TestWithParam<BitmapShape> {};
INSTANTIATE_TEST_SUITE_P(Bitmaps, BitmapShapes, ::testing::ValuesIn(kShapes),
                         [](const auto& p) { return "Bitmap" + std::to_string(p.param.id); });

TEST_P(BitmapShapes, SizeDepthPaletteUncompressedBottomUp) {
  const auto& want = GetParam();
  const auto dib = Bitmap(want.module, want.id);
  EXPECT_EQ(dib.width, want.width);
  EXPECT_EQ(dib.height, want.height);  // positive: bottom-up
  EXPECT_EQ(dib.planes, 1);
  EXPECT_EQ(dib.bitCount, want.bits);
  // Compression 0 is BI_RGB, uncompressed.
  EXPECT_EQ(dib.compression, 0u);
  // The palette is full for the depth: 2^4 = 16 or 2^8 = 256 entries. Only 4-bit palettes must
  // match the standard 16 colours, in that order.
  ASSERT_EQ(dib.palette.size(), want.bits == 4 ? 16u : 256u);
  if (want.bits == 4) {
    EXPECT_EQ(dib.palette, kStandard16);
  }
}

// Both corners are inclusive. (0,0)-(15,0) counts 16 pixels, one row of a cell.
int Count(const Dib& dib, Rgb colour, int x0, int y0, int x1, int y1) {
  int n = 0;
  for (int y = y0; y <= y1; ++y)
    for (int x = x0; x <= x1; ++x) n += dib.At(x, y) == colour;
  return n;
}

TEST(AmbroweBitmap, ThreeCheckBoxCellsEmptyTickedEmpty) {
  const auto dib = Bitmap(Module::kAmbrowe, 230);
  ASSERT_EQ(dib.width, 48);
  ASSERT_EQ(dib.height, 16);
  // The 48-pixel width holds three 16×16 cells side by side, at x0 = 0, 16 and 32.
  for (int cell = 0; cell < 3; ++cell) {
    SCOPED_TRACE(cell);
    const int x0 = cell * 16;
    EXPECT_EQ(Count(dib, kBlack, x0, 0, x0 + 15, 0), 16);    // top border
    EXPECT_EQ(Count(dib, kBlack, x0, 15, x0 + 15, 15), 16);  // bottom border
    EXPECT_EQ(Count(dib, kBlack, x0, 0, x0, 15), 16);        // left border
    EXPECT_EQ(Count(dib, kBlack, x0 + 15, 0, x0 + 15, 15), 16);
    // The interior of a cell is 14×14 = 196 pixels, which must all be white or green.
    const int inside = 14 * 14;
    const int white = Count(dib, kWhite, x0 + 1, 1, x0 + 14, 14);
    const int green = Count(dib, kGreen, x0 + 1, 1, x0 + 14, 14);
    EXPECT_EQ(white + green, inside);
    // Only the middle cell is ticked, with more than six green pixels; the outer two have none.
    if (cell == 1) {
      EXPECT_GT(green, 6);
    } else {
      EXPECT_EQ(green, 0);
    }
  }
  // A tick: its lowest point lies between its ends, and its right arm reaches higher.
  int left = 99, right = -1, leftY = 0, rightY = 0, lowY = -1, lowX = 0;
  // Scans the interior of the middle cell only: x from 17 to 30, y from 1 to 14.
  for (int y = 1; y <= 14; ++y)
    for (int x = 17; x <= 30; ++x)
      if (dib.At(x, y) == kGreen) {
        // Strict comparisons keep the first pixel found. The lowest point is the leftmost green
        // pixel of the row with the largest y, since a larger y counts as lower here.
        if (x < left) left = x, leftY = y;
        if (x > right) right = x, rightY = y;
        if (y > lowY) lowY = y, lowX = x;
      }
  EXPECT_LT(left, lowX);
  EXPECT_LT(lowX, right);
  // A smaller y for the right end means it stands higher than the left end.
  EXPECT_LT(rightY, leftY);
}

// White pixels never touch the background: the figure is closed by its black outline.
TEST(SorvellBitmaps, ToolbarImageIsAnOutlinedWhiteFigureOnSilver) {
  // This image is 16 wide and 15 high. Its corners are the silver background.
  const auto dib = Bitmap(Module::kSorvell, 5002);
  ASSERT_EQ(dib.height, 15);
  EXPECT_EQ(dib.At(0, 0), kSilver);
  EXPECT_EQ(dib.At(15, 14), kSilver);
  EXPECT_GT(Count(dib, kWhite, 0, 0, 15, 14), 20);
  EXPECT_GT(Count(dib, kBlack, 0, 0, 15, 14), 10);
  for (int y = 0; y < 15; ++y)
    for (int x = 0; x < 16; ++x) {
      const Rgb c = dib.At(x, y);
      EXPECT_TRUE(c == kSilver || c == kBlack || c == kWhite) << x << "," << y;
      if (!(c == kWhite)) continue;
      // White pixels must stay off the image edge, which also keeps their four neighbours inside
      // the image.
      EXPECT_TRUE(x > 0 && y > 0 && x < 15 && y < 14);
      for (auto [dx, dy] : {std::pair{1, 0}, {-1, 0}, {0, 1}, {0, -1}})
        EXPECT_FALSE(dib.At(x + dx, y + dy) == kSilver) << x << "," << y;
    }
}

// Magenta pixels that cannot be reached from the edge through magenta: enclosed areas.
int EnclosedMagenta(const Dib& dib) {
  // Flood fill through magenta, seeded with every edge pixel. Whatever magenta stays unreached is
  // enclosed by other colours.
  const int w = dib.width, h = dib.height;
  std::vector<int> reached(static_cast<std::size_t>(w * h), 0);
  std::vector<std::pair<int, int>> stack;
  // Corner pixels are pushed twice, which the reached check makes harmless.
  for (int x = 0; x < w; ++x) stack.insert(stack.end(), {{x, 0}, {x, h - 1}});
  for (int y = 0; y < h; ++y) stack.insert(stack.end(), {{0, y}, {w - 1, y}});
  while (!stack.empty()) {
    const auto [x, y] = stack.back();
    stack.pop_back();
    // Neighbours of edge pixels fall outside the image and are dropped here.
    if (x < 0 || y < 0 || x >= w || y >= h) continue;
    auto& r = reached[static_cast<std::size_t>(y * w + x)];
    // The fill stops at pixels already reached and at any non-magenta pixel.
    if (r || !(dib.At(x, y) == kMagenta)) continue;
    r = 1;
    stack.insert(stack.end(), {{x + 1, y}, {x - 1, y}, {x, y + 1}, {x, y - 1}});
  }
  int enclosed = 0;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) enclosed += dib.At(x, y) == kMagenta && !reached[static_cast<std::size_t>(y * w + x)];
  return enclosed;
}

TEST(SorvellBitmaps, PicturesOnPureMagenta) {
  for (std::uint16_t id : {5020, 5021, 5022, 5023}) {
    SCOPED_TRACE(id);
    const auto dib = Bitmap(Module::kSorvell, id);
    ASSERT_EQ(dib.width, 16);
    // All four corners must be background magenta.
    for (auto [x, y] : {std::pair{0, 0}, {15, 0}, {0, 15}, {15, 15}}) EXPECT_EQ(dib.At(x, y), kMagenta);
    EXPECT_GT(Count(dib, kBlack, 0, 0, 15, 15), 10);
    // 16×16 = 256 pixels. Whatever is neither black nor magenta counts as another colour.
    const int colours = 256 - Count(dib, kBlack, 0, 0, 15, 15) - Count(dib, kMagenta, 0, 0, 15, 15);
    if (id == 5020 || id == 5021) {
      EXPECT_EQ(colours, 0) << "black on magenta only";
    }
    if (id == 5022 || id == 5023) {
      // These two images must hold magenta areas cut off from the edge, which show through as
      // background.
      EXPECT_GT(EnclosedMagenta(dib), 0) << "enclosed areas in the background colour";
    }
  }
}

TEST(SorvellBitmaps, CrossIsSymmetricAndArrowPointsRight) {
  const auto cross = Bitmap(Module::kSorvell, 5020);
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 16; ++x) {
      // Mirrored left to right and top to bottom.
      EXPECT_EQ(cross.At(x, y), cross.At(15 - x, y)) << x << "," << y;
      EXPECT_EQ(cross.At(x, y), cross.At(x, 15 - y)) << x << "," << y;
    }
  EXPECT_EQ(cross.At(7, 7), kBlack);
  // The centre is black but (7,2), on the vertical middle line, is background. An upright cross
  // would fill that line.
  EXPECT_EQ(cross.At(7, 2), kMagenta);  // a diagonal cross, not an upright one

  const auto arrow = Bitmap(Module::kSorvell, 5021);
  std::vector<int> column(16);
  // column[x] is the number of black pixels in column x.
  for (int x = 0; x < 16; ++x) column[static_cast<std::size_t>(x)] = Count(arrow, kBlack, x, 0, x, 15);
  const auto first = std::find_if(column.begin(), column.end(), [](int n) { return n > 0; }) - column.begin();
  // The reverse iterator's base() points one past the match, hence the -1 to get the last
  // non-empty column.
  const auto last = std::find_if(column.rbegin(), column.rend(), [](int n) { return n > 0; }).base() - column.begin() - 1;
  // max_element returns the first of equally wide columns.
  const auto widest = std::max_element(column.begin(), column.end()) - column.begin();
  ASSERT_LT(first, last);
  // For a figure spanning columns 2 to 13 the midpoint is 7, so the widest column must lie at 8 or
  // beyond.
  EXPECT_GT(widest, (first + last) / 2) << "the head is on the right";
  EXPECT_LT(column[static_cast<std::size_t>(last)], column[static_cast<std::size_t>(widest)]) << "it narrows to a tip";
  EXPECT_LT(column[static_cast<std::size_t>(first)], column[static_cast<std::size_t>(widest)]) << "the shaft is thin";
}

// ---- version blocks and manifests ----

struct ModuleFile {
  Module module;
  const char* fileName;
};

const ModuleFile kFiles[] = {{Module::kAmbrowe, "Ambrowe.dll"},
                             {Module::kTarnquill, "Tarnquill.dll"},
                             {Module::kSorvell, "Sorvell.dll"},
                             {Module::kOstravin, "Ostravin.dll"}};

void PrintTo(const ModuleFile& f, std::ostream* os) { *os << f.fileName; }

class ModuleIdentity : public ::testing::TestWithParam<ModuleFile> {};
INSTANTIATE_TEST_SUITE_P(AllModules, ModuleIdentity, ::testing::ValuesIn(kFiles),
                         [](const auto& p) { return std::string(ModuleName(p.param.module)); });

TEST_P(ModuleIdentity, VersionBlockIsFrenchUnicodeAndNamesTheModule) {
  const auto info = DecodeVersion(FrenchResource(GetParam().module, kRtVersion, 1));
  ASSERT_TRUE(info.has_value());
  // 0xFEEF04BD is the signature of the fixed file-info structure.
  EXPECT_EQ(info->signature, 0xFEEF04BDu);
  // The high word of the most significant half is the major version and the low word the minor:
  // version 1.0, with the second half 0.
  EXPECT_EQ(info->fileVersionMs, 0x00010000u);
  EXPECT_EQ(info->fileVersionLs, 0u);
  // File type 2 means a DLL.
  EXPECT_EQ(info->fileType, 2u);  // a DLL
  // The string table key is the language 040c followed by code page 04b0, which is 1200 (UTF-16).
  EXPECT_EQ(Utf8(info->stringBlock), "040c04b0");
  // A translation entry stores the language word, then the code page word. Read as one
  // little-endian 32-bit value, that is 0x04B0040C.
  EXPECT_EQ(info->translations, std::vector<std::uint32_t>{0x04B0040Cu});
  std::map<std::string, std::string> values;
  for (const auto& [k, v] : info->strings) values[Utf8(k)] = Utf8(v);
  // Reading a missing key through operator[] gives an empty string, so a missing entry fails as a
  // mismatch.
  EXPECT_EQ(values["OriginalFilename"], GetParam().fileName);
  EXPECT_EQ(values["CompanyName"], "Trelvix");
  EXPECT_EQ(values["ProductName"], "Korvexa");
  EXPECT_EQ(values["FileVersion"], "1.0.0.0");
  EXPECT_FALSE(values["FileDescription"].empty());
}

TEST_P(ModuleIdentity, ManifestNamesTheFrameworkOnlyWhereTheModuleUsesIt) {
  // Id 2 is the manifest id that the loader uses for DLLs.
  const auto doc = ParseXml(AsText(FrenchResource(GetParam().module, kRtManifest, 2)));
  ASSERT_TRUE(doc.ok) << doc.error;
  EXPECT_EQ(doc.root.name, "assembly");
  std::set<std::string> names;
  // Every dependency element must carry exactly one attribute, optional="yes".
  for (const auto* dependency : doc.root.Children("dependency")) {
    // Optional, so that the loader does not refuse the module where no copy is installed.
    EXPECT_EQ(dependency->attributes, (std::vector<std::pair<std::string, std::string>>{{"optional", "yes"}}));
    for (const auto* assembly : dependency->Children("dependentAssembly"))
      for (const auto* identity : assembly->Children("assemblyIdentity"))
        for (const auto& [k, v] : identity->attributes)
          if (k == "name") names.insert(v);
  }
  std::set<std::string> expected = {"Trelvix.Korvexa.Runtime"};
  // Every module but the resource-only one must also name the framework assembly. No other
  // assembly name may appear.
  if (GetParam().module != Module::kOstravin) expected.insert("Trelvix.Korvexa.Qxfw");
  EXPECT_EQ(names, expected);
}

}  // namespace
}  // namespace restest
