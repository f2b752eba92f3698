#include "XmlTree.h"

#include <rapidxml.hpp>

#include <vector>

namespace restest {
namespace {

std::string Str(const char* p, std::size_t n) { return p ? std::string(p, n) : std::string(); }

// The raw content of a leaf element: between the end of its start tag and the next markup.
std::string RawLeafText(const rapidxml::xml_node<char>* node) {
  const char* p = node->name() + node->name_size();
  char quote = 0;
  for (; *p; ++p) {
    if (quote) {
      if (*p == quote) quote = 0;
    } else if (*p == '"' || *p == '\'') {
      quote = *p;
    } else if (*p == '>') {
      break;
    }
  }
  if (!*p || p[-1] == '/') return {};  // self-closing: empty
  const char* start = p + 1;
  const char* end = start;
  while (*end && *end != '<') ++end;
  return std::string(start, end);
}

XmlElement Convert(const rapidxml::xml_node<char>* node) {
  XmlElement element;
  element.name = Str(node->name(), node->name_size());
  for (auto* a = node->first_attribute(); a; a = a->next_attribute())
    element.attributes.emplace_back(Str(a->name(), a->name_size()), Str(a->value(), a->value_size()));
  bool hasElementChild = false;
  for (auto* c = node->first_node(); c; c = c->next_sibling()) {
    if (c->type() == rapidxml::node_element) {
      element.children.push_back(Convert(c));
      hasElementChild = true;
    }
  }
  if (!hasElementChild) element.text = RawLeafText(node);
  return element;
}

}  // namespace

std::vector<const XmlElement*> XmlElement::Children(std::string_view childName) const {
  std::vector<const XmlElement*> result;
  for (const auto& c : children)
    if (c.name == childName) result.push_back(&c);
  return result;
}

const XmlElement* XmlElement::Child(std::string_view childName) const {
  for (const auto& c : children)
    if (c.name == childName) return &c;
  return nullptr;
}

XmlDocument ParseXml(std::string_view text) {
  XmlDocument result;
  std::vector<char> buffer(text.begin(), text.end());
  buffer.push_back('\0');
  rapidxml::xml_document<char> doc;
  constexpr int kFlags =
      rapidxml::parse_non_destructive | rapidxml::parse_validate_closing_tags | rapidxml::parse_declaration_node;
  try {
    doc.parse<kFlags>(buffer.data());
  } catch (const rapidxml::parse_error& e) {
    result.error = e.what();
    return result;
  }
  int roots = 0;
  for (auto* n = doc.first_node(); n; n = n->next_sibling()) {
    if (n->type() == rapidxml::node_declaration) {
      result.hasDeclaration = true;
      for (auto* a = n->first_attribute(); a; a = a->next_attribute()) {
        if (!result.declaration.empty()) result.declaration += ' ';
        result.declaration += Str(a->name(), a->name_size()) + "=" + Str(a->value(), a->value_size());
      }
    } else if (n->type() == rapidxml::node_element) {
      result.root = Convert(n);
      ++roots;
    }
  }
  result.ok = roots == 1;
  if (!result.ok) result.error = "expected one root element";
  return result;
}

}  // namespace restest
