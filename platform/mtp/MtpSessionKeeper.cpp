/*
 * Keeps, for each session key, the next transaction id, in one mutex-guarded table reached through
 * one C entry point whose first argument picks the operation. Keeper resolves that entry point
 * once through the default symbol lookup, which may find a copy exported by another image in the
 * process; otherwise this copy's own function and table are used. The vxmtp functions build keys
 * or key prefixes and pass them to that one keeper.
 */
#include "platform/mtp/MtpSessionKeeper.h"

#include <dlfcn.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <mutex>

// op 0: the kept next id of key (0 for none); 1: keep next for key (0 forgets); 2: forget every
// session whose key begins with key and is not among the count present keys.
extern "C" __attribute__((visibility("default"))) unsigned vxmtp_KeepSessions(int op, const char *key,
                                                                              unsigned next,
                                                                              const char *const *present,
                                                                              std::size_t count);

namespace
{
struct SessionMemory
{
    std::mutex mutex;
    std::map<std::string, unsigned> next;
};

SessionMemory &Memory()
{
    // One table per copy of this code; only the copy that Keeper resolves to is ever consulted.
    static SessionMemory memory;
    return memory;
}

using KeepFn = unsigned (*)(int, const char *, unsigned, const char *const *, std::size_t);

KeepFn Keeper()
{
    // Resolved once, on first use, so all later calls go to the same keeper.
    static const KeepFn keeper = [] {
        void *shared = ::dlsym(RTLD_DEFAULT, "vxmtp_KeepSessions");
        return shared ? reinterpret_cast<KeepFn>(shared) : &vxmtp_KeepSessions;
    }();
    return keeper;
}

// The prefix selects keys in the format SessionKey writes. Vendor 0x1234 with product 0 gives
// "1234:", which matches any product. With product 0x5678 it gives "1234:5678@". Vendor 0 gives an
// empty prefix, which matches every key.
std::string IdPrefix(std::uint16_t vendorId, std::uint16_t productId)
{
    char text[16] = {};
    if (vendorId == 0)
        return {};
    if (productId == 0)
        std::snprintf(text, sizeof text, "%04x:", vendorId);
    else
        std::snprintf(text, sizeof text, "%04x:%04x@", vendorId, productId);
    return text;
}
} // namespace

extern "C" unsigned vxmtp_KeepSessions(int op, const char *key, unsigned next, const char *const *present,
                                       std::size_t count)
{
    SessionMemory &memory = Memory();
    std::lock_guard lock(memory.mutex);
    // A null key yields 0 and changes nothing, whatever the operation.
    if (key == nullptr)
        return 0;
    const std::string name = key;
    switch (op)
    {
    case 0: {
        const auto it = memory.next.find(name);
        return it == memory.next.end() ? 0 : it->second;
    }
    case 1:
        if (next == 0)
            memory.next.erase(name);
        else
            memory.next[name] = next;
        return next;
    case 2:
        for (auto it = memory.next.begin(); it != memory.next.end();)
        {
            // With a null or empty present list nothing is listed, so every key under the prefix
            // is erased.
            const bool listed = present != nullptr &&
                                std::any_of(present, present + count,
                                            [&](const char *p) { return p != nullptr && it->first == p; });
            if (it->first.compare(0, name.size(), name) == 0 && !listed)
                it = memory.next.erase(it);
            else
                ++it;
        }
        return 0;
    default:
        return 0;
    }
}

namespace vxmtp
{
std::string SessionKey(const UsbLocation &at)
{
    char text[32] = {};
    std::snprintf(text, sizeof text, "%04x:%04x@", at.vendorId, at.productId);
    // Device address 7 ends the key in "#7", so a replug with a new address gets a new key.
    return text + at.SysfsName() + "#" + std::to_string(at.deviceAddress);
}

std::uint32_t KeptSession(const std::string &key)
{
    return Keeper()(0, key.c_str(), 0, nullptr, 0);
}

void KeepSession(const std::string &key, std::uint32_t nextTid)
{
    Keeper()(1, key.c_str(), nextTid, nullptr, 0);
}

void ForgetAbsentSessions(std::uint16_t vendorId, std::uint16_t productId,
                          const std::vector<std::string> &present)
{
    // These pointers point into the strings in present, which outlive the call.
    std::vector<const char *> names;
    names.reserve(present.size());
    for (const std::string &p : present)
        names.push_back(p.c_str());
    Keeper()(2, IdPrefix(vendorId, productId).c_str(), 0, names.data(), names.size());
}
} // namespace vxmtp
