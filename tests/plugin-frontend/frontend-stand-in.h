// The few front-end functions the filter and the dialog call, for tests that run outside
// the host (the host's own front-end library works only inside OBS Studio): event
// callbacks kept as the front end keeps them, and a global configuration the test owns.
#pragma once

#include <obs-frontend-api.h>

#include <functional>

// Calls every registered event callback with `event`, as the front end does, on the UI
// thread (the thread that runs main). `between` runs after the callbacks to be called
// have been taken and before the first is called: where the UI thread may be preempted
// while other threads go on.
void frontend_emit_event(enum obs_frontend_event event,
			 const std::function<void()> &between = nullptr);

// What obs_frontend_get_global_config returns from now on; null for a host without one.
void frontend_set_global_config(config_t *config);
