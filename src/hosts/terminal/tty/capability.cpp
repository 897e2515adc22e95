#include "hosts/terminal/tty/capability.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <vector>

#include "hosts/common/text/printable.h"

namespace {

constexpr unsigned legacy_magic = 0432;  // numbers of 16 bits
constexpr unsigned wide_magic = 01036;   // numbers of 32 bits
constexpr size_t cursor_address = 10;    // its place among the string capabilities
constexpr size_t largest_entry = 32768;

unsigned read16(const uint8_t* at)
{
    return static_cast<unsigned>(at[0]) | (static_cast<unsigned>(at[1]) << 8);
}

// The entry of name in the usual places, as ncurses looks for it.
std::vector<uint8_t> find_terminfo(std::string_view name)
{
    std::vector<std::string> folders;
    if (const char* own = std::getenv("TERMINFO"); own && *own) {
        folders.emplace_back(own);
    }
    if (const char* home = std::getenv("HOME"); home && *home) {
        folders.push_back(std::string(home) + "/.terminfo");
    }
    if (const char* dirs = std::getenv("TERMINFO_DIRS"); dirs) {
        const std::string_view list = dirs;
        for (size_t start = 0; start <= list.size();) {
            const size_t end = std::min(list.find(':', start), list.size());
            if (end > start) {
                folders.emplace_back(list.substr(start, end - start));
            }
            start = end + 1;
        }
    }
    for (const char* system : {"/etc/terminfo", "/lib/terminfo", "/usr/share/terminfo"}) {
        folders.emplace_back(system);
    }
    char hex[3];
    std::snprintf(hex, sizeof hex, "%02x", static_cast<unsigned char>(name[0]));
    for (const std::string& folder : folders) {
        for (const std::string& letter : {std::string(1, name[0]), std::string(hex)}) {
            const std::string path = folder + "/" + letter + "/" + std::string(name);
            std::FILE* file = std::fopen(path.c_str(), "rb");
            if (!file) {
                continue;
            }
            std::vector<uint8_t> entry(largest_entry);
            entry.resize(std::fread(entry.data(), 1, entry.size(), file));
            std::fclose(file);
            return entry;
        }
    }
    return {};
}

}  // namespace

CursorAddressing terminfo_cursor_addressing(const uint8_t* entry, size_t size)
{
    constexpr size_t header = 12;
    if (size < header) {
        return CursorAddressing::unknown;
    }
    const unsigned magic = read16(entry);
    if (magic != legacy_magic && magic != wide_magic) {
        return CursorAddressing::unknown;
    }
    const size_t names = read16(entry + 2);
    const size_t booleans = read16(entry + 4);
    const size_t numbers = read16(entry + 6);
    const size_t strings = read16(entry + 8);
    size_t at = header + names + booleans;
    at += at % 2;  // numbers start on an even byte
    at += numbers * (magic == wide_magic ? 4 : 2);
    if (strings <= cursor_address) {
        return CursorAddressing::absent;
    }
    at += 2 * cursor_address;
    if (at + 2 > size) {
        return CursorAddressing::unknown;
    }
    // 0xFFFF: absent; 0xFFFE: cancelled; both mean the terminal has none.
    return read16(entry + at) >= 0xFFFEu ? CursorAddressing::absent : CursorAddressing::present;
}

std::string terminal_cannot_draw(const char* term)
{
    const std::string_view name = term ? term : "";
    const std::string why = "this terminal (TERM=" + printable(name) + ") cannot move its cursor";
    if (name == "dumb") {
        return why;
    }
    // Only a plain name is looked up: never a path.
    if (name.empty() || name.find('/') != std::string_view::npos || name[0] == '.') {
        return {};
    }
    const std::vector<uint8_t> entry = find_terminfo(name);
    return terminfo_cursor_addressing(entry.data(), entry.size()) == CursorAddressing::absent ? why : std::string();
}
