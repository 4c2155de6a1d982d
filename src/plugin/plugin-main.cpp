// The module's entry points: wires the output, the filter, the Tools-menu entry and the
// control dialog to the host.
#include <QAction>
#include <QMainWindow>

#include <obs-frontend-api.h>
#include <obs-module.h>

#include "forms/virtual-properties.h"
#include "virtual-filter.h"
#include "virtual-output.h"

// Owned by its Qt parent, the host's main window, which destroys it on shutdown.
static VirtualProperties *dialog;

// The Tools-menu entry shows the dialog when it is hidden and hides it when it is shown;
// the entry's own check state plays no part.
static void toggle_dialog()
{
	dialog->setVisible(!dialog->isVisible());
}

// The version of the libobs headers the module is built with: a host refuses a module
// that claims a newer major version than its own.
MODULE_EXPORT uint32_t obs_module_ver(void)
{
	return LIBOBS_API_VER;
}

MODULE_EXPORT bool obs_module_load(void)
{
	// Output first: the dialog may start it from its constructor.
	virtual_output_register();
	virtual_filter_register();

	auto *main_window = static_cast<QMainWindow *>(obs_frontend_get_main_window());
	auto *action = static_cast<QAction *>(
		obs_frontend_add_tools_menu_qaction(obs_module_text("VirtualCam")));

	// The dialog's texts go through Qt's translation, which the front end answers from
	// this module's locale while the look-up is pushed.
	obs_frontend_push_ui_translation(obs_module_get_string);
	dialog = new VirtualProperties(main_window);
	obs_frontend_pop_ui_translation();

	QObject::connect(action, &QAction::triggered, action, toggle_dialog, Qt::DirectConnection);
	return true;
}
