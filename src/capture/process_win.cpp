// Running the encoder on Windows: CreateProcess without a shell, anonymous pipes made
// non-blocking, and the pipes beyond standard input handed over as the C runtime's inherited
// descriptors 3, 4, ... (the block STARTUPINFO's lpReserved2 carries), which is how a C program's
// "pipe:3" finds them.
#include <windows.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "capture/process_internal.h"
#include "base/system.h"
#include "base/wide_win.h"

namespace {

constexpr DWORD PIPE_BYTES = 1 << 20;   // room for several frames

// One argument as the C runtime splits a command line: quoted when it has a space, a tab or a
// quote, with the backslashes before a quote doubled.
std::wstring quoted_argument(const std::wstring& arg) {
  if (!arg.empty() && arg.find_first_of(L" \t\"") == std::wstring::npos) return arg;
  std::wstring out = L"\"";
  size_t backslashes = 0;
  for (wchar_t c : arg) {
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    out.append(c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
    backslashes = 0;
    out.push_back(c);
  }
  out.append(backslashes * 2, L'\\');
  out.push_back(L'"');
  return out;
}

void close_handle(void*& h) {
  if (h) CloseHandle(static_cast<HANDLE>(h));
  h = nullptr;
}

// The C runtime's inherited descriptors: their count, one flag byte each, then the handles.
std::vector<BYTE> descriptor_block(const std::vector<HANDLE>& handles) {
  constexpr BYTE FOPEN = 0x01, FPIPE = 0x08;
  const int count = int(handles.size());
  std::vector<BYTE> block(sizeof(int) + handles.size() * (1 + sizeof(HANDLE)), 0);
  std::memcpy(block.data(), &count, sizeof count);
  for (size_t i = 0; i < handles.size(); ++i) {
    if (!handles[i]) continue;
    block[sizeof(int) + i] = FOPEN | FPIPE;
    std::memcpy(block.data() + sizeof(int) + handles.size() + i * sizeof(HANDLE), &handles[i], sizeof(HANDLE));
  }
  return block;
}

}  // namespace

long long pipe_write_some(ChildProcess& child, size_t i, const uint8_t* data, size_t size) {
  DWORD written = 0;
  const DWORD chunk = DWORD(std::min<size_t>(size, PIPE_BYTES));
  if (!WriteFile(static_cast<HANDLE>(child.fds[i]), data, chunk, &written, nullptr)) return -1;
  return written;
}

long long error_read_some(ChildProcess& child, char* text, size_t size) {
  if (!child.error_fd) return 0;
  DWORD available = 0;
  if (PeekNamedPipe(static_cast<HANDLE>(child.error_fd), nullptr, 0, nullptr, &available, nullptr)) {
    if (available == 0) return 0;
    DWORD n = 0;
    if (ReadFile(static_cast<HANDLE>(child.error_fd), text, DWORD(std::min<size_t>(size, available)), &n, nullptr) &&
        n > 0)
      return n;
  }
  close_handle(child.error_fd);   // broken: the child has closed its standard error
  return -1;
}

bool child_reaped(ChildProcess& child, int& status) {
  if (!child.process) return false;
  if (WaitForSingleObject(static_cast<HANDLE>(child.process), 0) != WAIT_OBJECT_0) return false;
  DWORD code = 0;
  GetExitCodeProcess(static_cast<HANDLE>(child.process), &code);
  status = int(code);
  close_handle(child.process);
  return true;
}

bool exit_status_ok(int status) { return status == 0; }

bool wait_for_pipes(ChildProcess& child, int ms) {
  // A non-blocking anonymous pipe cannot be waited on: a short sleep, then the caller tries again,
  // sooner when the child is still working through what it has.
  (void)child;
  Sleep(DWORD(std::min(ms, 5)));
  return true;
}

void close_input_pipes(ChildProcess& child) {
  for (void*& h : child.fds) close_handle(h);
  child.fds.clear();
}

long long file_size(const char* path) {
  std::error_code error;
  const auto size = std::filesystem::file_size(path, error);
  return error ? -1 : (long long)size;
}

void sleep_ms(int ms) { Sleep(DWORD(ms)); }

std::string describe_exit(int status) { return "ended with status " + std::to_string(unsigned(status)); }

std::string find_program(const std::string& name) {
  const std::string file = name + ".exe";
  std::error_code error;
  if (const std::string here = program_folder(); !here.empty()) {
    const std::filesystem::path beside = std::filesystem::path(here) / file;
    if (std::filesystem::is_regular_file(beside, error)) return beside.string();
  }
  const char* path = std::getenv("PATH");
  const std::string dirs = path ? path : "";
  size_t start = 0;
  while (start < dirs.size()) {
    size_t end = dirs.find(';', start);
    if (end == std::string::npos) end = dirs.size();
    if (end > start) {
      const std::filesystem::path candidate = std::filesystem::path(dirs.substr(start, end - start)) / file;
      if (std::filesystem::is_regular_file(candidate, error)) return candidate.string();
    }
    start = end + 1;
  }
  return "";
}

bool spawn_child(const std::vector<std::string>& args, int count, ChildProcess& child) {
  child = ChildProcess{};
  child.name = std::filesystem::path(args[0]).stem().string();
  SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  std::vector<HANDLE> child_ends;   // the reading ends the child inherits
  auto close_all = [&] {
    for (HANDLE h : child_ends)
      if (h) CloseHandle(h);
    child_ends.clear();
    close_input_pipes(child);
  };
  for (int i = 0; i < count; ++i) {
    HANDLE read_end = nullptr, write_end = nullptr;
    if (!CreatePipe(&read_end, &write_end, &inherit, PIPE_BYTES)) {
      close_all();
      return false;
    }
    // Only the child's end is inherited; this program's end writes without waiting.
    SetHandleInformation(write_end, HANDLE_FLAG_INHERIT, 0);
    DWORD mode = PIPE_READMODE_BYTE | PIPE_NOWAIT;
    SetNamedPipeHandleState(write_end, &mode, nullptr, nullptr);
    child_ends.push_back(read_end);
    child.fds.push_back(write_end);
  }
  HANDLE error_read = nullptr, error_write = nullptr;
  if (!CreatePipe(&error_read, &error_write, &inherit, 1 << 16)) {
    close_all();
    return false;
  }
  SetHandleInformation(error_read, HANDLE_FLAG_INHERIT, 0);
  // Its standard output is not this program's to share.
  HANDLE null = CreateFileW(L"NUL", GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit, OPEN_EXISTING, 0,
                            nullptr);

  // Descriptors 0, 1, 2, then 3, 4, ... for the pipes after the first.
  std::vector<HANDLE> descriptors{count > 0 ? child_ends[0] : nullptr, null, error_write};
  for (int i = 1; i < count; ++i) descriptors.push_back(child_ends[size_t(i)]);
  std::vector<BYTE> block = descriptor_block(descriptors);

  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = descriptors[0];
  startup.hStdOutput = null;
  startup.hStdError = error_write;
  startup.cbReserved2 = WORD(block.size());
  startup.lpReserved2 = block.data();

  std::wstring command;
  for (const std::string& a : args) command += (command.empty() ? L"" : L" ") + quoted_argument(wide(a));
  PROCESS_INFORMATION info{};
  // Its own process group: the console's Ctrl+C is this program's to handle.
  const BOOL started = CreateProcessW(wide(args[0]).c_str(), command.data(), nullptr, nullptr, TRUE,
                                      CREATE_NEW_PROCESS_GROUP, nullptr, nullptr, &startup, &info);
  for (HANDLE h : child_ends) CloseHandle(h);
  child_ends.clear();
  CloseHandle(error_write);
  if (null != INVALID_HANDLE_VALUE) CloseHandle(null);
  if (!started) {
    CloseHandle(error_read);
    close_all();
    return false;
  }
  CloseHandle(info.hThread);
  child.process = info.hProcess;
  child.error_fd = error_read;
  child.pending.resize(size_t(count));
  child.sent.resize(size_t(count));
  return true;
}

void child_kill(ChildProcess& child) {
  close_input_pipes(child);
  child.pending.clear();
  child.sent.clear();
  close_handle(child.error_fd);
  if (child.process) {
    TerminateProcess(static_cast<HANDLE>(child.process), 255);
    WaitForSingleObject(static_cast<HANDLE>(child.process), INFINITE);
    close_handle(child.process);
  }
}
