#include "OrvelantApplication.h"
#include "MainContentComponent.h"
#include "OrvelantMessageEx.h"
#include "ScreenshotTaker.h"
#include "platform/WinePaths.h"
#include "WindowPlacement.h"
#include "platform/InterfaceScale.h"
#include "ui/FilterBox.h"

OrvelantApplication::OrvelantApplication() = default;
OrvelantApplication::~OrvelantApplication() = default;

juce::String OrvelantApplication::makeWindowTitle()
{
    return juce::String (applicationName) + " (" + applicationVersion + ")";
}

void OrvelantApplication::initialise (const juce::String&)
{
    mainWindow = std::make_unique<MainWindow> (getApplicationName() + " (" + getApplicationVersion() + ")");
    mainWindow->toFront (true);

    // With ORVELANT_SCREENSHOT set, the program saves a picture of its window once it has drawn
    // and then closes as if the user had clicked the close button.
    auto screenshotPath = juce::SystemStats::getEnvironmentVariable ("ORVELANT_SCREENSHOT", {});

    if (screenshotPath.isNotEmpty())
        screenshotTaker = std::make_unique<ScreenshotTaker> (*mainWindow, juce::File (screenshotPath));
}

void OrvelantApplication::shutdown()
{
    screenshotTaker.reset();
    mainWindow.reset();
}

//==============================================================================
OrvelantApplication::MainWindow::MainWindow (const juce::String& title)
    : DocumentWindow (title, juce::Colour (0xffd3d3d3), DocumentWindow::allButtons, true)
{
    content = new MainContentComponent (this);
    setContentOwned (content, true);
    place();
    setProgramIcon();
}

OrvelantApplication::MainWindow::MainWindow (const juce::String& title, const juce::String& programFolder, bool runStartUp)
    : DocumentWindow (title, juce::Colour (0xffd3d3d3), DocumentWindow::allButtons, true)
{
    content = new MainContentComponent (this, programFolder, runStartUp);
    setContentOwned (content, true);
    place();
    setProgramIcon();
}

OrvelantApplication::MainWindow::~MainWindow()
{
    clearContentComponent();
}

void OrvelantApplication::MainWindow::setProgramIcon()
{
    // The program's icon for the title bar and, through the window's peer, for the window
    // manager (_NET_WM_ICON); without it the window manager shows a generic picture.
    auto& controller = content->getController();
    auto icon = juce::ImageFileFormat::loadFrom (WinePaths::toHost (controller.settings.skinFolder + windowIconFile));

    if (! icon.isValid())
        return;

    programIcon = icon;
    setIcon (icon);

    if (auto* peer = getPeer())
        peer->setIcon (icon);
}

void OrvelantApplication::MainWindow::place()
{
    auto& controller = content->getController();

    // The scale first: the placement goes by the screen's size at that scale.
    InterfaceScale::apply (controller.settings.interfaceScale);
    auto placement = WindowPlacement::decide (controller.settings, WindowPlacement::getDisplayUserAreas());

    if (placement.centred)
    {
        centreWithSize (placement.bounds.getWidth(), placement.bounds.getHeight());
    }
    else
    {
        setTopLeftPosition (placement.bounds.getPosition());
        setSize (placement.bounds.getWidth(), placement.bounds.getHeight());
        setFullScreen (placement.fullScreen);
    }

    // Limits for resizing by the user; a smaller restored size is left as it is.
    controller.constrainer.setMinimumWidth (WindowPlacement::defaultWidth);
    controller.constrainer.setMinimumHeight (controller.getHeaderHeight() + minimumViewHeight);
    setConstrainer (&controller.constrainer);

    setResizable (true, false);
    setVisible (true);
}

void OrvelantApplication::MainWindow::focusGained (FocusChangeType)
{
    if (content != nullptr)
        if (auto* box = dynamic_cast<FilterBox*> (content->getFilterBox()); box != nullptr && box->isVisible())
            box->focusEditor();
}

void OrvelantApplication::MainWindow::closeButtonPressed()
{
    auto& controller = content->getController();

    // Pressed again while the question is open: the question stands.
    if (askingToClose)
        return;

    // An install would be cut short: the user decides once. The job goes on while the box is open.
    if (! controller.isClosing() && controller.isJobRunning())
    {
        askingToClose = true;
        juce::Component::SafePointer<MainWindow> self (this);
        auto answer = controller.showMessageBox ({ "An installation is running. Stop it and quit?" },
                                                 OrvelantMessageEx::yes | OrvelantMessageEx::no);

        if (self == nullptr)
            return;

        askingToClose = false;

        if (answer != OrvelantMessageEx::yes)
        {
            controller.log ("Closing cancelled - the installation goes on");
            return;
        }
    }

    // Whatever runs (the start-up's login included) is stopped; the flows that waited for it end
    // without asking anything, and the quit unwinds the loops that wait for them.
    controller.beginClosing();
    requestQuit();
}

void OrvelantApplication::MainWindow::requestQuit()
{
    if (onQuit)
        onQuit();
    else if (auto* app = juce::JUCEApplicationBase::getInstance())
        app->systemRequestedQuit();
}
