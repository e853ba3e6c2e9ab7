#pragma once

// Where the sessions of the present MTP devices are kept between two device objects.
//
// A device keeps one session from plug-in to removal, with transaction ids that rise for its whole
// life. Device objects come and go with every device check and operation, so the session's state
// (whether it is open, the next transaction id) outlives them here, keyed by the device's IDs, its
// place on the bus and the address the bus gave it at plug-in: a device pulled out and plugged in
// again has a new address, and so a new session. The program and the Ulvex library it loads each
// hold a copy of this code; the program exports its keeper under its C name and every copy uses
// the one it finds there, so both sides of the library boundary continue the one session. Without
// one exported (the library in another host), a copy keeps its own.

#include "platform/mtp/MtpDeviceManager.h"

#include <cstdint>
#include <string>
#include <vector>

namespace vxmtp
{
std::string SessionKey(const UsbLocation &at);
// The next transaction id of the device's open session; 0 when no session of it is known.
std::uint32_t KeptSession(const std::string &key);
// nextTid 0 forgets the session.
void KeepSession(const std::string &key, std::uint32_t nextTid);
// Forgets the sessions of the devices with these IDs (0 matches any) whose keys are not among the
// present ones: those devices were pulled out.
void ForgetAbsentSessions(std::uint16_t vendorId, std::uint16_t productId,
                          const std::vector<std::string> &present);
} // namespace vxmtp
