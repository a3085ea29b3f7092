#pragma once

#include "support/StoreTestBase.h"
#include "install/InstallHeader.h"

#include <functional>

/**
    A store with a small catalogue of installable products whose archives the fixture builds, a
    logged-in Session wired up as a job's Session (settings with folders in the prefix, a
    scripted answerer for questions), and a helper that runs an operation on a worker thread.

    Products (itemId, kind, releases):
    - "VELTA-WREN" (A, "$PLUGIN\", master VELTA_WREN) 1.0 and 2.0, option VELTA-FINCH. Every
      file comes from one archive per release: VELTA_WREN.S2S, Wren.XML (MAGIC and VENDOR),
      lower.xml (same content), Docs/Notes 2.0.txt (2.0 only), Wren.vst3/Contents/x64/Wren.vst3
      (stored, the other entries are deflated), and Presets/Wren.tfx to "$AAXPRESET\".
    - "VELTA-FINCH" (A) 1.0 and 1.1, option VELTA-WREN (a cycle).
    - "S3-LYRE" (3, "$REPOSITORY\", master S3_LYRE) 1.0: explicit "Lyre/*" (library files), an
      explicit "exe" item "Tools/*" from an archive of its own, update "S3_LYRE.S2S" and "*".
    - "SORVEX-X" (N, "$REPOSITORY\", master S4) 4.0: S4.S2S to the repository, S4.xml to "$PLUGIN\".
*/
class InstallFixture  : public StoreTestBase
{
protected:
    void SetUp() override;
    void TearDown() override;

    /** The host file of a Windows-form path. */
    static juce::File host (const juce::String& windowsPath);

    /** Bodies of the store's requests whose path ends with the suffix. */
    int countRequests (const juce::String& pathSuffix) const;

    /** Answers questions: gets the text, returns the button code (default: cancel). */
    std::function<int (const juce::String&)> answerer;
    juce::StringArray questions;
    juce::StringArray queue, cacheChanges;

    static constexpr const char* userName = "installer@example.com";
    static constexpr const char* password = "Install-Pw-1";
    static constexpr int vst3x64 = 0x8406;

private:
    static void onMessage (void* context, Session& session, const juce::String& text);
    void addArchive (juce::DynamicObject& archives, const juce::String& packedId,
                     const juce::StringPairArray& files, const juce::StringArray& executables = {});
};
