#include "app/OrvelantApplication.h"

// The command line is ignored.
START_JUCE_APPLICATION (OrvelantApplication)
