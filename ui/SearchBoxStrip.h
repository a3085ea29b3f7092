#pragma once

#include "SearchBox.h"

/** The first row of the search view: 950 pixels wide, with the search box centred in it. The
    controller listens to the search box for "SEARCH:" messages. */
class SearchBoxStrip  : public OrvelantStrip,
                        public juce::ActionBroadcaster
{
public:
    explicit SearchBoxStrip (Orvelant* controller);
    ~SearchBoxStrip() override;

    static constexpr int stripWidth = 950;

    SearchBox& getSearchBox() noexcept      { return searchBox; }

    int getPreferredWidth() const override  { return stripWidth; }

    void resized() override;

private:
    SearchBox searchBox;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SearchBoxStrip)
};
