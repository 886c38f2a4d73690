// UTF-8 inside the program, UTF-16 at the Win32 boundary: the one pair of conversions. Invalid input
// becomes U+FFFD. Pure functions; any thread.
#pragma once

#include <string>
#include <string_view>

namespace vantrel::base {

std::u16string Utf8ToUtf16(std::string_view s);
std::string Utf16ToUtf8(std::u16string_view s);
// True when `s` is well-formed UTF-8.
bool ValidUtf8(std::string_view s);
// Decodes the code point at s[i], advancing i; invalid bytes give U+FFFD and advance by one.
char32_t DecodeUtf8(std::string_view s, std::size_t& i);
void AppendUtf8(std::string& out, char32_t c);

#ifdef _WIN32
// wchar_t is 16 bits on Windows; these are the names used next to Win32 calls.
std::wstring Wide(std::string_view s);
std::string Narrow(std::wstring_view s);
#endif

}  // namespace vantrel::base
