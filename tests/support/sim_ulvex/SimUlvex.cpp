/*
 * Loads the test build of the Ulvex library with dlopen and looks up its C control entry points
 * into an Entries table, treating the library as not loaded unless every one is found.
 * AddMtpMonitor adds a monitor in the library and records it in a shared Listed list. A device
 * source installed in the program's MTP discovery turns that list into candidates whose open
 * callback connects to the library-side monitor and wraps the connection in a BridgeTransport. The
 * query methods read the library's logs back with two calls per entry: one for the size, one for
 * the bytes. The destructor removes the device source before resetting and unloading the library.
 */
#include "tests/support/sim_ulvex/SimUlvex.h"

#include "platform/mtp/MtpDeviceManager.h"
#include "platform/mtp/PtpTransport.h"
#include "tests/support/sim_ulvex/SimUlvexControl.h"

#include <algorithm>
#include <dlfcn.h>

namespace vxtest
{
// Function pointers into the loaded library; decltype takes each type from SimUlvexControl.h, so a
// changed signature there fails to compile here rather than at call time.
struct SimUlvexLibrary::Entries
{
    decltype(&UlvexSimReset) reset = nullptr;
    decltype(&UlvexSimAddMtpMonitor) addMtpMonitor = nullptr;
    decltype(&UlvexSimMtpWorkoutFile) mtpWorkoutFile = nullptr;
    decltype(&UlvexSimMtpVendorCallCount) mtpVendorCallCount = nullptr;
    decltype(&UlvexSimMtpVendorCall) mtpVendorCall = nullptr;
    decltype(&UlvexSimMtpConnect) mtpConnect = nullptr;
    decltype(&UlvexSimMtpBulkOut) mtpBulkOut = nullptr;
    decltype(&UlvexSimMtpBulkIn) mtpBulkIn = nullptr;
    decltype(&UlvexSimMtpMaxPacketSize) mtpMaxPacketSize = nullptr;
    decltype(&UlvexSimMtpDisconnect) mtpDisconnect = nullptr;
    decltype(&UlvexSimMtpAddress) mtpAddress = nullptr;
    decltype(&UlvexSimMtpCheckTransactionIds) mtpCheckTransactionIds = nullptr;
    decltype(&UlvexSimMtpAnswered) mtpAnswered = nullptr;
    decltype(&UlvexSimMtpResets) mtpResets = nullptr;
    decltype(&UlvexSimScsiCommandCount) scsiCommandCount = nullptr;
    decltype(&UlvexSimScsiCommand) scsiCommand = nullptr;
    decltype(&UlvexSimScsiRefuse) scsiRefuse = nullptr;

    // True only when all seventeen lookups succeeded, so any other method may call any entry once
    // m_module is set.
    bool Complete() const
    {
        return reset && addMtpMonitor && mtpWorkoutFile && mtpVendorCallCount && mtpVendorCall &&
               mtpConnect && mtpBulkOut && mtpBulkIn && mtpMaxPacketSize && mtpDisconnect && mtpAddress &&
               mtpCheckTransactionIds && mtpAnswered && mtpResets && scsiCommandCount && scsiCommand &&
               scsiRefuse;
    }
};

namespace
{
// The program's end of a connection to one of the library's monitors.
class BridgeTransport : public vxmtp::PtpTransport
{
  public:
    // Takes ownership of a connection from mtpConnect; the entries are held by reference, so the
    // transport must be destroyed before the SimUlvexLibrary that owns them.
    BridgeTransport(const SimUlvexLibrary::Entries &entries, void *connection)
        : m_entries(entries), m_connection(connection)
    {
    }
    // Hands the connection back so the library deletes its own transport object.
    ~BridgeTransport() override { m_entries.mtpDisconnect(m_connection); }
    vxmtp::TransferStatus bulkOut(std::span<const std::uint8_t> data, unsigned timeoutMs) override
    {
        // The library returns the same TransferStatus cast to int, so casting back restores the
        // value.
        return static_cast<vxmtp::TransferStatus>(
            m_entries.mtpBulkOut(m_connection, data.data(), data.size(), timeoutMs));
    }
    vxmtp::TransferStatus bulkIn(std::span<std::uint8_t> buffer, std::size_t &received,
                                 unsigned timeoutMs) override
    {
        std::size_t got = 0;
        // The library writes the count through a pointer to its own size_t; it is copied into
        // received whatever the status.
        const int status = m_entries.mtpBulkIn(m_connection, buffer.data(), buffer.size(), &got, timeoutMs);
        received = got;
        return static_cast<vxmtp::TransferStatus>(status);
    }
    std::size_t maxPacketSize() const override { return m_entries.mtpMaxPacketSize(m_connection); }

  private:
    const SimUlvexLibrary::Entries &m_entries;
    void *m_connection;
};

template <class F> void Resolve(void *module, F &entry, const char *name)
{
    // dlsym yields null for a missing symbol, which Complete catches afterwards.
    entry = reinterpret_cast<F>(::dlsym(module, name));
}
} // namespace

SimUlvexLibrary::SimUlvexLibrary()
    : m_entries(std::make_unique<Entries>()), m_path("VORMATIK_ULVEX_LIBRARY", ULVEX_SIM_LIBRARY_PATH),
      m_listed(std::make_shared<std::vector<Listed>>())
{
    // RTLD_NOW resolves all of the library's symbols here, so an unresolvable one fails now;
    // RTLD_LOCAL keeps its symbols from resolving libraries loaded later.
    m_module = ::dlopen(ULVEX_SIM_LIBRARY_PATH, RTLD_NOW | RTLD_LOCAL);
    // Not loaded: Loaded is false and every query returns an empty or zero result.
    if (!m_module)
        return;
    Entries &e = *m_entries;
    Resolve(m_module, e.reset, "UlvexSimReset");
    Resolve(m_module, e.addMtpMonitor, "UlvexSimAddMtpMonitor");
    Resolve(m_module, e.mtpWorkoutFile, "UlvexSimMtpWorkoutFile");
    Resolve(m_module, e.mtpVendorCallCount, "UlvexSimMtpVendorCallCount");
    Resolve(m_module, e.mtpVendorCall, "UlvexSimMtpVendorCall");
    Resolve(m_module, e.mtpConnect, "UlvexSimMtpConnect");
    Resolve(m_module, e.mtpBulkOut, "UlvexSimMtpBulkOut");
    Resolve(m_module, e.mtpBulkIn, "UlvexSimMtpBulkIn");
    Resolve(m_module, e.mtpMaxPacketSize, "UlvexSimMtpMaxPacketSize");
    Resolve(m_module, e.mtpDisconnect, "UlvexSimMtpDisconnect");
    Resolve(m_module, e.mtpAddress, "UlvexSimMtpAddress");
    Resolve(m_module, e.mtpCheckTransactionIds, "UlvexSimMtpCheckTransactionIds");
    Resolve(m_module, e.mtpAnswered, "UlvexSimMtpAnswered");
    Resolve(m_module, e.mtpResets, "UlvexSimMtpResets");
    Resolve(m_module, e.scsiCommandCount, "UlvexSimScsiCommandCount");
    Resolve(m_module, e.scsiCommand, "UlvexSimScsiCommand");
    Resolve(m_module, e.scsiRefuse, "UlvexSimScsiRefuse");
    // A partial table would leave null pointers to call, so the library is unloaded and the object
    // acts as not loaded.
    if (!e.Complete())
    {
        ::dlclose(m_module);
        m_module = nullptr;
        return;
    }
    // Starts with no monitors, no recorded SCSI commands and no refusal, whatever an earlier test
    // left in the library.
    e.reset();
    // The source holds a raw pointer to the table, valid because the destructor clears the source
    // first, and a shared copy of the list that lives as long as the lambda.
    const Entries *entries = m_entries.get();
    std::shared_ptr<std::vector<Listed>> listed = m_listed;
    // The list is read at each discovery, so monitors added after construction appear on the next
    // scan.
    vxmtp::SetDeviceSource([entries, listed] {
        std::vector<vxmtp::MtpDeviceCandidate> candidates;
        for (const Listed &monitor : *listed)
        {
            vxmtp::MtpDeviceCandidate candidate;
            candidate.location.vendorId = monitor.vendorId;
            candidate.location.productId = monitor.productId;
            // Bus 1 and the port match the candidate the library builds for the same monitor, so
            // both discoveries report one location.
            candidate.location.busNumber = 1;
            candidate.location.portNumbers = {monitor.port};
            // The address too: both sides of the library continue the monitor's one session.
            candidate.location.deviceAddress = monitor.address;
            const int index = monitor.index;
            candidate.open = [entries, index](std::unique_ptr<vxmtp::PtpTransport> &transport) {
                // No connection: the monitor was taken off (or pulled out) in the library.
                void *connection = entries->mtpConnect(index);
                if (!connection)
                    return vxmtp::TransferStatus::NoDevice;
                transport = std::make_unique<BridgeTransport>(*entries, connection);
                return vxmtp::TransferStatus::Ok;
            };
            candidates.push_back(std::move(candidate));
        }
        return candidates;
    });
}

SimUlvexLibrary::~SimUlvexLibrary()
{
    if (!m_module)
        return;
    // Removed first, so the program's discovery can no longer reach entries of a library about to
    // be unloaded.
    vxmtp::SetDeviceSource({});
    m_entries->reset();
    ::dlclose(m_module);
}

bool SimUlvexLibrary::Loaded() const
{
    return m_module != nullptr;
}

std::string SimUlvexLibrary::Path()
{
    return ULVEX_SIM_LIBRARY_PATH;
}

int SimUlvexLibrary::AddMtpMonitor(std::uint16_t vendorId, std::uint16_t productId, const std::string &serial,
                                   const std::string &firmwareVersion, std::uint8_t port,
                                   const std::vector<std::uint8_t> &workout)
{
    if (!m_module)
        return -1;
    // The library's index is the monitor's position in its list; every query below takes it.
    const int index =
        m_entries->addMtpMonitor(vendorId, productId, serial.c_str(), firmwareVersion.c_str(), port,
                                 workout.data(), static_cast<unsigned int>(workout.size()));
    // The address is read back from the library so the program's candidate carries the same one.
    m_listed->push_back({index, vendorId, productId, port, m_entries->mtpAddress(index)});
    return index;
}

std::vector<std::uint8_t> SimUlvexLibrary::MtpWorkoutFile(int monitor) const
{
    if (!m_module)
        return {};
    // With no buffer the call only returns the file size, or -1 for a missing monitor or file; 0
    // or less gives an empty vector.
    const long length = m_entries->mtpWorkoutFile(monitor, nullptr, 0);
    if (length <= 0)
        return {};
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(length));
    m_entries->mtpWorkoutFile(monitor, bytes.data(), static_cast<unsigned int>(bytes.size()));
    return bytes;
}

std::vector<SimUlvexLibrary::VendorCall> SimUlvexLibrary::MtpVendorCalls(int monitor) const
{
    std::vector<VendorCall> calls;
    if (!m_module)
        return calls;
    // Per call, the first query fills the operation and the payload length, and the second copies
    // that many bytes; a 6-byte payload gives length 6 and a 6-byte data vector.
    for (int i = 0; i < m_entries->mtpVendorCallCount(monitor); ++i)
    {
        VendorCall call;
        unsigned int length = 0;
        m_entries->mtpVendorCall(monitor, i, &call.operation, nullptr, 0, &length);
        call.data.resize(length);
        m_entries->mtpVendorCall(monitor, i, &call.operation, call.data.data(), length, &length);
        calls.push_back(std::move(call));
    }
    return calls;
}

void SimUlvexLibrary::CheckMtpTransactionIds(int monitor)
{
    // Passes 1, which turns the check on; this class has no call that turns it off.
    if (m_module)
        m_entries->mtpCheckTransactionIds(monitor, 1);
}

int SimUlvexLibrary::MtpOperationsAnswered(int monitor, std::uint16_t code) const
{
    return m_module ? m_entries->mtpAnswered(monitor, code) : 0;
}

int SimUlvexLibrary::MtpResets(int monitor) const
{
    return m_module ? m_entries->mtpResets(monitor) : 0;
}

void SimUlvexLibrary::RefuseScsi(int error)
{
    if (m_module)
        m_entries->scsiRefuse(error);
}

std::vector<SimUlvexLibrary::ScsiCommand> SimUlvexLibrary::ScsiCommands() const
{
    std::vector<ScsiCommand> commands;
    if (!m_module)
        return commands;
    for (int i = 0; i < m_entries->scsiCommandCount(); ++i)
    {
        ScsiCommand command;
        unsigned char cdb[16] = {};
        unsigned int cdbLength = 0;
        int toDevice = 0;
        m_entries->scsiCommand(i, cdb, &cdbLength, nullptr, 0, &command.length, &toDevice);
        // The copy is clamped to the 16-byte buffer whatever length the library reports.
        command.cdb.assign(cdb, cdb + std::min<unsigned int>(cdbLength, sizeof cdb));
        command.toDevice = toDevice != 0;
        // Only transfers to the device carry recorded bytes; for reads, length is kept and data
        // stays empty.
        if (command.toDevice)
        {
            command.data.resize(command.length);
            m_entries->scsiCommand(i, cdb, &cdbLength, command.data.data(), command.length, &command.length,
                                   &toDevice);
        }
        commands.push_back(std::move(command));
    }
    return commands;
}
} // namespace vxtest
