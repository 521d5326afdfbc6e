/*
 * Answers the same questions as the POSIX side through the Win32 API and the C runtime. Paths are
 * widened for the W calls, and Win32 errors are turned into errno where callers such as
 * output_create look at it. Descriptors and system handles are converted both ways, and a handle
 * wrapped in a descriptor belongs to that descriptor from then on. The interrupt callback and the
 * saved console modes are the shared state: terminal_keys_begin switches the console to single
 * keys, terminal_read_byte relies on that, and terminal_keys_end switches it back.
 */
#include "base/system.h"
#include "base/wide_win.h"

#include <windows.h>
#include <bcrypt.h>
#include <fcntl.h>
#include <io.h>
#include <mmsystem.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

namespace {

// Unset and empty variables both give "", so callers need a single test.
std::string environment_value(const char* name) {
  const char* value = std::getenv(name);
  return value ? value : "";
}

// The handle is only borrowed: the descriptor still owns it, so it must not be closed here.
HANDLE handle_of(int fd) { return reinterpret_cast<HANDLE>(_get_osfhandle(fd)); }

// Stricter than _isatty, which accepts any character device, NUL included: GetConsoleMode succeeds
// for consoles alone.
bool is_console(int fd) {
  DWORD mode = 0;
  return GetConsoleMode(handle_of(fd), &mode) != 0;
}

}  // namespace

std::string program_folder() {
  wchar_t path[MAX_PATH * 4];
  const DWORD n = GetModuleFileNameW(nullptr, path, DWORD(std::size(path)));
  // A path that does not fit is cut and the buffer's full size returned, so n >= size means a
  // truncated name, which is refused.
  if (n == 0 || n >= std::size(path)) return "";
  return std::filesystem::path(path).parent_path().string();
}

std::string settings_file_path() {
  const std::string base = environment_value("APPDATA");
  if (base.empty()) return "";
  return (std::filesystem::path(base) / "retrace" / "retrace.ini").string();
}

std::string user_data_folder() {
  const std::string base = environment_value("LOCALAPPDATA");
  if (base.empty()) return "";
  return (std::filesystem::path(base) / "retrace").string();
}

bool absolute_path_text(const std::string& path) { return std::filesystem::path(path).is_absolute(); }

bool change_folder(const std::string& folder) {
  std::error_code error;
  std::filesystem::current_path(folder, error);
  return !error;
}

bool standard_input_is_terminal() { return _isatty(0) != 0; }

int terminal_columns() {
  CONSOLE_SCREEN_BUFFER_INFO info;
  if (!GetConsoleScreenBufferInfo(handle_of(1), &info)) return 0;
  // Measures the visible window, not the wider scroll buffer. Both edges are inclusive: columns 0
  // to 79 make 80.
  return info.srWindow.Right - info.srWindow.Left + 1;
}

bool can_write(const std::string& path, bool folder) {
  // Windows keeps no write bit for folders, and a file's is its read-only attribute.
  const DWORD attributes = GetFileAttributesW(wide(path).c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return false;
  return folder ? (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 : (attributes & FILE_ATTRIBUTE_READONLY) == 0;
}

FileIdentity file_identity(const std::string& path) {
  FileIdentity id;
  // Access 0 asks for attributes only, so no read permission is needed. FILE_FLAG_BACKUP_SEMANTICS
  // is what lets a folder be opened as well.
  const HANDLE h = CreateFileW(wide(path).c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                               nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (h == INVALID_HANDLE_VALUE) return id;
  id.exists = true;
  id.device = GetFileType(h) == FILE_TYPE_CHAR;
  BY_HANDLE_FILE_INFORMATION info;
  if (GetFileInformationByHandle(h, &info)) {
    id.volume = info.dwVolumeSerialNumber;
    // Joins the two 32-bit halves: high 1 and low 2 give 4294967298. The index is unique only
    // within its volume, so both fields have to be compared.
    id.index = (uint64_t(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
  }
  CloseHandle(h);
  return id;
}

int create_new_file(const std::string& path) {
  // Shared for deletion: a temporary still open can be removed (at the program's exit) or renamed.
  const HANDLE h = CreateFileW(wide(path).c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                               nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    const DWORD error = GetLastError();
    // Win32 calls do not set errno. EEXIST has to be told apart because output_create tries a new
    // name on it and gives up on any other error.
    errno = error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS ? EEXIST
            : error == ERROR_PATH_NOT_FOUND || error == ERROR_FILE_NOT_FOUND ? ENOENT
                                                                               : EACCES;
    return -1;
  }
  // On success the descriptor owns the handle, and closing it closes both; on failure the handle
  // is still ours to close. _O_BINARY keeps newlines from being translated.
  const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(h), _O_BINARY);
  if (fd < 0) CloseHandle(h);
  return fd;
}

bool random_bytes(void* bytes, size_t count) {
  // The result is an NTSTATUS, where zero and above mean success. The null algorithm handle is
  // allowed only together with the system-preferred flag.
  return BCryptGenRandom(nullptr, static_cast<PUCHAR>(bytes), ULONG(count), BCRYPT_USE_SYSTEM_PREFERRED_RNG) >= 0;
}

bool move_file(const std::string& from, const std::string& to, bool replace) {
  // std::rename will not replace an existing file on Windows; MoveFileEx does, in one step.
  if (MoveFileExW(wide(from).c_str(), wide(to).c_str(), replace ? MOVEFILE_REPLACE_EXISTING : 0)) return true;
  // Without replace, an existing target fails the move and is reported as EEXIST; any other cause
  // becomes EACCES. Copying is not allowed for, so a move to another volume fails too.
  errno = GetLastError() == ERROR_ALREADY_EXISTS || GetLastError() == ERROR_FILE_EXISTS ? EEXIST : EACCES;
  return false;
}

int usable_cores() {
  DWORD_PTR process = 0, system = 0;
  if (!GetProcessAffinityMask(GetCurrentProcess(), &process, &system)) return 1;
  // The mask has one bit for each processor the process may use: 0xF gives 4.
  const int cores = __builtin_popcountll(process);
  return cores < 1 ? 1 : cores;
}

// Asks for 1 ms timer steps; the usual step of about 15.6 ms is longer than one 14 ms retrace.
void use_fine_timers() { timeBeginPeriod(1); }

bool standard_streams_shared() {
  // Console handles carry no file information, so they are settled first: a process has at most
  // one console, and both streams must then reach it.
  if (is_console(1) && is_console(2)) return true;
  BY_HANDLE_FILE_INFORMATION out, err;
  if (!GetFileInformationByHandle(handle_of(1), &out) || !GetFileInformationByHandle(handle_of(2), &err))
    return false;
  return out.dwVolumeSerialNumber == err.dwVolumeSerialNumber && out.nFileIndexHigh == err.nFileIndexHigh &&
         out.nFileIndexLow == err.nFileIndexLow;
}

bool standard_error_is_terminal() { return _isatty(2) != 0; }

void keep_standard_descriptors() {
  for (int fd = 0; fd <= 2; ++fd) {
    if (_get_osfhandle(fd) != -1) continue;
    // Reopens the C stream itself, so that stdio works on it too. Standard output gets "r", which
    // makes writes to it fail.
    std::FILE* stream = fd == 0 ? stdin : fd == 1 ? stdout : stderr;
    std::freopen("NUL", fd == 2 ? "w" : "r", stream);
  }
}

void console_use_utf8() {
  SetConsoleOutputCP(CP_UTF8);
  SetConsoleCP(CP_UTF8);
}

namespace {
void (*interrupt_request)() = nullptr;

// The system calls this on a thread of its own, alongside the running program, which is why the
// request may only set an atomic flag.
BOOL WINAPI on_console_event(DWORD event) {
  interrupt_request();
  // Handled: the program ends itself, through its usual end. When the console closes, the system
  // ends the process as soon as this returns: it waits here instead, while the end runs.
  if (event == CTRL_CLOSE_EVENT || event == CTRL_LOGOFF_EVENT || event == CTRL_SHUTDOWN_EVENT) Sleep(INFINITE);
  return TRUE;
}
}  // namespace

void on_interrupt_requests(void (*request)()) {
  // Stored before the handler is registered, since an event may arrive at once and the handler
  // does not check for null.
  interrupt_request = request;
  SetConsoleCtrlHandler(on_console_event, TRUE);
}

std::FILE* memory_stream(const void* data, size_t size) {
  // No fmemopen here: a temporary file that goes when it is closed, holding the bytes.
  wchar_t folder[MAX_PATH + 1], name[MAX_PATH + 1];
  // GetTempFileNameW, given 0, also creates the file to reserve its name, so the open below uses
  // CREATE_ALWAYS rather than CREATE_NEW.
  if (!GetTempPathW(MAX_PATH + 1, folder) || !GetTempFileNameW(folder, L"rtr", 0, name)) return nullptr;
  const HANDLE h = CreateFileW(name, GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                               FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
  if (h == INVALID_HANDLE_VALUE) return nullptr;
  const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(h), 0);
  std::FILE* file = fd >= 0 ? _fdopen(fd, "w+b") : nullptr;
  // Ownership passes from handle to descriptor to stream, so only the outermost one reached is
  // closed; that also deletes the file.
  if (!file) {
    if (fd >= 0) _close(fd);
    else CloseHandle(h);
    return nullptr;
  }
  // The flush brings out a late write error, such as a full disk, before the stream is handed
  // over.
  if ((size > 0 && std::fwrite(data, 1, size, file) != size) || std::fflush(file) != 0) {
    std::fclose(file);
    return nullptr;
  }
  std::rewind(file);
  return file;
}

namespace {
DWORD saved_input_mode = 0, saved_output_mode = 0;
bool terminal_raw = false;
}  // namespace

// Setting just two input flags turns line input and echo off, while ENABLE_PROCESSED_INPUT keeps
// Ctrl+C going to the event handler. Each call needs its terminal_keys_end before the next, or the
// raw mode would be saved as the one to restore.
bool terminal_keys_begin() {
  const HANDLE in = handle_of(0);
  terminal_raw = GetConsoleMode(in, &saved_input_mode) != 0;
  if (!terminal_raw) return false;
  // Keys as they come, arrows as escape sequences; the output understands the dialog's cursor moves.
  SetConsoleMode(in, ENABLE_PROCESSED_INPUT | ENABLE_VIRTUAL_TERMINAL_INPUT);
  // Output may be redirected while input is a console; its mode is then left alone.
  if (GetConsoleMode(handle_of(1), &saved_output_mode))
    SetConsoleMode(handle_of(1), saved_output_mode | ENABLE_PROCESSED_OUTPUT | ENABLE_VIRTUAL_TERMINAL_PROCESSING);
  return true;
}

void terminal_keys_end() {
  if (!terminal_raw) return;
  SetConsoleMode(handle_of(0), saved_input_mode);
  if (saved_output_mode) SetConsoleMode(handle_of(1), saved_output_mode);
  terminal_raw = false;
}

int terminal_read_byte(int timeout_ms) {
  const HANDLE in = handle_of(0);
  // Outside single-key mode this is a plain blocking read, and timeout_ms plays no part.
  if (!terminal_raw) {
    unsigned char c;
    DWORD n = 0;
    return ReadFile(in, &c, 1, &n, nullptr) && n == 1 ? c : -2;
  }
  // A fixed deadline keeps ignored events from extending the wait: with 100 ms from tick 5000, a
  // key release at 5040 leaves 60.
  const ULONGLONG until = GetTickCount64() + ULONGLONG(timeout_ms < 0 ? 0 : timeout_ms);
  for (;;) {
    DWORD wait = INFINITE;
    if (timeout_ms >= 0) {
      const ULONGLONG now = GetTickCount64();
      if (now >= until) return -1;
      wait = DWORD(until - now);
    }
    if (WaitForSingleObject(in, wait) != WAIT_OBJECT_0) return -1;
    // Key releases, focus and mouse events come through the same queue: only a typed byte counts.
    INPUT_RECORD record;
    DWORD n = 0;
    // Takes one record off the queue. Shift or Ctrl alone carries character 0 and is passed over;
    // an arrow key arrives as several records, one byte of its escape sequence for each call.
    if (!ReadConsoleInputA(in, &record, 1, &n)) return -2;
    if (n == 1 && record.EventType == KEY_EVENT && record.Event.KeyEvent.bKeyDown &&
        record.Event.KeyEvent.uChar.AsciiChar != 0)
      return static_cast<unsigned char>(record.Event.KeyEvent.uChar.AsciiChar);
  }
}
