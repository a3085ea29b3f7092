/*
 * Runs a ProgramUpdater with callbacks bound to the controller and reduces its outcome to a yes or
 * no.
 */
#include "SelfUpdateCheck.h"
#include "Orvelant.h"
#include "selfupdate/ProgramUpdater.h"

bool SelfUpdateCheck::run (Orvelant& controller)
{
    ProgramUpdater::Callbacks callbacks;
    callbacks.setBusy        = [&controller] (bool busy)      { controller.busyFlag = busy; };
    callbacks.showStatus     = [&controller] (const juce::String& text) { controller.showStatus (text); };
    callbacks.showMessageBox = [&controller] (const juce::StringArray& lines, int flags) { return controller.showMessageBox (lines, flags); };
    callbacks.quit           = [&controller]                  { controller.requestQuit(); };
    callbacks.refresh        = [&controller]                  { controller.hideStatus(); controller.repaint(); };

    // Without a JUCE application object there is no version to ask for, so the fixed one is passed
    // instead.
    ProgramUpdater updater (controller.getSession(), juce::JUCEApplicationBase::getInstance() != nullptr
                                                         ? juce::JUCEApplicationBase::getInstance()->getApplicationVersion()
                                                         : juce::String ("2.6.037"),
                            callbacks);
    // False only when the outcome is quitRequested; any other outcome gives true.
    return updater.run() != ProgramUpdater::Outcome::quitRequested;
}
