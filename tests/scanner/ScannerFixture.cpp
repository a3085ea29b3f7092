/*
 * Gives the scanner tests a private folder, a scanner wired to a settings block and a log
 * recorder, and helpers that build or read a cache file by hand. Files are made through host
 * paths, while the scanner is given the Windows form from win(). The cache helpers go through
 * PasswordCipher and Base64, so SetUp() must have run before any of them.
 */
#include "ScannerFixture.h"

#include "platform/WinePaths.h"
#include "settings/PasswordCipher.h"

#include <juce_cryptography/juce_cryptography.h>

void LogRecorder::callback (void* context, const juce::String& message)
{
    auto* recorder = static_cast<LogRecorder*> (context);

    // Runs before the lock is taken, so a handler may block the logging thread while other threads
    // still read the lines collected so far.
    if (recorder->onLine)
        recorder->onLine (message);

    const juce::ScopedLock sl (recorder->lock);
    recorder->lines.add (message);
}

juce::StringArray LogRecorder::getLines() const
{
    // Returns a copy made under the lock, so callers can walk through it while the scanner keeps
    // logging.
    const juce::ScopedLock sl (lock);
    return lines;
}

bool LogRecorder::containsPrefix (const juce::String& prefix) const
{
    for (auto& line : getLines())
        if (line.startsWith (prefix))
            return true;

    return false;
}

void LogRecorder::clear()
{
    const juce::ScopedLock sl (lock);
    lines.clear();
}

//==============================================================================
void ScannerFixture::SetUp()
{
    root = TestEnvironment::makeTempFolder ("scanner");
    root.getChildFile ("resources").createDirectory();
    settings.resourcesFolder = win ("resources") + "\\";
    settings.cacheFile = win ("resources\\orvelant.cache");

    // The scanner works on the addresses of settings and logs. Both are declared before it in the
    // class, so they are destroyed after it.
    scanner = std::make_unique<Scanner> (&settings, logs.getCallback());

    auto counter = std::make_shared<int> (0);
    // Draws alternate 0, 1, 0, 1. The count is shared, so copies of the function continue one
    // sequence instead of each starting at 0.
    scanner->setRandomSource ([counter] { return (*counter)++ % 2; });
}

juce::File ScannerFixture::makeFile (const juce::String& relativePath) const
{
    auto file = root.getChildFile (relativePath.replaceCharacter ('\\', '/'));
    file.getParentDirectory().createDirectory();
    file.create();
    return file;
}

juce::String ScannerFixture::makeFolder (const juce::String& relativePath) const
{
    root.getChildFile (relativePath.replaceCharacter ('\\', '/')).createDirectory();
    return win (relativePath);
}

juce::String ScannerFixture::win (const juce::String& relativePath) const
{
    // "vst/Alpha.S2S" becomes the folder's Windows path followed by "\vst\Alpha.S2S".
    return WinePaths::toWindows (root) + "\\" + relativePath.replaceCharacter ('/', '\\');
}

juce::File ScannerFixture::cacheHostFile() const
{
    // Has to name the same file as settings.cacheFile, which SetUp() gives in Windows form.
    return root.getChildFile ("resources/orvelant.cache");
}

void ScannerFixture::writeCacheText (const juce::String& plainText)
{
    writeCacheBytes (juce::MemoryBlock (plainText.toRawUTF8(), plainText.getNumBytesAsUTF8()));
}

void ScannerFixture::writeCacheBytes (const juce::MemoryBlock& plain)
{
    auto enciphered = PasswordCipher().encipher (plain);
    cacheHostFile().replaceWithText (juce::Base64::toBase64 (enciphered.getData(), enciphered.getSize()));
    // Taken from the finished file, so it must come after the write.
    settings.chunkDescriptor = juce::MD5 (cacheHostFile()).toHexString();
}

juce::String ScannerFixture::readCacheText() const
{
    juce::MemoryOutputStream decoded;
    juce::Base64::convertFromBase64 (decoded, cacheHostFile().loadFileAsString());
    auto plain = PasswordCipher().decipher (decoded.getMemoryBlock());
    // The block has no terminating zero, so the length is passed along.
    return juce::String::fromUTF8 (static_cast<const char*> (plain.getData()), (int) plain.getSize());
}
