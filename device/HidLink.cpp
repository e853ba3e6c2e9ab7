// The link of a HID monitor: its 880-byte record block stands for the file, and it takes back the
// 220-byte header block. Every exchange opens the first monitor with the IDs afresh, so the one
// answering is asked who it is before anything is read from it or written to it.

#include "device/MonitorLink.h"

#include "device/DeviceCommandSession.h"
#include "device/SupportedDevices.h"

#include <algorithm>

namespace
{
bool SameIds(const char *vendor, const char *product, const SupportedDeviceEntry &entry)
{
    return HexToU16(vendor) == HexToU16(entry.szVendorId) && HexToU16(product) == HexToU16(entry.szProductId);
}

class HidLink final : public MonitorLink
{
  public:
    explicit HidLink(const ConnectedMonitor &monitor)
        : m_session(monitor.hidSession), m_owner(monitor.ownerIdentity)
    {
    }

    Fetched Fetch(std::vector<std::uint8_t> &image) override
    {
        if (!m_session)
            return Fetched::Unavailable;
        std::uint16_t state = 0;
        const std::optional<std::string> identity = ReadMonitorIdentity(*m_session, &state);
        if (!identity)
            return state == DeviceCommandSession::kBusy ? Fetched::Unavailable : Fetched::Failed;
        if (*identity != m_owner)
            return Fetched::WrongMonitor;
        std::size_t length = 0;
        if (!m_session->ReadRecordBlock(image, length))
            return m_session->GetState() == DeviceCommandSession::kBusy ? Fetched::Unavailable
                                                                        : Fetched::Failed;
        image.resize(length);
        return Fetched::Whole;
    }

    // The block goes to the monitor answering now only when it is the owner's (the user's may have
    // been swapped for another since the read).
    Stored Store(std::span<const std::uint8_t> bytes, Place) override
    {
        if (!m_session)
            return Stored::Failed;
        const std::optional<std::string> identity = ReadMonitorIdentity(*m_session);
        if (!identity)
            return Stored::Untouched;
        if (*identity != m_owner)
            return Stored::WrongMonitor;
        // The monitor takes the header block; a longer image is its header block and records.
        const std::size_t length = std::min(bytes.size(), DeviceCommandSession::kRecordBlockWriteLength);
        return m_session->WriteRecordBlock(bytes.data(), length) ? Stored::Written : Stored::Failed;
    }

    bool ReadBack(std::vector<std::uint8_t> &bytes) override
    {
        std::size_t length = 0;
        return m_session && m_session->ReadRecordBlock(bytes, length);
    }

    std::optional<DeviceLanguageList> Languages(const FirmwareVersion &firmware) override
    {
        char vendor[5]{}, product[5]{};
        if (m_session && m_session->GetIds(vendor, product) &&
            SameIds(vendor, product, kSupportedDevices[kHidEntry]) && FirmwareListsLanguages(firmware))
        {
            DeviceLanguageList list;
            std::uint16_t state = 0;
            if (m_session->ReadLanguageList(state, list) && list.count > 0)
                return list;
        }
        // English and Mandarin Chinese: what every monitor speaks.
        DeviceLanguageList spoken;
        spoken.codes = {0, 1};
        spoken.count = 2;
        return spoken;
    }

    bool SetClock() override { return m_session && m_session->SetClock(); }

    std::optional<std::size_t> BlockLength() const override
    {
        return DeviceCommandSession::kRecordBlockWriteLength;
    }

  private:
    DeviceCommandSession *m_session;
    std::string m_owner;
};
} // namespace

std::unique_ptr<MonitorLink> OpenHidLink(const ConnectedMonitor &monitor, const std::u16string &)
{
    return std::make_unique<HidLink>(monitor);
}
