// The camera filter "virtualcam-filter": feeds one camera ring with the picture of the
// single source it is put on.
#pragma once

#include <obs-frontend-api.h>

void virtual_filter_register(void);

// Front-end event callback of one filter instance (`data` is its private record). The
// front end calls it for every event; tests drive it the same way.
void virtual_filter_event(enum obs_frontend_event event, void *data);
