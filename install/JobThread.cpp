#include "JobThread.h"
#include "ProgressEvent.h"
#include "app/Orvelant.h"

JobThread::JobThread (const juce::String& threadName, Orvelant& c, juce::ActionBroadcaster& context,
                      int kind, bool productKind)
    : juce::Thread (threadName),
      controller (c),
      messageContext (context),
      listenerKind (kind),
      withProductKind (productKind),
      // read here, on the message thread, so the worker never touches the controller's Session
      serverAddress (c.getSession().getServerAddress()),
      thumbnailsFolder (c.getSession().getThumbnailsFolder())
{
}

JobThread::~JobThread() = default;

void JobThread::sendLog (void* context, const juce::String& message)
{
    static_cast<Orvelant*> (context)->sendActionMessage ("MSG:" + message);
}

void JobThread::sendMessage (void* context, Session&, const juce::String& text)
{
    static_cast<juce::ActionBroadcaster*> (context)->sendActionMessage (text);
}

void JobThread::sendProgress (int phase, void* context, void* session, const juce::String& destinationPath,
                              float downloaded, float totalSize, double elapsed)
{
    if (context == nullptr || session == nullptr || static_cast<Session*> (session)->getListenerKind() == mainController)
        return;

    static_cast<juce::ActionBroadcaster*> (context)->sendActionMessage (
        ProgressEvent::make (phase, destinationPath, downloaded, totalSize, elapsed));
}

void JobThread::run()
{
    auto& settings = controller.settings;
    auto session = std::make_unique<Session> (&settings, LogCallback (&JobThread::sendLog, &controller));
    controller.currentSession = session.get();

    session->setBatchIndex (controller.batchIndex);
    session->setWorkerThread (this);
    session->setMessageContext (&messageContext, listenerKind);
    session->setMessageCallback (&JobThread::sendMessage);
    session->setProgressCallback (&JobThread::sendProgress);
    session->setServerAddress (serverAddress);
    session->setThumbnailsFolder (thumbnailsFolder);
    session->setInstallQueue (&controller.installQueue);
    session->setPendingCacheChanges (&controller.pendingCacheChanges);

    if (withProductKind)
    {
        auto& kind = controller.jobKind;
        session->setProductKind (kind.s3, kind.sorvex, kind.s4, kind.a14);
        session->setS4Variant (kind.s4Variant);
    }

    auto result = runOperation (*session, settings.userName, settings.password);
    getErrorText() = result;

    controller.currentSession = nullptr;
    session.reset();
}
