#include "Session.h"
#include "platform/WinePaths.h"
#include "ui/PictureDecoder.h"

namespace
{
    /** A whole picture by its header and end; its pixels are decoded when a view first draws it,
        and a picture damaged inside is deleted then (see PictureCache). */
    bool looksWhole (const void* data, size_t size)
    {
        return ! PictureDecoder::readWholeShape (data, size).isEmpty();
    }
}

juce::String Session::getThumbnailPath (const juce::String& identifier) const
{
    auto lastSeparator = juce::jmax (identifier.lastIndexOfChar ('/'), identifier.lastIndexOfChar ('\\'));
    auto name = identifier.substring (lastSeparator + 1);

    // The name comes from the server: it must name a file inside the folder, nothing else.
    if (name.isEmpty() || name == "." || name == ".." || name.containsChar (':'))
        return {};

    return thumbnailsFolder + name;
}

void Session::downloadThumbnail (const juce::String& identifier)
{
    auto localPath = getThumbnailPath (identifier);

    if (localPath.isEmpty())
    {
        log ("Invalid thumbnail identifier ignored: " + identifier);
        return;
    }

    auto localFile = WinePaths::toHost (localPath);

    if (localFile == juce::File())
    {
        log ("Thumbnails folder not available: " + thumbnailsFolder);
        return;
    }

    if (localFile.existsAsFile())
    {
        // Its header and end tell a kept picture from one cut short; the pixels are decoded
        // when a view first draws it (a picture damaged inside is deleted then).
        if (! PictureDecoder::readWholeShape (localFile).isEmpty())
            return;

        localFile.deleteFile();
        log ("Existing invalid thumbnail deleted: " + localPath);
        return;
    }

    auto remoteAddress = serverAddress + "/orvelant/media/" + identifier;
    log ("Downloading thumbnail: " + remoteAddress);

    juce::MemoryBlock data;

    juce::String failure;

    if (! transfers.fetchBinary ("GET_THUMBNAIL", remoteAddress, {}, TransferRunner::WaitForm::pump, data, &failure))
    {
        if (failure.isNotEmpty())
            log ("Thumbnail error: " + failure);

        return;
    }

    if (looksWhole (data.getData(), data.getSize()))
    {
        if (! localFile.replaceWithData (data.getData(), data.getSize()))
            log ("Thumbnail not saved: " + localPath);
    }
    else
    {
        log ("Invalid thumbnail not saved: " + localPath);
    }
}
