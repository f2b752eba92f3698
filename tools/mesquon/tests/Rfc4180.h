// A strict RFC 4180 reader for the tests: every record ends with CRLF, a quote appears only
// around a whole field (inner quotes doubled), every record has as many fields as the first.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace mesquon::tool::test {

using Records = std::vector<std::vector<std::string>>;

// The records, or nullopt with the reason in why.
inline std::optional<Records> ParseRfc4180(std::string_view text, std::string& why) {
  Records records;
  std::vector<std::string> record;
  std::string field;
  std::size_t i = 0;
  auto fail = [&](const char* reason) {
    why = std::string(reason) + " at byte " + std::to_string(i);
    return std::nullopt;
  };
  while (i < text.size()) {
    field.clear();
    if (text[i] == '"') {
      ++i;
      for (;;) {
        if (i >= text.size()) return fail("unterminated quoted field");
        if (text[i] == '"') {
          if (i + 1 < text.size() && text[i + 1] == '"') {
            field.push_back('"');
            i += 2;
            continue;
          }
          ++i;
          break;
        }
        field.push_back(text[i++]);
      }
    } else {
      while (i < text.size() && text[i] != ',' && text[i] != '\r' && text[i] != '\n') {
        if (text[i] == '"') return fail("quote inside an unquoted field");
        field.push_back(text[i++]);
      }
    }
    record.push_back(field);
    if (i < text.size() && text[i] == ',') {
      ++i;
      if (i == text.size()) return fail("record ends after a comma");
      continue;
    }
    if (text.substr(i, 2) != "\r\n") return fail("expected CRLF after a field");
    i += 2;
    if (!records.empty() && record.size() != records.front().size()) return fail("field count differs from the header");
    records.push_back(std::move(record));
    record.clear();
  }
  if (!record.empty()) return fail("last record lacks its CRLF");
  return records;
}

}  // namespace mesquon::tool::test
