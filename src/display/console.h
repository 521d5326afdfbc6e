// Console text. The program's texts are code page 437; they go out as UTF-8 unless --cp437.
#pragma once
#include <string>

extern bool console_cp437;
std::string cp437_to_utf8(const std::string& text);
void console_print(const std::string& cp437_text);       // standard output, flushed
void console_print_error(const std::string& text);       // standard error, flushed
