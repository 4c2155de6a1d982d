#include "frontend-stand-in.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <thread>
#include <utility>
#include <vector>

namespace
{

using EventCallback = std::pair<obs_frontend_event_cb, void *>;

// Static initialisation runs on the thread that then runs main: the UI thread.
const std::thread::id ui_thread = std::this_thread::get_id();

// Like the front end's own list: the UI thread's alone, so it has no lock.
std::vector<EventCallback> event_callbacks;
config_t *global_config;

// The front end relies on its callers to stay on the UI thread and checks nothing; here
// a call from any other thread fails the test that made it.
void expect_ui_thread(const char *function)
{
	if (std::this_thread::get_id() != ui_thread)
		ADD_FAILURE() << function << " called on a thread other than the UI thread";
}

} // namespace

void obs_frontend_add_event_callback(obs_frontend_event_cb callback, void *private_data)
{
	expect_ui_thread(__func__);
	event_callbacks.emplace_back(callback, private_data);
}

void obs_frontend_remove_event_callback(obs_frontend_event_cb callback, void *private_data)
{
	expect_ui_thread(__func__);
	auto found = std::find(event_callbacks.begin(), event_callbacks.end(),
			       EventCallback(callback, private_data));
	if (found != event_callbacks.end())
		event_callbacks.erase(found);
}

config_t *obs_frontend_get_global_config(void)
{
	return global_config;
}

void frontend_emit_event(enum obs_frontend_event event, const std::function<void()> &between)
{
	expect_ui_thread(__func__);
	// A copy: a callback may remove itself.
	const std::vector<EventCallback> callbacks = event_callbacks;
	if (between)
		between();
	for (const EventCallback &callback : callbacks)
		callback.first(event, callback.second);
}

void frontend_set_global_config(config_t *config)
{
	global_config = config;
}
