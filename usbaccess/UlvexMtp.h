// Ulvex MTP commands (`usbaccess/UlvexMtp.cpp`)
// - `GetVersionStringbyMtpInfo`, `GetMtpDeviceInfo` (supported monitors only, see the discovery filter in
//   `platform/mtp/UsbMtpTransport.h`) and `SendMTPCmd` work over the facade; each call enumerates for itself
//   and lets go of every device it does not hand out. The device's session is not the library's: each lookup
//   continues the one session the program's keeper holds for the present device (see
//   `platform/mtp/MtpSessionKeeper.h`), so the clock sequence's two lookups (0x9D04, then 0x9D03) carry
//   rising ids in one session. A device counts only with exactly the asked vendor and product IDs and a
//   serial number that a present USB device with the same IDs carries in sysfs (`serial`, compared without
//   regard to case).
// - The device handed out is a `ULVEX_MTP_DEVICE`: opaque, reference-counted, with AddRef/Release in a table
//   at its start (COM-style), so releasing needs no export of its own; `UlvexMtpDeviceRelease` in
//   `ulvex_api.h` is a header-only helper. The last release frees the USB interface.
// - `SendMTPCmd` fills the byte-packed custom-command input record (34 bytes, 1058 with the 1024-byte write
//   area) and reads the 2078-byte output record; `platform/mtp/MtpCustomCommand` carries the records to
//   `SendVendorOperation`. Only response 0x2001 succeeds; a read larger than the caller's capacity fails
//   without writing. Ulvex takes no lock: the program holds its device mutex around calls.

#pragma once

#include "platform/mtp/MtpDeviceManager.h"
#include "usbaccess/ulvex_api.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <span>

// The MTP side of Ulvex (not exported).
namespace ulvex
{
// A new device reference with a count of 1.
ULVEX_MTP_DEVICE *NewMtpDeviceReference(std::shared_ptr<vxmtp::MtpDevice> device);

// The facade device behind a reference made by NewMtpDeviceReference; null for null or for an
// object that did not come from here.
vxmtp::MtpDevice *MtpDeviceOf(ULVEX_MTP_DEVICE *reference);

// Carries one custom command: the input record in, the output record out; false when the control
// call failed.
using CustomCommandControl =
    std::function<bool(std::span<const std::uint8_t> in, std::span<std::uint8_t> out)>;

// SendMTPCmd after its device check: argument checks, the input record, the control call and the
// outputs taken from the output record.
ULVEX_BOOL SendCustomCommand(const CustomCommandControl &control, unsigned short operationCode,
                             const unsigned int *params, unsigned int paramCount, unsigned int nextPhase,
                             unsigned int *returnParams, unsigned int *returnCount, unsigned char *data,
                             unsigned int *dataLength);
} // namespace ulvex
