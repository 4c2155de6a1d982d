// The few front-end functions the filter and the dialog call, for tests that run outside
// the host (the host's own front-end library works only inside OBS Studio): event
// callbacks kept as the front end keeps them, and a global configuration the test owns.
#pragma once

#include <obs-frontend-api.h>

#include <cstddef>

// Calls every registered event callback with `event`, as the front end does.
void frontend_emit_event(enum obs_frontend_event event);
size_t frontend_event_callback_count();

// What obs_frontend_get_global_config returns from now on; null for a host without one.
void frontend_set_global_config(config_t *config);
