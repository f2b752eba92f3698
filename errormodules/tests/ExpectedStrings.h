// The texts each error-string module must carry, by id: test data, written from the module
// descriptions rather than from the resource scripts.
#pragma once

#include <span>
#include <string_view>

namespace errtest {

struct ExpectedString {
  unsigned id;
  std::u16string_view text;
};

std::span<const ExpectedString> DovrelleStrings();
std::span<const ExpectedString> PelliskStrings();

}  // namespace errtest
