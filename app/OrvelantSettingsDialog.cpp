// The settings dialog, opened from the settings menu.

#include "Orvelant.h"

void Orvelant::openSettingsDialog()
{
    // The settings dialog is not built yet.
    log ("Orvelant::openSettingsDialog() - the settings dialog is not built yet");
}
