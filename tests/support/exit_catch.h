// Lets a test run code that ends the program: end_program throws ProgramExit instead.
#pragma once
#include <functional>
#include <string>

struct ProgramExit {
  int status;
};

// Installs the throwing exit hook (once per test program).
void catch_program_exit();
// Runs fn; returns the exit status it ended with, or -1 if it returned normally.
int exit_status_of(const std::function<void()>& fn);
