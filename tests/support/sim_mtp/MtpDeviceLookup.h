#pragma once

// Looking a folder's child up by name on an opened MTP device, as the tests check what the device lists.

#include "platform/mtp/MtpDeviceManager.h"

#include <string_view>
#include <utility>
#include <vector>

namespace vxtest
{
// The child of the folder whose name is exactly this one (letter case counts); false when the device
// cannot list the folder or no child has the name.
inline bool FindChild(vxmtp::MtpDevice &device, const vxmtp::MtpStorage &parent, std::u16string_view name,
                      vxmtp::MtpStorage &child)
{
    std::vector<vxmtp::MtpStorage> children;
    if (!device.Children(parent, children))
        return false;
    for (vxmtp::MtpStorage &c : children)
        if (c.name == name)
        {
            child = std::move(c);
            return true;
        }
    return false;
}
} // namespace vxtest
