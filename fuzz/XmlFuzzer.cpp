// XML documents (component and setup documents, settings, server list, fonts, the registry
// file) through BoundedParser, timed: a reading that takes longer than a second on an input under
// a megabyte is a finding, as much as a crash is.

#include "FuzzSupport.h"
#include "settings/BoundedParser.h"

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    auto text = FuzzSupport::toText (data, size);
    auto start = juce::Time::getMillisecondCounterHiRes();

    juce::String error;
    auto root = BoundedParser::parseXml (text, error);

    if (root != nullptr)
    {
        // What the readers do with a document: look children up by name and read their text.
        for (auto* child : root->getChildIterator())
            child->getAllSubText();

        juce::ignoreUnused (root->getChildByName ("SETTINGS"), root->getNumChildElements());
    }
    else if (error.isEmpty())
    {
        __builtin_trap();   // a refusal always says why
    }

    if (size < 1024 * 1024 && juce::Time::getMillisecondCounterHiRes() - start > 1000.0)
        __builtin_trap();

    return 0;
}
