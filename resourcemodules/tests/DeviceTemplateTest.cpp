// The XML device templates of Ambrowe (XCP-on-USB) and Tarnquill (CCP), read from the built
// modules: text form, node tree, property catalogue, page layouts and menus.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <iterator>
#include <map>
#include <set>
#include <string>

#include "DeviceTemplateExpectations.h"
#include "ModuleUnderTest.h"
#include "XmlTree.h"

namespace restest {
namespace {

// 23 is the standard HTML resource type. Each template is stored under it, and the four ids below
// are its resource names.
constexpr std::uint16_t kRtHtml = 23;
constexpr std::uint16_t kNodeTree = 206;
constexpr std::uint16_t kProperties = 207;
constexpr std::uint16_t kPages = 208;
constexpr std::uint16_t kMenu = 212;
// Every page of the page layout must carry exactly this text in its single PropObjectGUID element.
const char* const kPageGuid = "{9066B32F-5E09-46A6-9EA9-0B4659B622CB}";

// Any value other than kXcpOnUsb selects the CCP module.
Module ModuleOf(Device d) { return d == Device::kXcpOnUsb ? Module::kAmbrowe : Module::kTarnquill; }

std::string TemplateText(Device d, std::uint16_t id) {
  return std::string(AsText(FrenchResource(ModuleOf(d), kRtHtml, id)));
}

// A parse failure is only a non-fatal expectation, so the caller still gets the document and keeps
// checking it. Each test guards the elements it walks with its own assertions.
XmlDocument Template(Device d, std::uint16_t id) {
  auto doc = ParseXml(TemplateText(d, id));
  EXPECT_TRUE(doc.ok) << ModuleName(ModuleOf(d)) << " template " << id << ": " << doc.error;
  return doc;
}

// Value elements carry exactly type="key" and text; containers carry no attributes. Checks the
// whole tree and counts the value elements.
int CheckAttributes(const XmlElement& e, const std::set<std::string>& containers) {
  // Containers are recognised by element name alone, at any depth. An element whose name is in the
  // set is held to the container rule wherever it stands.
  if (containers.count(e.name)) {
    EXPECT_TRUE(e.attributes.empty()) << e.name;
    int n = 0;
    // Containers count nothing themselves. Root > DeviceConfiguration > two properties of three
    // values each gives 0+0+(3+3) = 6.
    for (const auto& c : e.children) n += CheckAttributes(c, containers);
    return n;
  }
  EXPECT_TRUE(e.children.empty()) << e.name << " is a value element with children";
  // The whole attribute list is compared as a vector. An extra attribute, a missing one or
  // type="value" each fails.
  EXPECT_EQ(e.attributes, (std::vector<std::pair<std::string, std::string>>{{"type", "key"}})) << e.name;
  return 1;
}

class DeviceTemplates : public ::testing::TestWithParam<Device> {};

// The name generator gives each instantiated test the suffix XcpOnUsb or Ccp instead of a
// parameter index.
INSTANTIATE_TEST_SUITE_P(BothDevices, DeviceTemplates, ::testing::Values(Device::kXcpOnUsb, Device::kCcp),
                         [](const auto& p) { return p.param == Device::kXcpOnUsb ? "XcpOnUsb" : "Ccp"; });

TEST_P(DeviceTemplates, EachTemplateIsAsciiXmlWithCrLfAndADeclarationWithoutEncoding) {
  for (const auto id : {kNodeTree, kProperties, kPages, kMenu}) {
    SCOPED_TRACE(id);
    const std::string text = TemplateText(GetParam(), id);
    ASSERT_FALSE(text.empty());
    // rfind at position 0 tests for a prefix. A byte-order mark or blank line before the
    // declaration gives npos instead of 0.
    EXPECT_EQ(text.rfind("<?xml version=\"1.0\"?>\r\n", 0), 0u) << "no byte-order mark, declaration first";
    // The cast keeps bytes 0x80 and above from turning negative and passing the comparison.
    EXPECT_TRUE(std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; }));
    // Each LF must have a CR before it and each CR an LF after it. The assertion stops at the
    // first bad byte rather than flooding the output.
    for (std::size_t i = 0; i < text.size(); ++i) {
      if (text[i] == '\n') {
        ASSERT_TRUE(i > 0 && text[i - 1] == '\r') << "bare line feed at " << i;
      }
      if (text[i] == '\r') {
        ASSERT_TRUE(i + 1 < text.size() && text[i + 1] == '\n') << "bare carriage return at " << i;
      }
    }
    // The last line must be terminated too, not only the lines between.
    EXPECT_EQ(text.substr(text.size() - 2), "\r\n");
    const auto doc = ParseXml(text);
    ASSERT_TRUE(doc.ok) << doc.error;
    EXPECT_TRUE(doc.hasDeclaration);
    // The parser hands the declaration back as name=value without quotes, which is why
    // version="1.0" in the text reads as version=1.0 here.
    EXPECT_EQ(doc.declaration, "version=1.0");
    EXPECT_EQ(doc.root.name, "Root");
  }
}

TEST_P(DeviceTemplates, NodeTreeIsTheChainHostUsbDevice) {
  const auto doc = Template(GetParam(), kNodeTree);
  // Only Root, DeviceNodes and Node hold children. NodeName, NodeText and the rest must be
  // attribute-free leaves with type="key".
  CheckAttributes(doc.root, {"Root", "DeviceNodes", "Node"});
  // DeviceNodes must be the root's only child.
  ASSERT_EQ(doc.root.children.size(), 1u);
  const XmlElement* parent = doc.root.Child("DeviceNodes");
  ASSERT_NE(parent, nullptr);
  struct Level {
    const char* name;
    const char* text;
    const char* icon;
    const char* overlay;
    bool hasPP;
  };
  // Each level must be the single Node inside the previous level: Interface, then SubInterface,
  // then Device.
  const Level levels[] = {{"Interface", "Host", "10", "0", true},
                          {"SubInterface", "USB", "0", "0", false},
                          {"Device", "DeviceName", "6", "2", false}};
  for (const auto& level : levels) {
    SCOPED_TRACE(level.name);
    // Exactly one Node per level makes the tree a chain with no branches.
    const auto nodes = parent->Children("Node");
    ASSERT_EQ(nodes.size(), 1u);
    const XmlElement& node = *nodes[0];
    std::vector<std::string> values;
    // Unlike the property comparison, values are kept in document order here, so their order
    // inside a node is checked.
    for (const auto& c : node.children)
      if (c.name != "Node") values.push_back(c.name + "=" + c.text);
    std::vector<std::string> expected = {std::string("NodeName=") + level.name, std::string("NodeText=") + level.text,
                                         std::string("NodeIcon=") + level.icon,
                                         std::string("NodeOverlay=") + level.overlay};
    // Only the Interface level carries NodePP, and it is empty.
    if (level.hasPP) expected.push_back("NodePP=");
    EXPECT_EQ(values, expected);
    // Child nodes follow the node's own values.
    if (!node.children.empty() && node.children.back().name != "Node") {
      EXPECT_EQ(&level, &levels[2]);
    }
    // Descends one level. After the loop, parent is the Device node.
    parent = &node;
  }
  // The Device node must have no children of its own.
  EXPECT_TRUE(parent->Children("Node").empty());
}

// Missing DeviceConfiguration gives an empty list, which the callers' count checks then reject.
// Sorting pairs by name and then text keeps a repeated element, such as a doubled
// PropertyAccessMode, as two entries.
std::vector<ExpectedProperty> ActualProperties(const XmlDocument& doc) {
  std::vector<ExpectedProperty> result;
  const XmlElement* config = doc.root.Child("DeviceConfiguration");
  if (!config) return result;
  for (const auto& property : config->children) {
    ExpectedProperty p{property.name, {}};
    for (const auto& value : property.children) p.elements.emplace_back(value.name, value.text);
    std::sort(p.elements.begin(), p.elements.end());
    result.push_back(p);
  }
  return result;
}

// Brackets make leading and trailing spaces visible, such as the single-space defaults. Comparing
// whole strings gives a readable diff of one property.
std::string Describe(const ExpectedProperty& p) {
  std::string s = p.key + ":";
  for (const auto& [name, text] : p.elements) s += "\n  " + name + " = [" + text + "]";
  return s;
}

TEST_P(DeviceTemplates, PropertyTemplateHoldsEveryPropertyAsDocumented) {
  const auto doc = Template(GetParam(), kProperties);
  // The root must hold DeviceConfiguration and nothing else.
  ASSERT_EQ(doc.root.children.size(), 1u);
  const auto actual = ActualProperties(doc);
  const auto expected = ExpectedProperties(GetParam());
  ASSERT_EQ(actual.size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    // Stops at the first key out of place: every later pair would be off by one and only add
    // noise.
    ASSERT_EQ(actual[i].key, expected[i].key) << "document order at " << i;
    EXPECT_EQ(Describe(actual[i]), Describe(expected[i]));
  }
}

TEST_P(DeviceTemplates, PropertyTemplateKeepsItsGuarantees) {
  const bool xcp = GetParam() == Device::kXcpOnUsb;
  const auto doc = Template(GetParam(), kProperties);
  std::set<std::string> containers = {"Root", "DeviceConfiguration"};
  // Each property element is a container, and its children are the value elements.
  for (const auto& p : doc.root.Child("DeviceConfiguration")->children) containers.insert(p.name);
  CheckAttributes(doc.root, containers);

  const auto properties = ActualProperties(doc);
  // The XCP-on-USB catalogue must have 78 properties and the CCP catalogue 75.
  EXPECT_EQ(properties.size(), xcp ? 78u : 75u);
  int nameIsKey = 0;
  int accessTwice = 0;
  // Every PropertyInputLength present must be one of these five values.
  const std::set<std::string> lengths = {"2", "10", "80", "111", "124"};
  for (const auto& p : properties) {
    SCOPED_TRACE(p.key);
    std::multimap<std::string, std::string> e(p.elements.begin(), p.elements.end());
    // Gives the first text of a name, or "<absent>", so that a missing element and an empty one
    // stay distinct.
    auto one = [&](const char* name) { return e.count(name) ? e.find(name)->second : std::string("<absent>"); };
    ASSERT_EQ(e.count("PropertyName"), 1u);
    ASSERT_EQ(e.count("PropertyType"), 1u);
    ASSERT_EQ(e.count("PropertyValue"), 1u);
    // Counts properties whose displayed name is the key itself. The totals are checked after the
    // loop.
    if (one("PropertyName") == p.key) ++nameIsKey;
    const std::set<std::string> types = {"0", "2", "3", "8", "12"};
    EXPECT_TRUE(types.count(one("PropertyType"))) << one("PropertyType");

    // Selectable values are numbered from 0 without gaps; text ids only for numbers in use.
    std::size_t count = 0;
    while (e.count("PropertySelectableValues" + std::to_string(count))) ++count;
    // count is the number of consecutive PropertySelectableValues0, 1, 2 ... present, so indices 0
    // to 10 at most.
    EXPECT_LE(count, 11u);
    for (const auto& [name, text] : p.elements) {
      // Requiring a digit right after the prefix keeps "PropertySelectableValuesStrID3" from
      // matching the shorter prefix. The break ends the scan once one prefix has matched.
      for (const char* prefix : {"PropertySelectableValuesStrID", "PropertySelectableValues"}) {
        const std::string pre = prefix;
        if (name.rfind(pre, 0) == 0 && name.size() > pre.size() && std::isdigit(static_cast<unsigned char>(name[pre.size()]))) {
          // Catches gaps and orphan text ids. With Values0, 1 and 3, count is 2, so Values3 fails;
          // StrID2 fails for the same count.
          EXPECT_LT(std::stoul(name.substr(pre.size())), count) << name;
          break;
        }
      }
    }
    const std::string control = one("PropertyControl");
    // Control 1 requires an input type. Control 2 requires at least two selectable values. Control
    // 3 is reserved for memory-page keys.
    if (control == "1") {
      EXPECT_TRUE(e.count("PropertyInputType"));
    }
    if (control == "2") {
      EXPECT_GE(count, 2u);
    }
    if (control == "3") {
      EXPECT_NE(p.key.find("DeviceMemoryPage"), std::string::npos);
    }
    // Input type 8 belongs to PredefinedBehavior alone.
    if (one("PropertyInputType") == "8") {
      EXPECT_EQ(p.key, "PredefinedBehavior");
    }
    if (e.count("PropertyInputLength")) {
      EXPECT_TRUE(lengths.count(one("PropertyInputLength")));
    }
    // An access mode or notify flag of 0 is allowed on BLOBKey only.
    if (one("PropertyAccessMode") == "0" || one("PropertyNotifyFlag") == "0") {
      EXPECT_EQ(p.key, "BLOBKey");
    }
    // A property may repeat PropertyAccessMode, but both copies must carry the same text. The
    // multimap keeps them adjacent, so equal_range spans both.
    if (e.count("PropertyAccessMode") == 2) {
      ++accessTwice;
      auto range = e.equal_range("PropertyAccessMode");
      EXPECT_EQ(range.first->second, std::next(range.first)->second);
    }
    // Hexadecimal input is labelled "[hex]", but for three USB names as documented.
    if (one("PropertyInputType") == "2") {
      const bool unlabelled = p.key == "USBVendorId" || p.key == "USBProductId" || p.key == "USBMaxDriverTransferSize";
      EXPECT_EQ(one("PropertyName").find("[hex]") != std::string::npos, !unlabelled) << one("PropertyName");
    }
  }
  // Exact totals across the whole catalogue, per device.
  EXPECT_EQ(nameIsKey, xcp ? 37 : 38);
  EXPECT_EQ(accessTwice, xcp ? 6 : 4);
}

TEST_P(DeviceTemplates, DefaultsThatAReaderMustNotNormalise) {
  const auto properties = ActualProperties(Template(GetParam(), kProperties));
  std::map<std::string, std::map<std::string, std::string>> byKey;
  for (const auto& p : properties)
    for (const auto& [name, text] : p.elements) byKey[p.key][name] = text;
  // These defaults are a single space, which a reader must not trim to empty.
  for (const char* epk : {"EPKImage", "EPKA2L", "EPKCheckResult"}) EXPECT_EQ(byKey[epk]["PropertyValue"], " ") << epk;
  // SN is an empty string of type 3, which must not be read as absent.
  EXPECT_EQ(byKey["SN"]["PropertyValue"], "");
  EXPECT_EQ(byKey["SN"]["PropertyType"], "3");
  EXPECT_EQ(byKey["DeviceType"]["PropertyType"], "3");
  const bool xcp = GetParam() == Device::kXcpOnUsb;
  EXPECT_EQ(byKey["DeviceType"]["PropertyValue"], xcp ? "XCP Device" : "CCP Device");
  // The first memory-page name differs by device.
  EXPECT_EQ(byKey["DeviceMemoryPageNames_1"]["PropertyValue"], xcp ? "Skip" : "Download");
  if (!xcp) {
    // On CCP only, this command value is 4 with type 0.
    EXPECT_EQ(byKey["DeviceMemoryPageCMD_2"]["PropertyValue"], "4");
    EXPECT_EQ(byKey["DeviceMemoryPageCMD_2"]["PropertyType"], "0");
  }
}

// Compares the key sets of the two property templates.
TEST(DeviceTemplatesTogether, FiftyThreeKeysAreShared) {
  std::set<std::string> xcp, ccp;
  for (const auto& p : ActualProperties(Template(Device::kXcpOnUsb, kProperties))) xcp.insert(p.key);
  for (const auto& p : ActualProperties(Template(Device::kCcp, kProperties))) ccp.insert(p.key);
  std::vector<std::string> both;
  // set_intersection needs sorted ranges, which std::set iteration supplies.
  std::set_intersection(xcp.begin(), xcp.end(), ccp.begin(), ccp.end(), std::back_inserter(both));
  EXPECT_EQ(both.size(), 53u);  // the twelve memory-page properties among them
}

TEST_P(DeviceTemplates, PageLayoutListsThePagesAsDocumented) {
  const auto doc = Template(GetParam(), kPages);
  const XmlElement* device = doc.root.Child("Device");
  ASSERT_NE(device, nullptr);
  // Purposes and the pages inside them are containers. Each page's children are value elements.
  std::set<std::string> containers = {"Root", "Device", "PURPOSE_PROP_PAGE", "PURPOSE_CONFIGURE"};
  for (const auto& purpose : device->children)
    for (const auto& page : purpose.children) containers.insert(page.name);
  CheckAttributes(doc.root, containers);

  std::set<std::string> keys;
  // A page may list only keys that the property template defines.
  for (const auto& p : ActualProperties(Template(GetParam(), kProperties))) keys.insert(p.key);

  std::vector<std::string> purposes;
  for (const auto& purpose : device->children) purposes.push_back(purpose.name);
  // The two purposes must appear in this order and be the only ones.
  EXPECT_EQ(purposes, (std::vector<std::string>{"PURPOSE_PROP_PAGE", "PURPOSE_CONFIGURE"}));

  const auto& expected = ExpectedPages(GetParam());
  // i runs across both purposes, so the expectation is one flat list: every PURPOSE_PROP_PAGE page
  // first, then every PURPOSE_CONFIGURE page.
  std::size_t i = 0;
  for (const auto& purpose : device->children) {
    for (const auto& page : purpose.children) {
      // Extra pages stop here before indexing past the list. Missing pages are caught after the
      // loop.
      ASSERT_LT(i, expected.size());
      const auto& want = expected[i++];
      SCOPED_TRACE(page.name);
      EXPECT_EQ(purpose.name, want.purpose);
      EXPECT_EQ(page.name, want.key);
      std::vector<std::string> names;
      int guids = 0, captions = 0;
      for (const auto& value : page.children) {
        if (value.name == "PropertyName") {
          names.push_back(value.text);
          EXPECT_TRUE(keys.count(value.text)) << value.text << " is no property key";
        } else if (value.name == "PropObjectGUID") {
          ++guids;
          EXPECT_EQ(value.text, kPageGuid);
        } else if (value.name == "PropCaptionStringId") {
          ++captions;
          EXPECT_EQ(value.text, std::to_string(want.captionId));
        } else {
          // A page may hold PropertyName, PropObjectGUID and PropCaptionStringId only.
          ADD_FAILURE() << "unexpected " << value.name;
        }
      }
      EXPECT_EQ(guids, 1);
      EXPECT_EQ(captions, 1);
      // The order of property names within a page is checked.
      EXPECT_EQ(names, want.properties);
    }
  }
  EXPECT_EQ(i, expected.size());
}

TEST_P(DeviceTemplates, MenuTemplateListsTheItemsInOrder) {
  const bool xcp = GetParam() == Device::kXcpOnUsb;
  const auto doc = Template(GetParam(), kMenu);
  // Items are containers; the values inside them are leaves.
  CheckAttributes(doc.root, {"Root", "Device", "MenuItem"});
  const XmlElement* device = doc.root.Child("Device");
  ASSERT_NE(device, nullptr);
  std::vector<std::vector<std::string>> items;
  for (const auto* item : device->Children("MenuItem")) {
    std::vector<std::string> values;
    for (const auto& v : item->children) values.push_back(v.name + "=" + v.text);
    // Values are sorted within each item, so their order is free, but the order of items is
    // checked.
    std::sort(values.begin(), values.end());
    items.push_back(values);
  }
  // Device must hold MenuItem children only.
  EXPECT_EQ(device->children.size(), items.size());
  std::vector<std::vector<std::string>> expected = {
      {"MenuItemCmdId=1", "MenuItemGUID={4A495F44-3418-4AC9-8AC9-AC9A24A317AA}", "MenuItemState=1",
       std::string("MenuItemText=") + (xcp ? "Memory Segments ..." : "Memory Segments..."), "MenuItemType=1",
       "MenuStringId=400"},
      {"MenuItemType=2"},
      {"MenuItemCmdId=10", "MenuItemState=1", "MenuItemText=Activate Data Page Freezing", "MenuItemType=0",
       "MenuStringId=401"}};
  // Only the XCP-on-USB menu has a fourth item.
  if (xcp)
    expected.push_back({"MenuItemCmdId=12", "MenuItemState=1", "MenuItemText=Clear Quick Start Configuration",
                        "MenuItemType=0", "MenuStringId=403"});
  EXPECT_EQ(items, expected);
}

// Every string id of a template, with where it stands.
std::vector<std::pair<int, std::string>> TemplateStringIds(Device d) {
  std::vector<std::pair<int, std::string>> ids;
  // A non-numeric id text makes std::stoi throw, which ends the test with an error.
  for (const auto& p : ActualProperties(Template(d, kProperties)))
    for (const auto& [name, text] : p.elements)
      if (name == "PropertyStringId" || name == "PropertyHelpStringId" ||
          name.rfind("PropertySelectableValuesStrID", 0) == 0)
        ids.emplace_back(std::stoi(text), p.key + "." + name);
  // A page without PropCaptionStringId adds nothing here. The page-layout test requires exactly
  // one.
  const auto pages = Template(d, kPages);
  for (const auto& purpose : pages.root.Child("Device")->children)
    for (const auto& page : purpose.children)
      if (const auto* c = page.Child("PropCaptionStringId")) ids.emplace_back(std::stoi(c->text), page.name);
  // The document outlives the loop: the items point into it.
  const auto menu = Template(d, kMenu);
  for (const auto* item : menu.root.Child("Device")->Children("MenuItem"))
    if (const auto* c = item->Child("MenuStringId")) ids.emplace_back(std::stoi(c->text), "menu");
  return ids;
}

TEST_P(DeviceTemplates, StringIdsResolveInTheModuleButForTheDocumentedCanProperties) {
  std::set<int> unresolved;
  for (const auto& [id, where] : TemplateStringIds(GetParam()))
    if (LoadString(ModuleOf(GetParam()), static_cast<unsigned>(id)).empty()) unresolved.insert(id);
  if (GetParam() == Device::kCcp) {
    EXPECT_TRUE(unresolved.empty());
  } else {
    // The comparison is exact, so a documented id that starts resolving fails as well. unresolved
    // is a set, so an id repeated across properties counts once.
    const std::set<int> documented = {127, 128, 129, 130, 303, 304, 307, 308, 309, 310, 311, 312,
                                      313, 321, 322, 323, 324, 325, 326, 327, 328, 329, 330, 341};
    EXPECT_EQ(unresolved, documented);
  }
}

}  // namespace
}  // namespace restest
