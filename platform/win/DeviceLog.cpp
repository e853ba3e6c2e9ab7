/*
 * Turns each device-layer report into one readable line and writes it to a Qt logging category
 * picked by the report's area. InstallDeviceLog hands Write to the device layer as its report
 * writer. Write picks the category with CategoryOf, gets the text from DeviceLogLine, and logs it
 * as a warning or a debug message according to its flag. DeviceLogLine words each cause
 * differently: ErrorText supplies errno text, CodeText shows a decimal or hexadecimal code, and
 * NotMountedLine covers mount failures. Each category shows warnings and above by default, so
 * debug lines stay silent unless logging rules enable them.
 */
#include "platform/win/DeviceLog.h"

#include "platform/sys/DeviceReport.h"

#include <QLoggingCategory>

#include <cstdio>
#include <cstring>

Q_LOGGING_CATEGORY(lcVormatikDevice, "vormatik.device", QtWarningMsg)
Q_LOGGING_CATEGORY(lcVormatikUsb, "vormatik.usb", QtWarningMsg)
Q_LOGGING_CATEGORY(lcVormatikMtp, "vormatik.mtp", QtWarningMsg)
Q_LOGGING_CATEGORY(lcVormatikStorage, "vormatik.storage", QtWarningMsg)
Q_LOGGING_CATEGORY(lcVormatikHid, "vormatik.hid", QtWarningMsg)
Q_LOGGING_CATEGORY(lcVormatikClock, "vormatik.clock", QtWarningMsg)

namespace
{
// The Device area, and any value none of the cases names, falls through to the general device
// category.
const QLoggingCategory &CategoryOf(vxsys::DeviceArea area)
{
    switch (area)
    {
    case vxsys::DeviceArea::Usb:
        return lcVormatikUsb();
    case vxsys::DeviceArea::Mtp:
        return lcVormatikMtp();
    case vxsys::DeviceArea::Storage:
        return lcVormatikStorage();
    case vxsys::DeviceArea::Hid:
        return lcVormatikHid();
    case vxsys::DeviceArea::Clock:
        return lcVormatikClock();
    case vxsys::DeviceArea::Device:
        break;
    }
    return lcVormatikDevice();
}

std::string ErrorText(int code)
{
    // strerror_r may return a pointer into this buffer, so the text is copied into the returned
    // string before the buffer goes.
    char buffer[128];
    // The GNU strerror_r gives its own text or one in the buffer.
    return strerror_r(code, buffer, sizeof buffer);
}

// An MTP response code reads as the standard writes it (0x2019 Device Busy); any other as a number.
std::string CodeText(const vxsys::DeviceReport &report)
{
    if (report.detail.find("MTP") == std::string::npos)
        return std::to_string(report.code);
    char text[16];
    // Only the low 16 bits are kept, so a code of 8217 prints as 0x2019 and a negative code prints
    // as 0xFFFF or below.
    std::snprintf(text, sizeof text, "0x%04X", static_cast<unsigned>(report.code) & 0xFFFFu);
    return text;
}

// The volume's line names why the program's own request to mount it failed, and what to do.
std::string NotMountedLine(const vxsys::DeviceReport &report)
{
    const std::string &volume = report.subject;
    // The detail is the IDs, then, after "; ", the reason UDisks2 (or the bus) gave.
    const std::size_t split = report.detail.find("; ");
    // With no "; " the split is npos, so the whole detail becomes the IDs and the reason is empty,
    // shown as "()"; "1234:5678; Not authorized" gives the IDs "1234:5678" and the reason "Not
    // authorized".
    const std::string ids = report.detail.substr(0, split);
    const std::string reason = split == std::string::npos ? std::string() : report.detail.substr(split + 2);
    const std::string head = "the monitor's volume " + volume + " (" + ids + ") is not mounted";
    const std::string byHand = "mount it from the file manager or with 'udisksctl mount -b " + volume + "'";
    // The code holds a VolumeMountFailure; NotAsked and any value not listed fall through to the
    // generic line below.
    switch (static_cast<vxsys::VolumeMountFailure>(report.code))
    {
    case vxsys::VolumeMountFailure::ServiceAbsent:
        return head + ": UDisks2 is not running on the system bus, so it could not be mounted (" + reason +
               "); install and start UDisks2 (package udisks2), or mount it as root ('mount " + volume +
               " <folder>')";
    case vxsys::VolumeMountFailure::Refused:
        return head + ": UDisks2 refused to mount it (" + reason + "); " + byHand +
               " (either may ask for a password), or let the user at the seat mount removable disks "
               "(polkit action org.freedesktop.udisks2.filesystem-mount)";
    case vxsys::VolumeMountFailure::NoAnswer:
        return head + ": UDisks2 did not answer the request to mount it (" + reason + "); " + byHand +
               ", or plug the monitor in again";
    case vxsys::VolumeMountFailure::NotAsked:
        break;
    }
    // When no mount was asked for, the line gives only the remedy by hand, with no reason.
    return head + "; mount it from the file manager or with 'udisksctl mount -b' on its partition ('lsblk " +
           volume + "' lists them)";
}

void Write(const vxsys::DeviceReport &report, bool warn)
{
    const QLoggingCategory &category = CategoryOf(report.area);
    const QString line = QString::fromStdString(DeviceLogLine(report));
    // noquote keeps the QString from being wrapped in quotation marks.
    if (warn)
        qCWarning(category).noquote() << line;
    else
        qCDebug(category).noquote() << line;
}
} // namespace

std::string DeviceLogLine(const vxsys::DeviceReport &report)
{
    const std::string &subject = report.subject;
    // A code is an errno unless the detail names a status the device or the driver gave.
    const bool isStatus = report.detail.find("status") != std::string::npos;
    // errorText is empty for a zero or negative code, and for a status code, so the branches below
    // fall back to CodeText.
    const std::string errorText = report.code > 0 && !isStatus ? ErrorText(report.code) : std::string();
    switch (report.cause)
    {
    case vxsys::DeviceCause::AccessDenied:
        return "no permission to open " + subject + " (" + errorText +
               "): the udev rule 70-vormatik-monitor.rules is not installed or was not applied; "
               "install it, run 'udevadm control --reload' and plug the monitor in again";
    case vxsys::DeviceCause::Busy:
        return "the monitor " + subject + " is busy: another program holds its interface (" + report.detail +
               "); 'fuser -v /dev/bus/usb/*/*' names it; end it and plug the monitor in again";
    case vxsys::DeviceCause::NotMounted:
        return NotMountedLine(report);
    case vxsys::DeviceCause::ClockRefused:
        return "the monitor's clock was not set (" + subject + "): " + report.detail +
               (errorText.empty() ? std::string() : " (" + errorText + ")");
    case vxsys::DeviceCause::CommandFailed:
        // A failed MTP command with a status code reads, for example, "open session failed on X
        // (0x2019)".
        return report.detail + " failed on " + subject + " (" +
               (errorText.empty() ? CodeText(report) : errorText) + ")";
    case vxsys::DeviceCause::Step:
        break;
    }
    // Step is traced as detail, subject and code: "read MTP status" on "/dev/bus/usb/001/004" with
    // code 8217 gives "read MTP status [/dev/bus/usb/001/004] (0x2019)".
    std::string line = report.detail;
    if (!subject.empty())
        line += " [" + subject + "]";
    // A zero code adds no parentheses at all.
    if (report.code != 0)
        line += " (" + CodeText(report) + (errorText.empty() ? "" : ": " + errorText) + ")";
    return line;
}

void InstallDeviceLog()
{
    vxsys::SetDeviceReportWriter(&Write);
}
