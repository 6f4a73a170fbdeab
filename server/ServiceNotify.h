#pragma once
#include <chrono>
#include <string>

namespace pondle::server {

// Tells the service manager how the server is doing ("READY=1" once it listens, "STOPPING=1" as it
// drains), the way a unit of Type=notify waits for: one datagram to the unix socket named by NOTIFY_SOCKET
// (a path, or an abstract name after '@'). Without the variable nothing is sent; false when sending failed.
bool NotifyServiceManager(const std::string& state);

// The interval at which the service manager's watchdog wants to hear from this process (WatchdogSec= of the
// unit, passed as WATCHDOG_USEC for WATCHDOG_PID), or zero when it watches nothing here.
std::chrono::microseconds ServiceWatchdogInterval();

} // namespace pondle::server
