// The session's lifetime. A device keeps one PTP session from plug-in to removal, with transaction ids that
// rise for its whole life, as the Windows driver kept it; firmware written against that driver may refuse a
// repeated or restarted id (0x2004 InvalidTransactionID). Device objects, on the other hand, come and go with
// every device check and every operation, and each claims the interface only while it lives (the interface is
// let go between operations, so nothing here holds the device while the program only waits). The session's
// state therefore lives apart from them, in a keeper (`MtpSessionKeeper.h`): per present device, keyed by its
// IDs, its bus and port chain and the address the bus gave it at plug-in, the next transaction id of its open
// session. `EnumerateDevices` continues the kept session (`PtpSession::Resume`) or, for a device met for the
// first time, opens one (OpenSession with id 0), then asks GetDeviceInfo inside the session with the next id;
// every transaction reports the next id back (`SetTransactionListener`), and a failed session is forgotten. A
// device pulled out and plugged in again has a new address, so a new key and a new session; a discovery
// forgets the sessions of the devices with its IDs that it no longer lists; a device whose interface is held
// by another program (busy) keeps its entry. When the device refuses an id (it counted transactions we did
// not see: another program meanwhile, a session left by an earlier run) the ids move 10 on and the
// transaction goes again once, as libmtp and libgphoto2 do; refused again, the device gets Device Reset and a
// new session, and the transaction goes once more; a device that answers SessionNotOpen (its session ended
// under us) gets its session opened again. A refused transaction was not acted on, so sending it again is
// safe. Across the Ulvex boundary: the library keeps no state of its own here; the program's executable
// exports its keeper (`vxmtp_KeepSessions`, link option of `vx_platform_mtp`, like `vxdev_KeepDriveLetters`)
// and the library's copy of this code finds it with `dlsym(RTLD_DEFAULT, …)`, so the library's clock
// operations and the program's transfers continue the one session (in a host that exports no keeper the
// library keeps its own). The process's device mutex serialises the users; the keeper has its own lock for
// its table only.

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
