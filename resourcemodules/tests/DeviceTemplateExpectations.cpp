#include "DeviceTemplateExpectations.h"

#include <algorithm>
#include <map>
#include <optional>
#include <stdexcept>
#include <string_view>

namespace restest {
namespace {

#include "data/PageRows.inc"
#include "data/PropertyRows.inc"

// Splits at every sep that stands outside double quotes.
std::vector<std::string> SplitOutsideQuotes(std::string_view text, std::string_view sep) {
  std::vector<std::string> parts;
  std::string current;
  bool quoted = false;
  for (std::size_t i = 0; i < text.size();) {
    if (text[i] == '"') quoted = !quoted;
    if (!quoted && text.substr(i, sep.size()) == sep) {
      parts.push_back(current);
      current.clear();
      i += sep.size();
      continue;
    }
    current += text[i++];
  }
  parts.push_back(current);
  return parts;
}

// The cell's value for one device: "X / C" cells differ per device.
std::string ForDevice(std::string_view cell, Device device) {
  const auto parts = SplitOutsideQuotes(cell, " / ");
  if (parts.size() == 1) return parts[0];
  if (parts.size() != 2) throw std::logic_error("bad cell: " + std::string(cell));
  return device == Device::kXcpOnUsb ? parts[0] : parts[1];
}

// A documented value: absent (-), empty, one blank, the key (=), a quoted text or a number.
std::optional<std::string> Value(std::string_view cell, std::string_view key = {}) {
  if (cell == "-") return std::nullopt;
  if (cell == "empty") return std::string();
  if (cell == "one blank") return std::string(" ");
  if (cell == "=") return std::string(key);
  if (cell.size() >= 2 && cell.front() == '"' && cell.back() == '"')
    return std::string(cell.substr(1, cell.size() - 2));
  if (!cell.empty() && std::all_of(cell.begin(), cell.end(), [](char c) { return c >= '0' && c <= '9'; }))
    return std::string(cell);
  throw std::logic_error("bad value: " + std::string(cell));
}

bool InDevice(std::string_view modules, Device device) {
  if (modules == "both") return true;
  if (modules == "XCP-on-USB") return device == Device::kXcpOnUsb;
  if (modules == "CCP") return device == Device::kCcp;
  throw std::logic_error("bad modules: " + std::string(modules));
}

class Builder {
 public:
  void Set(const std::string& element, const std::optional<std::string>& text) {
    if (text) values_[element] = *text;
  }
  void Erase(const std::string& element) { values_.erase(element); }
  void Selectable(const std::vector<std::string>& values, const std::vector<std::optional<std::string>>& ids) {
    for (std::size_t i = 0; i < values.size(); ++i) {
      values_["PropertySelectableValues" + std::to_string(i)] = values[i];
      if (i < ids.size() && ids[i]) values_["PropertySelectableValuesStrID" + std::to_string(i)] = *ids[i];
    }
  }
  void AccessTwice() { accessTwice_ = true; }

  ExpectedProperty Done(const std::string& key) const {
    ExpectedProperty p{key, {values_.begin(), values_.end()}};
    if (accessTwice_) p.elements.emplace_back("PropertyAccessMode", values_.at("PropertyAccessMode"));
    std::sort(p.elements.begin(), p.elements.end());
    return p;
  }

 private:
  std::map<std::string, std::string> values_;
  bool accessTwice_ = false;
};

std::vector<std::string> ValueList(std::string_view cell) {
  std::vector<std::string> values;
  for (const auto& item : SplitOutsideQuotes(cell, ", ")) values.push_back(Value(item).value());
  return values;
}

// The last column: "access 1; notify 1; help text ...", "access element twice", ...
void ApplyOther(Builder& b, std::string_view cell, Device device) {
  if (cell == "-") return;
  static const std::map<std::string, std::string> kElements = {
      {"access", "PropertyAccessMode"}, {"notify", "PropertyNotifyFlag"},   {"input", "PropertyInputType"},
      {"length", "PropertyInputLength"}, {"serialize", "PropertySerializeFlag"}};
  for (const auto& part : SplitOutsideQuotes(cell, "; ")) {
    if (part.rfind("help text ", 0) == 0) {
      b.Set("PropertyHelpString", Value(ForDevice(std::string_view(part).substr(10), device)));
      continue;
    }
    for (const auto& item : SplitOutsideQuotes(part, ", ")) {
      if (item == "access element twice") {
        b.AccessTwice();
      } else if (item == "no access element") {
        b.Erase("PropertyAccessMode");
      } else {
        const auto blank = item.find(' ');
        b.Set(kElements.at(item.substr(0, blank)), item.substr(blank + 1));
      }
    }
  }
}

ExpectedProperty Expand(const PropertyRow& row, Device device) {
  Builder b;
  const std::string key = row.key;
  b.Set("PropertyName", Value(ForDevice(row.name, device), key));
  b.Set("PropertyStringId", Value(ForDevice(row.nameId, device)));
  b.Set("PropertyHelpStringId", Value(ForDevice(row.helpId, device)));
  b.Set("PropertyValue", Value(ForDevice(row.defaultValue, device)));
  switch (row.category) {
    case PropertyCategory::kInfo:
      b.Set("PropertyType", row.type);
      break;
    case PropertyCategory::kSwitch:
      b.Set("PropertyType", "3");
      b.Set("PropertyControl", "2");
      b.Set("PropertyInputType", "1");
      b.Set("PropertyNotifyFlag", "1");
      b.Set("PropertyAccessMode", "1");
      b.Selectable({"0", "1"}, {});
      break;
    case PropertyCategory::kChoice:
      b.Set("PropertyType", "8");
      b.Set("PropertyControl", "2");
      b.Selectable(ValueList(ForDevice(row.selectable, device)), {});
      break;
    case PropertyCategory::kTyped:
      b.Set("PropertyType", row.type);
      b.Set("PropertyControl", "1");
      b.Set("PropertyInputType", row.input);
      break;
    case PropertyCategory::kNoControl:
      b.Set("PropertyType", row.type);
      b.Set("PropertyControl", "0");
      break;
  }
  ApplyOther(b, row.other, device);
  return b.Done(key);
}

ExpectedProperty Expand(const MemoryPageRow& row) {
  Builder b;
  const std::string key = row.key;
  b.Set("PropertyName", Value(row.name, key));
  b.Set("PropertyStringId", Value(row.nameId));
  b.Set("PropertyType", row.type);
  b.Set("PropertyValue", Value(row.defaultValue));
  b.Set("PropertyControl", Value(row.control));
  b.Set("PropertySerializeFlag", Value(row.serialize));
  if (std::string_view(row.selectable) != "-") {
    // "text" or "text" (id), separated by commas
    std::vector<std::string> values;
    std::vector<std::optional<std::string>> ids;
    for (const auto& item : SplitOutsideQuotes(row.selectable, ", ")) {
      const auto close = item.find('"', 1);
      values.push_back(item.substr(1, close - 1));
      const auto open = item.find('(', close);
      ids.push_back(open == std::string::npos ? std::nullopt
                                              : std::optional<std::string>(item.substr(open + 1, item.find(')') - open - 1)));
    }
    b.Selectable(values, ids);
  }
  return b.Done(key);
}

}  // namespace

std::vector<ExpectedProperty> ExpectedProperties(Device device) {
  std::map<std::string, ExpectedProperty> byKey;
  for (const auto& row : kPropertyRows) {
    if (!InDevice(row.modules, device)) continue;
    if (!byKey.emplace(row.key, Expand(row, device)).second) throw std::logic_error("twice: " + std::string(row.key));
  }
  const auto& catalogue = device == Device::kXcpOnUsb ? kXcpCatalogue : kCcpCatalogue;
  std::vector<ExpectedProperty> result;
  for (const auto& key : catalogue) {
    auto it = byKey.find(key);
    if (it == byKey.end()) throw std::logic_error("no row for " + key);
    result.push_back(it->second);
    byKey.erase(it);
  }
  if (!byKey.empty()) throw std::logic_error("not in the catalogue: " + byKey.begin()->first);
  if (device == Device::kXcpOnUsb) {
    for (const auto& row : kXcpMemoryPageRows) result.push_back(Expand(row));
  } else {
    for (const auto& row : kCcpMemoryPageRows) result.push_back(Expand(row));
  }
  return result;
}

const std::vector<PageRow>& ExpectedPages(Device device) {
  static const std::vector<PageRow> xcp(std::begin(kXcpPages), std::end(kXcpPages));
  static const std::vector<PageRow> ccp(std::begin(kCcpPages), std::end(kCcpPages));
  return device == Device::kXcpOnUsb ? xcp : ccp;
}

}  // namespace restest
