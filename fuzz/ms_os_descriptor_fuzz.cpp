// Feeds arbitrary bytes to the readers of the Microsoft OS descriptors, as a device with a
// vendor-specific interface would answer the string request 0xEE and the vendor request for its
// extended compat ID descriptor, both directly and through discovery over a simulated bus device
// that gives those answers. The OS string answer is also what the device gives as its interface's
// own string, so the reading of interface names (up to a NUL) is fed hostile bytes too.
//
// Input: the interface number (1 byte), the length of the OS string answer (1 byte), that many bytes,
// then the compat ID answer (the rest).

#include "fuzz/FuzzInput.h"
#include "platform/mtp/MsOsDescriptor.h"
#include "platform/mtp/UsbMtpTransport.h"

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

using namespace vxmtp;

namespace
{
// A device whose only interface is vendor-specific, named by the input's OS string answer read as
// text, and whose OS descriptors are the input's.
class AnsweringDevice : public UsbBusDevice
{
  public:
    AnsweringDevice(std::uint8_t number, std::vector<std::uint8_t> osString, std::vector<std::uint8_t> compat)
        : m_number(number), m_osString(std::move(osString)), m_compat(std::move(compat))
    {
    }
    bool Ids(std::uint16_t &vendorId, std::uint16_t &productId) override
    {
        vendorId = 0x3A7E;
        productId = 0x5D01;
        return true;
    }
    UsbLocation Location() override { return UsbLocation{0x3A7E, 0x5D01, 250, {9}}; }
    bool Interfaces(std::vector<UsbInterfaceSetting> &settings) override
    {
        UsbInterfaceSetting s;
        s.number = m_number;
        s.cls = 0xFF;
        s.endpoints = MtpEndpoints{0x81, 0x02, 0x83, 512};
        settings = {s};
        return true;
    }
    std::string ReadString(std::uint8_t) override
    {
        return std::string(m_osString.begin(), m_osString.end());
    }
    bool ControlIn(std::uint8_t, std::uint8_t, std::uint16_t, std::uint16_t index,
                   std::vector<std::uint8_t> &data) override
    {
        const std::vector<std::uint8_t> &answer = index == 0 ? m_osString : m_compat;
        data.assign(answer.begin(),
                    answer.begin() + static_cast<std::ptrdiff_t>(std::min(answer.size(), data.size())));
        return true;
    }
    TransferStatus OpenInterface(const UsbInterfaceSetting &, std::unique_ptr<PtpTransport> &) override
    {
        return TransferStatus::Error;
    }

  private:
    std::uint8_t m_number;
    std::vector<std::uint8_t> m_osString, m_compat;
};
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    vxfuzz::InputReader in(data, size);
    const std::uint8_t number = in.U8();
    const std::span<const std::uint8_t> osSpan = in.Bytes(in.U8());
    const std::span<const std::uint8_t> compatSpan = in.Rest();
    const std::vector<std::uint8_t> osString(osSpan.begin(), osSpan.end());
    const std::vector<std::uint8_t> compat(compatSpan.begin(), compatSpan.end());

    const std::optional<std::uint8_t> code = ParseMsOsStringDescriptor(osString);
    if (code)
    {
        VX_FUZZ_CHECK(osString.size() >= 18 && osString[1] == 3 && osString[2] == 'M');
        VX_FUZZ_CHECK(*code == osString[16]);
    }
    const bool mtp = CompatIdNamesMtp(compat, number);
    if (mtp)
        VX_FUZZ_CHECK(std::search(compat.begin(), compat.end(), std::begin("MTP"), std::end("MTP")) !=
                      compat.end());

    // Discovery reads only what arrived: the device asks for 255 bytes of each.
    const std::vector<std::uint8_t> os255(
        osString.begin(),
        osString.begin() + static_cast<std::ptrdiff_t>(std::min<std::size_t>(osString.size(), 255)));
    const std::vector<std::uint8_t> compat255(
        compat.begin(),
        compat.begin() + static_cast<std::ptrdiff_t>(std::min<std::size_t>(compat.size(), 255)));
    const std::string name(osString.begin(), osString.end());
    const bool named = IsMtpInterfaceClass(0xFF, 0, 0, name);
    VX_FUZZ_CHECK(named == (name.substr(0, name.find('\0')).find("MTP") != std::string::npos));
    const bool expected =
        named || (ParseMsOsStringDescriptor(os255).has_value() && CompatIdNamesMtp(compat255, number));
    const UsbBus bus = {std::make_shared<AnsweringDevice>(number, osString, compat)};
    const std::vector<MtpDeviceCandidate> found = DiscoverMtpDevices(bus, 0x3A7E, 0x5D01);
    VX_FUZZ_CHECK(found.size() == (expected ? 1u : 0u));
    return 0;
}
