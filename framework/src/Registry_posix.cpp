// The registry over a folder tree (see qxfw/Registry.h). Key and value names never reach the
// file system as they are: every character outside [a-z0-9_-] is escaped, so no name can walk
// out of its key's folder, and ASCII letters are folded to lower case for Windows' case-blind
// name matching. Access rights follow the file system's: a folder the process cannot write,
// or one that carries no write permission at all, is a key it cannot create keys in, set or
// delete values of. The second rule holds for the superuser too, as a registry ACL would.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "RegistryValueFile.h"
#include "qxfw/Registry.h"

// The object behind each HKEY this file hands out; access is the set of rights asked for when the
// handle was opened, checked again by each value call.
struct QxRegistryKey {
  std::string dir;  // the key's folder
  REGSAM access;
};

namespace {

using qxfw::registry::ValueRecord;

// Key folders and value files get different prefixes, so a key and a value with the same name
// never clash. No encoded name starts with the temporary prefix, so a write in progress is never
// listed as a value.
constexpr char kKeyPrefix[] = "k_";
constexpr char kValuePrefix[] = "v_";
constexpr char kTempPrefix[] = ".tmp-";
// Attempts at a fresh temporary name before a write gives up (names left by a crashed writer
// of the same process id are skipped).
constexpr int kTempNameAttempts = 100;
// Value files are as readable as the process's file-creation mask allows, like the folders:
// the installer and the error service may run as different users.
constexpr mode_t kValueFileMode = 0666;
// Encoded names beyond this are refused rather than cut: file names end at 255 bytes.
constexpr std::size_t kMaxEncodedName = 250;
// The numbers of the predefined HKEY_CURRENT_USER and HKEY_LOCAL_MACHINE roots. They are only
// compared as integers: never registered, dereferenced or deleted.
constexpr std::uintptr_t kCurrentUser = 0x80000001u;
constexpr std::uintptr_t kLocalMachine = 0x80000002u;

// Holds every handle NewHandle made and RegCloseKey has not yet removed. Resolve and RegCloseKey
// dereference a pointer only after finding it here, so an unknown or closed handle gives
// ERROR_INVALID_HANDLE.
std::mutex g_handlesMutex;
std::unordered_set<const QxRegistryKey*> g_handles;
// Gives each temporary file of this process a new suffix; atomic so that writers on several
// threads draw different numbers.
std::atomic<unsigned> g_tempCounter{0};

// A null name becomes the empty name, so a null and an empty value name both address the file
// "v_".
std::u16string_view View(const WCHAR* text) { return text ? std::u16string_view(text) : std::u16string_view(); }

// Maps errno to a registry error; any code not listed reports ERROR_CANTWRITE.
LONG FromErrno(int err) {
  switch (err) {
    case EACCES:
    case EPERM:
    case EROFS:
      return ERROR_ACCESS_DENIED;
    case ENOENT:
    case ENOTDIR:
      return ERROR_PATH_NOT_FOUND;
    case ENOMEM:
      return ERROR_OUTOFMEMORY;
    default:
      return ERROR_CANTWRITE;
  }
}

// QX_REGISTRY_ROOT wins when set and non-empty; otherwise the folder lies under XDG_DATA_HOME,
// then under HOME. With none of them set there is no registry, and the roots resolve to
// ERROR_PATH_NOT_FOUND.
std::optional<std::string> RegistryRoot() {
  if (const char* root = std::getenv("QX_REGISTRY_ROOT"); root && *root) return std::string(root);
  // A relative XDG_DATA_HOME is invalid and ignored, as the base-directory rules say.
  if (const char* data = std::getenv("XDG_DATA_HOME"); data && *data == '/') return std::string(data) + "/qxregistry";
  if (const char* home = std::getenv("HOME"); home && *home) return std::string(home) + "/.local/share/qxregistry";
  return std::nullopt;
}

// Lower-cases ASCII letters and writes every other character outside the allowed set as '%' plus
// four hex digits of its code unit. For example, "Run A" with prefix "k_" becomes "k_run%0020a".
// Non-ASCII letters are escaped, not folded, so they still match case-sensitively.
std::optional<std::string> EncodeName(std::u16string_view name, const char* prefix) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out = prefix;
  for (char16_t c : name) {
    if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c - u'A' + u'a');
    if ((c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9') || c == u'_' || c == u'-') {
      out += static_cast<char>(c);
    } else {
      out += '%';
      for (int shift = 12; shift >= 0; shift -= 4) out += kHex[(c >> shift) & 0xF];
    }
    // Checking after each character stops a very long name early instead of building it whole.
    if (out.size() > kMaxEncodedName) return std::nullopt;
  }
  return out;
}

// Follows symbolic links, so a link to a folder counts as a folder.
bool IsDirectory(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// The process needs both write and search (execute) rights on the folder, as creating or removing
// entries requires.
bool Writable(const std::string& dir) {
  struct stat st {};
  return ::stat(dir.c_str(), &st) == 0 && (st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) != 0 &&
         ::access(dir.c_str(), W_OK | X_OK) == 0;
}

// For example, "/a/b" gives "/a", "/a" gives "/", and "a" gives ".".
std::string Parent(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string(".") : slash == 0 ? std::string("/") : path.substr(0, slash);
}

// The folder and rights of a handle or predefined root.
LONG Resolve(HKEY key, std::string& dir, REGSAM& access) {
  // The predefined roots are found by value before the lock. Their folder is rebuilt from the
  // environment on each call, so they carry full rights and need no handle object.
  const auto raw = reinterpret_cast<std::uintptr_t>(key);
  if (raw == kCurrentUser || raw == kLocalMachine) {
    const auto root = RegistryRoot();
    if (!root) return ERROR_PATH_NOT_FOUND;
    dir = *root + (raw == kLocalMachine ? "/HKEY_LOCAL_MACHINE" : "/HKEY_CURRENT_USER");
    access = KEY_ALL_ACCESS;
    return ERROR_SUCCESS;
  }
  std::lock_guard lock(g_handlesMutex);
  // Copying the folder and rights while the lock is held keeps a concurrent RegCloseKey from
  // freeing the handle mid-read.
  if (!key || !g_handles.count(key)) return ERROR_INVALID_HANDLE;
  dir = key->dir;
  access = key->access;
  return ERROR_SUCCESS;
}

// Splits a key path at backslashes into encoded folder names; one trailing backslash is allowed.
LONG SplitKeyPath(std::u16string_view path, std::vector<std::string>& parts) {
  if (!path.empty() && path.back() == u'\\') path.remove_suffix(1);
  if (path.empty()) return ERROR_SUCCESS;
  std::size_t start = 0;
  while (true) {
    const std::size_t end = path.find(u'\\', start);
    const auto part = path.substr(start, end == std::u16string_view::npos ? std::u16string_view::npos : end - start);
    if (part.empty()) return ERROR_BAD_PATHNAME;
    auto encoded = EncodeName(part, kKeyPrefix);
    if (!encoded) return ERROR_INVALID_PARAMETER;
    parts.push_back(std::move(*encoded));
    if (end == std::u16string_view::npos) return ERROR_SUCCESS;
    start = end + 1;
  }
}

// What the file system must allow for the rights asked.
LONG CheckAccess(const std::string& dir, REGSAM access) {
  // Only these four rights are checked against the folder; any other bits asked for are granted
  // without a check.
  if ((access & (KEY_SET_VALUE | KEY_CREATE_SUB_KEY)) && !Writable(dir)) return ERROR_ACCESS_DENIED;
  if ((access & (KEY_QUERY_VALUE | KEY_ENUMERATE_SUB_KEYS)) && ::access(dir.c_str(), R_OK | X_OK) != 0)
    return ERROR_ACCESS_DENIED;
  return ERROR_SUCCESS;
}

// The new handle is owned through g_handles until RegCloseKey deletes it. On allocation failure
// *result stays null, as the callers set it.
LONG NewHandle(std::string dir, REGSAM access, HKEY* result) {
  auto* handle = new (std::nothrow) QxRegistryKey{std::move(dir), access};
  if (!handle) return ERROR_OUTOFMEMORY;
  std::lock_guard lock(g_handlesMutex);
  g_handles.insert(handle);
  *result = handle;
  return ERROR_SUCCESS;
}

// Asks for 0777 so that the process's file-creation mask alone decides the final rights, the same
// as for value files. created is true only when this call made the folder.
LONG MakeFolder(const std::string& path, bool& created) {
  created = false;
  if (IsDirectory(path)) return ERROR_SUCCESS;
  // Checks the parent's write bits first, so a parent with none refuses even a process that mkdir
  // would let through. When the parent is missing, mkdir fails with ENOENT, which gives
  // ERROR_PATH_NOT_FOUND.
  if (const std::string parent = Parent(path); IsDirectory(parent) && !Writable(parent)) return ERROR_ACCESS_DENIED;
  if (::mkdir(path.c_str(), 0777) == 0) {
    created = true;
    return ERROR_SUCCESS;
  }
  // Another process may have made the folder at the same moment, which is fine. A non-folder entry
  // in its place is reported as a damaged registry.
  if (errno == EEXIST) return IsDirectory(path) ? ERROR_SUCCESS : ERROR_BADDB;
  return FromErrno(errno);
}

// Every folder along path, as far as missing.
LONG MakeFolders(const std::string& path) {
  for (std::size_t pos = path.find('/', 1);; pos = path.find('/', pos + 1)) {
    const std::string prefix = path.substr(0, pos);
    bool made = false;
    if (!IsDirectory(prefix))
      if (const LONG r = MakeFolder(prefix, made); r != ERROR_SUCCESS) return r;
    if (pos == std::string::npos) return ERROR_SUCCESS;
  }
}

// Returns ERROR_FILE_NOT_FOUND for a value that was never set, and ERROR_BADDB for anything in its
// place that is not one whole value file.
LONG ReadValueFile(const std::string& path, ValueRecord& record) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return errno == ENOENT ? ERROR_FILE_NOT_FOUND : FromErrno(errno);
  // No value is larger than this; anything else in its place is not read in.
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) ||
      static_cast<std::uint64_t>(st.st_size) > qxfw::registry::kMaxValueFileSize) {
    ::close(fd);
    return ERROR_BADDB;
  }
  std::string bytes;
  char buffer[4096];
  while (true) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    // A read cut short by a signal is retried, not treated as an error.
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      const int err = n < 0 ? errno : 0;
      ::close(fd);
      if (n < 0) return FromErrno(err);
      break;
    }
    bytes.append(buffer, static_cast<std::size_t>(n));
    // The size is checked again while reading because the file may have grown after fstat.
    if (bytes.size() > qxfw::registry::kMaxValueFileSize) {
      ::close(fd);
      return ERROR_BADDB;
    }
  }
  return qxfw::registry::DecodeValue(bytes, record) ? ERROR_SUCCESS : ERROR_BADDB;
}

// Loops because write may take only part of the buffer; a signal interruption is retried.
bool WriteAll(int fd, const std::string& bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    done += static_cast<std::size_t>(n);
  }
  return true;
}

// Writes the value beside its final place, then renames it there: readers see the old value
// or the new one, never a part.
LONG WriteValueFile(const std::string& dir, const std::string& target, const std::string& bytes) {
  // A key folder that has vanished since the handle was opened reports ERROR_KEY_DELETED, as for a
  // deleted key.
  if (!IsDirectory(dir)) return ERROR_KEY_DELETED;
  if (!Writable(dir)) return ERROR_ACCESS_DENIED;
  std::string temp;
  int fd = -1;
  for (int attempt = 0; fd < 0 && attempt < kTempNameAttempts; ++attempt) {
    // The name holds the process id and a counter. O_EXCL below refuses a name that already
    // exists, such as one left by a crashed writer, and the loop then tries the next number.
    temp = dir + "/" + kTempPrefix + std::to_string(::getpid()) + "-" + std::to_string(g_tempCounter++);
    fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, kValueFileMode);
    if (fd < 0 && errno != EEXIST) return FromErrno(errno);
  }
  if (fd < 0) return ERROR_CANTWRITE;
  // fsync before the rename, so the name never points at a file whose data is not yet on disk.
  const bool written = WriteAll(fd, bytes) && ::fsync(fd) == 0;
  // errno is saved before close, which may overwrite it.
  const int writeErr = errno;
  if (::close(fd) != 0 || !written) {
    ::unlink(temp.c_str());
    // When the data was written but close failed, errno no longer says why, so a plain write error
    // is reported.
    return written ? ERROR_CANTWRITE : FromErrno(writeErr);
  }
  // rename replaces any existing value file in one step; on failure the temporary file is removed,
  // and the old value stays.
  if (::rename(temp.c_str(), target.c_str()) != 0) {
    const int err = errno;
    ::unlink(temp.c_str());
    return FromErrno(err);
  }
  // Makes the rename itself durable.
  if (const int dirFd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); dirFd >= 0) {
    ::fsync(dirFd);
    ::close(dirFd);
  }
  return ERROR_SUCCESS;
}

// Hands out type and data as RegQueryValueExW does.
LONG DeliverData(const ValueRecord& record, DWORD* type, BYTE* data, DWORD* size) {
  // Follows the query rules: data without size is refused, and type is filled even when the buffer
  // turns out too small. A null data with a size asks only for the length. For example, a 10-byte
  // value with *size 4 gives ERROR_MORE_DATA and *size 10.
  if (data && !size) return ERROR_INVALID_PARAMETER;
  if (type) *type = record.type;
  if (!size) return ERROR_SUCCESS;
  // Cannot overflow: ReadValueFile refuses files above kMaxValueFileSize, so the data is at most
  // kMaxValueData bytes.
  const auto needed = static_cast<DWORD>(record.data.size());
  if (data && *size < needed) {
    *size = needed;
    return ERROR_MORE_DATA;
  }
  if (data) std::memcpy(data, record.data.data(), record.data.size());
  *size = needed;
  return ERROR_SUCCESS;
}

// Empties the folder but leaves the folder itself for the caller to remove. After an error it goes
// on with the other entries and returns the first error met.
LONG RemoveTree(const std::string& path) {
  DIR* d = ::opendir(path.c_str());
  if (!d) return FromErrno(errno);
  // Each folder must pass the same write check as a value change before anything inside it is
  // removed.
  if (!Writable(path)) {
    ::closedir(d);
    return ERROR_ACCESS_DENIED;
  }
  LONG result = ERROR_SUCCESS;
  while (const dirent* entry = ::readdir(d)) {
    const std::string name = entry->d_name;
    if (name == "." || name == "..") continue;
    const std::string child = path + "/" + name;
    struct stat st {};
    // lstat rather than stat, so a symbolic link is unlinked rather than followed. An entry that
    // has vanished meanwhile is skipped.
    if (::lstat(child.c_str(), &st) != 0) continue;
    const LONG r = S_ISDIR(st.st_mode) ? RemoveTree(child) : (::unlink(child.c_str()) == 0 ? ERROR_SUCCESS : FromErrno(errno));
    if (r != ERROR_SUCCESS && result == ERROR_SUCCESS) result = r;
    // A child folder is removed only once emptying it succeeded; otherwise rmdir would fail
    // anyway.
    if (S_ISDIR(st.st_mode) && r == ERROR_SUCCESS && ::rmdir(child.c_str()) != 0 && result == ERROR_SUCCESS)
      result = FromErrno(errno);
  }
  ::closedir(d);
  return result;
}

// Lists only value files, leaving out key folders and temporary files. Sorting by encoded name
// gives RegEnumValueW indexes a fixed order while the folder is unchanged. A folder that cannot be
// opened lists nothing.
std::vector<std::string> ValueFiles(const std::string& dir) {
  std::vector<std::string> names;
  if (DIR* d = ::opendir(dir.c_str())) {
    while (const dirent* entry = ::readdir(d))
      if (std::strncmp(entry->d_name, kValuePrefix, sizeof kValuePrefix - 1) == 0) names.emplace_back(entry->d_name);
    ::closedir(d);
  }
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace

extern "C" {

// The folder's rights are checked against the access asked for here, not against the rights of the
// handle passed in. An empty subKey opens a second handle on the same folder.
LONG RegOpenKeyExW(HKEY key, const WCHAR* subKey, DWORD /*options*/, REGSAM access, HKEY* result) {
  if (!result) return ERROR_INVALID_PARAMETER;
  *result = nullptr;
  std::string dir;
  REGSAM baseAccess = 0;
  if (const LONG r = Resolve(key, dir, baseAccess); r != ERROR_SUCCESS) return r;
  std::vector<std::string> parts;
  if (const LONG r = SplitKeyPath(View(subKey), parts); r != ERROR_SUCCESS) return r;
  for (const auto& part : parts) dir += "/" + part;
  if (!IsDirectory(dir)) return ERROR_FILE_NOT_FOUND;
  if (const LONG r = CheckAccess(dir, access); r != ERROR_SUCCESS) return r;
  return NewHandle(std::move(dir), access, result);
}

// Creates each missing key along subKey in order. A failure partway leaves the keys already made
// in place.
LONG RegCreateKeyExW(HKEY key, const WCHAR* subKey, DWORD /*reserved*/, WCHAR* /*className*/, DWORD /*options*/,
                     REGSAM access, SECURITY_ATTRIBUTES* /*security*/, HKEY* result, DWORD* disposition) {
  if (!result) return ERROR_INVALID_PARAMETER;
  *result = nullptr;
  std::string dir;
  REGSAM baseAccess = 0;
  if (const LONG r = Resolve(key, dir, baseAccess); r != ERROR_SUCCESS) return r;
  std::vector<std::string> parts;
  if (const LONG r = SplitKeyPath(View(subKey), parts); r != ERROR_SUCCESS) return r;

  const auto raw = reinterpret_cast<std::uintptr_t>(key);
  // Only a predefined root may lack its folder; an open handle's folder already exists.
  if (raw == kCurrentUser || raw == kLocalMachine) {
    // The root folder and the hive's folder come into being with the first key.
    if (const LONG r = MakeFolders(dir); r != ERROR_SUCCESS) return r;
  }

  bool created = false;
  for (const auto& part : parts) {
    dir += "/" + part;
    if (IsDirectory(dir)) {
      // created follows only the last part, so the disposition tells whether the key finally
      // opened is new. For example, with "A\B", A existing and B missing, it is
      // REG_CREATED_NEW_KEY.
      created = false;
      continue;
    }
    // The base handle's create right is needed only when a folder is missing, so existing keys
    // open through any handle.
    if (!(baseAccess & KEY_CREATE_SUB_KEY)) return ERROR_ACCESS_DENIED;
    if (const LONG r = MakeFolder(dir, created); r != ERROR_SUCCESS) return r;
  }
  // Covers a folder removed between its creation and this point.
  if (!IsDirectory(dir)) return ERROR_FILE_NOT_FOUND;
  if (const LONG r = CheckAccess(dir, access); r != ERROR_SUCCESS) return r;
  if (const LONG r = NewHandle(std::move(dir), access, result); r != ERROR_SUCCESS) return r;
  if (disposition) *disposition = created ? REG_CREATED_NEW_KEY : REG_OPENED_EXISTING_KEY;
  return ERROR_SUCCESS;
}

LONG RegSetValueExW(HKEY key, const WCHAR* name, DWORD /*reserved*/, DWORD type, const BYTE* data, DWORD size) {
  std::string dir;
  REGSAM access = 0;
  if (const LONG r = Resolve(key, dir, access); r != ERROR_SUCCESS) return r;
  if (!(access & KEY_SET_VALUE)) return ERROR_ACCESS_DENIED;
  if (!data && size != 0) return ERROR_INVALID_PARAMETER;
  // The size bound keeps every file that is written readable again by ReadValueFile.
  if (size > qxfw::registry::kMaxValueData) return ERROR_INVALID_PARAMETER;
  const auto file = EncodeName(View(name), kValuePrefix);
  if (!file) return ERROR_INVALID_PARAMETER;
  // The name is stored as given, case included, so enumeration returns it unchanged although the
  // file name is folded.
  ValueRecord record{std::u16string(View(name)), type, std::string(reinterpret_cast<const char*>(data), size)};
  return WriteValueFile(dir, dir + "/" + *file, qxfw::registry::EncodeValue(record));
}

// Values are matched by encoded name, so "Path" and "PATH" address the same file.
LONG RegQueryValueExW(HKEY key, const WCHAR* name, DWORD* reserved, DWORD* type, BYTE* data, DWORD* size) {
  std::string dir;
  REGSAM access = 0;
  if (const LONG r = Resolve(key, dir, access); r != ERROR_SUCCESS) return r;
  if (!(access & KEY_QUERY_VALUE)) return ERROR_ACCESS_DENIED;
  if (reserved) return ERROR_INVALID_PARAMETER;
  const auto file = EncodeName(View(name), kValuePrefix);
  // No file can exist for a name too long to encode, so this is simply a missing value.
  if (!file) return ERROR_FILE_NOT_FOUND;
  ValueRecord record;
  if (const LONG r = ReadValueFile(dir + "/" + *file, record); r != ERROR_SUCCESS) return r;
  return DeliverData(record, type, data, size);
}

// The list is rebuilt and the file read on every call, so a value set or deleted between calls
// shifts the indexes.
LONG RegEnumValueW(HKEY key, DWORD index, WCHAR* name, DWORD* nameLength, DWORD* reserved, DWORD* type, BYTE* data,
                   DWORD* size) {
  std::string dir;
  REGSAM access = 0;
  if (const LONG r = Resolve(key, dir, access); r != ERROR_SUCCESS) return r;
  if (!(access & KEY_QUERY_VALUE)) return ERROR_ACCESS_DENIED;
  if (!name || !nameLength || reserved) return ERROR_INVALID_PARAMETER;
  const auto files = ValueFiles(dir);
  if (index >= files.size()) return ERROR_NO_MORE_ITEMS;
  ValueRecord record;
  if (const LONG r = ReadValueFile(dir + "/" + files[index], record); r != ERROR_SUCCESS) return r;
  // *nameLength counts code units including the terminator, so "Path" needs at least 5. When it is
  // too small, *nameLength is left unchanged.
  if (*nameLength <= record.name.size()) return ERROR_MORE_DATA;
  std::copy(record.name.begin(), record.name.end(), name);
  name[record.name.size()] = u'\0';
  *nameLength = static_cast<DWORD>(record.name.size());
  return DeliverData(record, type, data, size);
}

LONG RegDeleteValueW(HKEY key, const WCHAR* name) {
  std::string dir;
  REGSAM access = 0;
  if (const LONG r = Resolve(key, dir, access); r != ERROR_SUCCESS) return r;
  if (!(access & KEY_SET_VALUE)) return ERROR_ACCESS_DENIED;
  const auto file = EncodeName(View(name), kValuePrefix);
  if (!file) return ERROR_FILE_NOT_FOUND;
  // When the write check fails, whether the folder still exists tells a refused change from a
  // deleted key.
  if (!Writable(dir)) return IsDirectory(dir) ? ERROR_ACCESS_DENIED : ERROR_KEY_DELETED;
  if (::unlink((dir + "/" + *file).c_str()) == 0) return ERROR_SUCCESS;
  return errno == ENOENT ? ERROR_FILE_NOT_FOUND : FromErrno(errno);
}

// With an empty subKey the key's contents are removed but its own folder stays. Otherwise the
// folder itself goes too, which needs write rights on its parent.
LONG RegDeleteTreeW(HKEY key, const WCHAR* subKey) {
  std::string dir;
  REGSAM access = 0;
  if (const LONG r = Resolve(key, dir, access); r != ERROR_SUCCESS) return r;
  std::vector<std::string> parts;
  if (const LONG r = SplitKeyPath(View(subKey), parts); r != ERROR_SUCCESS) return r;
  for (const auto& part : parts) dir += "/" + part;
  if (!IsDirectory(dir)) return ERROR_FILE_NOT_FOUND;
  if (const LONG r = RemoveTree(dir); r != ERROR_SUCCESS) return r;
  // The contents are already removed by now, so a refusal here leaves an empty key behind.
  if (!parts.empty() && !Writable(Parent(dir))) return ERROR_ACCESS_DENIED;
  if (!parts.empty() && ::rmdir(dir.c_str()) != 0) return FromErrno(errno);
  return ERROR_SUCCESS;
}

// The predefined roots need no closing. Each other handle can be closed once; a second close finds
// it gone and gives ERROR_INVALID_HANDLE.
LONG RegCloseKey(HKEY key) {
  const auto raw = reinterpret_cast<std::uintptr_t>(key);
  if (raw == kCurrentUser || raw == kLocalMachine) return ERROR_SUCCESS;
  {
    std::lock_guard lock(g_handlesMutex);
    // The handle leaves the set under the lock before it is deleted, so no Resolve can copy from
    // it afterwards.
    if (!key || g_handles.erase(key) == 0) return ERROR_INVALID_HANDLE;
  }
  delete key;
  return ERROR_SUCCESS;
}

}  // extern "C"
