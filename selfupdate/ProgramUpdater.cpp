/*
 * Checks two update channels in turn and, with the user's consent, installs a newer version and
 * hands over to it. For each offer, run asks the user, lets installUpdate prepare the files on a
 * worker thread, then has runScript swap them and start the new program. A failed install or
 * script is reported and the loop goes on to the next channel, while a refusal or a closed message
 * ends it. Failure texts travel as strings, where empty means success, and the latest one stays in
 * lastFailure.
 */
#include "ProgramUpdater.h"
#include "ProgramUpdateFiles.h"
#include "ProgramUpdateThread.h"
#include "platform/PlatformProcess.h"
#include "platform/WinePaths.h"
#include "server/Session.h"
#include "server/StatusTable.h"
#include "server/TransferRunner.h"

#include <cstdio>
#include <cstdlib>

ProgramUpdater::ProgramUpdater (Session& sessionToUse, const juce::String& runningVersion, Callbacks callbacksToUse)
    : session (sessionToUse), runningDigits (versionDigits (runningVersion)), callbacks (std::move (callbacksToUse))
{
}

bool ProgramUpdater::isNewer (const juce::String& receivedDigits, const juce::String& runningDigits)
{
    // Both sides need their dots removed beforehand. Equal versions compare as 0 and so count as
    // not newer.
    return receivedDigits.compare (runningDigits) > 0;
}

int ProgramUpdater::showMessage (const juce::String& text)
{
    // 0 is also the answer of a closed box, so without a message box callback run ends with
    // quitRequested at the first newer version and installs nothing.
    if (callbacks.showMessageBox == nullptr)
        return 0;

    return callbacks.showMessageBox (juce::StringArray::fromLines (text), buttonOk);
}

ProgramUpdater::Outcome ProgramUpdater::run()
{
    lastFailure.clear();

    if (callbacks.setBusy != nullptr)     callbacks.setBusy (true);
    if (callbacks.showStatus != nullptr)  callbacks.showStatus ("Checking for update");

    auto outcome = Outcome::upToDate;

    for (int channel = 1; channel <= 2; ++channel)
    {
        session.log ("Checking for Orvelant update - channel " + juce::String (channel));

        // A failed check is passed over silently: it leaves outcome and lastFailure as they were.
        if (session.checkForProgramUpdate (channel).failed())
            continue;

        auto version = session.getProgramUpdate().version;

        if (! isNewer (versionDigits (version), runningDigits))
            continue;

        auto answer = showMessage ("Update channel: " + juce::String (channel)
                                     + "\n\nOrvelant will be updated to version " + version + "\n");

        if (answer == buttonShiftCtrl)
        {
            outcome = Outcome::declined;
            break;
        }

        if (answer != buttonOk)
        {
            if (callbacks.quit != nullptr)
                callbacks.quit();

            outcome = Outcome::quitRequested;
            break;
        }

        if (callbacks.showStatus != nullptr)
            callbacks.showStatus ("Updating Orvelant");

        auto failure = installUpdate();
        const ProgramUpdateFiles files (*session.getSettings());
        WinePaths::toHost (files.scriptFolder).createDirectory();

        // "STATUS200" counts as success just like an empty text.
        if (failure.isEmpty() || failure == "STATUS200")
        {
            showMessage ("Orvelant Desktop will now restart");
            session.log ("Executing self-update script and restarting Orvelant Desktop...");

            auto scriptOutcome = runScript (files);

            if (scriptOutcome.wasOk())
            {
                lastFailure.clear();

                if (callbacks.exitProcess != nullptr)
                {
                    callbacks.exitProcess (1);
                }
                else
                {
                    // _Exit runs no destructors or exit handlers and may leave buffers unwritten,
                    // so the open output streams are flushed by hand first.
                    std::fflush (nullptr);
                    std::_Exit (1);
                }

                // Reached only when the exitProcess callback returns. The busy flag stays set and
                // no refresh happens on this path.
                return Outcome::restarting;
            }

            failure = scriptOutcome.getErrorMessage();
        }

        // There is no break here, so a failure on channel 1 still lets channel 2 be tried. If
        // channel 2 offers nothing newer, the outcome stays failed and this text is kept.
        lastFailure = failure;
        session.log ("Program update error: " + failure);
        showMessage (getStatusDescription (failure));
        outcome = Outcome::failed;
    }

    if (callbacks.setBusy != nullptr)   callbacks.setBusy (false);
    if (callbacks.refresh != nullptr)   callbacks.refresh();

    return outcome;
}

juce::String ProgramUpdater::installUpdate()
{
    ProgramUpdateThread thread (session);
    thread.startThread();
    // The outcome may be read only after this wait, because the worker writes it as its last step.
    TransferRunner::wait (thread, TransferRunner::WaitForm::pump);
    return thread.getOutcome();
}

juce::Result ProgramUpdater::runScript (const ProgramUpdateFiles& files)
{
    // The interpreter gets an argument list, never a command line, and may only change the
    // program folder and read the unpacked program. It runs in a session of its own so that a
    // hangup of this program's terminal can't stop it halfway through the swap.
    PlatformProcess interpreter;

    if (! interpreter.start (files.makeInterpreterArguments(), {}, true))
        return juce::Result::fail ("The update script could not be run: " + interpreter.getErrorText());

    // Waits without a limit, since the exit code exists only once the script has ended and giving
    // up earlier could leave the swap half done. An exit code of 1, for example, still returns ok,
    // and run then ends this program.
    interpreter.waitForExit (-1);
    auto exitCode = interpreter.getExitCode();
    session.log ("Self-update script ended with exit code " + juce::String (exitCode));

    // 2: the script was refused and nothing was changed; any other ending may have swapped
    // files, and the program goes on as the script left it.
    if (exitCode == 2 || exitCode >= 126)
        return juce::Result::fail ("The update script was refused; the program was not changed");

    return juce::Result::ok();
}
