// What a capture pin does after IAMStreamConfig::SetFormat: a connected pin is connected
// again, so that the connection takes up the format it now offers first.
#pragma once

#include "base-output-pin.h"
#include "source.h"

// Asks the graph that holds `filter` to reconnect `pin` if it is connected. Called
// without the state lock: the graph takes locks of its own and calls back into the pin.
void reconnect_pin(CBaseOutputPin *pin, CSource *filter);
