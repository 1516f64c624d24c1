/*
 * Formats recorded problems as text, one per line, and finds the candidate nearest to a mistyped
 * word, ignoring case.
 */
#include "content/problems.h"

#include <algorithm>
#include <cctype>

namespace content {

std::string Problems::ToString() const {
  std::string out;
  for (const Problem& p : list_) out += p.ToString() + "\n";
  return out;
}

namespace {
std::size_t EditDistance(const std::string& a, const std::string& b) {
  // A single row of the edit table is enough: row[j] is the distance from the first i letters of a
  // to the first j of b, and diag keeps the upper-left value before it is overwritten.
  std::vector<std::size_t> row(b.size() + 1);
  for (std::size_t j = 0; j <= b.size(); ++j) row[j] = j;
  for (std::size_t i = 1; i <= a.size(); ++i) {
    std::size_t diag = row[0];
    row[0] = i;
    for (std::size_t j = 1; j <= b.size(); ++j) {
      std::size_t up = row[j];
      bool same = std::tolower(static_cast<unsigned char>(a[i - 1])) ==
                  std::tolower(static_cast<unsigned char>(b[j - 1]));
      row[j] = std::min({row[j] + 1, row[j - 1] + 1, diag + (same ? 0 : 1)});
      diag = up;
    }
  }
  return row[b.size()];
}
}  // namespace

std::string DidYouMean(const std::string& word, const std::vector<std::string>& candidates) {
  std::string best;
  std::size_t bestDistance = SIZE_MAX;
  for (const std::string& c : candidates) {
    std::size_t d = EditDistance(word, c);
    // Of equally near candidates the earliest wins. With no candidates the distance stays SIZE_MAX
    // and the result is empty.
    if (d < bestDistance) {
      bestDistance = d;
      best = c;
    }
  }
  // Allow about one slip per four letters, at least two.
  std::size_t allowed = std::max<std::size_t>(2, word.size() / 4);
  return bestDistance <= allowed ? best : std::string();
}

}  // namespace content
