#pragma once

#include <juce_core/juce_core.h>

/**
    The one logging entry point handed to the Session and the Scanner: a function with the
    controller as its context. An empty callback drops the message.

    The receiver may also say whether it writes anything at the moment (a log that is switched
    off doesn't), so that a caller can skip building a long message nobody reads.
*/
struct LogCallback
{
    using Function = void (*) (void* context, const juce::String& message);
    using Writing = bool (*) (void* context);

    LogCallback() = default;
    LogCallback (Function f, void* c, Writing w = nullptr) noexcept : function (f), context (c), writing (w) {}

    void operator() (const juce::String& message) const
    {
        if (function != nullptr)
            function (context, message);
    }

    bool isSet() const noexcept   { return function != nullptr; }

    /** False when a message would be dropped: no function, or the receiver writes nothing now. */
    bool isWriting() const        { return function != nullptr && (writing == nullptr || writing (context)); }

    Function function = nullptr;
    void* context = nullptr;
    Writing writing = nullptr;
};
