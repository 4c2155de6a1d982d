// The camera filter "virtualcam-filter": feeds one camera ring with the picture of the
// single source it is put on.
#pragma once

// Registers the filter type and, with the front end, the one event callback that passes
// the front end's events on to every filter instance. On the UI thread.
void virtual_filter_register(void);
