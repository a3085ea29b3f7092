/*
 * Centres the search box in the row and takes its height from it; a box 350 pixels wide starts at
 * x = 300.
 */
#include "SearchBoxStrip.h"

SearchBoxStrip::SearchBoxStrip (Orvelant* c)
    : OrvelantStrip (c), searchBox (c)
{
    stripKind = StripKind::Header;
    addAndMakeVisible (searchBox);
    setSize (stripWidth, searchBox.getHeight());
}

SearchBoxStrip::~SearchBoxStrip() {}

void SearchBoxStrip::resized()
{
    searchBox.setTopLeftPosition ((getWidth() - searchBox.getWidth()) / 2, 0);
}
