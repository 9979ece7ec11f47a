// Registry values and conditions as the log and the dry run write them:
//   値なし                          a value that cannot be read
//   DWORD 4バイト 10 (0x0000000A)
//   QWORD 8バイト 10 (0x000000000000000A)
//   STRING 12バイト "text"
//   EXPAND_STRING 14バイト "%TEMP%"     as stored, its variables not put in
//   BINARY 3バイト 01 02 FF
//   MULTI_STRING 20バイト "a";"b"
//   型5 4バイト                      any other type
// The data after the byte count is cut at 64 characters, with "…".
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "registry/key_condition.h"
#include "registry/registry_probe.h"

namespace tolvaren {

inline constexpr std::size_t kValueTextLimit = 64;

std::u16string DescribeValue(const ValueSnapshot& snapshot);

// "<path> <exists|not_exists>[ <type>][ <compare>][ mask "<mask>"][ "<value>"]
// [ negate]": the condition as written, the compare by its own word.
std::u16string DescribeCondition(const KeyCondition& condition);

// "<condition as DescribeCondition writes it> = <value> : 成立"
// (or "不成立"), the condition as written, the value as read and the verdict.
std::u16string DescribeTest(const KeyCondition& condition, const ValueSnapshot& snapshot,
                            bool holds);

// The value as a command gets it in place of %%VALUE%%, whole:
//   STRING, EXPAND_STRING   the text up to its first NUL (variables as stored)
//   DWORD, QWORD            the decimal number
//   MULTI_STRING            the non-empty strings joined by ";"
//   BINARY                  the bytes as upper-case hex pairs, "01FF"
// Any other type, and a DWORD or QWORD of another size, gives its bytes as
// BINARY does. Texts keep what they hold: quotes, bars, line breaks, lone
// surrogates.
std::u16string PastedValueText(std::uint32_t type, const std::uint8_t* data, std::size_t size);
// The same for what a probe read; an absent value gives the empty text.
std::u16string PastedValueText(const ValueSnapshot& snapshot);

}  // namespace tolvaren
