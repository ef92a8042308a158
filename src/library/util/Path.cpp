/*
 * Works on CP932 path strings, walking them character by character so that a double-byte character
 * is never split or taken for a separator. Relative and full paths are converted against the
 * host's working folder, and names can be stripped, get a new extension, or take a two-digit or
 * the latest three-digit version number. Each span form wraps its string form through InBuffer,
 * which runs the operation on the buffer's text and leaves the buffer unchanged when the result
 * does not fit.
 */
#include "library/util/Path.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <filesystem>
#include <optional>
#include <system_error>
#include <vector>

#include "library/util/Sjis.h"
#include "library/util/Text.h"
#include "platform/HostPath.h"
#include "platform/TextCodec.h"

namespace {

namespace fs = std::filesystem;

// Needs both the lead and the trail byte; a lead byte at the very end counts as a single byte.
bool DoubleByteAt(std::string_view text, size_t i) {
  return i + 1 < text.size() && IsSjisLeadByte(static_cast<BYTE>(text[i])) &&
         IsSjisTrailByte(static_cast<BYTE>(text[i + 1]));
}

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

// The position of the last separator, walking the characters from the start
// so that a 0x5C trail byte is never taken for one.
size_t LastSeparator(std::string_view path) {
  size_t last = std::string_view::npos;
  for (size_t i = 0; i < path.size(); ++i) {
    if (DoubleByteAt(path, i)) {
      ++i;
    } else if (IsSeparator(path[i])) {
      last = i;
    }
  }
  return last;
}

// Begins with one empty part, so "a\b" gives {"a", "b"}, "\a" gives {"", "a"} and a trailing
// separator adds an empty last part.
std::vector<std::string> Components(std::string_view path) {
  std::vector<std::string> parts(1);
  for (size_t i = 0; i < path.size(); ++i) {
    if (DoubleByteAt(path, i)) {
      parts.back() += path.substr(i++, 2);
    } else if (IsSeparator(path[i])) {
      parts.emplace_back();
    } else {
      parts.back() += path[i];
    }
  }
  return parts;
}

// The folders and the name of a path, with "." and ".." worked out, after the
// folders it starts from.
std::vector<std::string> Normalised(std::string_view path, std::vector<std::string> result = {}) {
  for (std::string& part : Components(path)) {
    // Empty parts, from doubled, leading or trailing separators, are dropped along with ".".
    if (part.empty() || part == ".") continue;
    if (part == "..") {
      // A ".." with nothing left to remove is dropped, so "a/../../b" from no folders gives {"b"}.
      if (!result.empty()) result.pop_back();
      continue;
    }
    result.push_back(std::move(part));
  }
  return result;
}

std::string Joined(const std::vector<std::string>& parts, size_t first, char separator) {
  std::string text;
  for (size_t i = first; i < parts.size(); ++i) {
    if (i > first) text += separator;
    text += parts[i];
  }
  return text;
}

bool HasDrive(std::string_view path) {
  return path.size() >= 2 && std::isalpha(static_cast<unsigned char>(path[0])) && path[1] == ':';
}

bool IsAbsolute(std::string_view path) { return (!path.empty() && IsSeparator(path[0])) || HasDrive(path); }

// Compares names as Windows does: single-byte letters without regard to case.
bool SameComponent(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (DoubleByteAt(a, i)) {
      if (a.substr(i, 2) != b.substr(i, 2)) return false;
      ++i;
    } else if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) {
      return false;
    }
  }
  return true;
}

std::optional<std::string> CurrentFolder() {
  std::error_code ec;
  // The error_code form keeps a failure to read the working folder from throwing; it comes back as
  // nullopt instead.
  fs::path current = fs::current_path(ec);
  if (ec) return std::nullopt;
  return platform::FromHostPath(current);
}

// The names of a host folder held in CP932: split at '/' only, as a '\' in
// a host name is part of it.
std::vector<std::string> HostFolders(std::string_view folder) {
  std::vector<std::string> names;
  for (size_t start = 0; start < folder.size();) {
    const size_t end = std::min(folder.find('/', start), folder.size());
    // Empty names from a leading or doubled '/' are skipped: "/home/u" gives {"home", "u"}.
    if (end > start) names.emplace_back(folder.substr(start, end - start));
    start = end + 1;
  }
  return names;
}

std::optional<int> VersionSuffix(std::string_view entry, std::string_view name) {
  // The entry must be the name, '_' and exactly three more characters, all digits; with name
  // "game.dat", "GAME.DAT_012" gives 12 because the name is compared ignoring case.
  if (entry.size() != name.size() + 4 || entry[name.size()] != '_') return std::nullopt;
  if (!platform::SameNameIgnoringCase(entry.substr(0, name.size()), name)) return std::nullopt;
  int version = 0;
  for (char digit : entry.substr(name.size() + 1)) {
    if (digit < '0' || digit > '9') return std::nullopt;
    version = version * 10 + (digit - '0');
  }
  return version;
}

// The highest version of the name in the folder (a file or a folder counts).
std::optional<int> LatestVersion(std::string_view folder, std::string_view name) {
  // An empty folder means the working folder.
  fs::path host = platform::ToHostPath(folder.empty() ? std::string_view(".") : folder);
  std::string hostName = platform::Cp932ToUtf8(name);
  std::optional<int> latest;
  std::error_code ec;
  // An error on opening or stepping ends the scan, keeping what was found so far, or nullopt when
  // nothing was found.
  for (fs::directory_iterator it(host, ec), end; !ec && it != end; it.increment(ec)) {
    auto version = VersionSuffix(platform::HostNameAsUtf8(it->path().filename().string()), hostName);
    if (version && (!latest || *version > *latest)) latest = version;
  }
  return latest;
}

// The text ends at the first NUL, or at the buffer's end when there is none.
std::string_view TextIn(std::span<const char> buffer) { return {buffer.data(), strnlen(buffer.data(), buffer.size())}; }

// Runs a string form on the text of a buffer and stores the result back when
// it fits with its NUL; otherwise the buffer stays as it was and the result is 0.
template <typename Operation>
int InBuffer(std::span<char> buffer, Operation operation) {
  std::string text(TextIn(buffer));
  int result = operation(text);
  // A result of 8 characters does not fit a buffer of 8, as the NUL needs the ninth byte; the
  // operation's result is then replaced by 0 even if it succeeded.
  if (text.size() >= buffer.size()) return 0;
  std::memcpy(buffer.data(), text.c_str(), text.size() + 1);
  return result;
}

}  // namespace

int MakeFullPathStr(std::string& path) {
  // An absolute path, a drive path among them, is returned unchanged.
  if (IsAbsolute(path)) return 1;
  auto current = CurrentFolder();
  if (!current) return 0;
  bool folderForm = !path.empty() && LastSeparator(path) == path.size() - 1;
  // The working folder is the host's and stands as it is.
  path = "/" + Joined(Normalised(path, HostFolders(*current)), 0, '/') + (folderForm ? "/" : "");
  return 1;
}

int MakeRelativePathStr(std::string& path) {
  if (!IsAbsolute(path)) return 1;
  // A drive letter names another drive than the host's one root.
  if (HasDrive(path)) return 0;
  auto current = CurrentFolder();
  if (!current) return 0;
  std::vector<std::string> from = Normalised(*current);
  std::vector<std::string> to = Normalised(path);
  // The root itself has no name to point at, so it gives 0.
  if (to.empty()) return 0;
  size_t common = 0;
  while (common < from.size() && common + 1 < to.size() && SameComponent(from[common], to[common])) ++common;
  std::string relative = common == from.size() ? "." : "..";
  // Working folder /home/u/game and target /home/u/se/a.wav share 2 folders, giving "..\se\a.wav";
  // the target /home/u/game/se/a.wav shares all 3 and gives ".\se\a.wav".
  for (size_t up = common + 1; up < from.size(); ++up) relative += "\\..";
  path = relative + "\\" + Joined(to, common, '\\');
  return 1;
}

void StripDirectoryStr(std::string& path) {
  size_t separator = LastSeparator(path);
  // Without a separator the path is already a bare name and stays as it is.
  if (separator != std::string::npos) path.erase(0, separator + 1);
}

int ChangeExtensionStr(std::string& destination, std::string_view source, const char* extension) {
  destination = source;
  size_t dot = destination.rfind('.');
  if (dot == std::string::npos) return 0;
  // A null extension also removes the dot: "a.wav" gives "a" with null and "a.ogg" with "ogg".
  // Without a dot the destination keeps the source unchanged and the result is 0.
  destination.resize(extension ? dot + 1 : dot);
  if (extension) destination += extension;
  return 1;
}

int StripExtensionStr(std::string& path) {
  // The copy is needed because ChangeExtensionStr first assigns its source to the destination, and
  // here both would be the same string.
  std::string source = path;
  return ChangeExtensionStr(path, source, nullptr);
}

int GetExtensionStr(std::string& destination, std::string_view path) {
  size_t dot = path.rfind('.');
  if (dot == std::string_view::npos) return 0;
  // Only the text after the last dot is kept: "a.tar.gz" gives "gz". On failure the destination
  // keeps its old text.
  destination = path.substr(dot + 1);
  return 1;
}

int InsertNumberBeforeExtStr(std::string& destination, std::string_view source, int firstDigit, int secondDigit) {
  size_t dot = source.rfind('.');
  bool digits = firstDigit >= 0 && firstDigit <= 9 && secondDigit >= 0 && secondDigit <= 9;
  // Both digits must be 0 to 9; "rep.dat" with 1 and 2 gives "rep_12.dat".
  if (dot == std::string_view::npos || !digits) {
    destination = source;
    return 0;
  }
  std::string numbered(source.substr(0, dot));
  numbered += '_';
  numbered += static_cast<char>('0' + firstDigit);
  numbered += static_cast<char>('0' + secondDigit);
  numbered += source.substr(dot);
  destination = std::move(numbered);
  return 1;
}

int FindLatestVersionFileStr(std::string& destination, std::string_view path, std::string_view extension) {
  std::string base;
  // The given extension replaces the path's own, or the path stays as it is when it has no dot;
  // "save\game.txt" with "dat" searches the folder "save" for "game.dat_" and three digits.
  ChangeExtensionStr(base, path, std::string(extension).c_str());
  size_t separator = LastSeparator(base);
  std::string_view folder, name = base;
  if (separator != std::string::npos) {
    // A separator at position 0 leaves the root itself as the folder to search.
    folder = std::string_view(base).substr(0, separator == 0 ? 1 : separator);
    name = std::string_view(base).substr(separator + 1);
  }
  auto version = LatestVersion(folder, name);
  if (!version) return 0;
  std::string found;
  // Versions never exceed 999, so the three digits always rebuild the number found: 7 gives
  // "save\game.dat_007".
  StrFormat(found, "%s_%d%d%d", base.c_str(), *version / 100, *version / 10 % 10, *version % 10);
  destination = std::move(found);
  return 1;
}

int MakeRelativePath(std::span<char> path) { return InBuffer(path, MakeRelativePathStr); }
int MakeFullPath(std::span<char> path) { return InBuffer(path, MakeFullPathStr); }

// Stripping only shortens the text, so the result always fits the buffer.
void StripDirectory(std::span<char> path) {
  InBuffer(path, [](std::string& text) {
    StripDirectoryStr(text);
    return 1;
  });
}

int ChangeExtension(std::span<char> destination, std::string_view source, const char* extension) {
  // ChangeExtensionStr overwrites the destination's old text, so that text only matters when the
  // result does not fit and the buffer is left as it was.
  return InBuffer(destination, [&](std::string& text) { return ChangeExtensionStr(text, source, extension); });
}

int StripExtension(std::span<char> path) { return InBuffer(path, StripExtensionStr); }

int GetExtension(std::span<char> destination, std::string_view path) {
  return InBuffer(destination, [&](std::string& text) { return GetExtensionStr(text, path); });
}

int InsertNumberBeforeExt(std::span<char> destination, std::string_view source, int firstDigit, int secondDigit) {
  return InBuffer(destination,
                  [&](std::string& text) { return InsertNumberBeforeExtStr(text, source, firstDigit, secondDigit); });
}

int FindLatestVersionFile(std::span<char> destination, std::string_view path, std::string_view extension) {
  return InBuffer(destination, [&](std::string& text) { return FindLatestVersionFileStr(text, path, extension); });
}
