#pragma once

#include "OrvelantStrip.h"

/**
    Stands in a view whose server request got no answer (or whose user could not be logged in):
    a heading, what the user can do, and a Retry button. Retry posts retryMessage to the
    controller, which logs in when needed and refreshes the view.
*/
class ServerUnreachableStrip  : public OrvelantStrip,
                                public juce::ActionBroadcaster
{
public:
    /** @param lines  the explanation below the heading, one entry per line */
    ServerUnreachableStrip (Orvelant* controller, const juce::String& heading, const juce::StringArray& lines);
    ~ServerUnreachableStrip() override;

    const juce::String& getHeading() const noexcept         { return heading; }
    const juce::StringArray& getLines() const noexcept      { return lines; }
    juce::TextButton& getRetryButton() noexcept             { return retryButton; }

    int getPreferredWidth() const override;
    int getPreferredHeight() const override;

    void paint (juce::Graphics&) override;
    void resized() override;

    static constexpr const char* retryMessage = "retry_server";

private:
    int getLineStep() const;

    juce::String heading;
    juce::StringArray lines;
    juce::TextButton retryButton { "Retry" };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ServerUnreachableStrip)
};
