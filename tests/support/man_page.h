// Test support: a man page's words as a reader sees them, to hold --help
// to what the page says.
#pragma once

#include <fstream>
#include <sstream>
#include <string>

// Text with scdoc's *bold* and _underline_ marks taken out and every run of
// white space made one space.
inline std::string plain_words(const std::string& text)
{
    std::string words;
    for (const char c : text) {
        if (c == '*' || c == '_') {
            continue;
        }
        const bool space = c == ' ' || c == '\n' || c == '\t';
        if (space && (words.empty() || words.back() == ' ')) {
            continue;
        }
        words += space ? ' ' : c;
    }
    while (!words.empty() && words.back() == ' ') {
        words.pop_back();
    }
    return words;
}

inline std::string man_page_text(const std::string& page_path)
{
    std::ifstream in(page_path);
    std::stringstream page;
    page << in.rdbuf();
    return page.str();
}

// A whole scdoc page as plain words; empty when it is missing.
inline std::string man_page_words(const std::string& page_path)
{
    return plain_words(man_page_text(page_path));
}

// The first paragraph under "# HEADING" of an scdoc page, as plain words;
// empty when the page or the heading is missing.
inline std::string man_paragraph(const std::string& page_path, const std::string& heading)
{
    const std::string text = man_page_text(page_path);
    const size_t at = text.find("\n# " + heading + "\n");
    if (at == std::string::npos) {
        return {};
    }
    const size_t start = text.find_first_not_of('\n', at + heading.size() + 4);
    const size_t end = text.find("\n\n", start);
    return plain_words(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
}
