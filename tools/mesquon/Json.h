// A small JSON document model: what the tool prints and reads. Integers keep their full 64
// bits; numbers print as the shortest text that reads back to the same double.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace mesquon::json {

struct Value {
  enum class Kind { Null, Bool, Int, UInt, Real, String, Array, Object };
  Kind kind = Kind::Null;
  bool b = false;
  std::int64_t i = 0;
  std::uint64_t u = 0;
  double d = 0.0;
  std::string s;
  std::vector<Value> items;
  std::vector<std::pair<std::string, Value>> members;  // in document order

  bool IsNumber() const { return kind == Kind::Int || kind == Kind::UInt || kind == Kind::Real; }
  const Value* Find(std::string_view key) const;
};

// Parses a whole document; on failure returns false with a message naming line and column.
bool Parse(std::string_view text, Value& out, std::string& error);

// Output helpers.
void AppendString(std::string& out, std::string_view utf8);
void AppendDouble(std::string& out, double v);

}  // namespace mesquon::json
