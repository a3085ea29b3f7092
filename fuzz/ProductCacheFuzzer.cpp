// The product cache. The first byte chooses what the rest is: the cache file as stored, or the
// plain content, which is enciphered and stored as the program would write it; either way the
// settings carry its digest, so the scanner reads it.

#include "FuzzSupport.h"

#include <juce_cryptography/juce_cryptography.h>

#include "scanner/Scanner.h"
#include "settings/PasswordCipher.h"
#include "platform/WinePaths.h"
#include "settings/SettingsBlock.h"

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;

    const bool plainContent = (data[0] & 1) != 0;
    juce::MemoryBlock stored;

    if (plainContent)
    {
        auto enciphered = PasswordCipher().encipher (juce::MemoryBlock (data + 1, size - 1));
        auto base64 = juce::Base64::toBase64 (enciphered.getData(), enciphered.getSize());
        stored.append (base64.toRawUTF8(), base64.getNumBytesAsUTF8());
    }
    else
    {
        stored.append (data + 1, size - 1);
    }

    auto cache = FuzzSupport::writeFile ("orvelant.cache", static_cast<const uint8_t*> (stored.getData()), stored.getSize());

    SettingsBlock settings;
    settings.cache = true;
    settings.cacheFile = WinePaths::toWindows (cache);
    // (JUCE's MD5 of an empty block hands a null pointer to memcpy)
    settings.chunkDescriptor = stored.isEmpty() ? juce::MD5 (juce::CharPointer_UTF8 ("")).toHexString()
                                                : juce::MD5 (stored).toHexString();

    Scanner scanner (&settings, {});
    int next = 0;
    scanner.setRandomSource ([&next] { return next++; });
    scanner.addSearchPath ("c:\\Program Files\\Common Files\\VST3", true, 0, true, 0);
    scanner.loadCache();
    return 0;
}
