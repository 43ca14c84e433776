// The compressor categories as the system device enumerator lists them, read
// independently of the program, so tests can compute the positions it stores.
#pragma once
#include <windows.h>
#include <string>
#include <vector>

namespace cmptest {

std::vector<std::wstring> CategoryNames(REFCLSID category);
// The 1-based position of name in names, or 0.
int PositionOf(const std::vector<std::wstring>& names, const std::wstring& name);
std::string Ansi(const std::wstring& text);

}  // namespace cmptest
