/*
 * Simulates an MTP monitor at the USB transfer level for tests. State holds the storages, objects,
 * session, injected faults and logs under one mutex, and SimTransport hands the host's bulk,
 * interrupt and control transfers to it. Bulk-out bytes gather in rx; Drain cuts out whole
 * containers; OnContainer pairs each command with its data phase; ExecuteCommand and
 * ExecuteStandard answer by queueing packets that BulkIn hands back. SimMtpMonitor's setters
 * script quirks and faults before or between transfers and its getters copy the logs out; Connect,
 * Candidate and SimUsbDevice all open transports through OpenSim on the same shared State.
 */
#include "tests/support/sim_mtp/SimMtpMonitor.h"

#include <algorithm>
#include <atomic>
#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <string_view>

using namespace vxmtp;

namespace vxsim
{
// Every member is read and written with mutex held: the public SimMtpMonitor methods and the
// transfer entry points (BulkOut, BulkIn, ControlOut, ControlIn, InterruptIn, ClearHalt) lock it,
// and the helpers they call assume it is already held.
struct SimMtpMonitor::State
{
    // A command as received, kept until it is answered, possibly across a data phase that arrives
    // in a later container.
    struct Command
    {
        std::uint16_t op = 0;
        std::uint32_t tid = 0;
        std::vector<std::uint32_t> params;
        // Position of this command's entry in operationLog, so that Respond can fill in the
        // response code once the answer is known.
        std::size_t logIndex = 0;
    };
    // A one-shot fault for one operation's data-in phase, consumed the first time SendData sees
    // that operation.
    struct ShortRead
    {
        std::size_t payloadBytes = 0; // packets, for a stalled phase
        bool framed = false;
        bool stalledPackets = false;
    };
    // The object SendObjectInfo just created, waiting for the SendObject that fills in its bytes.
    struct PendingSend
    {
        std::uint32_t handle = 0;
    };

    // Mutable so that the const getters can lock it too.
    mutable std::mutex mutex;
    // Packet size of the bulk-in pipe; it cuts every queued transfer into packets and decides when
    // a zero-length packet must follow.
    std::size_t mps;
    // Packet size of the bulk-out pipe, used only to tell whether a host transfer ended on a full
    // packet; the constructor makes 0 mean the same as mps.
    std::size_t outMps;
    std::uint8_t address = 1;
    DeviceInfo info;
    std::vector<std::pair<std::uint32_t, StorageInfo>> storages;
    std::map<std::uint32_t, SimObject> objects;
    // Handles come from this one counter for both test-added and host-sent objects, so they are
    // never reused within one monitor, even after a delete.
    std::uint32_t nextHandle = 1;
    bool sessionOpen = false;
    bool busy = false;
    // How many more connection attempts OpenSim refuses as busy before it lets one through.
    int busyConnects = 0;
    bool unplugged = false;
    // When set, a transfer that ends on a full packet is not followed by a zero-length packet, so
    // the host must rely on the container length.
    bool omitZlp = false;
    // When false, SendObjectInfo and file-name renames refuse a name already used by another
    // object in the same folder of the same storage.
    bool acceptDuplicates = true;
    bool fileNameWritable = true;
    std::vector<std::uint32_t> shortNameStorages; // storages that take only 8.3 names
    // When set, QueueData sends a data container's header as a transfer of its own, apart from its
    // payload.
    bool headersApart = false;
    // Transaction ids of the session.
    bool checkTids = false;
    std::uint32_t lastTid = 0;                   // the highest id the open session took
    std::optional<std::uint32_t> refusedDataTid; // the data phase of a command refused for its id
    // Responses that take a while.
    std::map<std::uint16_t, unsigned> responseDelays;
    // A response that a DelayResponse setting holds back; BulkIn releases it once reads have
    // waited long enough.
    std::optional<std::vector<std::uint8_t>> heldResponse;
    // Milliseconds still to wait for heldResponse; each timed-out read subtracts its timeout.
    unsigned heldForMs = 0;
    std::vector<unsigned> readTimeouts;
    // The interrupt endpoint.
    std::deque<std::vector<std::uint8_t>> events;
    // When set, a cancel keeps GetDeviceStatus reporting busy until the host reads the cancel
    // event from the interrupt endpoint.
    bool holdCancelUntilEventRead = false;
    bool cancelEventUnread = false;
    std::vector<std::vector<std::uint8_t>> eventsRead;
    // Still-image class state.
    bool wedged = false;
    // Number of GetDeviceStatus queries still to answer busy; ControlIn counts it down by one per
    // query.
    int statusBusyLeft = 0;
    bool haltInOnCancel = false;
    bool inHalted = false;
    std::map<std::uint16_t, std::size_t> stalledPhases;
    bool inDataPhase = false;                       // a paused or late data phase is still going
    std::deque<std::vector<std::uint8_t>> lateTail; // its rest, not yet on its way
    std::size_t tailLeft = 0;                       // packets of the rest not yet read by the host
    std::optional<Command> deferredResponse;        // answered once the rest is read
    // Counts executed commands down to a simulated unplug; zero means no cut is armed.
    int cutCountdown = 0;
    bool cutAfterActing = false;
    std::vector<SimControlRequest> controlLog;

    std::map<std::uint16_t, SimVendorReply> vendorScripts;
    // Per operation, a queue of response codes used one per command in place of the real handling,
    // before any session or vendor check.
    std::map<std::uint16_t, std::deque<std::uint16_t>> scriptedCodes;
    std::map<std::uint16_t, ShortRead> shortReads;
    // Per operation, how many more data-out sends BulkOut fails.
    std::map<std::uint16_t, int> failedSends;

    std::vector<SimVendorCall> vendorLog;
    std::vector<SimOperation> operationLog;
    std::vector<std::vector<std::uint8_t>> outTransfers;
    std::vector<std::vector<std::uint8_t>> inPacketsLog;

    // Host to monitor.
    std::vector<std::uint8_t> rx;
    // The host's container so far filled whole out-packets exactly, so it is only complete once a
    // zero-length transfer arrives.
    bool awaitingZlp = false;
    // A command that takes data, waiting for its data container with the same transaction id.
    std::optional<Command> awaitingData;
    // Cleared by any command other than SendObjectInfo and SendObject, so SendObject only succeeds
    // right after the SendObjectInfo that set it.
    std::optional<PendingSend> pendingSend;
    // Monitor to host.
    std::deque<std::vector<std::uint8_t>> packets;

    // The default device info lists exactly the fourteen operations IsStandard accepts; vendor
    // operations only work once a test scripts them.
    State(std::size_t maxPacket, std::size_t outMaxPacket)
        : mps(maxPacket), outMps(outMaxPacket ? outMaxPacket : maxPacket)
    {
        address = NewAddress();
        info.manufacturer = u"Sim Maker";
        info.model = u"Sim Monitor";
        info.deviceVersion = u"1.0";
        info.serialNumber = u"SIM0001";
        info.vendorExtensionDesc = u"microsoft.com: 1.0";
        info.operationsSupported = {kOpGetDeviceInfo,      kOpOpenSession,       kOpCloseSession,
                                    kOpGetStorageIds,      kOpGetStorageInfo,    kOpGetObjectHandles,
                                    kOpGetObjectInfo,      kOpGetObject,         kOpDeleteObject,
                                    kOpSendObjectInfo,     kOpSendObject,        kOpGetObjectPropDesc,
                                    kOpGetObjectPropValue, kOpSetObjectPropValue};
    }

    // Each monitor (and each plug-in of one) gets an address of its own, as the bus gives them.
    static std::uint8_t NewAddress()
    {
        // Shared across all monitors in the process: the first call gives 1, the 127th gives 127
        // and the 128th wraps back to 1.
        static std::atomic<unsigned> next{0};
        return static_cast<std::uint8_t>(1 + next++ % 127);
    }

    // Operations ExecuteStandard handles itself; anything else is logged as a vendor call and
    // needs a script or a scripted code.
    static bool IsStandard(std::uint16_t op)
    {
        switch (op)
        {
        case kOpGetDeviceInfo:
        case kOpOpenSession:
        case kOpCloseSession:
        case kOpGetStorageIds:
        case kOpGetStorageInfo:
        case kOpGetObjectHandles:
        case kOpGetObjectInfo:
        case kOpGetObject:
        case kOpDeleteObject:
        case kOpSendObjectInfo:
        case kOpSendObject:
        case kOpGetObjectPropDesc:
        case kOpGetObjectPropValue:
        case kOpSetObjectPropValue:
            return true;
        default:
            return false;
        }
    }

    // Operations that expect a data-out container before they can be executed; a vendor operation
    // counts only when its script declares an out phase.
    bool TakesData(std::uint16_t op) const
    {
        if (op == kOpSendObjectInfo || op == kOpSendObject || op == kOpSetObjectPropValue)
            return true;
        const auto it = vendorScripts.find(op);
        return it != vendorScripts.end() && it->second.phase == DataPhase::Out;
    }

    bool HasStorage(std::uint32_t id) const
    {
        return std::any_of(storages.begin(), storages.end(), [&](const auto &s) { return s.first == id; });
    }

    // --- monitor to host ---

    void QueueBytes(const std::vector<std::uint8_t> &bytes, bool endTransfer)
    {
        // With mps 64, a 100-byte transfer becomes packets of 64 and 36 bytes; a 128-byte one
        // becomes two full packets, then the empty one below marks its end.
        for (std::size_t pos = 0; pos < bytes.size(); pos += mps)
            packets.emplace_back(bytes.begin() + pos, bytes.begin() + std::min(bytes.size(), pos + mps));
        if (endTransfer && !omitZlp && bytes.size() % mps == 0)
            packets.emplace_back();
    }

    // The logged response code is set even when the response itself is held back for a delay.
    void Respond(const Command &cmd, std::uint16_t code, const std::vector<std::uint32_t> &params = {})
    {
        std::vector<std::uint8_t> response = EncodeParamContainer(kContainerResponse, code, cmd.tid, params);
        operationLog[cmd.logIndex].response = code;
        // A delay of zero counts as no delay, so DelayResponse(op, 0) switches the delay off.
        const auto delay = responseDelays.find(cmd.op);
        if (delay != responseDelays.end() && delay->second > 0)
        {
            heldResponse = std::move(response);
            heldForMs = delay->second;
            return;
        }
        QueueBytes(response, true);
    }

    // A whole data container, its header in a transfer of its own when the monitor has that quirk.
    void QueueData(const std::vector<std::uint8_t> &container)
    {
        // A container no longer than its header has nothing to split off and is sent whole.
        if (!headersApart || container.size() <= kContainerHeaderSize)
        {
            QueueBytes(container, true);
            return;
        }
        // The header alone is one short packet, which ends that transfer; the payload follows as a
        // transfer of its own with the usual zero-length rule.
        packets.emplace_back(container.begin(), container.begin() + kContainerHeaderSize);
        QueueBytes(std::vector<std::uint8_t>(container.begin() + kContainerHeaderSize, container.end()),
                   true);
    }

    // Sends a data phase; false when an injected short read cut it (no response may follow).
    bool SendData(const Command &cmd, const std::vector<std::uint8_t> &payload)
    {
        // Without an injected fault for this operation the whole container goes out as usual and
        // the caller may respond.
        const auto it = shortReads.find(cmd.op);
        if (it == shortReads.end())
        {
            QueueData(EncodeDataContainer(cmd.op, cmd.tid, payload));
            return true;
        }
        const ShortRead fault = it->second;
        // The fault fires once: erasing it lets the next call of the same operation succeed.
        shortReads.erase(it);
        if (fault.stalledPackets)
        {
            // Whole packets first, then a pause; the rest (its zero-length packet included) comes late.
            const std::vector<std::uint8_t> container = EncodeDataContainer(cmd.op, cmd.tid, payload);
            std::deque<std::vector<std::uint8_t>> all;
            for (std::size_t pos = 0; pos < container.size(); pos += mps)
                all.emplace_back(container.begin() + pos,
                                 container.begin() + std::min(container.size(), pos + mps));
            if (container.size() % mps == 0 && !omitZlp)
                all.emplace_back();
            // Here payloadBytes counts packets. At least one packet is always held back: with a
            // 150-byte container and mps 64 there are three packets (64, 64, 22); asking for 5
            // sends 2 now and keeps the 22-byte one in lateTail.
            const std::size_t now = std::min(fault.payloadBytes, all.size() - 1);
            for (std::size_t i = 0; i < now; ++i)
            {
                packets.push_back(std::move(all.front()));
                all.pop_front();
            }
            lateTail = std::move(all);
            inDataPhase = true;
            // The OK response waits until the host has read every late packet; BulkIn sends it
            // then.
            deferredResponse = cmd;
            return false;
        }
        // A requested length longer than the payload keeps the whole payload.
        const std::size_t keep = std::min(fault.payloadBytes, payload.size());
        const std::vector<std::uint8_t> cut(payload.begin(), payload.begin() + keep);
        // Framed: a complete, smaller container whose length field matches the cut payload,
        // followed by a normal OK response.
        if (fault.framed)
        {
            QueueBytes(EncodeDataContainer(cmd.op, cmd.tid, cut), true);
            return true;
        }
        // Unframed: the header still claims the full length but only keep payload bytes follow, so
        // the host sees fewer bytes than announced and no response.
        std::vector<std::uint8_t> container = EncodeDataContainer(cmd.op, cmd.tid, payload);
        container.resize(kContainerHeaderSize + keep);
        // The transfer ends early: a short packet the host can see, then nothing more.
        QueueBytes(container, false);
        // A cut that ends on a full packet gets an empty packet so the host still sees the
        // transfer end early.
        if (container.size() % mps == 0)
            packets.emplace_back();
        return false;
    }

    // No response follows when SendData reports that a fault cut the data phase.
    void SendDataAndOk(const Command &cmd, const std::vector<std::uint8_t> &payload)
    {
        if (SendData(cmd, payload))
            Respond(cmd, kRespOk);
    }

    // --- host to monitor ---

    void OnOut(std::span<const std::uint8_t> data)
    {
        // Every host transfer is logged as received, the zero-length ones included.
        outTransfers.emplace_back(data.begin(), data.end());
        if (data.empty())
        {
            // A zero-length transfer only matters when it ends a container that filled whole
            // packets; otherwise it is ignored.
            if (awaitingZlp)
            {
                awaitingZlp = false;
                Drain();
            }
            return;
        }
        rx.insert(rx.end(), data.begin(), data.end());
        ContainerHeader h;
        // A transfer that ends with a full packet has not ended yet: wait for the zero-length packet.
        if (DecodeHeader(rx, h) && rx.size() == h.length && h.length % outMps == 0 &&
            data.size() % outMps == 0)
        {
            // With outMps 512, a 1024-byte container sent in one transfer waits here; the
            // container is only acted on after the following empty transfer.
            awaitingZlp = true;
            return;
        }
        Drain();
    }

    // Handles every complete container in rx in order; a partial container stays in rx for the
    // next transfer.
    void Drain()
    {
        ContainerHeader h;
        while (DecodeHeader(rx, h) && rx.size() >= h.length)
        {
            std::vector<std::uint8_t> container(rx.begin(), rx.begin() + h.length);
            rx.erase(rx.begin(), rx.begin() + h.length);
            OnContainer(h, container);
        }
        // Four bytes that do not decode as a header are thrown away, so one bad transfer does not
        // block the ones that follow.
        if (rx.size() >= 4 && !DecodeHeader(rx, h))
            rx.clear(); // garbage
    }

    // Command containers start operations; data containers complete a waiting one; other container
    // types are ignored.
    void OnContainer(const ContainerHeader &h, const std::vector<std::uint8_t> &container)
    {
        // A device caught in a data phase (or wedged) takes nothing new: the command goes unanswered.
        if (wedged || inDataPhase)
        {
            // The command is logged with response code 0, which stays as it is since nothing
            // answers it.
            if (h.type == kContainerCommand)
                operationLog.push_back({h.code, h.transactionId, DecodeParams(container), 0});
            return;
        }
        if (h.type == kContainerCommand)
        {
            // A new command while a data phase was awaited drops the earlier command without any
            // response.
            if (awaitingData)
                awaitingData.reset(); // abandoned by the host
            // Data from a command refused earlier is only skipped until the next command arrives.
            refusedDataTid.reset();
            Command cmd;
            cmd.op = h.code;
            cmd.tid = h.transactionId;
            cmd.params = DecodeParams(container);
            cmd.logIndex = operationLog.size();
            operationLog.push_back({cmd.op, cmd.tid, cmd.params, 0});
            if (sessionOpen && cmd.op != kOpOpenSession)
            {
                // Ids must rise within an open session: after commands with ids 1 and 2, a
                // repeated 2 is refused. OpenSession itself is exempt, and so is every command
                // while no session is open.
                if (checkTids && cmd.tid <= lastTid)
                {
                    // The refused command's data container is still coming, so its id is
                    // remembered to drop it instead of treating it as a new phase.
                    if (TakesData(cmd.op))
                        refusedDataTid = cmd.tid;
                    Respond(cmd, kRespInvalidTransactionId);
                    return;
                }
                // Taken only for accepted commands, so a refused id does not raise the bar.
                lastTid = std::max(lastTid, cmd.tid);
            }
            if (cmd.op != kOpSendObject)
            {
                // SendObject must come directly after SendObjectInfo.
                if (cmd.op != kOpSendObjectInfo)
                    pendingSend.reset();
            }
            // Commands without a data-out phase run at once; the others wait for their data
            // container.
            if (TakesData(cmd.op))
                awaitingData = cmd;
            else
                Execute(cmd, nullptr);
            return;
        }
        if (h.type == kContainerData)
        {
            const std::vector<std::uint8_t> payload(container.begin() + kContainerHeaderSize,
                                                    container.end());
            // The data of a command refused for its transaction id is read and dropped.
            if (refusedDataTid && *refusedDataTid == h.transactionId)
            {
                refusedDataTid.reset();
                return;
            }
            // The data must carry the same transaction id as the waiting command; a mismatch falls
            // through to the vendor-call case below.
            if (awaitingData && awaitingData->tid == h.transactionId)
            {
                const Command cmd = *awaitingData;
                awaitingData.reset();
                Execute(cmd, &payload);
                return;
            }
            // A data phase for an operation the monitor answered at once: keep it with the vendor call.
            if (!vendorLog.empty() && vendorLog.back().transactionId == h.transactionId)
                vendorLog.back().dataOut = payload;
        }
    }

    // Clears the pipes and the transaction in progress but keeps objects, session flag and
    // scripts; later transfers report NoDevice until unplugged is cleared.
    void Unplug()
    {
        unplugged = true;
        packets.clear();
        rx.clear();
        awaitingZlp = false;
        awaitingData.reset();
        pendingSend.reset();
    }

    void Execute(const Command &cmd, const std::vector<std::uint8_t> *dataOut)
    {
        // Only commands that reach Execute count, not those refused for their id or ignored while
        // wedged. CutAtCommand(3, false) unplugs at the third such command without acting on it;
        // with afterActing the command takes effect and its response is then dropped by Unplug.
        if (cutCountdown > 0 && --cutCountdown == 0)
        {
            if (cutAfterActing)
                ExecuteCommand(cmd, dataOut);
            Unplug();
            return;
        }
        ExecuteCommand(cmd, dataOut);
    }

    // except leaves one handle out of the check, so renaming an object to its own name is not seen
    // as a clash.
    bool NameTaken(std::uint32_t storage, std::uint32_t parent, const std::u16string &name,
                   std::uint32_t except = 0) const
    {
        return std::any_of(objects.begin(), objects.end(), [&](const auto &o) {
            return o.first != except && o.second.storageId == storage && o.second.parent == parent &&
                   o.second.name == name;
        });
    }

    // A name a FAT volume without long names can hold: up to eight characters, then optionally a dot
    // and up to three more, none of them a blank, a second dot or a character FAT refuses.
    static bool IsShortName(const std::u16string &name)
    {
        // Only the first dot splits stem from extension; a later dot is not in the allowed set, so
        // "A.B.C" passes the length test but fails in the loop.
        const std::size_t dot = name.find(u'.');
        const std::size_t stem = dot == std::u16string::npos ? name.size() : dot;
        const std::size_t extension = dot == std::u16string::npos ? 0 : name.size() - dot - 1;
        // "REPORT.TXT" passes, as do lowercase letters; "NOTES.HTML" fails on its four-letter
        // extension, "NAME." on its empty one, and an empty name or ".TXT" on the empty stem.
        if (stem == 0 || stem > 8 || extension > 3 || (dot != std::u16string::npos && extension == 0))
            return false;
        for (std::size_t i = 0; i < name.size(); ++i)
        {
            const char16_t c = name[i];
            if (i == dot)
                continue;
            const bool plain = (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') ||
                               (c >= u'0' && c <= u'9') ||
                               std::u16string_view(u"!#$%&'()-@^_`{}~").find(c) != std::u16string_view::npos;
            if (!plain)
                return false;
        }
        return true;
    }

    // Storages not listed in shortNameStorages take any name.
    bool NameFits(std::uint32_t storage, const std::u16string &name) const
    {
        return IsShortName(name) || std::find(shortNameStorages.begin(), shortNameStorages.end(), storage) ==
                                        shortNameStorages.end();
    }

    // Answer order: vendor logging, then a scripted code, then the vendor script, then the session
    // check, then the standard handling.
    void ExecuteCommand(const Command &cmd, const std::vector<std::uint8_t> *dataOut)
    {
        const bool standard = IsStandard(cmd.op);
        if (!standard)
        {
            // Vendor calls are logged before the scripted-code check, so a call answered by a
            // scripted code still appears in vendorLog.
            SimVendorCall call{cmd.op, cmd.tid, cmd.params, dataOut ? *dataOut : std::vector<std::uint8_t>{}};
            vendorLog.push_back(std::move(call));
        }
        // A scripted code wins even over the session check and the operation's own handling, and
        // it sends no data phase.
        auto scripted = scriptedCodes.find(cmd.op);
        if (scripted != scriptedCodes.end() && !scripted->second.empty())
        {
            const std::uint16_t code = scripted->second.front();
            scripted->second.pop_front();
            Respond(cmd, code);
            return;
        }
        if (!standard)
        {
            const auto it = vendorScripts.find(cmd.op);
            if (it == vendorScripts.end())
            {
                Respond(cmd, kRespOperationNotSupported);
                return;
            }
            const SimVendorReply &reply = it->second;
            // Only a successful in-phase sends data; if an injected short read cut it, no response
            // follows.
            if (reply.phase == DataPhase::In && reply.code == kRespOk && !SendData(cmd, reply.dataIn))
                return;
            Respond(cmd, reply.code, reply.params);
            return;
        }
        // GetDeviceInfo and OpenSession are the only standard operations allowed outside a
        // session.
        if (cmd.op != kOpGetDeviceInfo && cmd.op != kOpOpenSession && !sessionOpen)
        {
            Respond(cmd, kRespSessionNotOpen);
            return;
        }
        ExecuteStandard(cmd, dataOut ? *dataOut : std::vector<std::uint8_t>{});
    }

    // Missing parameters read as 0, which the handlers below treat as none or as an invalid value.
    std::uint32_t Param(const Command &cmd, std::size_t i) const
    {
        return i < cmd.params.size() ? cmd.params[i] : 0;
    }

    // Children are collected before recursing because removing them while iterating objects would
    // invalidate the loop; the tree is removed depth-first, the given handle last.
    void RemoveTree(std::uint32_t handle)
    {
        std::vector<std::uint32_t> children;
        for (const auto &[h, o] : objects)
            if (o.parent == handle)
                children.push_back(h);
        for (std::uint32_t c : children)
            RemoveTree(c);
        objects.erase(handle);
    }

    // dataOut is empty for operations without a data-out phase.
    void ExecuteStandard(const Command &cmd, const std::vector<std::uint8_t> &dataOut)
    {
        switch (cmd.op)
        {
        case kOpGetDeviceInfo:
            SendDataAndOk(cmd, EncodeDeviceInfo(info));
            return;
        case kOpOpenSession:
            // Session id 0 is refused; a second OpenSession while open returns the open request's
            // id as its one parameter.
            if (Param(cmd, 0) == 0)
                Respond(cmd, kRespInvalidParameter);
            else if (sessionOpen)
                Respond(cmd, kRespSessionAlreadyOpen, {Param(cmd, 0)});
            else
            {
                sessionOpen = true;
                // A new session restarts the transaction-id check, so id 1 is accepted again.
                lastTid = 0;
                Respond(cmd, kRespOk);
            }
            return;
        case kOpCloseSession:
            sessionOpen = false;
            Respond(cmd, kRespOk);
            return;
        // Ids are listed in the order the storages were added.
        case kOpGetStorageIds: {
            std::vector<std::uint32_t> ids;
            for (const auto &s : storages)
                ids.push_back(s.first);
            PtpWriter w;
            w.U32Array(ids);
            SendDataAndOk(cmd, w.Data());
            return;
        }
        case kOpGetStorageInfo: {
            const auto it = std::find_if(storages.begin(), storages.end(),
                                         [&](const auto &s) { return s.first == Param(cmd, 0); });
            if (it == storages.end())
                Respond(cmd, kRespInvalidStorageId);
            else
                SendDataAndOk(cmd, EncodeStorageInfo(it->second));
            return;
        }
        // The parent parameter 0 lists every object of the storage at any depth; kHandleRoot lists
        // only those whose parent is 0; anything else must be an existing folder.
        case kOpGetObjectHandles: {
            const std::uint32_t storage = Param(cmd, 0);
            const std::uint32_t parent = Param(cmd, 2);
            if (storage != kStorageAll && !HasStorage(storage))
            {
                Respond(cmd, kRespInvalidStorageId);
                return;
            }
            // A file given as parent is refused the same way as a missing handle.
            if (parent != 0 && parent != kHandleRoot &&
                (!objects.count(parent) || !objects.at(parent).folder))
            {
                Respond(cmd, kRespInvalidParentObject);
                return;
            }
            std::vector<std::uint32_t> handles;
            for (const auto &[h, o] : objects)
            {
                if (storage != kStorageAll && o.storageId != storage)
                    continue;
                if (parent == 0 || (parent == kHandleRoot && o.parent == 0) || o.parent == parent)
                    handles.push_back(h);
            }
            PtpWriter w;
            w.U32Array(handles);
            SendDataAndOk(cmd, w.Data());
            return;
        }
        case kOpGetObjectInfo: {
            const auto it = objects.find(Param(cmd, 0));
            if (it == objects.end())
            {
                Respond(cmd, kRespInvalidObjectHandle);
                return;
            }
            const SimObject &o = it->second;
            ObjectInfo oi;
            oi.storageId = o.storageId;
            oi.objectFormat = o.folder ? kFormatAssociation : kFormatUndefined;
            oi.associationType = o.folder ? kAssociationGenericFolder : 0;
            oi.objectCompressedSize = static_cast<std::uint32_t>(o.bytes.size());
            oi.parentObject = o.parent;
            oi.filename = o.name;
            oi.protectionStatus = o.protectionStatus;
            // Every object reports the same fixed modification date.
            oi.dateModified = u"20100101T000000";
            SendDataAndOk(cmd, EncodeObjectInfo(oi));
            return;
        }
        case kOpGetObject: {
            const auto it = objects.find(Param(cmd, 0));
            // Folders have no content to send and are refused like unknown handles.
            if (it == objects.end() || it->second.folder)
                Respond(cmd, kRespInvalidObjectHandle);
            else
                SendDataAndOk(cmd, it->second.bytes);
            return;
        }
        // Deleting a folder removes everything under it as well.
        case kOpDeleteObject: {
            const std::uint32_t handle = Param(cmd, 0);
            if (!objects.count(handle))
            {
                Respond(cmd, kRespInvalidObjectHandle);
                return;
            }
            RemoveTree(handle);
            Respond(cmd, kRespOk);
            return;
        }
        case kOpSendObjectInfo: {
            const std::uint32_t storage = Param(cmd, 0);
            std::uint32_t parent = Param(cmd, 1);
            // The host names the top level by kHandleRoot; objects store it as parent 0 and the
            // response maps it back.
            if (parent == kHandleRoot)
                parent = 0;
            ObjectInfo oi;
            if (!HasStorage(storage))
                Respond(cmd, kRespInvalidStorageId);
            else if (parent != 0 && (!objects.count(parent) || !objects.at(parent).folder))
                Respond(cmd, kRespInvalidParentObject);
            else if (!DecodeObjectInfo(dataOut, oi) || oi.filename.empty() || !NameFits(storage, oi.filename))
                Respond(cmd, kRespInvalidParameter);
            else if (!acceptDuplicates && NameTaken(storage, parent, oi.filename))
                Respond(cmd, kRespGeneralError);
            else
            {
                SimObject o;
                // The object exists, empty, from this point on, even if no SendObject ever
                // follows.
                o.handle = nextHandle++;
                o.storageId = storage;
                o.parent = parent;
                o.folder = oi.objectFormat == kFormatAssociation;
                o.name = oi.filename;
                objects[o.handle] = o;
                pendingSend = PendingSend{o.handle};
                // The response parameters are the storage, the parent as the host names it and the
                // new handle.
                Respond(cmd, kRespOk, {storage, parent == 0 ? kHandleRoot : parent, o.handle});
            }
            return;
        }
        // Sent bytes replace the object's contents; the pending object is used once, so a second
        // SendObject without a new SendObjectInfo is refused.
        case kOpSendObject:
            if (!pendingSend || !objects.count(pendingSend->handle))
                Respond(cmd, kRespNoValidObjectInfo);
            else
            {
                objects[pendingSend->handle].bytes = dataOut;
                pendingSend.reset();
                Respond(cmd, kRespOk);
            }
            return;
        // Only the hidden flag and the file name have descriptions; whether the file name reads as
        // writable follows fileNameWritable.
        case kOpGetObjectPropDesc: {
            const std::uint32_t prop = Param(cmd, 0);
            if (prop == kPropHidden)
                SendDataAndOk(cmd, EncodeObjectPropDesc({kPropHidden, 0x0004, true}));
            else if (prop == kPropObjectFileName)
                SendDataAndOk(cmd, EncodeObjectPropDesc({kPropObjectFileName, 0xFFFF, fileNameWritable}));
            else
                Respond(cmd, kRespObjectPropNotSupported);
            return;
        }
        case kOpGetObjectPropValue:
        case kOpSetObjectPropValue: {
            // File-name renames apply the same checks as SendObjectInfo: writable names,
            // short-name storages and, when duplicates are refused, other objects in the same
            // folder.
            const auto it = objects.find(Param(cmd, 0));
            if (it == objects.end())
                Respond(cmd, kRespInvalidObjectHandle);
            else if (Param(cmd, 1) == kPropObjectFileName && cmd.op == kOpGetObjectPropValue)
            {
                PtpWriter w;
                w.String(it->second.name);
                SendDataAndOk(cmd, w.Data());
            }
            else if (Param(cmd, 1) == kPropObjectFileName)
            {
                PtpReader r(dataOut);
                std::u16string name;
                if (!fileNameWritable)
                    Respond(cmd, kRespAccessDenied);
                else if (!r.String(name) || name.empty() || !NameFits(it->second.storageId, name))
                    Respond(cmd, kRespInvalidParameter);
                else if (!acceptDuplicates &&
                         NameTaken(it->second.storageId, it->second.parent, name, it->first))
                    Respond(cmd, kRespGeneralError);
                else
                {
                    it->second.name = name;
                    Respond(cmd, kRespOk);
                }
            }
            else if (Param(cmd, 1) != kPropHidden)
                Respond(cmd, kRespObjectPropNotSupported);
            else if (cmd.op == kOpGetObjectPropValue)
                SendDataAndOk(cmd, {static_cast<std::uint8_t>(it->second.hidden ? 1 : 0), 0});
            else if (dataOut.size() != 2)
                Respond(cmd, kRespInvalidParameter);
            else
            {
                // The hidden value must be exactly two bytes; any non-zero byte sets it.
                it->second.hidden = dataOut[0] != 0 || dataOut[1] != 0;
                Respond(cmd, kRespOk);
            }
            return;
        }
        default:
            Respond(cmd, kRespOperationNotSupported);
        }
    }

    // Called with the host's bulk-out data; a failed send drops what was being sent.
    TransferStatus BulkOut(std::span<const std::uint8_t> data)
    {
        // Unplugged rejects every transfer before anything is logged.
        std::lock_guard lock(mutex);
        if (unplugged)
            return TransferStatus::NoDevice;
        // A failure is only injected at the start of a data phase: a container is awaited and
        // nothing of it has arrived yet.
        if (!data.empty() && awaitingData && rx.empty())
        {
            const auto it = failedSends.find(awaitingData->op);
            ContainerHeader h;
            // The failed transfer is logged but not received; the waiting command is dropped, so
            // it never gets a response.
            if (it != failedSends.end() && DecodeHeader(data, h) && h.type == kContainerData)
            {
                // Each injected failure is used once; InjectFailedSend called twice fails two
                // sends.
                if (--it->second == 0)
                    failedSends.erase(it);
                outTransfers.emplace_back(data.begin(), data.end());
                awaitingData.reset();
                return TransferStatus::Error;
            }
        }
        OnOut(data);
        return TransferStatus::Ok;
    }

    // Each read hands over whole packets until the buffer is full or a short packet ends the
    // transfer.
    TransferStatus BulkIn(std::span<std::uint8_t> buffer, std::size_t &received, unsigned timeoutMs)
    {
        std::lock_guard lock(mutex);
        received = 0;
        // Every timeout is logged, even for reads that then fail.
        readTimeouts.push_back(timeoutMs);
        if (unplugged)
            return TransferStatus::NoDevice;
        // A halted bulk-in pipe stalls every read until ClearHalt or a device reset.
        if (inHalted)
            return TransferStatus::Stall;
        // A buffer that is not a whole number of packets could overflow on a real bus.
        if (buffer.empty() || buffer.size() % mps != 0)
            return TransferStatus::Error;
        // With DelayResponse(op, 5000) and reads of 2000 ms, the first two reads time out (3000,
        // then 1000 left) and the third delivers; a read whose timeout equals the time left
        // delivers too.
        if (packets.empty() && heldResponse)
        {
            // A response still in the making: a read that gives up first has waited its time.
            if (timeoutMs < heldForMs)
            {
                heldForMs -= timeoutMs;
                return TransferStatus::Timeout;
            }
            QueueBytes(*heldResponse, true);
            heldResponse.reset();
        }
        // An empty queue means a timeout; releasing lateTail here makes its packets available to
        // the next read.
        if (packets.empty())
        {
            // The paused rest of a data phase arrives, but only after the host gave up waiting.
            if (!lateTail.empty())
            {
                tailLeft = lateTail.size();
                for (auto &p : lateTail)
                    packets.push_back(std::move(p));
                lateTail.clear();
            }
            return TransferStatus::Timeout;
        }
        // The buffer is a whole number of packets and no packet exceeds mps, so each packet fits.
        while (!packets.empty() && received < buffer.size())
        {
            const std::vector<std::uint8_t> p = std::move(packets.front());
            packets.pop_front();
            inPacketsLog.push_back(p);
            std::copy(p.begin(), p.end(), buffer.begin() + static_cast<std::ptrdiff_t>(received));
            received += p.size();
            // When the host has read the last late packet the data phase is over, and the deferred
            // OK response is queued behind it.
            if (tailLeft > 0 && --tailLeft == 0)
            {
                inDataPhase = false;
                if (deferredResponse)
                {
                    const Command cmd = *deferredResponse;
                    deferredResponse.reset();
                    Respond(cmd, kRespOk);
                }
            }
            // A short packet, the zero-length one included, ends the transfer.
            if (p.size() < mps)
                break;
        }
        // A transfer whose last packet was full goes on waiting: with the rest of a paused data
        // phase still held back, it times out, and the rest arrives after that.
        if (packets.empty() && !lateTail.empty() && received % mps == 0)
        {
            tailLeft = lateTail.size();
            for (auto &p : lateTail)
                packets.push_back(std::move(p));
            lateTail.clear();
            return TransferStatus::Timeout;
        }
        return TransferStatus::Ok;
    }

    // --- the control pipe ---

    void EndTransaction()
    {
        // Drops everything about the current transaction, but not the packets already queued or
        // lateTail; callers clear those as well when needed.
        awaitingData.reset();
        pendingSend.reset();
        deferredResponse.reset();
        heldResponse.reset();
        refusedDataTid.reset();
        inDataPhase = false;
        // What already left the device (the late rest of a data phase) is still on its way.
        tailLeft = 0;
    }

    // Class requests from host to device; anything but cancel and device reset stalls.
    TransferStatus ControlOut(std::uint8_t request, std::span<const std::uint8_t> data)
    {
        std::lock_guard lock(mutex);
        if (unplugged)
            return TransferStatus::NoDevice;
        controlLog.push_back({request, std::vector<std::uint8_t>(data.begin(), data.end())});
        // A wedged device takes the request, logs it and does nothing.
        if (wedged)
            return TransferStatus::Ok;
        if (request == kClassCancelRequest)
        {
            // The device reports the cancellation on its interrupt endpoint.
            std::uint32_t tid = 0;
            // The transaction id is read little-endian from bytes 2 to 5; a shorter request
            // reports id 0.
            if (data.size() >= 6)
                tid = static_cast<std::uint32_t>(data[2]) | (static_cast<std::uint32_t>(data[3]) << 8) |
                      (static_cast<std::uint32_t>(data[4]) << 16) |
                      (static_cast<std::uint32_t>(data[5]) << 24);
            events.push_back(EncodeParamContainer(kContainerEvent, kEventCancelTransaction, tid, {}));
            cancelEventUnread = true;
            EndTransaction();
            rx.clear();
            awaitingZlp = false;
            // With HaltBulkInOnCancel set, reads stall after a cancel until the host clears the
            // halt.
            if (haltInOnCancel)
                inHalted = true;
            return TransferStatus::Ok;
        }
        // A device reset also closes the session and drops queued packets, the late tail and
        // unread events, but keeps objects and scripts.
        if (request == kClassDeviceReset)
        {
            EndTransaction();
            lateTail.clear();
            packets.clear();
            rx.clear();
            awaitingZlp = false;
            inHalted = false;
            statusBusyLeft = 0;
            sessionOpen = false;
            lastTid = 0;
            events.clear();
            cancelEventUnread = false;
            return TransferStatus::Ok;
        }
        return TransferStatus::Stall;
    }

    // Only GetDeviceStatus is answered; the status is chosen in priority order: wedged, halted,
    // cancel event unread, scripted busy, then OK.
    TransferStatus ControlIn(std::uint8_t request, std::span<std::uint8_t> buffer, std::size_t &received)
    {
        std::lock_guard lock(mutex);
        received = 0;
        if (unplugged)
            return TransferStatus::NoDevice;
        controlLog.push_back({request, {}});
        if (request != kClassGetDeviceStatus)
            return TransferStatus::Stall;
        // A query answered by an earlier case does not use up a scripted busy.
        DeviceStatus status;
        if (wedged)
            status.code = kRespDeviceBusy;
        else if (inHalted)
        {
            status.code = kRespTransactionCancelled;
            status.haltedEndpoints = {0x81};
        }
        else if (holdCancelUntilEventRead && cancelEventUnread)
            status.code = kRespDeviceBusy;
        else if (statusBusyLeft > 0)
        {
            --statusBusyLeft;
            status.code = kRespDeviceBusy;
        }
        else
            status.code = kRespOk;
        const std::vector<std::uint8_t> bytes = EncodeDeviceStatus(status);
        received = std::min(bytes.size(), buffer.size());
        std::copy_n(bytes.begin(), received, buffer.begin());
        return TransferStatus::Ok;
    }

    // Events are handed out one per read, oldest first; with none queued the read times out.
    TransferStatus InterruptIn(std::span<std::uint8_t> buffer, std::size_t &received)
    {
        std::lock_guard lock(mutex);
        received = 0;
        if (unplugged)
            return TransferStatus::NoDevice;
        if (events.empty())
            return TransferStatus::Timeout;
        const std::vector<std::uint8_t> event = std::move(events.front());
        events.pop_front();
        eventsRead.push_back(event);
        ContainerHeader h;
        // Reading the cancel event ends the busy status that HoldCancelUntilEventRead keeps up.
        if (DecodeHeader(event, h) && h.code == kEventCancelTransaction)
            cancelEventUnread = false;
        received = std::min(event.size(), buffer.size());
        std::copy_n(event.begin(), received, buffer.begin());
        return TransferStatus::Ok;
    }

    // Logged as request 0 with one byte telling which pipe: 1 for bulk-in, 0 for bulk-out.
    TransferStatus ClearHalt(bool in)
    {
        std::lock_guard lock(mutex);
        if (unplugged)
            return TransferStatus::NoDevice;
        controlLog.push_back({0, {static_cast<std::uint8_t>(in ? 1 : 0)}});
        // Clearing the bulk-out pipe changes nothing; a wedged device stays halted.
        if (in && !wedged)
            inHalted = false;
        return TransferStatus::Ok;
    }
};

namespace
{
// The transport the code under test drives; each call forwards to State, and only bulkIn passes
// its timeout on.
class SimTransport : public PtpTransport
{
  public:
    // Holding the State by shared pointer keeps a transport working after the SimMtpMonitor that
    // opened it is gone.
    explicit SimTransport(std::shared_ptr<SimMtpMonitor::State> state) : m_state(std::move(state)) {}
    TransferStatus bulkOut(std::span<const std::uint8_t> data, unsigned) override
    {
        return m_state->BulkOut(data);
    }
    TransferStatus bulkIn(std::span<std::uint8_t> buffer, std::size_t &received, unsigned timeoutMs) override
    {
        return m_state->BulkIn(buffer, received, timeoutMs);
    }
    std::size_t maxPacketSize() const override { return m_state->mps; }
    std::size_t maxPacketSizeOut() const override { return m_state->outMps; }
    TransferStatus interruptIn(std::span<std::uint8_t> buffer, std::size_t &received, unsigned) override
    {
        return m_state->InterruptIn(buffer, received);
    }
    TransferStatus classRequestOut(std::uint8_t request, std::span<const std::uint8_t> data,
                                   unsigned) override
    {
        return m_state->ControlOut(request, data);
    }
    TransferStatus classRequestIn(std::uint8_t request, std::span<std::uint8_t> buffer, std::size_t &received,
                                  unsigned) override
    {
        return m_state->ControlIn(request, buffer, received);
    }
    TransferStatus clearHalt(bool bulkInEndpoint, unsigned) override
    {
        return m_state->ClearHalt(bulkInEndpoint);
    }

  private:
    std::shared_ptr<SimMtpMonitor::State> m_state;
};

// Each open starts with empty pipes and no transaction in progress, but the session and the
// objects carry over from earlier connections.
TransferStatus OpenSim(const std::shared_ptr<SimMtpMonitor::State> &state,
                       std::unique_ptr<PtpTransport> &transport)
{
    {
        std::lock_guard lock(state->mutex);
        if (state->unplugged)
            return TransferStatus::NoDevice;
        // A busy monitor refuses every connection until SetBusy(false); busyConnects instead
        // refuses only the next few.
        if (state->busy)
            return TransferStatus::Busy;
        if (state->busyConnects > 0)
        {
            --state->busyConnects;
            return TransferStatus::Busy;
        }
        // A new user of the interface starts with empty pipes.
        state->rx.clear();
        state->packets.clear();
        state->awaitingZlp = false;
        state->awaitingData.reset();
        state->heldResponse.reset();
    }
    // The new transport is built outside the lock.
    transport = std::make_unique<SimTransport>(state);
    return TransferStatus::Ok;
}
} // namespace

// An outMaxPacketSize of 0 gives the bulk-out pipe the same packet size as bulk-in.
SimMtpMonitor::SimMtpMonitor(std::size_t maxPacketSize, std::size_t outMaxPacketSize)
    : m_state(std::make_shared<State>(maxPacketSize, outMaxPacketSize))
{
}

SimMtpMonitor::~SimMtpMonitor() = default;

// Returned by reference so a test can change the device info before the host reads it.
DeviceInfo &SimMtpMonitor::Info()
{
    return m_state->info;
}

// Every storage gets the same fixed capacity and free space; only its id, description and label
// vary.
void SimMtpMonitor::AddStorage(std::uint32_t storageId, std::u16string description,
                               std::u16string volumeLabel)
{
    std::lock_guard lock(m_state->mutex);
    StorageInfo si;
    si.storageType = 3; // fixed RAM
    si.filesystemType = 2;
    si.accessCapability = 0;
    // 8u << 20 is 8 MiB (8388608 bytes), and free space below is half that.
    si.maxCapacity = 8u << 20;
    si.freeSpaceInBytes = 4u << 20;
    si.freeSpaceInObjects = 0xFFFFFFFF;
    si.storageDescription = std::move(description);
    si.volumeLabel = std::move(volumeLabel);
    m_state->storages.emplace_back(storageId, std::move(si));
}

// No check of the storage id or the parent; parent 0 puts the folder at the top level.
std::uint32_t SimMtpMonitor::AddFolder(std::uint32_t storageId, std::uint32_t parent, std::u16string name)
{
    std::lock_guard lock(m_state->mutex);
    SimObject o;
    o.handle = m_state->nextHandle++;
    o.storageId = storageId;
    o.parent = parent;
    o.folder = true;
    o.name = std::move(name);
    m_state->objects[o.handle] = o;
    return o.handle;
}

std::uint32_t SimMtpMonitor::AddFile(std::uint32_t storageId, std::uint32_t parent, std::u16string name,
                                     std::vector<std::uint8_t> bytes, bool hidden)
{
    std::lock_guard lock(m_state->mutex);
    SimObject o;
    o.handle = m_state->nextHandle++;
    o.storageId = storageId;
    o.parent = parent;
    o.name = std::move(name);
    o.bytes = std::move(bytes);
    o.hidden = hidden;
    m_state->objects[o.handle] = o;
    return o.handle;
}

// An unknown handle is ignored.
void SimMtpMonitor::SetProtectionStatus(std::uint32_t handle, std::uint16_t status)
{
    std::lock_guard lock(m_state->mutex);
    const auto it = m_state->objects.find(handle);
    if (it != m_state->objects.end())
        it->second.protectionStatus = status;
}

// Only this one object goes; unlike the DeleteObject operation, anything inside a folder stays.
void SimMtpMonitor::RemoveObject(std::uint32_t handle)
{
    std::lock_guard lock(m_state->mutex);
    m_state->objects.erase(handle);
}

// Returns null for an unknown handle.
const SimObject *SimMtpMonitor::Find(std::uint32_t handle) const
{
    std::lock_guard lock(m_state->mutex);
    const auto it = m_state->objects.find(handle);
    return it == m_state->objects.end() ? nullptr : &it->second;
}

// Returns 0, never a valid handle, when no object matches.
std::uint32_t SimMtpMonitor::FindChild(std::uint32_t storageId, std::uint32_t parent,
                                       const std::u16string &name) const
{
    std::lock_guard lock(m_state->mutex);
    for (const auto &[h, o] : m_state->objects)
        if (o.storageId == storageId && o.parent == parent && o.name == name)
            return h;
    return 0;
}

std::size_t SimMtpMonitor::ObjectCount() const
{
    std::lock_guard lock(m_state->mutex);
    return m_state->objects.size();
}

bool SimMtpMonitor::SessionOpen() const
{
    std::lock_guard lock(m_state->mutex);
    return m_state->sessionOpen;
}

bool SimMtpMonitor::Unplugged() const
{
    std::lock_guard lock(m_state->mutex);
    return m_state->unplugged;
}

void SimMtpMonitor::ScriptVendorOperation(std::uint16_t op, SimVendorReply reply)
{
    std::lock_guard lock(m_state->mutex);
    m_state->vendorScripts[op] = std::move(reply);
}

// Adds times codes behind any already queued for op; times of 0 or less adds none.
void SimMtpMonitor::ScriptResponse(std::uint16_t op, std::uint16_t code, int times)
{
    std::lock_guard lock(m_state->mutex);
    for (int i = 0; i < times; ++i)
        m_state->scriptedCodes[op].push_back(code);
}

// Replaces any fault already set for op, stalled or not.
void SimMtpMonitor::InjectShortRead(std::uint16_t op, std::size_t payloadBytes, bool framed)
{
    std::lock_guard lock(m_state->mutex);
    m_state->shortReads[op] = State::ShortRead{payloadBytes, framed};
}

void SimMtpMonitor::InjectFailedSend(std::uint16_t op)
{
    std::lock_guard lock(m_state->mutex);
    ++m_state->failedSends[op];
}

void SimMtpMonitor::SetUnplugged(bool unplugged)
{
    std::lock_guard lock(m_state->mutex);
    m_state->unplugged = unplugged;
}

void SimMtpMonitor::OmitZeroLengthPackets(bool omit)
{
    std::lock_guard lock(m_state->mutex);
    m_state->omitZlp = omit;
}

void SimMtpMonitor::SendHeadersApart(bool apart)
{
    std::lock_guard lock(m_state->mutex);
    m_state->headersApart = apart;
}

void SimMtpMonitor::CheckTransactionIds(bool check)
{
    std::lock_guard lock(m_state->mutex);
    m_state->checkTids = check;
}

// Only raises lastTid, so later commands must carry higher ids when the id check is on.
void SimMtpMonitor::AdvanceTransactionIds(std::uint32_t tid)
{
    std::lock_guard lock(m_state->mutex);
    m_state->lastTid = std::max(m_state->lastTid, tid);
}

// A delay of 0 switches it off.
void SimMtpMonitor::DelayResponse(std::uint16_t op, unsigned ms)
{
    std::lock_guard lock(m_state->mutex);
    m_state->responseDelays[op] = ms;
}

void SimMtpMonitor::HoldCancelUntilEventRead(bool hold)
{
    std::lock_guard lock(m_state->mutex);
    m_state->holdCancelUntilEventRead = hold;
}

// Plugs the monitor back in as a new device: transaction, pipes, events, halt and session are
// reset and a new address is taken, while objects, storages and scripts stay.
void SimMtpMonitor::Replug()
{
    std::lock_guard lock(m_state->mutex);
    State &s = *m_state;
    s.Unplug();
    s.EndTransaction();
    s.lateTail.clear();
    s.events.clear();
    s.cancelEventUnread = false;
    s.inHalted = false;
    s.sessionOpen = false;
    s.lastTid = 0;
    s.unplugged = false;
    s.address = State::NewAddress();
}

std::uint8_t SimMtpMonitor::DeviceAddress() const
{
    std::lock_guard lock(m_state->mutex);
    return m_state->address;
}

std::vector<std::vector<std::uint8_t>> SimMtpMonitor::EventsRead() const
{
    std::lock_guard lock(m_state->mutex);
    return m_state->eventsRead;
}

std::vector<unsigned> SimMtpMonitor::ReadTimeouts() const
{
    std::lock_guard lock(m_state->mutex);
    return m_state->readTimeouts;
}

void SimMtpMonitor::SetBusy(bool busy)
{
    std::lock_guard lock(m_state->mutex);
    m_state->busy = busy;
}

void SimMtpMonitor::SetBusyForConnects(int connects)
{
    std::lock_guard lock(m_state->mutex);
    m_state->busyConnects = connects;
}

// Reuses the short-read slot: packets is the number of whole packets sent before the pause.
void SimMtpMonitor::InjectStalledDataPhase(std::uint16_t op, std::size_t packets)
{
    std::lock_guard lock(m_state->mutex);
    m_state->shortReads[op] = State::ShortRead{packets, false, true};
}

// Sets the count rather than adding to it.
void SimMtpMonitor::ScriptStatusBusy(int times)
{
    std::lock_guard lock(m_state->mutex);
    m_state->statusBusyLeft = times;
}

void SimMtpMonitor::HaltBulkInOnCancel(bool halt)
{
    std::lock_guard lock(m_state->mutex);
    m_state->haltInOnCancel = halt;
}

// Unwedging drops the transaction in progress and both pipes, so the host starts from empty
// queues.
void SimMtpMonitor::SetWedged(bool wedged)
{
    std::lock_guard lock(m_state->mutex);
    m_state->wedged = wedged;
    if (!wedged)
    {
        m_state->EndTransaction();
        m_state->packets.clear();
        m_state->rx.clear();
    }
}

// nth 0 disarms the cut.
void SimMtpMonitor::CutAtCommand(int nth, bool afterActing)
{
    std::lock_guard lock(m_state->mutex);
    m_state->cutCountdown = nth;
    m_state->cutAfterActing = afterActing;
}

void SimMtpMonitor::AcceptDuplicateNames(bool accept)
{
    std::lock_guard lock(m_state->mutex);
    m_state->acceptDuplicates = accept;
}

// Storages can be added more than once; the check only asks whether the id is listed.
void SimMtpMonitor::RequireShortNames(std::uint32_t storageId)
{
    std::lock_guard lock(m_state->mutex);
    m_state->shortNameStorages.push_back(storageId);
}

void SimMtpMonitor::SetFileNameWritable(bool writable)
{
    std::lock_guard lock(m_state->mutex);
    m_state->fileNameWritable = writable;
}

std::vector<SimControlRequest> SimMtpMonitor::ControlLog() const
{
    std::lock_guard lock(m_state->mutex);
    return m_state->controlLog;
}

// Only direct children; parent 0 means the top level, not every object.
std::vector<SimObject> SimMtpMonitor::Children(std::uint32_t storageId, std::uint32_t parent) const
{
    std::lock_guard lock(m_state->mutex);
    std::vector<SimObject> out;
    for (const auto &[h, o] : m_state->objects)
        if (o.storageId == storageId && o.parent == parent)
            out.push_back(o);
    return out;
}

std::vector<SimVendorCall> SimMtpMonitor::VendorLog() const
{
    std::lock_guard lock(m_state->mutex);
    return m_state->vendorLog;
}

std::vector<SimOperation> SimMtpMonitor::OperationLog() const
{
    std::lock_guard lock(m_state->mutex);
    return m_state->operationLog;
}

std::vector<std::vector<std::uint8_t>> SimMtpMonitor::OutTransfers() const
{
    std::lock_guard lock(m_state->mutex);
    return m_state->outTransfers;
}

std::vector<std::vector<std::uint8_t>> SimMtpMonitor::InPackets() const
{
    std::lock_guard lock(m_state->mutex);
    return m_state->inPacketsLog;
}

// Clears only what was logged; objects, scripts and session stay.
void SimMtpMonitor::ClearLogs()
{
    std::lock_guard lock(m_state->mutex);
    m_state->vendorLog.clear();
    m_state->operationLog.clear();
    m_state->outTransfers.clear();
    m_state->inPacketsLog.clear();
    m_state->controlLog.clear();
    m_state->eventsRead.clear();
    m_state->readTimeouts.clear();
}

// Returns null whenever OpenSim refuses, whether busy or unplugged.
std::unique_ptr<PtpTransport> SimMtpMonitor::Connect()
{
    std::unique_ptr<PtpTransport> transport;
    OpenSim(m_state, transport);
    return transport;
}

// The candidate's open shares this monitor's State, so several candidates and connections all
// reach the same device.
MtpDeviceCandidate SimMtpMonitor::Candidate(std::uint16_t vendorId, std::uint16_t productId, std::uint8_t bus,
                                            std::vector<std::uint8_t> ports)
{
    MtpDeviceCandidate c;
    c.location.vendorId = vendorId;
    c.location.productId = productId;
    c.location.busNumber = bus;
    c.location.portNumbers = std::move(ports);
    // The address is taken now; a later Replug gives the monitor a new address that this candidate
    // does not carry.
    c.location.deviceAddress = DeviceAddress();
    std::shared_ptr<State> state = m_state;
    c.open = [state](std::unique_ptr<PtpTransport> &transport) { return OpenSim(state, transport); };
    return c;
}

// The wrapper only applies to successful opens that produced a transport; failures pass their
// status through unchanged.
MtpDeviceCandidate WrapTransports(
    MtpDeviceCandidate candidate,
    std::function<std::unique_ptr<PtpTransport>(std::unique_ptr<PtpTransport>)> wrap)
{
    candidate.open = [open = std::move(candidate.open),
                      wrap = std::move(wrap)](std::unique_ptr<PtpTransport> &transport) {
        const TransferStatus status = open(transport);
        if (status == TransferStatus::Ok && transport)
            transport = wrap(std::move(transport));
        return status;
    };
    return candidate;
}
// The first byte is the total length: 2 leading bytes, 7 characters of 2 bytes each and 2 trailing
// bytes give 18.
std::vector<std::uint8_t> MsOsStringDescriptor(std::uint8_t vendorCode)
{
    std::vector<std::uint8_t> d = {18, 3};
    for (const char c : std::string("MSFT100"))
    {
        d.push_back(static_cast<std::uint8_t>(c));
        d.push_back(0);
    }
    d.push_back(vendorCode);
    d.push_back(0);
    return d;
}

// The total length is 16 header bytes plus 24 per function, written into the first two bytes low
// byte first: two functions give 64.
std::vector<std::uint8_t> CompatIdDescriptor(
    const std::vector<std::pair<std::uint8_t, std::string>> &functions)
{
    const std::uint32_t length = static_cast<std::uint32_t>(16 + 24 * functions.size());
    std::vector<std::uint8_t> d = {static_cast<std::uint8_t>(length),
                                   static_cast<std::uint8_t>(length >> 8),
                                   0,
                                   0,
                                   0x00,
                                   0x01,
                                   0x04,
                                   0x00,
                                   static_cast<std::uint8_t>(functions.size()),
                                   0,
                                   0,
                                   0,
                                   0,
                                   0,
                                   0,
                                   0};
    // Each section's first byte is taken from the pair; the id is cut to 8 bytes, and shorter ids
    // leave zeros after them.
    for (const auto &[first, id] : functions)
    {
        std::vector<std::uint8_t> section(24, 0);
        section[0] = first;
        section[1] = 1;
        std::copy_n(id.begin(), std::min<std::size_t>(id.size(), 8), section.begin() + 2);
        d.insert(d.end(), section.begin(), section.end());
    }
    return d;
}

// A device given no interfaces gets one default interface backed by the monitor.
SimUsbDevice::SimUsbDevice(SimMtpMonitor &monitor, SimUsbDescriptors descriptors)
    : m_monitor(monitor), m_descriptors(std::move(descriptors))
{
    if (m_descriptors.interfaces.empty())
    {
        UsbInterfaceSetting s;
        s.cls = 0xFF;
        s.subClass = 0xFF;
        s.stringIndex = 4;
        s.endpoints = MtpEndpoints{0x81, 0x02, 0x83, 512};
        m_descriptors.interfaces.push_back(s);
    }
}

bool SimUsbDevice::Ids(std::uint16_t &vendorId, std::uint16_t &productId)
{
    vendorId = m_descriptors.vendorId;
    productId = m_descriptors.productId;
    return true;
}

UsbLocation SimUsbDevice::Location()
{
    return UsbLocation{m_descriptors.vendorId, m_descriptors.productId, m_descriptors.bus,
                       m_descriptors.ports};
}

bool SimUsbDevice::Interfaces(std::vector<UsbInterfaceSetting> &settings)
{
    settings = m_descriptors.interfaces;
    return true;
}

// opens counts every call of ReadString, ControlIn and OpenInterface; an index with no string
// reads as an empty string.
std::string SimUsbDevice::ReadString(std::uint8_t index)
{
    ++opens;
    stringsRead.push_back(index);
    const auto it = m_descriptors.strings.find(index);
    return it == m_descriptors.strings.end() ? std::string() : it->second;
}

// Only two requests are answered: the one standard request matching the value and index tested
// first, with osString, and the vendor request using the device's vendorCode with index 4, with
// compatId; anything else, or an empty answer, fails.
bool SimUsbDevice::ControlIn(std::uint8_t requestType, std::uint8_t request, std::uint16_t value,
                             std::uint16_t index, std::vector<std::uint8_t> &data)
{
    ++opens;
    // Logged as request in the high byte and the low byte of index: request 6 with index 0 logs
    // 0x0600.
    controlRequests.push_back(static_cast<std::uint16_t>((request << 8) | (index & 0xFF)));
    const std::vector<std::uint8_t> *answer = nullptr;
    if (requestType == 0x80 && request == 6 && value == 0x03EE && index == 0)
        answer = &m_descriptors.osString;
    else if (requestType == 0xC0 && request == m_descriptors.vendorCode && value == 0 && index == 4)
        answer = &m_descriptors.compatId;
    if (!answer || answer->empty())
        return false; // stalled
    // The caller's buffer size caps the answer: a buffer of 10 bytes gets only the first 10.
    data.assign(answer->begin(), answer->begin() + std::min(answer->size(), data.size()));
    return true;
}

// Every interface setting opens the same monitor; a refused connection is reported as Busy
// whatever the reason.
TransferStatus SimUsbDevice::OpenInterface(const UsbInterfaceSetting &,
                                           std::unique_ptr<PtpTransport> &transport)
{
    ++opens;
    transport = m_monitor.Connect();
    return transport ? TransferStatus::Ok : TransferStatus::Busy;
}
} // namespace vxsim
