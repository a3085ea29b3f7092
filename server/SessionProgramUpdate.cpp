/*
 * Checks for a newer program version, then downloads and unpacks it and writes the script that is
 * to swap the folders. The check stores its result in programUpdate, and the install step takes
 * its first download address from there, so a successful check has to come first. If that address
 * fails, the install step asks for alternate providers and works through them in turn. Failures
 * are returned as a juce::Result, and the script is written only once the unpacked program has
 * been accepted.
 */
#include "Session.h"
#include "URLDownloadThread.h"
#include "CurlEasy.h"
#include "platform/WinePaths.h"
#include "selfupdate/ProgramUpdateFiles.h"

//==============================================================================
juce::Result Session::checkForProgramUpdate (int channel)
{
    log ("Session::checkForProgramUpdate()");

    Request request;
    request.path = "/getOrvelantVersion";
    request.makeBody = [channel] { return "{\"orvelant_channel\":" + juce::String (channel) + "}"; };
    request.load = [this] { return loadProgramUpdate(); };
    // The body holds only the channel number and no token, so this request has nothing to renew.
    request.renewToken = false;

    auto outcome = runRequest (request, programUpdateExchange);

    if (outcome.wasOk())
        logParsed ("Parsed response data", programUpdateExchange.parsed);

    return outcome;
}

juce::Result Session::loadProgramUpdate()
{
    log ("Session::loadProgramUpdate()");

    juce::var payload;
    auto outcome = ServerEnvelope::readFourthPayload (programUpdateExchange, "programUpdateParsedResponse", payload);

    if (outcome.failed())
        return outcome;

    // A missing member becomes an empty string instead of an error, so an incomplete reply still
    // loads.
    auto text = [&payload] (const char* member) { return payload.getProperty (member, {}).toString(); };

    programUpdate.id = text ("orvelant_id");
    programUpdate.version = text ("orvelant_version");
    programUpdate.description = text ("orvelant_desc");
    programUpdate.windowsProviderAddress = text ("orvelant_provider_address_win");
    programUpdate.macProviderAddress = text ("orvelant_provider_address_mac");

    // The program's own next version comes from the web only: any other address is dropped
    // here, and a download from an empty address is refused without contacting anyone.
    if (programUpdate.windowsProviderAddress.isNotEmpty() && ! CurlEasy::isWebAddress (programUpdate.windowsProviderAddress))
    {
        log ("Provider address refused (not http or https): " + programUpdate.windowsProviderAddress);
        programUpdate.windowsProviderAddress.clear();
    }
    // This also runs after a refusal and then passes on the emptied address, so the refused one is
    // not handed over as primary.
    setPrimaryProviderAddress (programUpdate.windowsProviderAddress);
    return juce::Result::ok();
}

//==============================================================================
juce::Result Session::installProgramUpdate()
{
    log ("Session::installProgramUpdate()");

    jassert (settings != nullptr);
    const ProgramUpdateFiles files (*settings);

    WinePaths::toHost (files.packageFolder).createDirectory();
    // Leftovers from an earlier run are removed before downloading, so old unpacked files can't
    // mix with the new version and an old archive can't be taken for the new one.
    WinePaths::toHost (files.unpackFolder).deleteRecursively();
    WinePaths::toHost (files.archive).deleteFile();

    log ("Downloading program update file orvelant.zip ...");

    // The thread this runs on is the download's cancel source: asking it to exit stops the
    // download at its next step.
    auto* worker = juce::Thread::getCurrentThread();
    // getCurrentThread() returns null on a thread JUCE didn't start, such as the main thread. The
    // download then can't be cancelled from here and stopped() stays false.
    auto stopped = [worker] { return worker != nullptr && worker->threadShouldExit(); };

    float totalSize = 0.0f, progressValue = 0.0f;
    bool success = false;
    int errorCode = 0;
    auto startTime = juce::Time::getMillisecondCounterHiRes();

    juce::StringArray addresses { programUpdate.windowsProviderAddress };

    // The size is read again on each pass because the list can grow during the first one. With two
    // alternates, it goes from 1 to 3 after the primary address fails, and passes 1 and 2 try the
    // new entries, each with up to three attempts.
    for (int i = 0; i < addresses.size() && ! stopped(); ++i)
    {
        log (i == 0 ? juce::String ("Downloading Orvelant update (primary provider address) ...")
                    : "Downloading Orvelant update (alternate provider address " + juce::String (i) + ") ...");
        log ("Provider address: " + addresses[i]);

        for (int attempt = 0; attempt < 3 && ! stopped(); ++attempt)
        {
            {
                // The inner block destroys the download object before the next attempt writes to
                // the same archive path. The object reports through pointers to success and
                // errorCode, which outlive it.
                URLDownloadThread download ("/getOrvelantVersion", nullptr, nullptr, addresses[i], files.archive,
                                            nullptr, totalSize, &progressValue, worker, &success, &errorCode);
                TransferRunner::wait (download, TransferRunner::WaitForm::block);

                if (! success && download.getFailure().isNotEmpty())
                    log ("Download error: " + download.getFailure());
            }

            // An address refused once is refused on every attempt.
            if (! success && ! CurlEasy::isWebAddress (addresses[i]))
                break;

            if (success)
                break;
        }

        if (success)
            break;

        // Alternates are requested once, after the primary address has used up its attempts. The
        // request's result can be ignored because a failure leaves the alternate list empty, which
        // ends the loop.
        if (i == 0 && ! stopped())
        {
            requestAlternateProviders (addresses[i]);
            addresses.addArray (getAlternateProviders());
        }
    }

    // A stopped download leaves the success flag set without a file.
    if (stopped())
        return juce::Result::fail ("ASTATUS100");

    // The attempt that last wrote errorCode decides the message. It starts at 0, so a failure that
    // never sets it gives ASTATUS102.
    if (! success)
        return juce::Result::fail (errorCode == 1 ? "ASTATUS106" : "ASTATUS102");

    // The clock counts milliseconds, so 4500 becomes 4.5 seconds. The time covers failed attempts
    // and the request for alternates too.
    auto elapsed = (juce::Time::getMillisecondCounterHiRes() - startTime) / 1000.0;
    log ("Elapsed time: " + juce::String (elapsed) + " seconds");
    log ("Unpacking file(s): orvelant.zip to " + files.unpackFolder);

    // Downloaded code replaces the running program: an archive that doesn't unpack cleanly
    // into its folder, or lacks a runnable program, stops the update before anything changes.
    auto outcome = ProgramUpdateFiles::unpack (files.archive, files.unpackFolder);

    if (outcome.wasOk())
        outcome = ProgramUpdateFiles::prepareUnpackedProgram (files.unpackedProgramFolder);

    if (outcome.failed())
    {
        log ("Program update error: " + outcome.getErrorMessage());
        return outcome;
    }

    // An empty script is the signal that the folder name can't be expressed in it, so it has to be
    // caught before anything is written to disk.
    auto scriptText = ProgramUpdateFiles::makeScript (files.programFolder, files.unpackedProgramFolder);

    if (scriptText.isEmpty())
        return juce::Result::fail ("The program folder's name can't be written into the update script: "
                                     + files.programFolder);

    WinePaths::toHost (files.scriptFolder).createDirectory();
    return ProgramUpdateFiles::writeScript (files.script, scriptText);
}
