// orvelant-cli beside the window's controller: the same settings, installed products and job lock.

#include "CliFixture.h"
#include "app/DialogDriver.h"
#include "app/Orvelant.h"
#include "install/JobStarter.h"
#include "install/JobThread.h"
#include "platform/WinePaths.h"
#include "server/InstalledProduct.h"
#include "server/Session.h"
#include "ui/UpdatesProductStrip.h"

using juce::String;
using juce::StringArray;

namespace
{
    /** A starter as a purchased-product strip is one, remembering its progress. */
    struct WindowStarter  : public JobStarter
    {
        explicit WindowStarter (Orvelant& c)  : JobStarter (c, JobThread::purchasedStrip) {}
        void progressEventReceived (const ProgressEvent& e) override
        {
            phases.add (e.phase);

            if (e.phase == 1 && onFirstDownload != nullptr)
                std::exchange (onFirstDownload, nullptr)();
        }

        juce::Array<int> phases;
        std::function<void()> onFirstDownload;
    };

    /** The window's controller over the same program folder, logged in as the demo user. */
    struct CliWindowTest  : public CliFixture
    {
        std::unique_ptr<DialogDriver> dialogs;
        std::unique_ptr<Orvelant> controller;

        void SetUp() override
        {
            CliFixture::SetUp();
            logIn();
            dialogs = std::make_unique<DialogDriver>();
            controller = std::make_unique<Orvelant> (WinePaths::toWindows (programFolder));
            ASSERT_EQ (controller->settings.userName, user) << "the command line's login, from the settings file";
            ASSERT_EQ (controller->settings.stageAreaPath, folder ("Stage"));
            ASSERT_EQ (controller->connect(), "");
            ASSERT_TRUE (controller->getSession().requestPurchasedList (user, password, true, false).wasOk());
        }

        void TearDown() override
        {
            controller.reset();
            dialogs.reset();
            CliFixture::TearDown();
        }

        JobStarter::InstallRequest requestFor (const String& itemId)
        {
            JobStarter::InstallRequest r;

            for (auto* entry : controller->getSession().getPurchasedViewList())
                if (entry->itemId == itemId)
                    r = { entry->itemId, entry->grantMaskNum, 4, entry->releaseMasterId, entry->itemTypeFlag };

            EXPECT_EQ (r.itemId, itemId);
            return r;
        }

        /** The names of the updates view's products with a newer release, after its refresh. */
        StringArray windowUpdates()
        {
            controller->setCurrentView (Orvelant::updatesView);
            controller->refresh();
            EXPECT_FALSE (controller->busyFlag);
            StringArray names;

            for (auto* strip : controller->getUpdatesStrips())
                if (auto* product = dynamic_cast<UpdatesProductStrip*> (strip))
                    if (product->getKind() == UpdatesProductStrip::upgradeKind)
                        names.add (product->getEntry().name);

            return names;
        }
    };
}

TEST_F (CliWindowTest, AnInstallOfEitherShowsInTheOther)
{
    // the command line installs an older release: the window's updates view offers the newer
    auto install = cli ({ "install", "Heron", "--format", "vst3", "--release", "1.0" });
    ASSERT_EQ (install.code, 0) << install.errors;
    EXPECT_EQ (windowUpdates(), StringArray { "Heron" });

    // the window installs: the command line lists it
    WindowStarter strip (*controller);
    strip.installClicked (requestFor ("VELTA-RAVEN"));
    ASSERT_TRUE (dispatchUntil ([&] { return strip.getJobState() == JobStarter::idle; }, 60000));
    ASSERT_EQ (controller->installError, "");

    auto listed = cli ({ "--json", "list", "installed" });
    ASSERT_EQ (listed.code, 0) << listed.errors;
    EXPECT_EQ (findIn (listed.json["installed"], "id", "VELTA-RAVEN")["releaseId"].toString(), "1.10") << listed.output;
    EXPECT_FALSE (findIn (listed.json["installed"], "id", "VELTA-HERON").isVoid());

    // the command line's update: the window's view has nothing left to offer
    ASSERT_EQ (cli ({ "update", "--all" }).code, 0);
    EXPECT_TRUE (windowUpdates().isEmpty());
}

TEST_F (CliWindowTest, AJobOfEitherRefusesAJobOfTheOther)
{
    for (auto* provider : { "primary", "mirror1", "mirror2" })
        store.setProviderFault (provider, StoreServer::ProviderFault::stall);

    // the window's download holds the stage area: the command line is refused with 4 (asked
    // from within the job: with OPTIONS on the press returns once the job has ended)
    {
        WindowStarter strip (*controller);
        Run refused, refusedJson;

        strip.onFirstDownload = [&]
        {
            refused = cli ({ "install", "Heron", "--format", "vst3" });
            refusedJson = cli ({ "--json", "update", "--all" });
            strip.stop();
        };

        strip.installClicked (requestFor ("VELTA-RAVEN"));
        ASSERT_TRUE (dispatchUntil ([&] { return strip.getJobState() == JobStarter::idle; }, 60000));
        ASSERT_TRUE (strip.phases.contains (1));

        EXPECT_EQ (refused.code, 4);
        EXPECT_TRUE (refused.errors.contains (Session::anotherInstanceInstalling)) << refused.errors;
        EXPECT_EQ (refusedJson.code, 4);
        EXPECT_EQ (refusedJson.json["exitCode"].toString(), "4") << refusedJson.output;
        EXPECT_EQ (refusedJson.json["error"].toString(), Session::anotherInstanceInstalling);
    }

    // the command line's download holds it: the window's job is refused and says so
    CliProcess install (program, { "install", "Raven", "--format", "vst3" });
    auto limit = juce::Time::getMillisecondCounter() + 60000;

    while (! install.getErrors().contains ("Downloading") && juce::Time::getMillisecondCounter() < limit)
        juce::Thread::sleep (20);

    ASSERT_TRUE (install.getErrors().contains ("Downloading")) << install.getErrors();
    dialogs->shown.clear();
    WindowStarter strip (*controller);
    strip.installClicked (requestFor ("VELTA-HERON"));
    ASSERT_TRUE (dispatchUntil ([&] { return strip.getJobState() == JobStarter::idle; }, 60000));
    EXPECT_EQ (controller->installError, Session::anotherInstanceInstalling);
    EXPECT_TRUE (dialogs->messages().joinIntoString ("\n").contains ("Another Orvelant Desktop is installing"))
        << dialogs->messages().joinIntoString ("\n");

    install.interrupt();
    ASSERT_TRUE (install.waitForExit (10000));
    EXPECT_EQ (install.getExitCode(), 130);
}
