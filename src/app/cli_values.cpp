/*
 * Checks command line values as text before they are used as numbers. WholeNumber and Number build
 * validators that answer with an empty string for a good value and a message for a bad one, while
 * ParseSize returns the parsed size or nothing and leaves the wording to SizeExpected. All of them
 * go through the strict readers Whole and Decimal, which take the entire text or refuse it.
 */
#include "app/cli_values.h"

#include <charconv>
#include <cmath>
#include <locale>
#include <sstream>

namespace app {

namespace {

// The whole text as a whole number without a sign; nullopt for anything else or beyond 64 bits.
std::optional<std::uint64_t> Whole(std::string_view text) {
  // Empty text must be refused before front() is read. Asking for a leading digit also turns away
  // "+5", "-5" and " 5".
  if (text.empty() || text.front() < '0' || text.front() > '9') return std::nullopt;
  std::uint64_t v = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), v);
  // Two failures are told apart from success here: a number beyond 64 bits sets the error, and
  // "12x" parses as 12 but stops at the x, short of the end.
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return v;
}

// The whole text as a plain decimal number ("12", "-0.5", "3e2"); nullopt for anything else
// (hex, inf, nan, spaces). Read with the classic locale, since the web's library has no
// floating-point from_chars.
std::optional<double> Decimal(const std::string& text) {
  // The shape of the text is walked by hand first, and the stream converts it only once that shape
  // is known to be good.
  std::size_t i = 0;
  auto digits = [&] {
    std::size_t from = i;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') ++i;
    return i - from;
  };
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
  std::size_t whole = digits(), fraction = 0;
  if (i < text.size() && text[i] == '.') {
    ++i;
    fraction = digits();
  }
  // At least one digit is needed on either side of the point: ".5" and "5." pass, "." and "-" do
  // not.
  if (whole + fraction == 0) return std::nullopt;
  if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
    ++i;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
    if (digits() == 0) return std::nullopt;
  }
  if (i != text.size()) return std::nullopt;
  std::istringstream in(text);
  in.imbue(std::locale::classic());
  double v = 0;
  in >> v;
  // A well-formed number can still be too large for a double, such as "1e999"; the stream then
  // reports failure.
  if (in.fail()) return std::nullopt;
  return v;
}

std::string Found(const std::string& text) {
  // Up to 40 characters are quoted whole; longer text is cut to 37 and three dots, 40 again.
  std::string shown = text.size() > 40 ? text.substr(0, 37) + "..." : text;
  return text.empty() ? "found nothing" : "found \"" + shown + "\"";
}

// Stream output keeps a bound short in messages: 0.5 prints as "0.5", where std::to_string would
// give "0.500000".
std::string Plain(double v) {
  std::ostringstream s;
  s << v;
  return s.str();
}

}  // namespace

CLI::Validator WholeNumber(std::uint64_t min, std::uint64_t max, const std::string& what) {
  std::string expected = "expected " + what + ", a whole number from " + std::to_string(min) +
                         " to " + std::to_string(max);
  // The lambda captures by value because the validator outlives this call.
  return CLI::Validator(
      [=](std::string& text) {
        std::optional<std::uint64_t> v = Whole(text);
        if (!v || *v < min || *v > max) return expected + ", " + Found(text);
        return std::string();
      },
      "");
}

CLI::Validator Number(double min, double max, const std::string& what) {
  std::string expected = "expected " + what + ", a number from " + Plain(min) + " to " + Plain(max);
  return CLI::Validator(
      [=](std::string& text) {
        std::optional<double> v = Decimal(text);
        bool ok = v && std::isfinite(*v) && *v >= min && *v <= max;
        return ok ? std::string() : expected + ", " + Found(text);
      },
      "");
}

// The split is at the first x, so "540x960x2" leaves "960x2" for the height, which Whole refuses.
// The bounds must not be negative, since they are compared as unsigned numbers.
std::optional<Size> ParseSize(const std::string& text, int min, int max) {
  std::size_t x = text.find('x');
  if (x == std::string::npos) return std::nullopt;
  auto w = Whole(std::string_view(text).substr(0, x));
  auto h = Whole(std::string_view(text).substr(x + 1));
  auto in = [&](const std::optional<std::uint64_t>& v) {
    return v && *v >= static_cast<std::uint64_t>(min) && *v <= static_cast<std::uint64_t>(max);
  };
  if (!in(w) || !in(h)) return std::nullopt;
  return Size{static_cast<int>(*w), static_cast<int>(*h)};
}

std::string SizeExpected(int min, int max) {
  return "expected WIDTHxHEIGHT, each a whole number from " + std::to_string(min) + " to " +
         std::to_string(max) + " (such as 540x960)";
}

}  // namespace app
