#include "ReleaseVersion.h"

namespace
{
    struct Part
    {
        juce::String::CharPointerType start { nullptr }, end { nullptr };
        bool digits = false;
    };

    bool isSeparator (juce::juce_wchar c)
    {
        return ! juce::CharacterFunctions::isLetterOrDigit (c);
    }

    /** Reads the part at text and moves text past it (separators before it are skipped); false
        at the end of the id. */
    bool nextPart (juce::String::CharPointerType& text, Part& part)
    {
        while (! text.isEmpty() && isSeparator (*text))
            ++text;

        if (text.isEmpty())
            return false;

        part.start = text;
        part.digits = text.isDigit();

        while (! text.isEmpty() && ! isSeparator (*text) && text.isDigit() == part.digits)
            ++text;

        part.end = text;
        return true;
    }

    int compareDigits (Part a, Part b)
    {
        while (a.start != a.end && *a.start == '0')   ++a.start;
        while (b.start != b.end && *b.start == '0')   ++b.start;

        // Without leading zeros the longer run is the larger number; equal lengths compare
        // digit by digit. No conversion, so no run is too long.
        auto lengthA = (int) (a.end - a.start), lengthB = (int) (b.end - b.start);

        if (lengthA != lengthB)
            return lengthA < lengthB ? -1 : 1;

        for (; a.start != a.end; ++a.start, ++b.start)
            if (*a.start != *b.start)
                return *a.start < *b.start ? -1 : 1;

        return 0;
    }

    int compareText (Part a, Part b)
    {
        for (;; ++a.start, ++b.start)
        {
            const bool endA = a.start == a.end, endB = b.start == b.end;

            if (endA || endB)
                return endA == endB ? 0 : (endA ? -1 : 1);

            auto ca = juce::CharacterFunctions::toLowerCase (*a.start);
            auto cb = juce::CharacterFunctions::toLowerCase (*b.start);

            if (ca != cb)
                return ca < cb ? -1 : 1;
        }
    }
}

int ReleaseVersion::compare (const juce::String& a, const juce::String& b)
{
    auto textA = a.getCharPointer(), textB = b.getCharPointer();
    Part partA, partB;

    for (;;)
    {
        const bool hasA = nextPart (textA, partA), hasB = nextPart (textB, partB);

        if (! hasA || ! hasB)
            return hasA == hasB ? 0 : (hasA ? 1 : -1);

        if (partA.digits != partB.digits)
            return partA.digits ? 1 : -1;

        if (auto order = partA.digits ? compareDigits (partA, partB) : compareText (partA, partB))
            return order;
    }
}
