// A parsed XML document as a plain tree of elements, for checking the device templates.
// The parser is RapidXml; the text of a leaf element is taken from the document exactly as
// written, since RapidXml drops content made only of white space, and a single blank is a
// value of its own in the templates.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace restest {

struct XmlElement {
  std::string name;
  std::vector<std::pair<std::string, std::string>> attributes;
  std::string text;  // leaf elements only: their content, untrimmed
  std::vector<XmlElement> children;

  // The children with that name, in document order.
  std::vector<const XmlElement*> Children(std::string_view childName) const;
  // The first child with that name, or null.
  const XmlElement* Child(std::string_view childName) const;
};

struct XmlDocument {
  bool ok = false;
  std::string error;
  bool hasDeclaration = false;
  std::string declaration;  // the declaration's attributes, "version=1.0" etc., blank-separated
  XmlElement root;
};

XmlDocument ParseXml(std::string_view text);

}  // namespace restest
