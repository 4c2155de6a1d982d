#include "frontend-stand-in.h"

#include <algorithm>
#include <mutex>
#include <utility>
#include <vector>

namespace
{

using EventCallback = std::pair<obs_frontend_event_cb, void *>;

// A source's last release, and with it the filter's destroy, may happen on the host's
// graphics thread.
std::mutex callbacks_mutex;
std::vector<EventCallback> event_callbacks;
config_t *global_config;

} // namespace

void obs_frontend_add_event_callback(obs_frontend_event_cb callback, void *private_data)
{
	std::lock_guard<std::mutex> lock(callbacks_mutex);
	event_callbacks.emplace_back(callback, private_data);
}

void obs_frontend_remove_event_callback(obs_frontend_event_cb callback, void *private_data)
{
	std::lock_guard<std::mutex> lock(callbacks_mutex);
	auto found = std::find(event_callbacks.begin(), event_callbacks.end(),
			       EventCallback(callback, private_data));
	if (found != event_callbacks.end())
		event_callbacks.erase(found);
}

config_t *obs_frontend_get_global_config(void)
{
	return global_config;
}

void frontend_emit_event(enum obs_frontend_event event)
{
	// Delivered outside the lock: a callback may remove itself.
	std::vector<EventCallback> callbacks;
	{
		std::lock_guard<std::mutex> lock(callbacks_mutex);
		callbacks = event_callbacks;
	}
	for (const EventCallback &callback : callbacks)
		callback.first(event, callback.second);
}

size_t frontend_event_callback_count()
{
	std::lock_guard<std::mutex> lock(callbacks_mutex);
	return event_callbacks.size();
}

void frontend_set_global_config(config_t *config)
{
	global_config = config;
}
