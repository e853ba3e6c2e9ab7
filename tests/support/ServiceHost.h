#pragma once

#include <filesystem>
#include <fstream>
#include <string>

#include "platform/sys/Registry.h"

namespace vxtest
{
// Points the service host of the registry at host and the application page's host at appHost
// (each value removed when empty).
inline void SetServiceHost(const std::string &host, const std::string &appHost = "")
{
    const std::filesystem::path file = vxsys::RegistryHiveFile(HKEY_LOCAL_MACHINE);
    std::filesystem::create_directories(file.parent_path());
    std::ofstream out(file, std::ios::trunc);
    out << "[Software\\Tarvex\\Vormatik]\n";
    if (!host.empty())
        out << "\"WebServiceHost\"=\"" << host << "\"\n";
    if (!appHost.empty())
        out << "\"WebAppHost\"=\"" << appHost << "\"\n";
}
} // namespace vxtest

namespace vxtest
{
// The service host (and the application page's host) of the registry for the life of the guard;
// both values are removed when it ends.
class ScopedServiceHost
{
  public:
    explicit ScopedServiceHost(const std::string &host, const std::string &appHost = "")
    {
        SetServiceHost(host, appHost);
    }
    ~ScopedServiceHost() { SetServiceHost(""); }
    ScopedServiceHost(const ScopedServiceHost &) = delete;
    ScopedServiceHost &operator=(const ScopedServiceHost &) = delete;
};
} // namespace vxtest
