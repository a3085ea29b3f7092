// The controller's dialogs, the status bar and the view choice.

#include "Orvelant.h"
#include "MainContentComponent.h"
#include "ModalDialog.h"
#include "OrvelantAbout.h"
#include "OrvelantApplication.h"
#include "OrvelantLogin.h"
#include "OrvelantMainProgressBar.h"
#include "OrvelantMessageEx.h"
#include "platform/ShellOpen.h"
#include "install/StageAreaPurge.h"
#include "server/Session.h"
#include "platform/WinePaths.h"

// Puts up the controller's modal boxes and drives the status bar. Messages and questions go
// through showMessageBox(), which returns the dialog's result, with 0 standing for closed without
// an answer; the login dialog follows the same convention. Both check closingFlag first, so a flow
// still running while the program ends gets 0 at once instead of waiting for a user.
// purgeStageArea() relies on this: without an explicit OK nothing is deleted.
void Orvelant::showMessage (const juce::String& text)
{
    showMessageBox (juce::StringArray::fromLines (text), OrvelantMessageEx::ok);
}

int Orvelant::showMessageBox (const juce::StringArray& lines, int flags)
{
    // Once the window is closing nobody is there to answer: the box counts as closed.
    if (closingFlag)
    {
        log ("Message not shown, the program is closing: " + lines.joinIntoString (" "));
        return 0;
    }

    return ModalDialog::launch (new OrvelantMessageEx (*this, lines, flags), "Orvelant Desktop");
}

int Orvelant::showLoginDialog()
{
    if (closingFlag)
        return 0;

    // The user counts as logged out while the dialog is open, and the title loses the name until a
    // non-zero result puts it back.
    settings.status = false;

    if (mainWindow != nullptr)
        mainWindow->setName (OrvelantApplication::makeWindowTitle());

    auto result = ModalDialog::launch (new OrvelantLogin (*this), "Enter your credentials");

    if (result != 0 && mainWindow != nullptr)
        mainWindow->setName (OrvelantApplication::makeWindowTitle() + " - " + settings.userName);

    return result;
}

void Orvelant::showAboutDialog()
{
    ModalDialog::launch (new OrvelantAbout (*this), "About (2.6.037)");
}

void Orvelant::openAddress (const juce::String& address)
{
    // When set, this replaces the system's opener completely, and no error is logged.
    if (addressOpener)
    {
        addressOpener (address);
        return;
    }

    // A failure is only logged: the user sees that nothing opened.
    juce::String error;

    if (! ShellOpen::open (address, error))
        log ("Orvelant::openAddress() - " + error);
}

void Orvelant::buildSettingsMenu()
{
    if (content != nullptr)
        content->buildSettingsMenu();
}

void Orvelant::requestQuit()
{
    // The cast also gives null when there is no window, so the quit then goes to the application
    // object.
    if (auto* window = dynamic_cast<OrvelantApplication::MainWindow*> (mainWindow))
        window->requestQuit();
    else if (auto* app = juce::JUCEApplicationBase::getInstance())
        app->systemRequestedQuit();
}

//==============================================================================
void Orvelant::showStatus (const juce::String& text)
{
    // Empty text keeps the current wording and only restarts the bar; prepareRefresh() uses it
    // that way.
    if (text.isNotEmpty())
        statusBar->setText (text);

    statusBar->setVisible (true);
    statusBar->setValue (0);
    statusBar->startTimer (OrvelantMainProgressBar::sweepIntervalMs);
}

void Orvelant::hideStatus()
{
    statusBar->stopTimer();
    statusBar->setVisible (false);
}

void Orvelant::showTransferRate (const juce::String& rate)
{
    // Only the first rate saves the text beneath it. "Downloading", then "1 MB/s", then "2 MB/s",
    // then an empty rate ends with "Downloading" again; saving on each call would bring back "1
    // MB/s".
    if (rate.isNotEmpty())
    {
        if (! showingTransferRate)
            statusBeforeTransferRate = statusBar->getText();

        showingTransferRate = true;
        statusBar->setText (rate);
    }
    else if (showingTransferRate)
    {
        showingTransferRate = false;
        statusBar->setText (statusBeforeTransferRate);
    }
}

void Orvelant::setCurrentView (int view)
{
    currentView = view;

    if (content != nullptr)
        content->updateTabImages (view);
}

//==============================================================================
void Orvelant::purgeStageArea (const juce::String& path)
{
    if (path.isEmpty())
    {
        showMessage (StageAreaPurge::notDefined);
        return;
    }

    // The folder as the user's file manager shows it.
    const auto hostFolder = WinePaths::toHost (path).getFullPathName();
    juce::StringArray lines { "WARNING: Stage area will be purged", "", "PATH: " + hostFolder };

    if (showMessageBox (lines, OrvelantMessageEx::ok | OrvelantMessageEx::cancel) != OrvelantMessageEx::ok)
        return;

    // The purge gets the path as configured, not the host form shown in the question. An empty
    // return means success; other text is the reason for refusing.
    if (auto refused = StageAreaPurge::purge (settings, path); refused.isNotEmpty())
        showMessage (refused);
    else
        showMessage ("Stage area purged:\n" + hostFolder);
}
