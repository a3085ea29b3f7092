#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class JobStarter;

/**
    The purchased-product strips that asked to install while another job was running, in the
    order they asked. A component of the controller that is never shown.
*/
class JobQueue  : public juce::Component
{
public:
    JobQueue();
    ~JobQueue() override;

    /** Appends the strip and marks it queued; a strip already in the list is left as it is. */
    void addStrip (JobStarter& strip);

    /** Takes the strip out of the list (it is not marked again). */
    void removeStrip (JobStarter& strip);

    /** The strip whose turn is next, or nullptr. */
    JobStarter* getFirstStrip() const;

    bool contains (const JobStarter& strip) const     { return strips.contains (const_cast<JobStarter*> (&strip)); }
    int size() const noexcept                         { return strips.size(); }
    const juce::Array<JobStarter*>& getStrips() const noexcept  { return strips; }

    /** Forgets every strip (the controller's end). */
    void clear()                                      { strips.clear(); }

private:
    juce::Array<JobStarter*> strips;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (JobQueue)
};
