/*
 * Holds the waiting strips as plain pointers it does not own, so a strip must be taken out before
 * it is deleted.
 */
#include "JobQueue.h"
#include "JobStarter.h"

JobQueue::JobQueue()    { setName ("JobQueue"); }
JobQueue::~JobQueue() = default;

void JobQueue::addStrip (JobStarter& strip)
{
    if (strips.contains (&strip))
        return;

    strips.add (&strip);
    strip.setJobState (JobStarter::queued);
}

void JobQueue::removeStrip (JobStarter& strip)
{
    strips.removeAllInstancesOf (&strip);
}

JobStarter* JobQueue::getFirstStrip() const
{
    return strips.getFirst();
}
