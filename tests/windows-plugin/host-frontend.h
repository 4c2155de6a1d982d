// The front end of the headless Windows host: what a plugin reaches of OBS Studio's main
// window — the global configuration, the Tools menu, the properties window, the
// front-end events — kept as OBS Studio keeps them. Everything else answers as a front
// end that has none of it. Handed to the host's obs-frontend-api.dll, whose functions do
// nothing until a front end is set, and which owns it from then on: it deletes the one
// it has when another (or none) is set, as OBS Studio hands it its own.
#pragma once

#include <obs-frontend-internal.hpp>

#include <string>
#include <utility>
#include <vector>

class HostFrontend : public obs_frontend_callbacks
{
public:
	// `global_config` stays the caller's.
	explicit HostFrontend(config_t *global_config);

	// The texts of the Tools-menu entries, in the order they were added.
	std::vector<std::string> ToolsItems() const;
	// Runs the entry with `text`, as a click on it does; false when there is none.
	bool ClickToolsItem(const std::string &text);
	// The source whose properties window a plugin opened last, or null. Not referenced.
	obs_source_t *PropertiesSource() const { return properties_source_; }
	// Calls every event callback, as the front end does.
	void Emit(obs_frontend_event event);

	void *obs_frontend_get_main_window(void) override { return nullptr; }
	void *obs_frontend_get_main_window_handle(void) override { return nullptr; }
	void *obs_frontend_get_system_tray(void) override { return nullptr; }
	void obs_frontend_get_scenes(obs_frontend_source_list *) override {}
	obs_source_t *obs_frontend_get_current_scene(void) override { return nullptr; }
	void obs_frontend_set_current_scene(obs_source_t *) override {}
	void obs_frontend_get_transitions(obs_frontend_source_list *) override {}
	obs_source_t *obs_frontend_get_current_transition(void) override { return nullptr; }
	void obs_frontend_set_current_transition(obs_source_t *) override {}
	int obs_frontend_get_transition_duration(void) override { return 0; }
	void obs_frontend_set_transition_duration(int) override {}
	void obs_frontend_release_tbar(void) override {}
	int obs_frontend_get_tbar_position(void) override { return 0; }
	void obs_frontend_set_tbar_position(int) override {}
	void obs_frontend_get_scene_collections(std::vector<std::string> &) override {}
	char *obs_frontend_get_current_scene_collection(void) override { return nullptr; }
	void obs_frontend_set_current_scene_collection(const char *) override {}
	bool obs_frontend_add_scene_collection(const char *) override { return false; }
	void obs_frontend_get_profiles(std::vector<std::string> &) override {}
	char *obs_frontend_get_current_profile(void) override { return nullptr; }
	char *obs_frontend_get_current_profile_path(void) override { return nullptr; }
	void obs_frontend_set_current_profile(const char *) override {}
	void obs_frontend_create_profile(const char *) override {}
	void obs_frontend_duplicate_profile(const char *) override {}
	void obs_frontend_delete_profile(const char *) override {}
	void obs_frontend_streaming_start(void) override {}
	void obs_frontend_streaming_stop(void) override {}
	bool obs_frontend_streaming_active(void) override { return false; }
	void obs_frontend_recording_start(void) override {}
	void obs_frontend_recording_stop(void) override {}
	bool obs_frontend_recording_active(void) override { return false; }
	void obs_frontend_recording_pause(bool) override {}
	bool obs_frontend_recording_paused(void) override { return false; }
	bool obs_frontend_recording_split_file(void) override { return false; }
	void obs_frontend_replay_buffer_start(void) override {}
	void obs_frontend_replay_buffer_save(void) override {}
	void obs_frontend_replay_buffer_stop(void) override {}
	bool obs_frontend_replay_buffer_active(void) override { return false; }
	// A Qt action is what a Windows plugin cannot use: there is none.
	void *obs_frontend_add_tools_menu_qaction(const char *) override { return nullptr; }
	void obs_frontend_add_tools_menu_item(const char *name, obs_frontend_cb callback,
					      void *private_data) override;
	void *obs_frontend_add_dock(void *) override { return nullptr; }
	void obs_frontend_add_event_callback(obs_frontend_event_cb callback,
					     void *private_data) override;
	void obs_frontend_remove_event_callback(obs_frontend_event_cb callback,
						void *private_data) override;
	obs_output_t *obs_frontend_get_streaming_output(void) override { return nullptr; }
	obs_output_t *obs_frontend_get_recording_output(void) override { return nullptr; }
	obs_output_t *obs_frontend_get_replay_buffer_output(void) override { return nullptr; }
	config_t *obs_frontend_get_profile_config(void) override { return nullptr; }
	config_t *obs_frontend_get_global_config(void) override { return global_config_; }
	void obs_frontend_open_projector(const char *, int, const char *, const char *) override {}
	void obs_frontend_save(void) override {}
	void obs_frontend_defer_save_begin(void) override {}
	void obs_frontend_defer_save_end(void) override {}
	void obs_frontend_add_save_callback(obs_frontend_save_cb, void *) override {}
	void obs_frontend_remove_save_callback(obs_frontend_save_cb, void *) override {}
	void obs_frontend_add_preload_callback(obs_frontend_save_cb, void *) override {}
	void obs_frontend_remove_preload_callback(obs_frontend_save_cb, void *) override {}
	void obs_frontend_push_ui_translation(obs_frontend_translate_ui_cb) override {}
	void obs_frontend_pop_ui_translation(void) override {}
	obs_service_t *obs_frontend_get_streaming_service(void) override { return nullptr; }
	void obs_frontend_set_streaming_service(obs_service_t *) override {}
	void obs_frontend_save_streaming_service() override {}
	bool obs_frontend_preview_program_mode_active(void) override { return false; }
	void obs_frontend_set_preview_program_mode(bool) override {}
	void obs_frontend_preview_program_trigger_transition(void) override {}
	bool obs_frontend_preview_enabled(void) override { return false; }
	void obs_frontend_set_preview_enabled(bool) override {}
	obs_source_t *obs_frontend_get_current_preview_scene(void) override { return nullptr; }
	void obs_frontend_set_current_preview_scene(obs_source_t *) override {}
	void on_load(obs_data_t *) override {}
	void on_preload(obs_data_t *) override {}
	void on_save(obs_data_t *) override {}
	void on_event(enum obs_frontend_event event) override { Emit(event); }
	void obs_frontend_take_screenshot() override {}
	void obs_frontend_take_source_screenshot(obs_source_t *) override {}
	// The host's own virtual camera is not part of this host.
	obs_output_t *obs_frontend_get_virtualcam_output(void) override { return nullptr; }
	void obs_frontend_start_virtualcam(void) override {}
	void obs_frontend_stop_virtualcam(void) override {}
	bool obs_frontend_virtualcam_active(void) override { return false; }
	void obs_frontend_reset_video(void) override {}
	void obs_frontend_open_source_properties(obs_source_t *source) override
	{
		properties_source_ = source;
	}
	void obs_frontend_open_source_filters(obs_source_t *) override {}
	void obs_frontend_open_source_interaction(obs_source_t *) override {}
	char *obs_frontend_get_current_record_output_path(void) override { return nullptr; }
	const char *obs_frontend_get_locale_string(const char *string) override { return string; }
	bool obs_frontend_is_theme_dark(void) override { return false; }
	char *obs_frontend_get_last_recording(void) override { return nullptr; }
	char *obs_frontend_get_last_screenshot(void) override { return nullptr; }
	char *obs_frontend_get_last_replay(void) override { return nullptr; }

private:
	struct ToolsItem {
		std::string text;
		obs_frontend_cb callback;
		void *data;
	};

	config_t *global_config_;
	std::vector<ToolsItem> tools_items_;
	std::vector<std::pair<obs_frontend_event_cb, void *>> event_callbacks_;
	obs_source_t *properties_source_ = nullptr;
};
