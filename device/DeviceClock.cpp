/*
 * Sets a monitor's clock under the device mutex by wrapping the device and its session in a
 * ConnectedMonitor for the link of its type.
 */
#include "device/DeviceClock.h"

#include "device/DeviceCommandSession.h"
#include "device/DeviceMutex.h"
#include "device/MonitorLink.h"
#include "device/UlvexDevice.h"

bool SetDeviceClock(UlvexDevice &device, DeviceCommandSession &session)
{
    DeviceLock lock(DeviceMutex());
    ConnectedMonitor monitor;
    monitor.deviceType = device.GetDeviceType();
    monitor.binding = &device;
    monitor.hidSession = &session;
    return OpenMonitorLink(monitor, {})->SetClock();
}
