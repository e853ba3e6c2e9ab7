// The part both table generators share: a header that gives every id of a table its name, so that
// code never spells a resource by its number.

#pragma once

#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace vxgen
{
struct NamedId
{
    std::string name;
    unsigned id = 0;
    std::string where; // file:line, for the messages
};

// A name is a C++ identifier's tail: a capital letter, then letters and digits.
inline bool IsIdName(const std::string &name)
{
    if (name.empty() || name[0] < 'A' || name[0] > 'Z')
        return false;
    for (char c : name)
        if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')))
            return false;
    return true;
}

// Writes `constexpr unsigned <prefix><name> = <id>;` for every entry, in id order, then `trailer`.
// Throws when a name is malformed or given twice, or when an id has two names.
inline void WriteIdHeader(const std::string &path, const std::string &prefix, const std::string &source,
                          const std::vector<NamedId> &entries, const std::string &trailer = std::string())
{
    std::map<unsigned, const NamedId *> byId;
    std::set<std::string> names;
    for (const NamedId &e : entries)
    {
        if (!IsIdName(e.name))
            throw std::runtime_error(e.where + ": '" + e.name +
                                     "' is not a name (A-Z, then letters and digits)");
        if (!names.insert(e.name).second)
            throw std::runtime_error(e.where + ": the name " + e.name + " is given twice");
        if (!byId.emplace(e.id, &e).second)
            throw std::runtime_error(e.where + ": the id " + std::to_string(e.id) + " has a second name");
    }
    std::ostringstream out;
    out << "// Generated from " << source << " at build time; edit that file instead.\n"
        << "#pragma once\n\n";
    for (const auto &[id, e] : byId)
        out << "inline constexpr unsigned " << prefix << e->name << " = " << id << ";\n";
    out << trailer;
    // Written only when it changed, so that a table edit that keeps every name rebuilds no user.
    {
        std::ifstream old(path, std::ios::binary);
        std::ostringstream oldText;
        oldText << old.rdbuf();
        if (old && oldText.str() == out.str())
            return;
    }
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file << out.str();
    file.close();
    if (!file)
        throw std::runtime_error(path + ": cannot write");
}
} // namespace vxgen
