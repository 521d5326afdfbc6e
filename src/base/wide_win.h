// UTF-8 to UTF-16 for the Windows calls that take wide strings (paths, command lines); only the
// *_win.cpp files include it.
#pragma once
#include <windows.h>

#include <string>

inline std::wstring wide(const std::string& utf8) {
  if (utf8.empty()) return {};
  const int n = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), int(utf8.size()), nullptr, 0);
  std::wstring out(size_t(n), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, utf8.data(), int(utf8.size()), out.data(), n);
  return out;
}
