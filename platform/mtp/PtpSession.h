// We carry PTP/MTP ourselves on libusb-1.0 (libmtp cannot send a vendor operation with a data phase).
// `PtpCodec` encodes containers and datasets; `PtpSession` runs transactions over the `PtpTransport` seam
// (`bulkOut`, `bulkIn`, `maxPacketSize` of the bulk-in and `maxPacketSizeOut` of the bulk-out endpoint,
// `interruptIn`), with multi-packet data phases, zero-length packets (after a transfer of the host that fills
// its last packet of the bulk-out endpoint's size) and a session that is opened but never closed, so a vendor
// operation's effect outlives one device object. A container whose length field is below 12, beyond what
// arrived, or above the session's limit (64 MiB unless set) fails its transaction before anything is
// collected. A container ends its transfer unless it fills its last packet: bytes behind a shorter one, or a
// container begun in a transfer that ended short and continued in the next, fail the transaction and are
// discarded. One break is a device's way and accepted (libgphoto2's split-header quirk): a data container
// longer than 12 bytes whose first transfer carries its 12-byte header and nothing else continues in the
// following transfers; the session then remembers it and sends its own data phases the same way (the header
// in a transfer of its own, then the payload). Behind a container that fills its last packet the next
// container may follow at once (a device that leaves out the zero-length packet).
// Timeouts by kind of operation (`PtpTimeouts`, `PtpSession::TimeoutFor`): 5 s per transfer for
// GetDeviceInfo, OpenSession and CloseSession (a device that does not answer those at once is not taken for a
// monitor), 20 s for the reads (storage and object lists, datasets, GetObject, property reads), 60 s for
// writes (SendObjectInfo, SendObject, DeleteObject, SetObjectPropValue) and every vendor operation, which a
// monitor may answer only once its flash is written (libmtp and libgphoto2 use 20 to 60 s after start-up).
// Every wait is bounded; the simulated monitor counts the waits of a slow answer (`DelayResponse`) instead of
// sleeping.
// Recovery of a broken transaction. A transaction that ends without a response (a timeout, a stalled pipe, a
// bus error, a malformed or mismatched container; not an unplugged device, not a refusal) still fails, but
// `PtpSession` then brings the device back the still-image class's way, through the transport's control pipe
// (`classRequestOut`/`classRequestIn`/`clearHalt`; libusb control transfers to the interface): a pipe that
// stalled is cleared; Cancel Request (0x64) carries cancellation code 0x4001 and the broken transaction's id;
// Get Device Status (0x67) is polled (up to 8 times, 100 ms apart, reading away whatever the device still
// sends between polls) until it answers OK, the halted endpoints it names being cleared; if the device does
// not take the cancellation or stays busy, Device Reset (0x66) and the same polling follow, and the session
// (which a reset ends) is opened again. While polling, the interrupt endpoint is read for the device's
// CancelTransaction event (50 ms a read, charged to the budget). Then the bulk-in pipe is read empty (the
// late tail of a data phase) and the next transaction goes on with the next transaction id (1 after a reset).
// Every step is charged its worst-case wait (the request's timeout or the pause) against a budget of 20 s
// (`kRecoveryBudgetMs`), so no step waits for ever. A device that does not come back fails the session:
// `Failed()`, not open, and every later transaction fails at once without touching the bus; the device object
// is let go with the operation and the next device check opens the interface afresh. The transport no longer
// clears a halt by itself: the session does, after asking the device.

#pragma once

#include "platform/mtp/PtpCodec.h"
#include "platform/mtp/PtpTransport.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <span>
#include <string_view>
#include <vector>

namespace vxmtp
{
// Direction of a transaction's data phase.
enum class DataPhase
{
    None, // command and response only
    In,   // the device sends data to the host
    Out,  // the host sends data to the device
};

// How a transaction ended. A transaction completed when the transport carried it and the device
// answered with a well-formed response; code is then the device's response code.
struct PtpResult
{
    std::uint16_t op = 0; // the operation the transaction carried
    TransferStatus transport = TransferStatus::Ok;
    bool protocolError = false; // malformed, truncated or mismatched container
    std::uint16_t code = 0;
    std::vector<std::uint32_t> params;

    bool Completed() const { return transport == TransferStatus::Ok && !protocolError && code != 0; }
    bool IsOk() const { return Completed() && code == kRespOk; }
};

// How long the session waits for each transfer of a transaction, by the kind of its operation. A
// device answers the operations of discovery at once, and one that does not is not taken for a
// monitor; writing a file or running a vendor operation may keep its flash busy for many seconds.
struct PtpTimeouts
{
    unsigned startMs = 5000;  // GetDeviceInfo, OpenSession, CloseSession
    unsigned readMs = 20000;  // reading datasets, lists and objects
    unsigned writeMs = 60000; // writing, deleting, setting properties, and every vendor operation
};

// The transaction engine and the operations the program needs, over one PTP interface.
// Thread-safe: one transaction runs at a time. Releasing the object does not close the device's
// session, so that the effect of a vendor operation survives until the next user of the device.
//
// A transaction that broke off before its response (a timeout, a stalled pipe, a malformed or
// mismatched container) still fails, but leaves the device ready for the next one: the session
// sends the still-image class Cancel Request for its transaction id, polls Get Device Status until
// the device answers OK (clearing the halted endpoints it names, and reading away what is still on
// its way in), and falls back to Device Reset, after which it opens its session again. When neither
// brings the device back, within kRecoveryBudgetMs counted in worst-case waits, the session fails:
// IsOpen() is false and every later transaction fails at once without touching the bus, and the
// next device check opens the interface afresh.
//
// Within an open session transaction ids rise with every transaction (GetDeviceInfo included). A
// device that refuses an id (InvalidTransactionID: it counted transactions this object did not
// see) gets ids further on once, then a Device Reset and a new session; a device that lost the
// session (SessionNotOpen) gets it opened again. Either way the transaction is sent once more.
class PtpSession
{
  public:
    // The most a recovery may take: the sum of the timeouts of its requests and of its pauses.
    static constexpr unsigned kRecoveryBudgetMs = 20000;
    static constexpr unsigned kControlTimeoutMs = 500;
    static constexpr unsigned kStatusPollIntervalMs = 100;
    static constexpr unsigned kDrainTimeoutMs = 50;
    static constexpr int kStatusPollsPerStep = 8;

    // How far ids move on when the device refused one.
    static constexpr std::uint32_t kTransactionIdSkip = 10;
    // How long a recovery waits for the device's event about a cancelled transaction.
    static constexpr unsigned kEventTimeoutMs = 50;

    explicit PtpSession(std::unique_ptr<PtpTransport> transport, PtpTimeouts timeouts = {});
    // Every transfer waits timeoutMs, whatever the operation.
    PtpSession(std::unique_ptr<PtpTransport> transport, unsigned timeoutMs);
    PtpSession(const PtpSession &) = delete;
    PtpSession &operator=(const PtpSession &) = delete;

    // One transaction. For DataPhase::Out, *data is sent; for DataPhase::In, *data receives the
    // payload (it is cleared first). data may be null for DataPhase::None.
    PtpResult Transact(std::uint16_t op, std::span<const std::uint32_t> params, DataPhase phase,
                       std::vector<std::uint8_t> *data);

    PtpResult GetDeviceInfo(DeviceInfo &info);
    // Opens session 1. A device that answers SessionAlreadyOpen is treated as open.
    PtpResult OpenSession();
    bool IsOpen() const;
    // Takes over the device's session as another object left it: open, its next transaction id
    // nextTid (0: no session).
    void Resume(std::uint32_t nextTid);
    // The id the next transaction carries inside the open session; 0 when no session is open.
    std::uint32_t NextTransactionId() const;
    // Called after every transaction with NextTransactionId(), so that whoever keeps the session
    // between two objects knows where it stands.
    void SetTransactionListener(std::function<void(std::uint32_t nextTid)> listener);
    // The wait for each transfer of op.
    unsigned TimeoutFor(std::uint16_t op) const;
    // The device sent a data phase with its header in a transfer of its own; the host's data
    // phases then go the same way.
    bool HeadersApart() const;

    // Storage ids whose low 16 bits are 0 (no medium behind them) are left out.
    PtpResult GetStorageIds(std::vector<std::uint32_t> &ids);
    PtpResult GetStorageInfo(std::uint32_t storageId, StorageInfo &info);
    // parent kHandleRoot lists the storage's root.
    PtpResult GetObjectHandles(std::uint32_t storageId, std::uint32_t parent,
                               std::vector<std::uint32_t> &handles);
    PtpResult GetObjectInfo(std::uint32_t handle, ObjectInfo &info);
    PtpResult GetObject(std::uint32_t handle, std::vector<std::uint8_t> &bytes);
    PtpResult DeleteObject(std::uint32_t handle);
    // SendObjectInfo followed directly by SendObject. info's storage id and size are filled in
    // here. newHandle receives the handle the device gave the object as soon as SendObjectInfo
    // succeeded (0 otherwise), so a caller can remove what a failed SendObject left behind.
    PtpResult SendObject(std::uint32_t storageId, std::uint32_t parent, ObjectInfo info,
                         std::span<const std::uint8_t> bytes, std::uint32_t &newHandle);
    PtpResult GetHidden(std::uint32_t handle, bool &hidden);
    PtpResult SetHidden(std::uint32_t handle, bool hidden);
    // Whether the device lets the property of objects of the format be set (GetObjectPropDesc).
    PtpResult PropertySettable(std::uint16_t property, std::uint16_t format, bool &settable);
    // Renames the object through its ObjectFileName property.
    PtpResult SetFileName(std::uint32_t handle, std::u16string_view name);
    // The session gave up on a device that did not recover from a broken transaction.
    bool Failed() const;

    std::size_t MaxPacketSize() const { return m_mps; }

    // The longest container accepted from the device. A container announcing more fails its
    // transaction at once, before anything is collected, so a device whose length field lies (or
    // whose data phase never ends) cannot make the host hold gigabytes. It is far above any file or
    // dataset the program reads.
    static constexpr std::size_t kMaxContainerLength = 64u << 20;
    std::size_t MaxContainerLength() const { return kMaxContainerLength; }

  private:
    PtpResult TransactOnce(std::uint16_t op, std::span<const std::uint32_t> params, DataPhase phase,
                           std::vector<std::uint8_t> *data);
    PtpResult OpenSessionOnce();
    // Device Reset, then a new session; false (and the session failed) when the device did not come back.
    bool ResetAndReopen();
    void ReadCancelEvent();
    void Exchange(std::uint16_t op, std::uint32_t tid, std::span<const std::uint32_t> params, DataPhase phase,
                  std::vector<std::uint8_t> *data, PtpResult &result);
    // Brings the device back after a transaction that broke off; false when it could not.
    bool Recover(std::uint32_t tid);
    bool Charge(unsigned milliseconds);
    bool AwaitReady();
    // Reads away what the device still sends; false when it did not stop within the budget.
    bool Drain(int maxTransfers);
    void ClearHalt(bool bulkIn);
    TransferStatus SendTransfer(std::span<const std::uint8_t> bytes);
    TransferStatus SendContainer(const std::vector<std::uint8_t> &container);
    TransferStatus SendData(std::uint16_t op, std::uint32_t tid, const std::vector<std::uint8_t> &payload);
    // Reads one whole container; false with status/protocolError set when it cannot.
    bool ReadContainer(std::vector<std::uint8_t> &container, PtpResult &result);
    bool ReadTransfer(PtpResult &result, std::size_t &got, bool &endedByFullBuffer);

    std::unique_ptr<PtpTransport> m_transport;
    PtpTimeouts m_timeouts;
    unsigned m_timeoutMs; // of the running transaction
    std::size_t m_mps;
    std::size_t m_mpsOut;
    std::size_t m_chunk;
    std::vector<std::uint8_t> m_pending; // bytes of the next container already received
    // The last transfer into m_pending ended short: nothing more of its bytes will come.
    bool m_pendingEndsTransfer = false;
    bool m_open = false;
    bool m_failed = false;
    bool m_inStalled = false;
    bool m_outStalled = false;
    bool m_headersApart = false;
    bool m_cancelEventRead = true;
    std::function<void(std::uint32_t)> m_listener;
    unsigned m_budgetLeft = 0; // of the running recovery
    std::uint32_t m_nextTid = 1;
    mutable std::recursive_mutex m_mutex;
};
} // namespace vxmtp
