/*
 * Checks the list returned by NameList() by its properties instead of by a second copy of it:
 * size, duplicates, alphabet and the number of names of each shape. Character predicates feed the
 * shape predicates, and kCategories pairs each shape with the count it must reach. One test runs
 * every name through that whole table and requires a single hit, so the shapes have to stay
 * mutually exclusive when one is changed. Another feeds borderline strings straight to the shape
 * predicates.
 */
#include "game/race/name_list.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace {

using game::NameList;

// ASCII-only character classes: the names are ASCII by design, and <cctype> would depend on the
// locale and misbehave on negative chars.
bool IsUpper(char c) {
  return c >= 'A' && c <= 'Z';
}
bool IsLower(char c) {
  return c >= 'a' && c <= 'z';
}
bool IsLetter(char c) {
  return IsUpper(c) || IsLower(c);
}
bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}
bool IsPunctuation(char c) {
  return c == '.' || c == '!' || c == '\'' || c == '-';
}

template <class Pred>
bool AllOf(std::string_view s, Pred pred) {
  // std::all_of is true for an empty range, so "" has to be rejected here. The callers count on
  // that: their s[0] and s.back() come after an AllOf and are then known to exist, and an empty
  // part from Split fails as a word.
  return !s.empty() && std::all_of(s.begin(), s.end(), pred);
}
template <class Pred>
bool AnyOf(std::string_view s, Pred pred) {
  return std::any_of(s.begin(), s.end(), pred);
}

// Empty parts are kept: "Big  Mike" gives "Big", "", "Mike", "Dark_" gives "Dark", "", and an
// empty input gives one empty part. The parts are views into the text behind s, which must outlive
// them.
std::vector<std::string_view> Split(std::string_view s, char separator) {
  std::vector<std::string_view> parts;
  for (size_t start = 0;;) {
    size_t end = s.find(separator, start);
    // After the last separator end is npos, and npos - start is still larger than what is left, so
    // substr cuts it to the rest. If the text ends in a separator, start equals s.size(), which
    // substr accepts and answers with an empty view.
    parts.push_back(s.substr(start, end - start));
    if (end == std::string_view::npos) return parts;
    start = end + 1;
  }
}

// Strips the run of digits at the end; empty when there is none.
std::string_view TrailingDigits(std::string_view s) {
  // Counts digits from the back. The size test comes first, so an all-digit string stops at its
  // full length instead of indexing before the start. "Max99" gives n = 2 and the view from index
  // 3, "99".
  size_t n = 0;
  while (n < s.size() && IsDigit(s[s.size() - 1 - n])) ++n;
  return s.substr(s.size() - n);
}

// "Mila", "Turbo": upper-case initial, letters only, not all capitals.
bool IsCapitalisedWord(std::string_view s) {
  // Capitals after the first letter are allowed as long as one lower-case letter is present. A
  // single capital such as "A" therefore fails here and counts as capitals only.
  return AllOf(s, IsLetter) && IsUpper(s[0]) && AnyOf(s, IsLower);
}

// "BLAZE"
bool IsCapitalsOnly(std::string_view s) {
  return AllOf(s, IsUpper);
}

// "zoe"
bool IsLowerCaseStart(std::string_view s) {
  // Only the first letter's case matters; the rest may be mixed.
  return AllOf(s, IsLetter) && IsLower(s[0]);
}

// "Big Mike": two or more letter-only words, single blanks between, capital first.
bool IsMultiWord(std::string_view s) {
  auto words = Split(s, ' ');
  // Two parts mean that s holds at least one blank, so s[0] exists even though no AllOf has run
  // yet. Doubled, leading or trailing blanks leave an empty word, which AllOf rejects. Later words
  // may start in lower case, as in "Jan van Dijk".
  return words.size() >= 2 && IsUpper(s[0]) &&
         std::all_of(words.begin(), words.end(), [](auto w) { return AllOf(w, IsLetter); });
}

// "Jean-Luc", "O'Neil", "Go!": letters plus at least one of . ! ' -, capital first.
bool IsPunctuated(std::string_view s) {
  // Blanks, digits and underscores are outside the accepted set, which keeps this shape apart from
  // the several-word, digit and underscore ones.
  return AllOf(s, [](char c) { return IsLetter(c) || IsPunctuation(c); }) && IsUpper(s[0]) &&
         AnyOf(s, IsPunctuation);
}

// "Dark_Rider": letter-only parts joined by single underscores, capital first, no digits.
bool IsUnderscoreJoined(std::string_view s) {
  auto parts = Split(s, '_');
  // "Ace_07" fails because "07" is not made of letters, so it can match only the word, underscore,
  // digits shape.
  return parts.size() >= 2 && IsUpper(s[0]) &&
         std::all_of(parts.begin(), parts.end(), [](auto p) { return AllOf(p, IsLetter); });
}

// "Max99"
bool IsWordThenDigits(std::string_view s) {
  auto digits = TrailingDigits(s);
  // Only the final run of digits is cut off, so "M4x99" leaves "M4x" and "Max_99" leaves "Max_",
  // and both fail as words. "1337" leaves nothing, which fails too.
  return !digits.empty() && IsCapitalisedWord(s.substr(0, s.size() - digits.size()));
}

// "Ace_07"
bool IsWordUnderscoreDigits(std::string_view s) {
  auto digits = TrailingDigits(s);
  auto rest = s.substr(0, s.size() - digits.size());
  // The size test must stand before back(), which is undefined on an empty view. It also turns
  // away "_07", whose rest is just "_". For "Ace_07" the rest is "Ace_", and "Ace" is what gets
  // checked.
  return !digits.empty() && rest.size() >= 2 && rest.back() == '_' &&
         IsCapitalisedWord(rest.substr(0, rest.size() - 1));
}

// "1337"
bool IsDigitsOnly(std::string_view s) {
  return AllOf(s, IsDigit);
}

// "R2Dtwo": letters and digits, capital first, a letter last, so the digits sit inside.
bool IsDigitsInside(std::string_view s) {
  // The final letter is what separates this shape from a word followed by digits: "R2D2" ends in a
  // digit and fails.
  return AllOf(s, [](char c) { return IsLetter(c) || IsDigit(c); }) && IsUpper(s[0]) &&
         IsLetter(s.back()) && AnyOf(s, IsDigit);
}

struct Category {
  const char* name;
  bool (*matches)(std::string_view);
  // The ten values add up to 578, the size that SizeAndDuplicates expects, so a name added or
  // removed changes both places.
  int expected;
};

// Every name falls into exactly one of these; the counts include duplicate copies.
const Category kCategories[] = {
    {"plain capitalised word", IsCapitalisedWord, 425},
    {"capitals only", IsCapitalsOnly, 30},
    {"lower-case start", IsLowerCaseStart, 7},
    {"several words", IsMultiWord, 22},
    {"punctuated", IsPunctuated, 11},
    {"underscore-joined words", IsUnderscoreJoined, 3},
    {"word then digits", IsWordThenDigits, 62},
    {"word, underscore, digits", IsWordUnderscoreDigits, 16},
    {"digits only", IsDigitsOnly, 1},
    {"digits inside", IsDigitsInside, 1},
};

TEST(NameListTest, SizeAndDuplicates) {
  const auto& names = NameList();
  EXPECT_EQ(&names, &NameList()) << "built once, same object every call";
  ASSERT_EQ(names.size(), 578u);

  std::map<std::string, int> occurrences;
  for (const auto& name : names) ++occurrences[name];
  // 566 distinct names, 12 of them present twice, make 566 + 12 = 578 entries.
  EXPECT_EQ(occurrences.size(), 566u);
  int twice = 0;
  for (const auto& [name, count] : occurrences) {
    EXPECT_LE(count, 2) << name;
    if (count == 2) {
      ++twice;
      EXPECT_TRUE(IsCapitalisedWord(name)) << "only plain names are duplicated: " << name;
    }
  }
  EXPECT_EQ(twice, 12);

  // Starts at 1 because each entry is compared with the one before it. Sorting the list would put
  // the copies side by side and fail here.
  for (size_t i = 1; i < names.size(); ++i) {
    EXPECT_NE(names[i], names[i - 1]) << "duplicate copies are adjacent at " << i;
  }
}

TEST(NameListTest, LengthAndCharacters) {
  for (const auto& name : NameList()) {
    EXPECT_GE(name.size(), 3u) << name;
    EXPECT_LE(name.size(), 17u) << name;
    for (char c : name) {
      // The cast to unsigned char makes a non-ASCII byte print as 128 to 255, not as a negative
      // number where char is signed.
      EXPECT_TRUE(IsLetter(c) || IsDigit(c) || IsPunctuation(c) || c == ' ' || c == '_')
          << "unexpected byte " << int(static_cast<unsigned char>(c)) << " in \"" << name << '"';
    }
  }
}

TEST(NameListTest, EveryNameInExactlyOneCategoryWithExpectedCounts) {
  std::vector<int> counts(std::size(kCategories));
  for (const auto& name : NameList()) {
    // Collects every match instead of stopping at the first, so overlapping shapes are noticed as
    // well as names that fit none. An overlapping name also raises the count of each shape it
    // hits.
    std::vector<const char*> hits;
    for (size_t i = 0; i < std::size(kCategories); ++i) {
      if (kCategories[i].matches(name)) {
        hits.push_back(kCategories[i].name);
        ++counts[i];
      }
    }
    EXPECT_EQ(hits.size(), 1u) << '"' << name << "\" matches " << hits.size() << " categories"
                               << (hits.empty() ? "" : ", first: ")
                               << (hits.empty() ? "" : hits[0]);
  }
  for (size_t i = 0; i < std::size(kCategories); ++i) {
    EXPECT_EQ(counts[i], kCategories[i].expected) << kCategories[i].name;
  }

  // The same totals seen from single characters, independent of how the categories are cut.
  const auto& names = NameList();
  auto count = [&](auto pred) { return std::count_if(names.begin(), names.end(), pred); };
  // 62 + 16 + 1 + 1 = 80 names with a digit, from the four shapes that allow one. The next line
  // drops the single name with its digits inside, leaving 79.
  EXPECT_EQ(count([](const std::string& s) { return AnyOf(s, IsDigit); }), 80);
  EXPECT_EQ(count([](const std::string& s) { return AnyOf(s, IsDigit) && IsDigit(s.back()); }), 79);
  // 3 underscore-joined names plus 16 with underscore and digits.
  EXPECT_EQ(count([](const std::string& s) { return s.find('_') != std::string::npos; }), 19);
  EXPECT_EQ(count([](const std::string& s) { return s.find(' ') != std::string::npos; }), 22);
  EXPECT_EQ(count([](const std::string& s) { return AnyOf(s, IsPunctuation); }), 11);
}

// The category tests above are only as good as these predicates, so pin down the borderlines.
TEST(NameListTest, PredicatesFollowTheDefinitions) {
  struct Case {
    bool (*matches)(std::string_view);
    const char* text;
    bool expected;
  };
  const Case cases[] = {
      {IsCapitalisedWord, "Mila", true},
      {IsCapitalisedWord, "MILA", false},
      {IsCapitalisedWord, "mila", false},
      {IsCapitalisedWord, "Mi la", false},
      {IsCapitalsOnly, "BLAZE", true},
      {IsCapitalsOnly, "BLAZE9", false},
      {IsCapitalsOnly, "BIG MIKE", false},
      {IsLowerCaseStart, "zoe", true},
      {IsLowerCaseStart, "zoe7", false},
      {IsLowerCaseStart, "zoe-x", false},
      {IsMultiWord, "Big Mike", true},
      {IsMultiWord, "Jan van Dijk", true},
      {IsMultiWord, "Big  Mike", false},
      {IsMultiWord, "Big Mike ", false},
      {IsMultiWord, "big Mike", false},
      {IsMultiWord, "Big Mike2", false},
      {IsMultiWord, "Big", false},
      {IsPunctuated, "O'Neil", true},
      {IsPunctuated, "Go!", true},
      {IsPunctuated, "Jean-Luc", true},
      {IsPunctuated, "Jean Luc-", false},
      {IsPunctuated, "R2-D", false},
      {IsPunctuated, "jean-Luc", false},
      {IsUnderscoreJoined, "Dark_Rider", true},
      {IsUnderscoreJoined, "Dark_", false},
      {IsUnderscoreJoined, "Dark__Rider", false},
      {IsUnderscoreJoined, "Ace_07", false},
      {IsWordThenDigits, "Max99", true},
      {IsWordThenDigits, "MAX99", false},
      {IsWordThenDigits, "max99", false},
      {IsWordThenDigits, "Max_99", false},
      {IsWordThenDigits, "Max", false},
      {IsWordThenDigits, "M4x99", false},
      {IsWordUnderscoreDigits, "Ace_07", true},
      {IsWordUnderscoreDigits, "Ace07", false},
      {IsWordUnderscoreDigits, "_07", false},
      {IsWordUnderscoreDigits, "Ace_", false},
      {IsWordUnderscoreDigits, "A_c_07", false},
      {IsDigitsOnly, "1337", true},
      {IsDigitsOnly, "1337x", false},
      {IsDigitsInside, "R2Dtwo", true},
      {IsDigitsInside, "R2D2", false},
      {IsDigitsInside, "Rdtwo", false},
      {IsDigitsInside, "2Dtwo", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.matches(c.text), c.expected) << '"' << c.text << '"';
  }
}

}  // namespace
