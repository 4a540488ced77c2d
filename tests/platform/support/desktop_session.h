#pragma once

#include <string>

namespace mqdz::platform::testing {

// A private D-Bus session bus for this test process, started on first use (dbus-daemon with no
// activatable services) and ended with the process; DBUS_SESSION_BUS_ADDRESS points at it from
// then on. Answers its address, "" when it cannot be started.
std::string privateSessionBus();

// GTK initialised on the main thread with a display: $DISPLAY when set, else a private Xvfb
// started for this process and ended with it. Also gives GTK the private session bus, so no
// desktop service of the machine is reached. False when no display can be had.
bool gtkWithDisplay();

}  // namespace mqdz::platform::testing
