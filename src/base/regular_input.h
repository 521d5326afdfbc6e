// Opening a file the program reads (the song, the data archive, the settings file, a trace)
// when, and only when, it is a regular file: a named pipe, a folder or a device given in its
// place is refused at once with a message instead of blocking the program or being read as
// something it is not.
#pragma once
#include <cstdio>
#include <string>

// Opens path for reading in binary mode. The open does not wait (O_NONBLOCK) and the kind is
// taken from the open descriptor (fstat), so what is checked is what is read. false with error
// set when it cannot be opened (the system's reason; errno is the open's error) or is not a
// regular file ("it is a named pipe, not a regular file"; errno is then 0).
bool open_regular_input(const std::string& path, FILE*& file, std::string& error);
