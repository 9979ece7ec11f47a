/*
 * Compares, trims, cuts, splits and hashes UTF-16 text without any shared state. Comparisons that
 * ignore case go through one ASCII fold, and tests for blanks go through one character set.
 * Trimming and cutting return views into the caller's text, which must outlive them; the functions
 * that return strings or tokens make copies.
 */
#include "text/text_ops.h"

#include <cstdint>

namespace tolvaren {
namespace {

char16_t FoldAsciiUpper(char16_t c) {
  return (c >= u'A' && c <= u'Z') ? static_cast<char16_t>(c - u'A' + u'a') : c;
}

// Needs `b` to be at least as long as `a`, since the loop runs over the length of `a` alone; both
// callers make the lengths equal first.
bool EqualNoCaseSameLength(std::u16string_view a, std::u16string_view b) {
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (FoldAsciiUpper(a[i]) != FoldAsciiUpper(b[i])) return false;
  }
  return true;
}

}  // namespace

bool EqualsNoCase(std::u16string_view a, std::u16string_view b) {
  return a.size() == b.size() && EqualNoCaseSameLength(a, b);
}

bool StartsWithNoCase(std::u16string_view text, std::u16string_view prefix) {
  return text.size() >= prefix.size() &&
         EqualNoCaseSameLength(text.substr(0, prefix.size()), prefix);
}

bool EqualsExact(std::u16string_view a, std::u16string_view b) { return a == b; }

bool IsBlank(char16_t c) { return kWhitespaceSet.find(c) != std::u16string_view::npos; }

std::u16string_view TrimBlanksRight(std::u16string_view text) {
  while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
  return text;
}

std::u16string_view TrimBlanks(std::u16string_view text) {
  while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
  return TrimBlanksRight(text);
}

bool IsBlankOrComment(std::u16string_view line) {
  const std::size_t first = line.find_first_not_of(kWhitespaceSet);
  // The test for npos has to come first: an empty or all-blank line has no character to index.
  return first == std::u16string_view::npos || line[first] == u'#';
}

std::u16string_view CutAtCharacter(std::u16string_view text, std::size_t maxUnits) {
  if (text.size() <= maxUnits) return text;
  std::u16string_view cut = text.substr(0, maxUnits);
  // A cut that ends in a low surrogate already has the whole pair, so only a high one matters. For
  // "a" and a surrogate pair with maxUnits 2, the cut ends in the high half and shrinks to "a".
  // With maxUnits 0 the cut is empty and has no last unit to look at.
  const bool endsInHighSurrogate = !cut.empty() && cut.back() >= 0xD800 && cut.back() <= 0xDBFF;
  if (endsInHighSurrogate) cut.remove_suffix(1);
  return cut;
}

std::u16string TrimRight(std::u16string_view text, std::u16string_view set) {
  const std::size_t last = text.find_last_not_of(set);
  if (last == std::u16string_view::npos) return std::u16string(text);
  return std::u16string(text.substr(0, last + 1));
}

SplitPathResult SplitPath(std::u16string_view path) {
  const std::size_t slash = path.rfind(u'\\');
  if (slash == std::u16string_view::npos) return {std::u16string(), std::u16string(path)};
  return {std::u16string(path.substr(0, slash)), std::u16string(path.substr(slash + 1))};
}

std::u16string ReplaceAll(std::u16string_view text, std::u16string_view pattern,
                          std::u16string_view replacement) {
  std::u16string result(text);
  // An empty pattern is found at every position, so the loop below would not end.
  if (pattern.empty()) return result;
  std::size_t position = 0;
  while ((position = result.find(pattern, position)) != std::u16string::npos) {
    result.replace(position, pattern.size(), replacement);
    // Steps over the inserted text. With an empty replacement the search goes on at the join and
    // does not look back: removing "ab" from "aabb" leaves "ab".
    position += replacement.size();
  }
  return result;
}

std::vector<std::u16string> Tokenize(std::u16string_view text, std::u16string_view delimiters) {
  std::vector<std::u16string> tokens;
  std::size_t start = text.find_first_not_of(delimiters);
  if (start == std::u16string_view::npos) return tokens;
  std::u16string_view rest = text.substr(start);
  // Where the search in `rest` resumes; the token still begins at the start of `rest`, so a quoted
  // stretch becomes part of it.
  std::size_t scan = 0;
  for (;;) {
    const std::size_t quote = rest.find(u'"', scan);
    const std::size_t delimiter = rest.find_first_of(delimiters, scan);
    // npos is the largest value, so a quote also comes first when no delimiter is left. In x"a b"y
    // z the quote at 1 precedes the space at 3, the scan resumes at 6 behind the closing quote,
    // and the space at 7 ends the token.
    if (quote != std::u16string_view::npos && quote < delimiter) {
      const std::size_t closing = rest.find(u'"', quote + 1);
      if (closing == std::u16string_view::npos) break;  // the rest is the last token
      scan = closing + 1;
      continue;
    }
    if (delimiter == std::u16string_view::npos) break;
    tokens.emplace_back(rest.substr(0, delimiter));
    const std::size_t next = rest.find_first_not_of(delimiters, delimiter);
    // Only delimiters follow the last token, so no empty token is added.
    if (next == std::u16string_view::npos) return tokens;
    rest = rest.substr(next);
    scan = 0;
  }
  tokens.emplace_back(rest);
  return tokens;
}

std::u16string StripQuotes(std::u16string_view token) {
  if (token.empty() || token.front() != u'"') return std::u16string(token);
  token.remove_prefix(1);
  // A lone quote is empty by now and has no last character to test.
  if (!token.empty() && token.back() == u'"') token.remove_suffix(1);
  return std::u16string(token);
}

std::u16string RemoveExtension(std::u16string_view fileName) {
  // Without a dot, rfind gives npos and substr takes the whole name. The argument must be a bare
  // file name, since a dot in a folder would be taken for the extension's.
  return std::u16string(fileName.substr(0, fileName.rfind(u'.')));
}

std::u16string HashedName(std::u16string_view prefix, std::u16string_view text) {
  std::uint64_t hash = 0xCBF29CE484222325ull;  // FNV-1a 64: offset basis
  for (const char16_t unit : text) {
    // Mixes in a whole 16-bit unit at a time, so the result differs from FNV-1a over the same
    // text's bytes. The product wraps modulo 2^64 as the hash needs.
    hash ^= static_cast<std::uint64_t>(unit);
    hash *= 0x100000001B3ull;  // and prime
  }
  std::u16string name(prefix);
  constexpr char16_t kDigits[] = u"0123456789abcdef";
  // Goes from the highest four bits to the lowest, which keeps leading zeros and so the fixed
  // length.
  for (int shift = 60; shift >= 0; shift -= 4) name += kDigits[(hash >> shift) & 0xF];
  return name;
}

}  // namespace tolvaren
