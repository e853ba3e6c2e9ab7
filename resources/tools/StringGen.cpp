// Compiles the string-table files (one per language, "id<TAB>text" lines) into a
// C++ source with UTF-16 literals. Any malformed line stops the build.
//
// usage: vx_string_gen OUTPUT.cpp LANG=FILE [LANG=FILE ...]
//        vx_string_gen --ids NAMES HEADER LANG=FILE [LANG=FILE ...]
//          the header of the ids' names (NAMES: "id<TAB>name" lines); every id of every table
//          must have one, and every name an id that some table holds

#include "IdHeader.h"

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace
{
// Thrown by every check in this file; main prints its message after "vx_string_gen: " and exits
// with status 1.
struct Failure
{
    std::string message;
};

// Builds a "file:line: what" message, for example "de.txt:12: unknown escape".
[[noreturn]] void Fail(const std::string &file, int line, const std::string &what)
{
    throw Failure{file + ":" + std::to_string(line) + ": " + what};
}

// Decodes UTF-8 strictly (no overlongs, no surrogates, nothing above U+10FFFF).
std::u32string DecodeUtf8(const std::string &in, const std::string &file, int line)
{
    // Each code point is decoded in one pass, and the first bad byte stops the whole build.
    std::u32string out;
    for (std::size_t i = 0; i < in.size();)
    {
        const auto b = static_cast<unsigned char>(in[i]);
        int extra = 0;
        char32_t cp = 0;
        if (b < 0x80)
            cp = b;
        else if ((b & 0xE0) == 0xC0)
            extra = 1, cp = b & 0x1F;
        else if ((b & 0xF0) == 0xE0)
            extra = 2, cp = b & 0x0F;
        else if ((b & 0xF8) == 0xF0)
            extra = 3, cp = b & 0x07;
        else
            Fail(file, line, "invalid UTF-8");
        // The lead byte needs `extra` more bytes after it: for a lone "\xC3" at the end, i = 0 and
        // extra = 1, so 0 + 1 >= 1 and the input is reported as truncated.
        if (i + std::size_t(extra) >= in.size())
            Fail(file, line, "truncated UTF-8");
        for (int k = 1; k <= extra; ++k)
        {
            const auto c = static_cast<unsigned char>(in[i + k]);
            if ((c & 0xC0) != 0x80)
                Fail(file, line, "invalid UTF-8");
            // Each continuation byte adds six bits: E2 82 AC gives 0x2, then 0x82, then 0x20AC.
            cp = (cp << 6) | (c & 0x3F);
        }
        // This is the smallest code point each length may encode, so C0 80 (value 0 in two bytes)
        // is rejected as overlong. Lead bytes F5 to F7 pass the pattern test but decode above
        // U+10FFFF, so the range check rejects them.
        static const char32_t minimum[] = {0, 0x80, 0x800, 0x10000};
        if (cp < minimum[extra] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
            Fail(file, line, "invalid UTF-8");
        out.push_back(cp);
        i += std::size_t(extra) + 1;
    }
    return out;
}

std::u32string Unescape(const std::u32string &in, const std::string &file, int line)
{
    std::u32string out;
    for (std::size_t i = 0; i < in.size(); ++i)
    {
        if (in[i] != U'\\')
        {
            // This rejects raw code points below 0x20, including a second raw tab after the id
            // separator, so tabs and newlines in text must be written as \t and \n.
            if (in[i] < 0x20)
                Fail(file, line, "control character in text (use an escape)");
            out.push_back(in[i]);
            continue;
        }
        // The index is advanced past the backslash before the escape letter is read, so a trailing
        // backslash is caught here instead of reading past the end.
        if (++i == in.size())
            Fail(file, line, "backslash at the end of the text");
        switch (in[i])
        {
        case U'n':
            out.push_back(U'\n');
            break;
        case U't':
            out.push_back(U'\t');
            break;
        case U'r':
            out.push_back(U'\r');
            break;
        case U'\\':
            out.push_back(U'\\');
            break;
        default:
            Fail(file, line, "unknown escape");
        }
    }
    return out;
}

std::u16string ToUtf16(const std::u32string &in)
{
    std::u16string out;
    for (char32_t cp : in)
    {
        // A code point above the BMP becomes a surrogate pair: U+1F600 minus 0x10000 is 0xF600,
        // giving 0xD800 + 0x3D = 0xD83D and 0xDC00 + 0x200 = 0xDE00. The input holds no lone
        // surrogates because DecodeUtf8 rejects them.
        if (cp >= 0x10000)
        {
            cp -= 0x10000;
            out.push_back(char16_t(0xD800 + (cp >> 10)));
            out.push_back(char16_t(0xDC00 + (cp & 0x3FF)));
        }
        else
        {
            out.push_back(char16_t(cp));
        }
    }
    return out;
}

// A u"" literal: printable ASCII as it is, everything else as fixed-length escapes.
std::string Literal(const std::u16string &text)
{
    std::string out = "u\"";
    // The longest piece written, a hex escape plus the closing and reopening quotes, is 10
    // characters plus the terminator.
    char buf[16];
    for (char16_t c : text)
    {
        if (c == u'"' || c == u'\\')
        {
            out += '\\';
            out += char(c);
        }
        else if (c >= 0x20 && c < 0x7F)
        {
            // '?' is escaped so that no trigraph can form.
            if (c == u'?')
                out += "\\?";
            else
                out += char(c);
        }
        else if (c < 0x20 || (c >= 0xD800 && c <= 0xDFFF))
        {
            // Control characters and surrogate halves cannot be universal character names. The
            // literal is closed after the escape so that a hex digit after it stays text; the space
            // keeps the next piece from reading as a literal suffix.
            std::snprintf(buf, sizeof buf, "\\x%04X\" u\"", unsigned(c));
            // A newline becomes \x000A" u", and the next text continues in a new adjacent literal.
            out += buf;
        }
        else
        {
            std::snprintf(buf, sizeof buf, "\\u%04X", unsigned(c));
            out += buf;
        }
    }
    out += '"';
    return out;
}

// Calls `take(text, lineNumber)` for each line of a table file that is neither empty nor a comment, with
// its line ending (and, on the first line, a UTF-8 byte-order mark) taken off.
template <typename Take> void ForEachEntry(const std::string &file, Take take)
{
    // The file is opened in binary mode so that "\r\n" endings reach the loop intact and are
    // stripped by hand below.
    std::ifstream in(file, std::ios::binary);
    if (!in)
        throw Failure{file + ": cannot open"};
    std::string raw;
    int line = 0;
    while (std::getline(in, raw))
    {
        // Every physical line is counted, including skipped ones, so the numbers in messages match
        // the file.
        ++line;
        if (!raw.empty() && raw.back() == '\r')
            raw.pop_back();
        // This is a starts-with test, and the byte-order mark is stripped only from the first
        // line.
        if (line == 1 && raw.rfind("\xEF\xBB\xBF", 0) == 0)
            raw.erase(0, 3);
        // A line is a comment only when '#' is its very first character.
        if (raw.empty() || raw[0] == '#')
            continue;
        take(raw, line);
    }
}

std::map<unsigned, std::u16string> ReadTable(const std::string &file)
{
    std::map<unsigned, std::u16string> table;
    ForEachEntry(file, [&](const std::string &raw, int line) {
        const std::size_t tab = raw.find('\t');
        // A tab at position 0 means the id is empty. Text after the tab may be empty.
        if (tab == std::string::npos || tab == 0)
            Fail(file, line, "expected id<TAB>text");
        const std::string idText = raw.substr(0, tab);
        // Limiting the id to five digits means stoul cannot overflow, and values from 65536 to
        // 99999 are caught just below.
        if (idText.find_first_not_of("0123456789") != std::string::npos || idText.size() > 5)
            Fail(file, line, "the id is not a number");
        const unsigned long id = std::stoul(idText);
        if (id > 65535)
            Fail(file, line, "the id is out of range");
        const std::u16string text =
            ToUtf16(Unescape(DecodeUtf8(raw.substr(tab + 1), file, line), file, line));
        // emplace returns false when the id is already in the table.
        if (!table.emplace(unsigned(id), text).second)
            Fail(file, line, "the id appears twice");
    });
    return table;
}

std::vector<vxgen::NamedId> ReadNames(const std::string &file)
{
    std::vector<vxgen::NamedId> names;
    ForEachEntry(file, [&](const std::string &raw, int line) {
        const std::size_t tab = raw.find('\t');
        // A missing tab leaves idText empty, which fails below, so substr(tab + 1) runs only when
        // a tab was found. Names are not checked for being empty or repeated here.
        const std::string idText = tab == std::string::npos ? std::string() : raw.substr(0, tab);
        if (idText.empty() || idText.size() > 5 ||
            idText.find_first_not_of("0123456789") != std::string::npos)
            Fail(file, line, "expected id<TAB>name");
        names.push_back(
            {raw.substr(tab + 1), unsigned(std::stoul(idText)), file + ":" + std::to_string(line)});
    });
    return names;
}

std::map<unsigned, std::map<unsigned, std::u16string>> ReadLanguages(int first, int argc, char **argv)
{
    std::map<unsigned, std::map<unsigned, std::u16string>> languages;
    for (int i = first; i < argc; ++i)
    {
        const std::string arg = argv[i];
        const std::size_t eq = arg.find('=');
        if (eq == std::string::npos)
            throw Failure{"bad argument " + arg};
        // A non-numeric language makes stoul throw a std::exception, which main reports with
        // status 1.
        const unsigned lang = unsigned(std::stoul(arg.substr(0, eq)));
        // If the same language is given twice, the later table replaces the earlier one.
        languages[lang] = ReadTable(arg.substr(eq + 1));
    }
    return languages;
}

int WriteIds(int argc, char **argv)
{
    // In this mode argv[2] is the names file, argv[3] is the header path, and the tables start at
    // argv[4].
    const std::vector<vxgen::NamedId> names = ReadNames(argv[2]);
    const auto languages = ReadLanguages(4, argc, argv);
    std::set<unsigned> named;
    for (const vxgen::NamedId &n : names)
    {
        named.insert(n.id);
        bool held = false;
        // Each name must match an id in at least one language.
        for (const auto &[lang, table] : languages)
            held = held || table.count(n.id) != 0;
        if (!held)
            throw Failure{n.where + ": no table has the id " + std::to_string(n.id)};
    }
    // Each id of each language must have a name. The header is written only after both checks
    // pass.
    for (const auto &[lang, table] : languages)
        for (const auto &[id, text] : table)
            if (!named.count(id))
                throw Failure{std::string(argv[2]) + ": the id " + std::to_string(id) + " (language " +
                              std::to_string(lang) + ") has no name"};
    vxgen::WriteIdHeader(argv[3], "kStr", "resources/strings/names.txt", names);
    return 0;
}
} // namespace

int main(int argc, char **argv)
{
    if (argc > 1 && std::string(argv[1]) == "--ids")
    {
        // This mode requires at least one LANG=FILE after NAMES and HEADER.
        if (argc < 5)
        {
            std::cerr << "usage: vx_string_gen --ids NAMES HEADER LANG=FILE...\n";
            return 2;
        }
        try
        {
            return WriteIds(argc, argv);
        }
        catch (const Failure &f)
        {
            std::cerr << "vx_string_gen: " << f.message << "\n";
        }
        catch (const std::exception &e)
        {
            std::cerr << "vx_string_gen: " << e.what() << "\n";
        }
        return 1;
    }
    if (argc < 3)
    {
        std::cerr << "usage: vx_string_gen OUTPUT.cpp LANG=FILE...\n";
        return 2;
    }
    try
    {
        // Every table is read and checked before the output file is opened, so a bad table leaves
        // any earlier output file unchanged.
        const auto languages = ReadLanguages(2, argc, argv);
        std::ostringstream out;
        out << "// Generated by vx_string_gen from resources/strings; edit those files instead.\n"
            << "#include \"resources/ResourceTables.h\"\n\n"
            << "namespace vxres::detail\n{\n"
            << "// Sorted by language, then id.\n"
            << "const StringEntry kStrings[] = {\n";
        std::size_t count = 0;
        // Both maps iterate in key order, which produces the language-then-id order promised in
        // the generated comment.
        for (const auto &[lang, table] : languages)
            for (const auto &[id, text] : table)
            {
                // text.size() counts UTF-16 code units, so U+1F600 counts as 2.
                out << "    {" << lang << ", " << id << ", " << Literal(text) << ", " << text.size()
                    << "},\n";
                ++count;
            }
        // A placeholder entry keeps the array from being zero-sized, while kStringCount stays 0.
        if (count == 0)
            out << "    {0, 0, u\"\", 0},\n";
        out << "};\nconst std::size_t kStringCount = " << count << ";\n} // namespace vxres::detail\n";
        std::ofstream file(argv[1], std::ios::binary | std::ios::trunc);
        file << out.str();
        // Closing flushes the stream first, so the state check catches failures to open and
        // failures to write.
        file.close();
        if (!file)
            throw Failure{std::string(argv[1]) + ": cannot write"};
    }
    catch (const Failure &f)
    {
        std::cerr << "vx_string_gen: " << f.message << "\n";
        return 1;
    }
    catch (const std::exception &e)
    {
        std::cerr << "vx_string_gen: " << e.what() << "\n";
        return 1;
    }
    return 0;
}
