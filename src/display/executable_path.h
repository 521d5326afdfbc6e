// The running program's own file, for the data folder beside it.
#pragma once
#include <string>

// The absolute path of the running executable, empty when the system does not tell.
std::string executable_path();
