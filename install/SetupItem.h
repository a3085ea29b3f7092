#pragma once

#include <juce_core/juce_core.h>

/**
    One setup of an S4 library: the engine placement collects one per product component it
    serves, and Session::makeSetups turns each into ready-to-load setup plug-ins.
*/
struct SetupItem
{
    juce::String magic;     /**< MAGIC of the product's descriptor */
    juce::String name;      /**< the descriptor's file name without extension */
    juce::String vendor;    /**< the developer's name; empty means the maker itself */
};
