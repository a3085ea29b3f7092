/*
 * Starts url and its fallback at the same built-in address.
 */
#include "SettingsBlock.h"
#include "BuildConfig.h"

SettingsBlock::SettingsBlock()
    : url (BuildConfig::defaultServerAddress),
      defaultServerAddress (BuildConfig::defaultServerAddress)
{
}
