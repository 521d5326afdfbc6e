// The tools' one failure type: a message for the user, shown with a non-zero exit.
#pragma once
#include <stdexcept>
#include <string>

struct ToolError : std::runtime_error {
  explicit ToolError(const std::string& what) : std::runtime_error(what) {}
};
