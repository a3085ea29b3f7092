// The controller's maintenance dialogs: support and settings.

#include "Orvelant.h"
#include "platform/InterfaceScale.h"
#include "MainContentComponent.h"
#include "ModalDialog.h"
#include "OrvelantApplication.h"
#include "SupportDialog.h"
#include "platform/WinePaths.h"
#include "server/ServerChoice.h"
#include "server/Session.h"
#include "settings/AppFolders.h"
#include "ui/SettingsDialog.h"

void Orvelant::showSupportDialog()
{
    auto& choice = getServerChoice();
    auto serverLine = "Orvelant Desktop server: " + choice.getEffectiveAddress();
    auto previousAddress = settings.url;

    auto* dialog = new SupportDialog (*this, serverLine,
                                      "Computer identification: " + session->getComputerIdentification(),
                                      "OS user: " + session->getOperatingSystemUserName());

    ModalDialog::launch (dialog, "Support (" + juce::String (OrvelantApplication::applicationName) + " "
                                   + OrvelantApplication::applicationVersion + ")");

    if (! choice.isServerChanged())
        return;

    // The new address is written by the refresh's end, once the new server has answered.
    choice.checkServerRedirect (*session);
    auto result = connect();

    if (result.isEmpty())
        refresh();

    if (! choice.isServerChanged())
        return;

    // The chosen server did not serve us: back to the one that did; the file still names it.
    log ("Server change failed - keeping " + previousAddress);
    busyFlag = false;
    settings.url = previousAddress;
    choice.resetEffectiveAddress();
    choice.clearServerChanged();
    session->setServerAddress (choice.getEffectiveAddress());
    choice.checkServerRedirect (*session);

    if (connect().isEmpty())
        refresh();
}

//==============================================================================
void Orvelant::openSettingsDialog()
{
    ModalDialog::launch (new SettingsDialog (*this), "Settings");
}

void Orvelant::takeOverSettings()
{
    // A stage area that can't be made falls back to the default, which is then what is stored.
    auto savedStageArea = settings.stageAreaPath;
    AppFolders::checkStageArea (settings, [this] (const juce::String& warning) { showMessage (warning); });

    if (settings.stageAreaPath != savedStageArea)
        saveSettings();

    // The window is drawn at the interface scale of the settings (nothing changes when it is
    // the one in use).
    if (mainWindow != nullptr)
    {
        const auto before = juce::Desktop::getInstance().getGlobalScaleFactor();
        InterfaceScale::apply (settings.interfaceScale);

        if (juce::Desktop::getInstance().getGlobalScaleFactor() != before)
            mainWindow->setBounds (mainWindow->getBounds());
    }

    if (content != nullptr)
        content->resized();

    refreshViews();
}

juce::String Orvelant::chooseFolder (const juce::String& title, const juce::String& initialFolder)
{
    if (folderChooser)
        return folderChooser (title, initialFolder);

    auto start = WinePaths::toHost (initialFolder);

    while (start != juce::File() && ! start.isDirectory() && start != start.getParentDirectory())
        start = start.getParentDirectory();

    juce::FileChooser chooser (title, start == juce::File() ? juce::File::getSpecialLocation (juce::File::userHomeDirectory) : start,
                               "*", true);

    if (! chooser.browseForDirectory())
        return {};

    return WinePaths::toWindows (chooser.getResult());
}
