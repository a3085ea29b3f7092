/*
 * A search row that differs from its base only in stripKind.
 */
#include "ChartStrip.h"

ChartStrip::ChartStrip (Orvelant* c, const CatalogueEntry& e)
    : SearchStrip (c, e)
{
    stripKind = StripKind::Chart;
}

ChartStrip::~ChartStrip() {}
