#include "FontPreload.h"

#include <mutex>
#include <vector>

namespace
{
    struct Entry
    {
        juce::File file;
        FontPreload::Pending pending;
        juce::StringArray problems;
    };

    std::mutex lock;

    // Entries live to the program's end, so that their logs stay valid for whoever took the font.
    std::vector<std::unique_ptr<Entry>>& entries()
    {
        static std::vector<std::unique_ptr<Entry>> list;
        return list;
    }

    void collect (void* problems, const juce::String& message)
    {
        static_cast<juce::StringArray*> (problems)->add (message);
    }
}

void FontPreload::start (const juce::Array<juce::File>& files)
{
    const std::lock_guard<std::mutex> guard (lock);

    for (auto& file : files)
    {
        auto entry = std::make_unique<Entry>();
        entry->file = file;
        entry->pending.font = std::make_unique<juce::BitmapFont>();
        entry->pending.problems = &entry->problems;

        // Until taken, what the font logs is kept beside it (one thread writes it, the taker
        // reads it after the thread ended).
        entry->pending.font->setLogCallback (LogCallback (&collect, &entry->problems));
        entry->pending.loaded = std::async (std::launch::async, [font = entry->pending.font.get(), file]
        {
            return file.existsAsFile() && font->load (file) && font->getNumGlyphs() > 0;
        });

        entries().push_back (std::move (entry));
    }
}

FontPreload::Pending FontPreload::take (const juce::File& file)
{
    const std::lock_guard<std::mutex> guard (lock);

    for (auto& entry : entries())
        if (entry->file == file && entry->pending.font != nullptr)
            return std::move (entry->pending);

    return {};
}
