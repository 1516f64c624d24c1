#pragma once
// The command line's values, read strictly: a number out of range, a sign where none may be or
// a value that is not a number is refused with what was expected, in plain words; nothing is
// wrapped or clamped.
#include <cstdint>
#include <optional>
#include <string>

#include <CLI/CLI.hpp>

namespace app {

// A whole number from `min` to `max` ("0" to "18446744073709551615" for a seed).
CLI::Validator WholeNumber(std::uint64_t min, std::uint64_t max, const std::string& what);
// A finite number from `min` to `max`.
CLI::Validator Number(double min, double max, const std::string& what);

struct Size {
  int width = 0, height = 0;
};
// "WIDTHxHEIGHT", each a whole number from `min` to `max`.
std::optional<Size> ParseSize(const std::string& text, int min, int max);
// What ParseSize expected, for the message.
std::string SizeExpected(int min, int max);

}  // namespace app
