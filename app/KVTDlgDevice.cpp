#include "app/ControlIds.h"
#include "app/KVTDlg.h"

#include "device/DeviceMutex.h"
#include "device/DeviceWatcherAdapters.h"
#include "platform/sys/TextConvert.h"
#include "store/KvtDatabase.h"
#include "ui/ConnectStatusChangeDlg.h"

#include <cstring>

namespace
{
// How long a device is given to settle after the notification that requests a check.
constexpr DWORD kDeviceSettleMs = 1500;
// The stored identity is read into a buffer of this many characters.
constexpr std::uint32_t kStoredIdentitySize = 100;

// The binding over the dialog's wrapper and ID pair, keeping both alive for as long as the
// watcher holds it.
class OwningWatcherBinding : public UlvexWatcherBinding
{
  public:
    OwningWatcherBinding(std::shared_ptr<UlvexDevice> device, std::shared_ptr<UsbIdPair> ids)
        : UlvexWatcherBinding(*device, *ids), m_device(std::move(device)), m_ids(std::move(ids))
    {
    }

  private:
    std::shared_ptr<UlvexDevice> m_device;
    std::shared_ptr<UsbIdPair> m_ids;
};

class OwningWatcherHid : public SessionWatcherHid
{
  public:
    explicit OwningWatcherHid(std::shared_ptr<DeviceCommandSession> session)
        : SessionWatcherHid(*session), m_session(std::move(session))
    {
    }

  private:
    std::shared_ptr<DeviceCommandSession> m_session;
};
} // namespace

std::shared_ptr<UlvexDevice> CKVTDlg::CreateDeviceWrapper()
{
    return std::make_shared<UlvexDevice>();
}

std::shared_ptr<DeviceWatcherBinding> CKVTDlg::CreateWatcherBinding()
{
    return std::make_shared<OwningWatcherBinding>(m_pDevice, m_pUsbIds);
}

bool CKVTDlg::DeviceWorkerThread()
{
    if (!m_pDevice || !m_pUsbIds || !m_pCommandSession)
        return false;
    // The watcher posts to the window's handle, not to this object: a watcher let go at
    // closing may report after the dialog is gone, and a post to a dead handle is refused.
    const HWND window = GetSafeHwnd();
    auto post = [window](std::uint32_t msg, std::uintptr_t wParam, std::intptr_t lParam) {
        ::PostMessage(window, msg, static_cast<WPARAM>(wParam), static_cast<LPARAM>(lParam));
    };
    m_pWatcher = std::make_unique<DeviceWatcher>(CreateWatcherBinding(),
                                                 std::make_shared<OwningWatcherHid>(m_pCommandSession),
                                                 std::make_shared<WmdmWatcherMtp>(), post);
    if (!m_pWatcher->Start())
    {
        m_pWatcher.reset();
        return false;
    }
    return true;
}

std::int32_t CKVTDlg::PendingDeviceChecks() const
{
    return m_pWatcher ? m_pWatcher->PendingChecks() : 0;
}

void CKVTDlg::WaitForFirstDeviceCheck()
{
    WaitWhileDeviceCheckPending();
}

void CKVTDlg::StopDeviceWatcher()
{
    if (!m_pWatcher || m_bWatcherLetGo)
        return;
    if (!m_pWatcher->Stop(m_nCloseWaitMs))
        m_bWatcherLetGo = true;
}

BOOL CKVTDlg::OnDeviceChange(UINT eventType, DWORD_PTR)
{
    if (eventType != DBT_DEVNODES_CHANGED && eventType != DBT_DEVICEARRIVAL &&
        eventType != DBT_DEVICEREMOVECOMPLETE)
        return TRUE;
    if (!m_pWatcher)
        return TRUE;
    // Only the notification that finds no check pending waits for the device to settle; the
    // rest of a burst arrives after it and joins the check it asks for. One that comes while
    // a check runs is still handed to the watcher, which then runs one more check: the
    // running one may have passed the device already.
    if (m_pWatcher->PendingChecks() == 0)
        Sleep(kDeviceSettleMs);
    m_pWatcher->RequestCheck();
    return TRUE;
}

void CKVTDlg::TakeFoundDevice()
{
    if (!m_pWatcher)
        return;
    const FoundDevice found = m_pWatcher->Found();
    m_bDeviceFound = found.bDeviceFound ? TRUE : FALSE;
    m_bHidAnswered = found.bHidAnswered ? TRUE : FALSE;
    m_nHidState = found.nHidState;
    m_chDriveLetter = found.chDriveLetter;
    std::memcpy(m_szDeviceId.data(), found.szDeviceId, m_szDeviceId.size());
    m_szDeviceId.back() = '\0';
    m_nDeviceTableFlag = found.nDeviceTableFlag;
    m_FirmwareVersion = FirmwareVersion{found.nFirmwareMajor, found.nFirmwareMinor, found.nFirmwareBuild};
}

CKVTDlg::StoredIdentityAnswer CKVTDlg::CompareWithStoredIdentity() const
{
    char16_t stored[kStoredIdentitySize] = {};
    if (!m_pDatabase || !m_pDatabase->GetDeviceSerialNo(stored, kStoredIdentitySize))
        return StoredIdentityAnswer::Unreadable;
    stored[kStoredIdentitySize - 1] = u'\0';
    if (stored[0] == u'\0')
    {
        // The first monitor to arrive becomes the user's only when no other account holds it.
        switch (m_pDatabase->DeviceSerialNoHeldByOthers(FoundIdentity().c_str(), kStoredIdentitySize))
        {
        case 0:
            return StoredIdentityAnswer::NoneStored;
        case 1:
            return StoredIdentityAnswer::HeldByAnotherAccount;
        default:
            return StoredIdentityAnswer::Unreadable;
        }
    }
    // Exact: a letter in another case is another device, and a character beyond one byte
    // never equals a device's byte.
    return FoundIdentity() == std::u16string_view(stored) ? StoredIdentityAnswer::Same
                                                          : StoredIdentityAnswer::Another;
}

std::string CKVTDlg::OwnersMonitorIdentity() const
{
    char16_t stored[kStoredIdentitySize] = {};
    if (!m_pDatabase || !m_pDatabase->GetDeviceSerialNo(stored, kStoredIdentitySize) || stored[0] == u'\0')
        return std::string(m_szDeviceId.data());
    stored[kStoredIdentitySize - 1] = u'\0';
    std::string identity;
    for (const char16_t *c = stored; *c; ++c)
    {
        // No device's identity holds a character beyond one byte, nor a zero: such a stored one matches
        // no monitor.
        identity.push_back(*c > 0xFF ? '\0' : static_cast<char>(*c));
    }
    return identity;
}

ConnectedMonitor CKVTDlg::ConnectedMonitorRecord() const
{
    ConnectedMonitor monitor;
    {
        // The watcher writes the wrapper's fields and the ID pair under the device mutex.
        DeviceLock lock(DeviceMutex());
        if (m_pDevice)
            monitor.deviceType = m_pDevice->GetDeviceType();
        if (m_pUsbIds)
            monitor.usbIds = *m_pUsbIds;
    }
    monitor.driveLetter = static_cast<char>(m_chDriveLetter);
    monitor.extendedHeader = m_nDeviceTableFlag != 0;
    monitor.hidSession = m_pCommandSession.get();
    monitor.binding = m_pDevice.get();
    monitor.firmware = m_FirmwareVersion;
    // What the dialog last took from the watcher may be older than the monitor the transfer opens (a
    // Yes handled before another monitor's arrival message, a drive letter passed on): the transfer
    // checks the monitor it opens against the user's own.
    monitor.ownerIdentity = OwnersMonitorIdentity();
    return monitor;
}

bool CKVTDlg::MeetFoundMonitor(const FoundMonitorWay &way)
{
    if (!m_bDeviceFound)
    {
        if (way.promptWhenNone)
            PostNoDevicePrompt();
        return false;
    }
    bool unreadable = false;
    const bool matching = DeviceMatchesStoredIdentity(&unreadable);
    if (unreadable)
    {
        if (way.whenUnreadable == UnreadableIdentityStep::Home)
            ShowHomeView();
        else
            ShowUploadPromptView();
        return false;
    }
    if (way.setClock)
        SetClockByDeviceType();
    if (!matching)
    {
        ShowDeviceMismatchView();
        return false;
    }
    if (way.promptWhenUsersOwn)
    {
        ShowUploadPromptView();
        return false;
    }
    return true;
}

std::u16string CKVTDlg::FoundIdentity() const
{
    // The identity crosses the device boundary as single-byte text: each byte is one character.
    return vxsys::Latin1ToUtf16(std::string_view(m_szDeviceId.data()));
}

bool CKVTDlg::DeviceMatchesStoredIdentity(bool *unreadable)
{
    *unreadable = false;
    switch (CompareWithStoredIdentity())
    {
    case StoredIdentityAnswer::Unreadable:
        *unreadable = true;
        return false;
    case StoredIdentityAnswer::NoneStored:
        // The first monitor to arrive for a user becomes that user's.
        m_pDatabase->SetDeviceSerialNo(FoundIdentity().c_str());
        return true;
    case StoredIdentityAnswer::Same:
        return true;
    case StoredIdentityAnswer::Another:
    case StoredIdentityAnswer::HeldByAnotherAccount:
        break;
    }
    return false;
}

bool CKVTDlg::FoundMonitorIsAnothers() const
{
    // Only a stored identity that was read and differs, or another account's holding the monitor, says
    // so: an unreadable one leaves the decision to the user at the upload prompt, and with none stored
    // a monitor no other account holds becomes the user's.
    if (!m_bDeviceFound)
        return false;
    const StoredIdentityAnswer answer = CompareWithStoredIdentity();
    return answer == StoredIdentityAnswer::Another || answer == StoredIdentityAnswer::HeldByAnotherAccount;
}

void CKVTDlg::OnDeviceArrived()
{
    TakeFoundDevice();
    if (m_bClosing || !m_bLoggedIn || m_bIgnoreDeviceArrival)
        return;
    // A later check may have lost the device again; its removal message is on the way.
    MeetFoundMonitor(FoundMonitorWay{.promptWhenNone = false,
                                     .whenUnreadable = UnreadableIdentityStep::UploadPrompt,
                                     .setClock = true,
                                     .promptWhenUsersOwn = true});
}

void CKVTDlg::OnDeviceRemoved()
{
    TakeFoundDevice();
    if (m_bClosing || !m_bLoggedIn)
        return;
    m_bImported = FALSE;
    m_bUserDateSet = FALSE;
    m_nWorkoutRecordCount = 0;
    const std::weak_ptr<int> life = LifeToken();
    // No settings are edited without the device they belong to.
    if (m_nCurrentView == KvtView::DeviceSetting)
    {
        ShowHomeView();
        if (life.expired())
            return;
    }
    if (CWnd *button = GetDlgItem(kCtlNavDeviceSetting))
    {
        button->EnableWindow(FALSE);
        button->Invalidate(TRUE);
    }
    if (!m_bIgnoreDeviceArrival)
        ShowConnectStatusDlg();
}

void CKVTDlg::ShowConnectStatusDlg()
{
    m_bSavedIgnoreDeviceArrival = m_bIgnoreDeviceArrival;
    m_bIgnoreDeviceArrival = TRUE;
    const std::weak_ptr<int> life = LifeToken();
    {
        CConnectStatusChangeDlg prompt(this);
        prompt.DoModal();
    }
    if (!life.expired())
        m_bIgnoreDeviceArrival = m_bSavedIgnoreDeviceArrival;
}
