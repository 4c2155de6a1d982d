// The module's text look-up, exactly the host's default-locale scheme: "en-US" is always
// loaded and the user's language is laid over it, so a text missing from a translation
// falls back to English and a key missing from both shows the key itself.
//
// The module pointer is kept here too, because loading the locale files is the only use
// the plugin has for it. The module load therefore declares only its version export and
// not the host's whole OBS_DECLARE_MODULE, which would define the pointer a second time.
#include <obs-module.h>

static obs_module_t *obs_module_pointer;

MODULE_EXPORT void obs_module_set_pointer(obs_module_t *module)
{
	obs_module_pointer = module;
}

obs_module_t *obs_current_module(void)
{
	return obs_module_pointer;
}

OBS_MODULE_USE_DEFAULT_LOCALE("tevra-plugin", "en-US")
