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
        std::promise<bool> loaded;
    };

    std::mutex lock;

    // Entries live to the program's end, so that their logs stay valid for whoever took the font.
    std::vector<std::unique_ptr<Entry>>& entries()
    {
        static std::vector<std::unique_ptr<Entry>> list;
        return list;
    }

    // The thread that reads them, waited for at exit.
    std::future<void> reader;

    void collect (void* problems, const juce::String& message)
    {
        static_cast<juce::StringArray*> (problems)->add (message);
    }
}

void FontPreload::start (const juce::Array<juce::File>& files)
{
    const std::lock_guard<std::mutex> guard (lock);

    if (reader.valid())
        return;

    // The reader keeps to what take() leaves in place: the file, the promise and the font object.
    std::vector<std::pair<Entry*, juce::BitmapFont*>> toRead;

    for (auto& file : files)
    {
        auto entry = std::make_unique<Entry>();
        entry->file = file;
        entry->pending.font = std::make_unique<juce::BitmapFont>();
        entry->pending.problems = &entry->problems;
        entry->pending.loaded = entry->loaded.get_future();

        // Until taken, what the font logs is kept beside it (the reading thread writes it, the
        // taker reads it once the font is loaded).
        entry->pending.font->setLogCallback (LogCallback (&collect, &entry->problems));
        toRead.emplace_back (entry.get(), entry->pending.font.get());
        entries().push_back (std::move (entry));
    }

    // One thread, in order: the main thread keeps the other core for connecting to the display.
    reader = std::async (std::launch::async, [toRead]
    {
        for (auto [entry, font] : toRead)
            entry->loaded.set_value (readFont (*font, entry->file));
    });
}

bool FontPreload::readFont (juce::BitmapFont& font, const juce::File& file)
{
    return file.existsAsFile() && font.load (file) && font.getNumGlyphs() > 0;
}

FontPreload::Pending FontPreload::take (const juce::File& file)
{
    const std::lock_guard<std::mutex> guard (lock);

    for (auto& entry : entries())
        if (entry->file == file && entry->pending.font != nullptr)
            return std::move (entry->pending);

    return {};
}
