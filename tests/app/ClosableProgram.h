#pragma once

// The program as the application runs it, for tests that close its window: a main window over a
// program folder of its own, its settings pointing at the store, logged in and showing the
// purchased view.

#include "app/MainContentComponent.h"
#include "app/OrvelantApplication.h"
#include "platform/WinePaths.h"
#include "server/Session.h"
#include "store/StoreServer.h"
#include "support/TestEnvironment.h"
#include "ui/PurchasedProductStrip.h"

struct ClosableProgram
{
    juce::File programFolder = TestEnvironment::makeTempFolder ("program");
    juce::File resources = programFolder.getChildFile ("Resources");
    std::unique_ptr<OrvelantApplication::MainWindow> window;

    /** @param drive  the folder below c:\ that holds the repository, stage area and VST3 folder */
    ClosableProgram (StoreServer& store, bool options, const juce::String& drive)
    {
        auto builtSkin = juce::File::getSpecialLocation (juce::File::currentExecutableFile).getSiblingFile ("Resources/Skin");
        builtSkin.copyDirectoryTo (resources.getChildFile ("Skin"));
        resources.getChildFile ("orvelant.settings")
            .replaceWithText ("<ORVELANT><SETTINGS><URL>" + store.getBaseAddress() + "</URL><LOGFILE>1</LOGFILE>"
                              "</SETTINGS></ORVELANT>");
        window = std::make_unique<OrvelantApplication::MainWindow> ("Orvelant Desktop (2.6.037)",
                                                                    WinePaths::toWindows (programFolder), false);
        auto& s = controller().settings;
        s.userName = "demo@orvelant.test";
        s.password = "Velvet-Heron-42";
        s.options = options;
        s.s4RepositoryPath = "c:\\" + drive + "\\Repo\\";
        s.stageAreaPath = "c:\\" + drive + "\\Stage\\";
        s.vst3x64PluginPath = "c:\\" + drive + "\\VST3\\";

        for (auto* path : { &s.s4RepositoryPath, &s.stageAreaPath, &s.vst3x64PluginPath })
            WinePaths::toHost (*path).createDirectory();

        controller().connect();
        controller().getSession().requestPurchasedList (s.userName, s.password, true, false);
        controller().setCurrentView (Orvelant::purchasedView);
        controller().buildPurchasedView();
    }

    Orvelant& controller()      { return window->getContent().getController(); }
    juce::File settingsFile()   { return resources.getChildFile ("orvelant.settings"); }

    /** The purchased view's strip of the product, nullptr when it shows none. */
    PurchasedProductStrip* strip (const juce::String& itemId)
    {
        for (auto* strip : (*controller().getStrips (Orvelant::purchasedView)))
            if (auto* p = dynamic_cast<PurchasedProductStrip*> (strip))
                if (p->getItem().itemId == itemId)
                    return p;

        return nullptr;
    }

    PurchasedProductStrip* raven()      { return strip ("VELTA-RAVEN"); }
};
