#pragma once

#include <juce_core/juce_core.h>

/**
    The one logging entry point handed to the Session and the Scanner: a function with the
    controller as its context. An empty callback drops the message.
*/
struct LogCallback
{
    using Function = void (*) (void* context, const juce::String& message);

    LogCallback() = default;
    LogCallback (Function f, void* c) noexcept : function (f), context (c) {}

    void operator() (const juce::String& message) const
    {
        if (function != nullptr)
            function (context, message);
    }

    bool isSet() const noexcept   { return function != nullptr; }

    Function function = nullptr;
    void* context = nullptr;
};
