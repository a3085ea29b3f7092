#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class MainContentComponent;
class ScreenshotTaker;

/** The application object: it owns the one main window. */
class OrvelantApplication : public juce::JUCEApplication
{
public:
    OrvelantApplication();
    ~OrvelantApplication() override;

    static constexpr const char* applicationName = "Orvelant Desktop";
    static constexpr const char* applicationVersion = "2.6.037";

    const juce::String getApplicationName() override       { return applicationName; }
    const juce::String getApplicationVersion() override    { return applicationVersion; }

    void initialise (const juce::String& commandLine) override;
    void shutdown() override;

    /** "Orvelant Desktop (2.6.037)" */
    static juce::String makeWindowTitle();

    //==============================================================================
    /**
        The main window: light grey, all three title-bar buttons, placed from the saved geometry.
        The ComponentBoundsConstrainer base is not the constrainer in use: the controller's is.
    */
    class MainWindow : public juce::DocumentWindow,
                       public juce::ComponentBoundsConstrainer
    {
    public:
        explicit MainWindow (const juce::String& title);

        /** For tests: the program folder decides where the controller keeps its files; without
            runStartUp the start-up sequence is left to the test. */
        MainWindow (const juce::String& title, const juce::String& programFolder, bool runStartUp = true);

        ~MainWindow() override;

        void closeButtonPressed() override;

        /** The window itself got the keyboard focus (it becomes active with nothing inside it
            focused before): a shown filter box takes it. */
        void focusGained (FocusChangeType) override;

        MainContentComponent& getContent() noexcept    { return *content; }

        /** Asks the application to quit (through onQuit when set). */
        void requestQuit();

        /** Replaces the application's quit; tests set it. */
        std::function<void()> onQuit;

        /** The least height below the header that the user can shrink the window to: room for
            the view's top margin and a product row. */
        static constexpr int minimumViewHeight = 240;

        /** The skin's picture of the program's icon, which the window shows. */
        static constexpr const char* windowIconFile = "window_icon.png";

        /** The icon the window shows (invalid when the skin has none). */
        const juce::Image& getProgramIcon() const noexcept     { return programIcon; }

    private:
        void place();
        void setProgramIcon();
        juce::Image programIcon;

        MainContentComponent* content = nullptr;   // owned as the window's content
        bool askingToClose = false;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MainWindow)
    };

private:
    std::unique_ptr<MainWindow> mainWindow;
    std::unique_ptr<ScreenshotTaker> screenshotTaker;
};
