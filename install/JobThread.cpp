/*
 * Runs one operation on a worker thread with a Session that lives only as long as run(), and lets
 * the message thread reach that Session by job number. Log lines, questions and progress leave
 * through static callbacks; an answer comes back through the registry to the Session that run()
 * has published in runningSession. Two locks guard the way back, the registry's first and then the
 * thread's sessionLock, and code that takes both must keep that order. The result and the changed
 * settings stay in the thread object until they are applied after its end.
 */
#include "JobThread.h"
#include "JobMessage.h"
#include "ProgressEvent.h"
#include "JobHost.h"
#include <map>

namespace
{
    /** Every job thread that exists, by number: answers find their job here. */
    struct JobRegistry
    {
        // Guards both the map and the counter.
        std::mutex lock;
        std::map<int, JobThread*> threads;
        int lastNumber = 0;
    };

    JobRegistry& registry()
    {
        // Built on first use; C++ makes this initialisation thread-safe, so no start-up order
        // matters.
        static JobRegistry r;
        return r;
    }

    int registerJob (JobThread& thread)
    {
        auto& r = registry();
        std::lock_guard<std::mutex> guard (r.lock);
        // The counter is raised first, so the first job gets 1 and the next 2, and 0 stays free
        // for "no job". Numbers of ended jobs are not handed out again, so a late answer to job 1
        // cannot land in job 2.
        r.threads[++r.lastNumber] = &thread;
        return r.lastNumber;
    }
}

JobThread::JobThread (const juce::String& threadName, JobHost& c, juce::ActionBroadcaster& context,
                      int kind, bool productKind)
    : juce::Thread (threadName),
      host (c),
      messageContext (context),
      listenerKind (kind),
      withProductKind (productKind),
      jobNumber (registerJob (*this)),
      // read here, on the message thread, so the worker never touches the host's state
      serverAddress (c.getSession().getServerAddress()),
      thumbnailsFolder (c.getSession().getThumbnailsFolder()),
      batchIndex (c.batchIndex),
      s3 (c.jobKind.s3), sorvex (c.jobKind.sorvex), s4 (c.jobKind.s4), a14 (c.jobKind.a14),
      s4Variant (c.jobKind.s4Variant),
      originalSettings (c.getJobSettings()),
      jobSettings (c.getJobSettings())
{
}

JobThread::~JobThread()
{
    // Subclasses have stopped the thread already; this only leaves the registry.
    auto& r = registry();
    // Waits for a lookup in progress: answerQuestion and isWaitingForAnswer use the found pointer
    // under this lock, so the object cannot vanish beneath them.
    std::lock_guard<std::mutex> guard (r.lock);
    r.threads.erase (jobNumber);
}

void JobThread::sendLog (void* context, const juce::String& message)
{
    static_cast<JobHost*> (context)->postJobLog (message);
}

void JobThread::sendMessage (void* context, Session& session, const juce::String& text)
{
    // Gives the job that run() attached to the Session; a worker of another type is framed with
    // number 0.
    auto* thread = dynamic_cast<JobThread*> (session.getWorkerThread());
    static_cast<juce::ActionBroadcaster*> (context)->sendActionMessage (
        JobMessage::frameQuestion (thread != nullptr ? thread->jobNumber : 0, text));
}

void JobThread::sendProgress (int phase, void* context, void* session, const juce::String& destinationPath,
                              float downloaded, float totalSize, double elapsed, double bytesPerSecond)
{
    if (context == nullptr || session == nullptr || static_cast<Session*> (session)->getListenerKind() == mainController)
        return;

    static_cast<juce::ActionBroadcaster*> (context)->sendActionMessage (
        ProgressEvent::make (phase, destinationPath, downloaded, totalSize, elapsed, bytesPerSecond,
                             static_cast<Session*> (session)->getDownloadPart()));
}

//==============================================================================
void JobThread::requestStop()
{
    // The flag goes up before the wake-up, so a woken worker already sees that it has to end.
    signalThreadShouldExit();
    notify();
}

bool JobThread::isWaiting() const
{
    // Keeps run() from deleting the Session between the null test and the call.
    std::lock_guard<std::mutex> guard (sessionLock);
    return runningSession != nullptr && runningSession->isWaitingForAnswer() && ! threadShouldExit();
}

bool JobThread::isWaitingForAnswer (int number)
{
    auto& r = registry();
    std::lock_guard<std::mutex> guard (r.lock);
    auto found = r.threads.find (number);
    return found != r.threads.end() && found->second->isWaiting();
}

bool JobThread::answerQuestion (int number, int buttonCode)
{
    auto& r = registry();
    std::lock_guard<std::mutex> guard (r.lock);
    auto found = r.threads.find (number);

    if (found == r.threads.end())
        return false;

    auto& thread = *found->second;
    // The registry lock, still held, keeps the thread object alive; this one keeps its Session
    // alive until the answer is delivered.
    std::lock_guard<std::mutex> sessionGuard (thread.sessionLock);

    // Tested again at delivery, since the job may have ended, stopped or ceased waiting while the
    // question was on screen.
    if (thread.runningSession == nullptr || ! thread.runningSession->isWaitingForAnswer() || thread.threadShouldExit())
        return false;

    thread.runningSession->answerMessage (buttonCode);
    return true;
}

void JobThread::applySettingsChanges (SettingsBlock& target) const
{
    jassert (! isThreadRunning());

    // Only what the engine itself changes; anything the user changed meanwhile stays.
    auto copyChanged = [] (const juce::String& before, const juce::String& after, juce::String& into)
    {
        // If the token was A at the start and the job made it B, the target gets B. If the job
        // left it at A and the user set C meanwhile, C stays. When both changed it, the job's
        // value wins.
        if (after != before)
            into = after;
    };

    copyChanged (originalSettings.system32Path, jobSettings.system32Path, target.system32Path);
    copyChanged (originalSettings.system64Path, jobSettings.system64Path, target.system64Path);
    copyChanged (originalSettings.token, jobSettings.token, target.token);
    copyChanged (originalSettings.hash, jobSettings.hash, target.hash);
}

void JobThread::applyResult()
{
    jassert (! isThreadRunning());
    getErrorText() = result;
}

//==============================================================================
void JobThread::run()
{
    auto session = std::make_unique<Session> (&jobSettings, LogCallback (&JobThread::sendLog, &host));

    session->setBatchIndex (batchIndex);
    session->setWorkerThread (this);
    session->setMessageContext (&messageContext, listenerKind);
    session->setMessageCallback (&JobThread::sendMessage);
    session->setProgressCallback (&JobThread::sendProgress);
    session->setServerAddress (serverAddress);
    session->setThumbnailsFolder (thumbnailsFolder);
    session->setInstallQueue (&host.installQueue);
    session->setPendingCacheChanges (&host.pendingCacheChanges);

    if (withProductKind)
    {
        session->setProductKind (s3, sorvex, s4, a14);
        session->setS4Variant (s4Variant);
    }

    {
        std::lock_guard<std::mutex> guard (sessionLock);
        // Published only once fully wired; until then an answer for this job is refused.
        runningSession = session.get();
    }

    // Kept here; the message thread hands it to the host once this thread has ended.
    result = runOperation (*session, jobSettings.userName, jobSettings.password);

    {
        std::lock_guard<std::mutex> guard (sessionLock);
        // Withdrawn under the lock before the deletion below, so an answer being delivered
        // finishes first and later ones find null.
        runningSession = nullptr;
    }

    session.reset();
}
