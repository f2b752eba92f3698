#include "Json.h"

#include <charconv>
#include <cmath>
#include <cstdio>

#include "qxfw/WString.h"

namespace mesquon::json {

const Value* Value::Find(std::string_view key) const {
  for (const auto& [k, v] : members)
    if (k == key) return &v;
  return nullptr;
}

namespace {

class Parser {
 public:
  explicit Parser(std::string_view t) : t_(t) {}

  bool Document(Value& out, std::string& error) {
    if (!ParseValue(out, 0) || (Ws(), pos_ != t_.size())) {
      if (error_.empty()) error_ = "unexpected text";
      std::size_t line = 1, col = 1;
      for (std::size_t k = 0; k < pos_ && k < t_.size(); ++k) {
        if (t_[k] == '\n') ++line, col = 1;
        else ++col;
      }
      error = error_ + " at line " + std::to_string(line) + ", column " + std::to_string(col);
      return false;
    }
    return true;
  }

 private:
  void Ws() {
    while (pos_ < t_.size() && (t_[pos_] == ' ' || t_[pos_] == '\t' || t_[pos_] == '\n' || t_[pos_] == '\r')) ++pos_;
  }
  bool Fail(const char* why) {
    if (error_.empty()) error_ = why;
    return false;
  }
  bool Literal(std::string_view word) {
    if (t_.substr(pos_, word.size()) != word) return Fail("invalid literal");
    pos_ += word.size();
    return true;
  }
  bool ParseValue(Value& v, int depth) {
    if (depth > 64) return Fail("nesting too deep");
    Ws();
    if (pos_ >= t_.size()) return Fail("unexpected end of document");
    const char c = t_[pos_];
    if (c == '{') return ParseObject(v, depth);
    if (c == '[') return ParseArray(v, depth);
    if (c == '"') {
      v.kind = Value::Kind::String;
      return ParseString(v.s);
    }
    if (c == 't') return v.kind = Value::Kind::Bool, v.b = true, Literal("true");
    if (c == 'f') return v.kind = Value::Kind::Bool, v.b = false, Literal("false");
    if (c == 'n') return v.kind = Value::Kind::Null, Literal("null");
    return ParseNumber(v);
  }
  bool ParseObject(Value& v, int depth) {
    v.kind = Value::Kind::Object;
    ++pos_;
    Ws();
    if (pos_ < t_.size() && t_[pos_] == '}') return ++pos_, true;
    for (;;) {
      Ws();
      std::string key;
      if (pos_ >= t_.size() || t_[pos_] != '"' || !ParseString(key)) return Fail("expected a member name");
      Ws();
      if (pos_ >= t_.size() || t_[pos_] != ':') return Fail("expected ':'");
      ++pos_;
      Value member;
      if (!ParseValue(member, depth + 1)) return false;
      v.members.emplace_back(std::move(key), std::move(member));
      Ws();
      if (pos_ < t_.size() && t_[pos_] == ',') {
        ++pos_;
        continue;
      }
      if (pos_ < t_.size() && t_[pos_] == '}') return ++pos_, true;
      return Fail("expected ',' or '}'");
    }
  }
  bool ParseArray(Value& v, int depth) {
    v.kind = Value::Kind::Array;
    ++pos_;
    Ws();
    if (pos_ < t_.size() && t_[pos_] == ']') return ++pos_, true;
    for (;;) {
      Value item;
      if (!ParseValue(item, depth + 1)) return false;
      v.items.push_back(std::move(item));
      Ws();
      if (pos_ < t_.size() && t_[pos_] == ',') {
        ++pos_;
        continue;
      }
      if (pos_ < t_.size() && t_[pos_] == ']') return ++pos_, true;
      return Fail("expected ',' or ']'");
    }
  }
  bool Hex4(std::uint32_t& out) {
    if (pos_ + 4 > t_.size()) return Fail("bad \\u escape");
    out = 0;
    for (int k = 0; k < 4; ++k) {
      const char h = t_[pos_++];
      out <<= 4;
      if (h >= '0' && h <= '9') out |= static_cast<std::uint32_t>(h - '0');
      else if (h >= 'a' && h <= 'f') out |= static_cast<std::uint32_t>(h - 'a' + 10);
      else if (h >= 'A' && h <= 'F') out |= static_cast<std::uint32_t>(h - 'A' + 10);
      else return Fail("bad \\u escape");
    }
    return true;
  }
  bool ParseString(std::string& out) {
    ++pos_;
    while (pos_ < t_.size()) {
      const char c = t_[pos_++];
      if (c == '"') return true;
      if (static_cast<unsigned char>(c) < 0x20) return Fail("control character in string");
      if (c != '\\') {
        out.push_back(c);
        continue;
      }
      if (pos_ >= t_.size()) break;
      const char e = t_[pos_++];
      switch (e) {
        case '"': out.push_back('"'); break;
        case '\\': out.push_back('\\'); break;
        case '/': out.push_back('/'); break;
        case 'b': out.push_back('\b'); break;
        case 'f': out.push_back('\f'); break;
        case 'n': out.push_back('\n'); break;
        case 'r': out.push_back('\r'); break;
        case 't': out.push_back('\t'); break;
        case 'u': {
          // A surrogate pair is one code point; the framework's UTF-8 conversion joins it and
          // turns an unpaired surrogate into U+FFFD.
          std::uint32_t unit;
          if (!Hex4(unit)) return false;
          std::u16string units(1, static_cast<char16_t>(unit));
          if (unit >= 0xD800 && unit <= 0xDBFF && t_.substr(pos_, 2) == "\\u") {
            const std::size_t save = pos_;
            pos_ += 2;
            std::uint32_t low;
            if (Hex4(low) && low >= 0xDC00 && low <= 0xDFFF) {
              units.push_back(static_cast<char16_t>(low));
            } else {
              pos_ = save;
              error_.clear();
            }
          }
          out += qxfw::ToUtf8(units);
          break;
        }
        default: return Fail("bad escape");
      }
    }
    return Fail("unterminated string");
  }
  // JSON's number grammar: -?(0|[1-9][0-9]*)(\.[0-9]+)?([eE][+-]?[0-9]+)?
  static bool WellFormedNumber(const char* p, const char* end) {
    auto digits = [&p, end] {
      const char* from = p;
      while (p < end && *p >= '0' && *p <= '9') ++p;
      return p > from;
    };
    if (p < end && *p == '-') ++p;
    if (p < end && *p == '0') {
      ++p;
    } else if (!digits()) {
      return false;
    }
    if (p < end && *p == '.' && (++p, !digits())) return false;
    if (p < end && (*p == 'e' || *p == 'E')) {
      ++p;
      if (p < end && (*p == '+' || *p == '-')) ++p;
      if (!digits()) return false;
    }
    return p == end;
  }

  bool ParseNumber(Value& v) {
    const std::size_t start = pos_;
    if (pos_ < t_.size() && t_[pos_] == '-') ++pos_;
    bool integral = true;
    while (pos_ < t_.size()) {
      const char c = t_[pos_];
      if (c >= '0' && c <= '9') {
        ++pos_;
      } else if (c == '.' || c == 'e' || c == 'E' || c == '+' || c == '-') {
        integral = false;
        ++pos_;
      } else {
        break;
      }
    }
    const char* first = t_.data() + start;
    const char* last = t_.data() + pos_;
    if (first == last) return Fail("expected a value");
    if (!WellFormedNumber(first, last)) return Fail("bad number");
    // "-0" is the double -0.0, which an integer cannot hold.
    if (integral && !(last - first == 2 && first[0] == '-' && first[1] == '0')) {
      if (*first == '-') {
        if (std::from_chars(first, last, v.i).ec == std::errc()) return v.kind = Value::Kind::Int, true;
      } else if (std::from_chars(first, last, v.u).ec == std::errc()) {
        v.kind = Value::Kind::UInt;
        v.i = static_cast<std::int64_t>(v.u);
        return true;
      }
    }
    const auto r = std::from_chars(first, last, v.d);
    if (r.ec != std::errc() || r.ptr != last) return Fail("bad number");
    v.kind = Value::Kind::Real;
    return true;
  }

  std::string_view t_;
  std::size_t pos_ = 0;
  std::string error_;
};

}  // namespace

bool Parse(std::string_view text, Value& out, std::string& error) { return Parser(text).Document(out, error); }

void AppendString(std::string& out, std::string_view utf8) {
  out.push_back('"');
  for (const char c : utf8) {
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      case '\b': out += "\\b"; break;
      case '\f': out += "\\f"; break;
      default:
        if (static_cast<unsigned char>(c) < 0x20) {
          char buf[8];
          std::snprintf(buf, sizeof buf, "\\u%04x", static_cast<unsigned>(static_cast<unsigned char>(c)));
          out += buf;
        } else {
          out.push_back(c);
        }
    }
  }
  out.push_back('"');
}

void AppendDouble(std::string& out, double v) {
  if (std::isnan(v)) {
    out += "\"NaN\"";
  } else if (std::isinf(v)) {
    out += v > 0 ? "\"Infinity\"" : "\"-Infinity\"";
  } else {
    char buf[32];
    const auto r = std::to_chars(buf, buf + sizeof buf, v);
    out.append(buf, r.ptr);
  }
}

}  // namespace mesquon::json
