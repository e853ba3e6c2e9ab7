// Built only into libulvex-sim.so: the simulated monitors behind the library's own copies of the
// MTP discovery and SG_IO seams, and the entry points tests use to set them up and read them.
#include "tests/support/sim_ulvex/SimUlvexControl.h"

#include "platform/dev/ScsiPassThrough.h"
#include "platform/mtp/MtpDeviceManager.h"
#include "platform/sys/TextConvert.h"
#include "tests/support/sim_mtp/SimMtpMonitor.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <mutex>
#include <vector>

// C linkage and default visibility keep the names unmangled and exported, so the test side can
// find them with dlsym.
#define ULVEX_SIM_EXPORT extern "C" __attribute__((visibility("default")))

namespace
{
constexpr std::uint32_t kStorage = 0x00010001;
constexpr std::uint16_t kOpPrepareClock = 0x9D04;
constexpr std::uint16_t kOpSetClock = 0x9D03;

// The folder handle is kept so "FR.DAT" can be found again; the candidate is what the library's
// own discovery lists for this monitor.
struct Monitor
{
    std::unique_ptr<vxsim::SimMtpMonitor> sim;
    vxmtp::MtpDeviceCandidate candidate;
    std::uint32_t workoutFolder = 0;
};

struct ScsiCall
{
    std::vector<std::uint8_t> cdb;
    std::vector<std::uint8_t> data;
    unsigned int length = 0;
    bool toDevice = false;
};

// State shared by every entry point; the mutex guards the monitor list, the SCSI log and the
// refusal errno.
struct Simulation
{
    std::mutex mutex;
    // Held by shared_ptr so a monitor returned by Find stays alive after UlvexSimReset clears the
    // list.
    std::vector<std::shared_ptr<Monitor>> monitors;
    std::vector<ScsiCall> scsi;
    int scsiRefusal = 0;

    // Null for a negative or past-the-end index; the index is the position in monitors, so after a
    // reset indices start again at 0.
    std::shared_ptr<Monitor> Find(int index)
    {
        std::lock_guard<std::mutex> lock(mutex);
        if (index < 0 || static_cast<std::size_t>(index) >= monitors.size())
            return nullptr;
        return monitors[static_cast<std::size_t>(index)];
    }
};

// Declared ahead because SimulatedSgIo and Install refer to it before its definition.
Simulation &Sim();

// A set refusal fails each command with that errno: after UlvexSimScsiRefuse(EIO) every call
// returns -1 with errno EIO until 0 is set. The first lock is released before recording and taken
// again to append.
int SimulatedSgIo(int, sg_io_hdr_t &header)
{
    {
        std::lock_guard<std::mutex> lock(Sim().mutex);
        if (Sim().scsiRefusal != 0)
        {
            errno = Sim().scsiRefusal;
            return -1;
        }
    }
    ScsiCall call;
    call.cdb.assign(header.cmdp, header.cmdp + header.cmd_len);
    call.length = header.dxfer_len;
    auto *data = static_cast<std::uint8_t *>(header.dxferp);
    call.toDevice = header.dxfer_direction == SG_DXFER_TO_DEV;
    // Only outgoing data is recorded; incoming buffers are zero-filled so reads see all zero
    // bytes.
    if (call.toDevice && data)
        call.data.assign(data, data + header.dxfer_len);
    if (header.dxfer_direction == SG_DXFER_FROM_DEV && data)
        std::memset(data, 0, header.dxfer_len);
    // Status, sense length and residue are cleared so the caller sees a complete, successful
    // transfer.
    header.status = 0;
    header.host_status = 0;
    header.driver_status = 0;
    header.sb_len_wr = 0;
    header.resid = 0;
    std::lock_guard<std::mutex> lock(Sim().mutex);
    Sim().scsi.push_back(std::move(call));
    return 0;
}

// Puts the simulation behind the library's seams. Done at the first use rather than at load time:
// the seams are globals of other units, whose own initialisation could come after and undo it.
void Install()
{
    // SG_IO calls are logged here, and discovery lists a copy of each monitor's candidate taken
    // under the lock.
    vxdev::SetSgIo(&SimulatedSgIo);
    vxmtp::SetDeviceSource([] {
        std::lock_guard<std::mutex> lock(Sim().mutex);
        std::vector<vxmtp::MtpDeviceCandidate> candidates;
        for (const auto &monitor : Sim().monitors)
            candidates.push_back(monitor->candidate);
        return candidates;
    });
}

Simulation &Sim()
{
    static Simulation simulation;
    static std::once_flag installed;
    // call_once runs Install once even if several threads make the first call together, and before
    // any state is returned.
    std::call_once(installed, Install);
    return simulation;
}
} // namespace

ULVEX_SIM_EXPORT void UlvexSimReset(void)
{
    std::lock_guard<std::mutex> lock(Sim().mutex);
    // Monitors still held through Find survive; the next add gets index 0.
    Sim().monitors.clear();
    Sim().scsi.clear();
    Sim().scsiRefusal = 0;
}

ULVEX_SIM_EXPORT void UlvexSimScsiRefuse(int error)
{
    std::lock_guard<std::mutex> lock(Sim().mutex);
    Sim().scsiRefusal = error;
}

ULVEX_SIM_EXPORT int UlvexSimAddMtpMonitor(unsigned short vendorId, unsigned short productId,
                                           const char *serial, const char *firmwareVersion,
                                           unsigned char port, const unsigned char *workout,
                                           unsigned int workoutLength)
{
    auto monitor = std::make_shared<Monitor>();
    monitor->sim = std::make_unique<vxsim::SimMtpMonitor>();
    vxsim::SimMtpMonitor &sim = *monitor->sim;
    // Null serial or firmware strings are treated as empty.
    sim.Info().serialNumber = vxsys::Latin1ToUtf16(serial ? serial : "");
    sim.Info().deviceVersion = vxsys::Latin1ToUtf16(firmwareVersion ? firmwareVersion : "");
    sim.AddStorage(kStorage, u"Internal");
    monitor->workoutFolder = sim.AddFolder(kStorage, 0, u"workout");
    sim.AddFile(kStorage, monitor->workoutFolder, u"FR.DAT",
                workout ? std::vector<std::uint8_t>(workout, workout + workoutLength)
                        : std::vector<std::uint8_t>{},
                true);
    // Scripted answers for the two clock operations; the set-clock one takes an outgoing data
    // phase and answers kRespOk.
    sim.ScriptVendorOperation(kOpPrepareClock, {});
    sim.ScriptVendorOperation(kOpSetClock, {vxmtp::DataPhase::Out, vxmtp::kRespOk, {}, {}});
    // Bus 1 with the given port; this candidate's device address is what UlvexSimMtpAddress
    // reports.
    monitor->candidate = sim.Candidate(vendorId, productId, 1, {port});
    std::lock_guard<std::mutex> lock(Sim().mutex);
    Sim().monitors.push_back(std::move(monitor));
    // Computed under the same lock as the push, so the index is this monitor's position even with
    // concurrent adds.
    return static_cast<int>(Sim().monitors.size()) - 1;
}

ULVEX_SIM_EXPORT long UlvexSimMtpWorkoutFile(int index, unsigned char *bytes, unsigned int capacity)
{
    const auto monitor = Sim().Find(index);
    if (!monitor)
        return -1;
    const std::uint32_t handle = monitor->sim->FindChild(kStorage, monitor->workoutFolder, u"FR.DAT");
    // A zero handle means FindChild found no such file, so Find is skipped.
    const vxsim::SimObject *file = handle ? monitor->sim->Find(handle) : nullptr;
    if (!file)
        return -1;
    // Copies at most capacity bytes but returns the full size, so a call with a null buffer sizes
    // the buffer for the next.
    if (bytes)
        std::memcpy(bytes, file->bytes.data(), std::min<std::size_t>(capacity, file->bytes.size()));
    return static_cast<long>(file->bytes.size());
}

ULVEX_SIM_EXPORT int UlvexSimMtpVendorCallCount(int index)
{
    const auto monitor = Sim().Find(index);
    // 0 for an unknown index, so a loop over the count does nothing.
    return monitor ? static_cast<int>(monitor->sim->VendorLog().size()) : 0;
}

ULVEX_SIM_EXPORT void UlvexSimMtpCheckTransactionIds(int index, int check)
{
    if (const auto monitor = Sim().Find(index))
        monitor->sim->CheckTransactionIds(check != 0);
}

ULVEX_SIM_EXPORT int UlvexSimMtpAnswered(int index, unsigned short code)
{
    const auto monitor = Sim().Find(index);
    if (!monitor)
        return 0;
    const auto log = monitor->sim->OperationLog();
    // Counts logged operations whose response equals code: two of five answered with it gives 2.
    return static_cast<int>(std::count_if(
        log.begin(), log.end(), [code](const vxsim::SimOperation &o) { return o.response == code; }));
}

ULVEX_SIM_EXPORT int UlvexSimMtpResets(int index)
{
    const auto monitor = Sim().Find(index);
    if (!monitor)
        return 0;
    const auto log = monitor->sim->ControlLog();
    // Counts only Device Reset class requests among the control requests.
    return static_cast<int>(std::count_if(log.begin(), log.end(), [](const vxsim::SimControlRequest &r) {
        return r.request == vxmtp::kClassDeviceReset;
    }));
}

// Returns 1 with each non-null out pointer filled, 0 for an unknown monitor or call index; length
// is the full payload size while the copy stops at capacity.
ULVEX_SIM_EXPORT int UlvexSimMtpVendorCall(int index, int call, unsigned short *operation,
                                           unsigned char *data, unsigned int capacity, unsigned int *length)
{
    const auto monitor = Sim().Find(index);
    if (!monitor)
        return 0;
    const auto log = monitor->sim->VendorLog();
    if (call < 0 || static_cast<std::size_t>(call) >= log.size())
        return 0;
    const vxsim::SimVendorCall &entry = log[static_cast<std::size_t>(call)];
    if (operation)
        *operation = entry.op;
    if (data)
        std::memcpy(data, entry.dataOut.data(), std::min<std::size_t>(capacity, entry.dataOut.size()));
    if (length)
        *length = static_cast<unsigned int>(entry.dataOut.size());
    return 1;
}

ULVEX_SIM_EXPORT void *UlvexSimMtpConnect(int index)
{
    const auto monitor = Sim().Find(index);
    // release hands ownership across the C boundary as a raw pointer that UlvexSimMtpDisconnect
    // deletes; null means no such monitor.
    return monitor ? monitor->sim->Connect().release() : nullptr;
}

ULVEX_SIM_EXPORT int UlvexSimMtpBulkOut(void *connection, const unsigned char *data, size_t length,
                                        unsigned int timeoutMs)
{
    auto *transport = static_cast<vxmtp::PtpTransport *>(connection);
    return static_cast<int>(transport->bulkOut(std::span<const std::uint8_t>(data, length), timeoutMs));
}

ULVEX_SIM_EXPORT int UlvexSimMtpBulkIn(void *connection, unsigned char *buffer, size_t capacity,
                                       size_t *received, unsigned int timeoutMs)
{
    auto *transport = static_cast<vxmtp::PtpTransport *>(connection);
    std::size_t got = 0;
    const auto status = transport->bulkIn(std::span<std::uint8_t>(buffer, capacity), got, timeoutMs);
    *received = got;
    return static_cast<int>(status);
}

ULVEX_SIM_EXPORT size_t UlvexSimMtpMaxPacketSize(void *connection)
{
    return static_cast<vxmtp::PtpTransport *>(connection)->maxPacketSize();
}

ULVEX_SIM_EXPORT unsigned char UlvexSimMtpAddress(int index)
{
    const auto monitor = Sim().Find(index);
    return monitor ? monitor->candidate.location.deviceAddress : 0;
}

ULVEX_SIM_EXPORT void UlvexSimMtpDisconnect(void *connection)
{
    // Ends a connection from UlvexSimMtpConnect; each must come here exactly once.
    delete static_cast<vxmtp::PtpTransport *>(connection);
}

ULVEX_SIM_EXPORT int UlvexSimScsiCommandCount(void)
{
    // Locked like every other access to the SCSI log, which SimulatedSgIo appends to.
    std::lock_guard<std::mutex> lock(Sim().mutex);
    return static_cast<int>(Sim().scsi.size());
}

ULVEX_SIM_EXPORT int UlvexSimScsiCommand(int index, unsigned char *cdb, unsigned int *cdbLength,
                                         unsigned char *data, unsigned int capacity, unsigned int *dataLength,
                                         int *toDevice)
{
    std::lock_guard<std::mutex> lock(Sim().mutex);
    if (index < 0 || static_cast<std::size_t>(index) >= Sim().scsi.size())
        return 0;
    const ScsiCall &call = Sim().scsi[static_cast<std::size_t>(index)];
    if (cdb)
        std::memcpy(cdb, call.cdb.data(), call.cdb.size());
    if (cdbLength)
        *cdbLength = static_cast<unsigned int>(call.cdb.size());
    if (data)
        std::memcpy(data, call.data.data(), std::min<std::size_t>(capacity, call.data.size()));
    if (dataLength)
        *dataLength = call.length;
    if (toDevice)
        *toDevice = call.toDevice ? 1 : 0;
    return 1;
}
