/*
 * Answers the program's questions to Windows: where its folders are, what the standard streams are
 * connected to, whether two paths mean the same file, and how to move files, get random bytes and
 * hear of Ctrl+C. The functions stand alone but for a few small helpers. Paths handed straight to
 * the Windows API go through wide first, and failures come back as an empty string, zero, false or
 * a default value rather than as Windows error codes.
 */
#include "display/system.h"

#include <windows.h>
#include <bcrypt.h>
#include <io.h>
#include <mmsystem.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

namespace {

std::wstring wide(const std::string& utf8) {
  if (utf8.empty()) return {};
  // The first call only measures. The length is passed explicitly, so n counts no terminator.
  // Empty text has returned earlier because the API rejects a length of 0.
  const int n = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), int(utf8.size()), nullptr, 0);
  std::wstring out(size_t(n), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, utf8.data(), int(utf8.size()), out.data(), n);
  return out;
}

// An unset variable reads as empty, so the callers need a single test for both.
std::string environment_value(const char* name) {
  const char* value = std::getenv(name);
  return value ? value : "";
}

HANDLE handle_of(int fd) { return reinterpret_cast<HANDLE>(_get_osfhandle(fd)); }

// GetConsoleMode succeeds only on a console handle, so its result is the answer and the mode
// itself is dropped.
bool is_console(int fd) {
  DWORD mode = 0;
  return GetConsoleMode(handle_of(fd), &mode) != 0;
}

}  // namespace

std::string program_folder() {
  wchar_t path[MAX_PATH * 4];
  const DWORD n = GetModuleFileNameW(nullptr, path, DWORD(std::size(path)));
  // A path that does not fit is cut off and n equals the buffer size, so that counts as failure
  // too.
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
  // The visible window, not the scroll buffer; both edges are inclusive, so 0 to 119 makes 120
  // columns.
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
  // Access 0 asks for information only, full sharing avoids getting in the way of other users of
  // the file, and backup semantics are what lets a folder be opened.
  const HANDLE h = CreateFileW(wide(path).c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                               nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (h == INVALID_HANDLE_VALUE) return id;
  id.exists = true;
  id.device = GetFileType(h) == FILE_TYPE_CHAR;
  BY_HANDLE_FILE_INFORMATION info;
  if (GetFileInformationByHandle(h, &info)) {
    id.volume = info.dwVolumeSerialNumber;
    // The index comes in two 32-bit halves: high 1 and low 2 give 0x100000002. Two paths are the
    // same file only if volume and index both match.
    id.index = (uint64_t(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
  }
  CloseHandle(h);
  return id;
}

bool random_bytes(void* bytes, size_t count) {
  // The result is an NTSTATUS, where negative values are errors.
  return BCryptGenRandom(nullptr, static_cast<PUCHAR>(bytes), ULONG(count), BCRYPT_USE_SYSTEM_PREFERRED_RNG) >= 0;
}

bool move_file(const std::string& from, const std::string& to, bool replace) {
  // std::rename will not replace an existing file on Windows; MoveFileEx does, in one step.
  if (MoveFileExW(wide(from).c_str(), wide(to).c_str(), replace ? MOVEFILE_REPLACE_EXISTING : 0)) return true;
  // Callers see just two reasons: the target exists, or EACCES for anything else, a missing source
  // included.
  errno = GetLastError() == ERROR_ALREADY_EXISTS || GetLastError() == ERROR_FILE_EXISTS ? EEXIST : EACCES;
  return false;
}

// Asks for 1 ms timer steps; with the coarser default, short sleeps can overrun by many
// milliseconds.
void use_fine_timers() { timeBeginPeriod(1); }

bool standard_streams_shared() {
  if (is_console(1) && is_console(2)) return true;
  // Not both consoles: the streams are still shared if they lead to the same file, as after "> log
  // 2>&1".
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

// Windows calls this on a thread of its own, so the request must be fit to run beside the rest of
// the program.
BOOL WINAPI on_console_event(DWORD) {
  interrupt_request();
  return TRUE;   // handled: the program ends itself, through its usual end
}
}  // namespace

void on_interrupt_requests(void (*request)()) {
  // Set before the handler is registered, since an event may arrive at once and the handler calls
  // the pointer unchecked.
  interrupt_request = request;
  SetConsoleCtrlHandler(on_console_event, TRUE);
}
