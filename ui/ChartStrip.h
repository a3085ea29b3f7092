#pragma once

#include "SearchStrip.h"

/** A product row of the home view; it looks and acts as a search row. */
class ChartStrip  : public SearchStrip
{
public:
    ChartStrip (Orvelant* controller, const CatalogueEntry& entry);
    ~ChartStrip() override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ChartStrip)
};
