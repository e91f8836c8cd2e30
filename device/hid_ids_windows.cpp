#include "device/hid_ids_windows.h"

#include <cstring>
#include <string>

namespace wzk {
namespace {

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

char Upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

// True when `text` at `at` spells `word`, letters of either case.
bool WordAt(std::string_view text, std::size_t at, std::string_view word) {
  if (at > text.size() || text.size() - at < word.size()) return false;
  for (std::size_t i = 0; i < word.size(); ++i) {
    if (Upper(text[at + i]) != word[i]) return false;
  }
  return true;
}

// How many hex digits start at `at`.
std::size_t HexRun(std::string_view text, std::size_t at) {
  std::size_t n = 0;
  while (at + n < text.size() && HexDigit(text[at + n]) >= 0) ++n;
  return n;
}

std::uint16_t LastFourHex(std::string_view digits) {
  std::uint16_t value = 0;
  for (char c : digits.substr(digits.size() - 4)) {
    value = static_cast<std::uint16_t>(value * 16 + HexDigit(c));
  }
  return value;
}

// Only a whole field counts: "VID" starts the name or follows a separator, so
// that a serial number or a GUID that happens to hold "vid_" is not read.
bool FieldStart(std::string_view text, std::size_t at) {
  if (at == 0) return true;
  const char before = text[at - 1];
  return before == '\\' || before == '#' || before == '&' || before == '_';
}

// A field ends at a separator or at the end of the name.
bool FieldEnd(std::string_view text, std::size_t at) {
  if (at == text.size()) return true;
  const char after = text[at];
  return after == '\\' || after == '#' || after == '&' || after == '_';
}

}  // namespace

std::optional<HidIds> HidIdsFromName(std::string_view name) {
  // A device path is "\\?\" and then the instance ID; the instance ID starts
  // with the enumerator, which is "HID" for every HID interface. The IDs are
  // in the part after it: what follows the next '\' (or '#' in a path) is
  // the instance's own, and carries no IDs.
  const std::size_t from = WordAt(name, 0, "\\\\?\\") ? 4 : 0;
  const std::size_t enumeratorEnd = from + 3;
  if (!WordAt(name, from, "HID") || enumeratorEnd >= name.size() ||
      (name[enumeratorEnd] != '\\' && name[enumeratorEnd] != '#')) {
    return std::nullopt;
  }
  const std::size_t idsEnd = name.find_first_of("\\#", enumeratorEnd + 1);
  const std::string_view ids =
      name.substr(enumeratorEnd + 1, idsEnd == std::string_view::npos
                                         ? std::string_view::npos
                                         : idsEnd - enumeratorEnd - 1);

  for (std::size_t at = 0; at < ids.size(); ++at) {
    if (!FieldStart(ids, at) || !WordAt(ids, at, "VID")) continue;
    const std::size_t vidMark = at + 3;
    if (vidMark >= ids.size() || (ids[vidMark] != '_' && ids[vidMark] != '&')) continue;
    const bool sourced = ids[vidMark] == '&';  // Bluetooth: the assigning body first
    const std::size_t vidDigits = HexRun(ids, vidMark + 1);
    if (sourced ? (vidDigits != 6 && vidDigits != 8) : vidDigits != 4) return std::nullopt;
    std::size_t next = vidMark + 1 + vidDigits;
    if (next >= ids.size() || (ids[next] != '_' && ids[next] != '&')) return std::nullopt;
    ++next;
    if (!WordAt(ids, next, "PID") || next + 3 >= ids.size() ||
        (ids[next + 3] != '_' && ids[next + 3] != '&')) {
      return std::nullopt;
    }
    const std::size_t pidDigits = HexRun(ids, next + 4);
    if (pidDigits != 4 || !FieldEnd(ids, next + 4 + pidDigits)) return std::nullopt;
    return HidIds{LastFourHex(ids.substr(vidMark + 1, vidDigits)),
                  LastFourHex(ids.substr(next + 4, 4))};
  }
  return std::nullopt;
}

std::optional<HidIds> HidIdsFromHardwareIds(const char* list, std::size_t size) {
  if (list == nullptr) return std::nullopt;
  std::size_t at = 0;
  while (at < size && list[at] != '\0') {
    const void* end = std::memchr(list + at, '\0', size - at);
    const std::size_t length =
        end ? static_cast<std::size_t>(static_cast<const char*>(end) - (list + at)) : size - at;
    if (const std::optional<HidIds> ids = HidIdsFromName(std::string_view(list + at, length))) {
      return ids;
    }
    at += length + 1;
  }
  return std::nullopt;
}

}  // namespace wzk
