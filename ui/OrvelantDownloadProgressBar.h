#pragma once

#include "OrvelantProgressBar.h"

/** The download bar of a product strip and of the product-info action box: 150 × 15 pixels,
    the download's progress in percent, light blue while the install flow highlights it. */
class OrvelantDownloadProgressBar  : public OrvelantProgressBar
{
public:
    explicit OrvelantDownloadProgressBar (juce::BitmapFont* font = nullptr);
    ~OrvelantDownloadProgressBar() override;

    static constexpr int barWidth = 150, barHeight = 15;

    /** Sets the progress, limited to 0 to 100, and repaints. */
    void setPercent (double newPercent);
    double getPercent() const override              { return percent; }

    void setHighlighted (bool shouldBeHighlighted);
    bool isHighlighted() const override             { return highlighted; }

private:
    double percent = 0.0;
    bool highlighted = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (OrvelantDownloadProgressBar)
};
