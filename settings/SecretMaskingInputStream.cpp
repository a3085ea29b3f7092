#include "SecretMaskingInputStream.h"

#include <algorithm>

namespace
{
    constexpr size_t chunkSize = 65536;
}

SecretMaskingInputStream::SecretMaskingInputStream (const juce::File& f, const juce::StringArray& secretTexts)
    : file (f)
{
    for (auto& s : secretTexts)
        if (s.isNotEmpty())
            secrets.push_back (s.toStdString());

    // Longest first, so that a secret that holds another is replaced whole.
    std::sort (secrets.begin(), secrets.end(), [] (auto& a, auto& b) { return a.size() > b.size(); });

    for (auto& s : secrets)
    {
        longestSecret = std::max (longestSecret, s.size());
        startsSecret[(unsigned char) s[0]] = true;
    }
}

SecretMaskingInputStream::SecretMaskingInputStream (const juce::MemoryBlock& data, const juce::StringArray& secretTexts)
    : SecretMaskingInputStream (juce::File(), secretTexts)
{
    // (JUCE's copy of an empty block hands memcpy a null pointer)
    source = data.isEmpty() ? std::make_unique<juce::MemoryInputStream> (nullptr, 0, false)
                            : std::make_unique<juce::MemoryInputStream> (data, true);
}

SecretMaskingInputStream::~SecretMaskingInputStream() = default;

juce::MemoryBlock SecretMaskingInputStream::mask (const juce::MemoryBlock& data, const juce::StringArray& secrets)
{
    SecretMaskingInputStream in (data, secrets);
    juce::MemoryOutputStream out;
    out.writeFromInputStream (in, -1);
    return out.getMemoryBlock();
}

bool SecretMaskingInputStream::openSource()
{
    if (source != nullptr)
        return true;

    if (sourceFailed)
        return false;

    auto stream = std::make_unique<juce::FileInputStream> (file);

    if (! stream->openedOk())
    {
        sourceFailed = true;
        return false;
    }

    source = std::move (stream);
    return true;
}

void SecretMaskingInputStream::fill()
{
    // Read until a whole chunk can be decided: a secret that starts in it must be complete in
    // the pending bytes, so keep the longest secret's length minus one in reserve.
    while (! sourceEnded && pending.size() < chunkSize + longestSecret)
    {
        char buffer[chunkSize];
        auto n = source->read (buffer, (int) sizeof (buffer));

        if (n <= 0)
        {
            sourceEnded = true;
            break;
        }

        pending.append (buffer, (size_t) n);
    }

    auto decidable = sourceEnded ? pending.size()
                                 : pending.size() - std::min (pending.size(), longestSecret > 0 ? longestSecret - 1 : 0);
    size_t i = 0;

    while (i < decidable)
    {
        // Runs of bytes that start no secret are copied at once.
        auto run = i;

        while (run < decidable && ! startsSecret[(unsigned char) pending[run]])
            ++run;

        output.append (pending, i, run - i);
        i = run;

        if (i >= decidable)
            break;

        bool replaced = false;

        for (auto& secret : secrets)
        {
            if (pending.compare (i, secret.size(), secret) == 0)
            {
                output += replacement;
                i += secret.size();
                replaced = true;
                break;
            }
        }

        if (! replaced)
            output += pending[i++];
    }

    pending.erase (0, i);
}

bool SecretMaskingInputStream::isExhausted()
{
    if (outputStart < output.size())
        return false;

    if (! openSource())
        return true;

    return sourceEnded && pending.empty();
}

int SecretMaskingInputStream::read (void* destBuffer, int maxBytesToRead)
{
    if (maxBytesToRead <= 0)
        return 0;

    if (! openSource())
        return -1;

    if (outputStart >= output.size())
    {
        output.clear();
        outputStart = 0;

        while (output.empty() && ! (sourceEnded && pending.empty()))
            fill();
    }

    auto n = std::min ((size_t) maxBytesToRead, output.size() - outputStart);
    std::copy_n (output.data() + outputStart, n, static_cast<char*> (destBuffer));
    outputStart += n;
    position += (juce::int64) n;
    return (int) n;
}
