// What the device templates must hold, expanded from the documented tables (data/*.inc):
// for each device kind the properties in document order with their value elements, and the
// pages of the page-layout template.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace restest {

enum class Device { kXcpOnUsb, kCcp };

enum class PropertyCategory { kInfo, kSwitch, kChoice, kTyped, kNoControl };

// One row of a property table, cells as documented (see data/PropertyRows.inc).
struct PropertyRow {
  PropertyCategory category;
  const char* key;
  const char* modules;
  const char* name;
  const char* nameId;
  const char* helpId;
  const char* type;
  const char* input;
  const char* defaultValue;
  const char* selectable;
  const char* other;
};

struct MemoryPageRow {
  const char* key;
  const char* name;
  const char* nameId;
  const char* type;
  const char* defaultValue;
  const char* control;
  const char* selectable;
  const char* serialize;
};

struct PageRow {
  const char* purpose;
  const char* key;
  int captionId;
  std::vector<std::string> properties;
};

// A property: its key and its value elements as (element name, text) pairs, sorted, so that
// two properties compare equal whatever the order of their elements.
struct ExpectedProperty {
  std::string key;
  std::vector<std::pair<std::string, std::string>> elements;
};

// The properties of the property template, in document order.
std::vector<ExpectedProperty> ExpectedProperties(Device device);

// The pages of the page-layout template, in document order.
const std::vector<PageRow>& ExpectedPages(Device device);

}  // namespace restest
