// Store server answers: the envelope read by name and by position, its payloads, the catalogue
// records built from them, and the install header of a retrieve answer.

#include "FuzzSupport.h"
#include "install/InstallHeader.h"
#include "server/CatalogueEntry.h"
#include "server/ServerEnvelope.h"
#include "server/Session.h"
#include "settings/SettingsBlock.h"

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    FuzzSupport::scratchFolder();
    auto text = FuzzSupport::toText (data, size);

    ServerExchange byName;
    byName.response = text;
    juce::var payload;

    if (ServerEnvelope::readNamedPayload (byName, payload).wasOk())
    {
        CatalogueEntry entry;
        entry.fillDetail (payload);
        entry.fillElementLevel (payload, true);
    }

    ServerExchange byPosition;
    byPosition.response = text;

    if (ServerEnvelope::readByPosition (byPosition).wasOk()
         && ServerEnvelope::getFourthPayload (byPosition, "fuzz", payload).wasOk())
    {
        if (auto* list = payload.getArray())
        {
            for (auto& element : *list)
            {
                CatalogueEntry entry;
                entry.fillItem (element, true);
                entry.fillRelease (element, true);
            }
        }

        ServerEnvelope::valueToText (payload);
    }

    static SettingsBlock settings;
    static Session session (&settings, {});
    InstallHeader header;
    session.loadInstallHeader (text, header);
    return 0;
}
