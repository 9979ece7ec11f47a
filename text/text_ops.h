// Small operations on UTF-16 text that every part of the program shares, so
// that all of them apply one rule for letter case, blank and comment lines,
// quoting and path splitting. A character is one UTF-16 code unit.
#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace tolvaren {

// Space, tab and the ideographic space U+3000.
inline constexpr std::u16string_view kWhitespaceSet = u" \t\u3000";

// Letter case is folded for A-Z only, as the C run-time does in its default
// locale, so that no other letter can pass for a word such as "sync ".
bool EqualsNoCase(std::u16string_view a, std::u16string_view b);
bool StartsWithNoCase(std::u16string_view text, std::u16string_view prefix);
bool EqualsExact(std::u16string_view a, std::u16string_view b);

// One of kWhitespaceSet.
bool IsBlank(char16_t c);
// `text` without the blanks at its ends, or at its end only.
std::u16string_view TrimBlanks(std::u16string_view text);
std::u16string_view TrimBlanksRight(std::u16string_view text);

// Empty, only blanks, or "#" as the first non-blank character.
bool IsBlankOrComment(std::u16string_view line);

// Drops the trailing run of `set` characters; a text made only of them is
// returned unchanged.
std::u16string TrimRight(std::u16string_view text, std::u16string_view set);

struct SplitPathResult {
  std::u16string folder;
  std::u16string fileName;
};
// At most `maxUnits` code units of `text`, never ending between the two
// halves of a surrogate pair.
std::u16string_view CutAtCharacter(std::u16string_view text, std::size_t maxUnits);

// Splits at the last backslash: folder before it, file name after it.
SplitPathResult SplitPath(std::u16string_view path);

// Replaces every occurrence of a non-empty pattern; replacement text is not
// searched again.
std::u16string ReplaceAll(std::u16string_view text, std::u16string_view pattern,
                          std::u16string_view replacement);

// Splits at runs of delimiters; a double-quoted stretch does not split, and an
// unmatched quote makes the rest of the text one token. Tokens keep quotes.
std::vector<std::u16string> Tokenize(std::u16string_view text, std::u16string_view delimiters);

// Removes a leading double quote and, with it, a trailing one.
std::u16string StripQuotes(std::u16string_view token);

// `prefix` and the FNV-1a 64 hash of the text's UTF-16 units, in 16 small
// hexadecimal digits: a named object's name of fixed length for any text.
std::u16string HashedName(std::u16string_view prefix, std::u16string_view text);

// The file name up to, not including, its last "."; a name without "." whole.
std::u16string RemoveExtension(std::u16string_view fileName);

// One word of a table of accepted value words, and what it means.
template <typename T>
struct Word {
  std::u16string_view word;
  T meaning;
};

// Value words are matched whole, letter case ignored; the first match wins.
template <typename T, std::size_t N>
bool FindWord(const std::array<Word<T>, N>& words, std::u16string_view value, T* meaning) {
  for (const Word<T>& word : words) {
    if (EqualsNoCase(value, word.word)) {
      *meaning = word.meaning;
      return true;
    }
  }
  return false;
}

// The first word with that meaning; empty when none has it.
template <typename T, std::size_t N>
std::u16string_view WordFor(const std::array<Word<T>, N>& words, T meaning) {
  for (const Word<T>& word : words) {
    if (word.meaning == meaning) return word.word;
  }
  return {};
}

}  // namespace tolvaren
