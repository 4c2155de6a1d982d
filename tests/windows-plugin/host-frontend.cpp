/*
 * Keeps the Tools-menu entries and event callbacks a plugin adds in two lists, in the order they
 * came, and calls them when a caller clicks an entry or emits an event.
 */
#include "host-frontend.h"

#include <algorithm>

HostFrontend::HostFrontend(config_t *global_config) : global_config_(global_config) {}

std::vector<std::string> HostFrontend::ToolsItems() const
{
	std::vector<std::string> texts;
	for (const ToolsItem &item : tools_items_)
		texts.push_back(item.text);
	return texts;
}

bool HostFrontend::ClickToolsItem(const std::string &text)
{
	for (const ToolsItem &item : tools_items_) {
		if (item.text == text) {
			// Returns right after the call, so a callback that adds entries does not upset the
			// loop. Of two entries with the same text, the first is run.
			item.callback(item.data);
			return true;
		}
	}
	return false;
}

void HostFrontend::Emit(obs_frontend_event event)
{
	// A callback may remove itself (or another) while the event is delivered, as the
	// front end allows: each is called from a copy.
	const auto callbacks = event_callbacks_;
	// A callback added during this loop first hears the next event.
	for (const auto &callback : callbacks)
		callback.first(event, callback.second);
}

void HostFrontend::obs_frontend_add_tools_menu_item(const char *name, obs_frontend_cb callback,
						    void *private_data)
{
	tools_items_.push_back({name, callback, private_data});
}

void HostFrontend::obs_frontend_add_event_callback(obs_frontend_event_cb callback,
						   void *private_data)
{
	event_callbacks_.emplace_back(callback, private_data);
}

void HostFrontend::obs_frontend_remove_event_callback(obs_frontend_event_cb callback,
						      void *private_data)
{
	// Function and data must both match, so one function added with two data pointers loses only
	// the pair named here.
	auto found = std::find(event_callbacks_.begin(), event_callbacks_.end(),
			       std::make_pair(callback, private_data));
	if (found != event_callbacks_.end())
		event_callbacks_.erase(found);
}
