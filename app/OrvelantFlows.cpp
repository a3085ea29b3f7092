// The controller's flows: start-up, login, refresh and the action messages.

#include "Orvelant.h"
#include "MainContentComponent.h"
#include "OrvelantApplication.h"
#include "OrvelantMainProgressBar.h"
#include "ProgramUpdateCheck.h"
#include "server/ServerChoice.h"
#include "server/Session.h"
#include "server/StatusTable.h"
#include "server/TokenServerTask.h"

void Orvelant::setProgramUpdateCheck (std::unique_ptr<ProgramUpdateCheck> check)
{
    programUpdateCheck = std::move (check);
}

bool Orvelant::isLoginError (const juce::String& result)
{
    return result.startsWith ("STATUS600") || result.startsWith ("STATUS603") || result.startsWith ("STATUS609");
}

//==============================================================================
void Orvelant::runStartUpSequence()
{
    startUpFlag = true;
    showPendingNotice();

    serverChoice->checkServerRedirect (*session);

    auto endStartUp = [this]
    {
        if (content != nullptr)
            content->setNavigationEnabled (true);

        startUpFlag = false;
    };

    // The user closed the update offer: the program is ending, nothing more is asked or fetched.
    if (programUpdateCheck != nullptr && ! programUpdateCheck->run (*this))
    {
        log ("Start-up ended: the program is quitting");
        startUpFlag = false;
        return;
    }

    if (closingFlag)
    {
        startUpFlag = false;
        return;
    }

    if (! settings.status)
    {
        endStartUp();
        handleShowLoginDialog();
        return;
    }

    if (mainWindow != nullptr)
        mainWindow->setName (OrvelantApplication::makeWindowTitle() + " - " + juce::URL::removeEscapeChars (settings.userName));

    auto result = connect();
    endStartUp();

    // Closed while the server kept the program waiting: nothing more is asked or fetched.
    if (closingFlag)
        return;

    if (isLoginError (result))
    {
        hideStatus();
        handleShowLoginDialog();
        return;
    }

    // Not logged in (its box has been shown): the window says so instead of asking the server
    // for each view in turn.
    if (result.isNotEmpty())
    {
        showUserInTitle (false);
        showServerUnreachable (result);
        return;
    }

    refresh();
}

juce::String Orvelant::connect()
{
    showStatus ("Connecting to the server");
    busyFlag = true;

    TokenServerTask login (session.get());
    login.setCredentials (settings.userName, settings.password, {});
    runningLogin = &login;
    auto result = login.execute();
    runningLogin = nullptr;

    if (closingFlag)
    {
        hideStatus();
        busyFlag = false;
        return result.failed() ? result.getErrorMessage() : "Closing";
    }

    if (result.failed())
    {
        // Every flow that calls this ends here on a failure; none may leave the program busy.
        hideStatus();
        showMessage (getStatusDescription (result.getErrorMessage()));
        busyFlag = false;
        return result.getErrorMessage();
    }

    auto vendor = session->requestOrvelantVendor (settings.userName, settings.password);

    if (vendor.failed())
        showMessage (getStatusDescription (vendor.getErrorMessage()));

    // The label takes room in the header: the tabs make way for it.
    if (content != nullptr)
    {
        content->getHeader().repaint();
        content->resized();
    }

    hideStatus();
    busyFlag = false;
    return {};
}

void Orvelant::handleShowLoginDialog()
{
    if (closingFlag)
        return;

    if (showLoginDialog() == 0)
    {
        requestQuit();
        return;
    }

    auto result = connect();
    repaint();

    if (closingFlag)
        return;

    // A refused login leaves the busy flag to its flow; this flow ends here.
    busyFlag = false;
    sendActionMessage (isLoginError (result) ? "show_login_dialog" : "");
}

void Orvelant::logout()
{
    // The next login starts clean: no password in the dialog or the settings file, no token, and
    // nothing fetched for this user shown to the next one.
    session->forgetUser();
    settings.password.clear();
    chosenFormats.clear();
    saveSettings();

    if (content != nullptr)
        content->getHeader().repaint();

    repaint();
    actionListenerCallback ("show_login_dialog_reset");
}

//==============================================================================
void Orvelant::prepareRefresh()
{
    busyFlag = true;
    showStatus ({});
    coverContentArea();
}

void Orvelant::finishRefresh()
{
    hideStatus();
    busyFlag = false;

    // A login renewed by the refresh's requests logs the user in after all.
    if (! serverUnreachable && settings.token.isNotEmpty())
        showUserInTitle (true);

    if (serverChoice->isServerChanged())
    {
        saveSettings();
        serverChoice->clearServerChanged();
    }
}

void Orvelant::handleRefreshError (const juce::String& logPrefix, const juce::String& result)
{
    hideStatus();
    log (logPrefix + result);
    showFailure (result);

    if (isLoginError (result))
    {
        sendActionMessage ("show_login_dialog_reset");
    }
    else
    {
        settings.status = true;
        noteServerFailure (result);
    }
}

void Orvelant::showFailure (const juce::String& result)
{
    // The action that led here has said already that the server didn't answer.
    if (noAnswerShown && isNoAnswer (result))
    {
        log ("No answer again, not shown twice: " + result);
        return;
    }

    showMessage (getStatusDescription (result));
}

void Orvelant::noteServerFailure (const juce::String& result)
{
    if (isNoAnswer (result))
    {
        serverUnreachable = true;
        serverFailure = result;
    }
}

bool Orvelant::isNoAnswer (const juce::String& result)
{
    return result.startsWith ("STATUS700");
}

void Orvelant::showUserInTitle (bool loggedIn)
{
    if (mainWindow != nullptr)
        mainWindow->setName (OrvelantApplication::makeWindowTitle()
                             + (loggedIn ? " - " + juce::URL::removeEscapeChars (settings.userName) : juce::String()));
}

void Orvelant::retryServer()
{
    log ("<Retry> button clicked");

    if (settings.token.isNotEmpty())
    {
        refresh();
        return;
    }

    // Not logged in yet: the login first, then the view.
    showUserInTitle (true);
    auto result = connect();

    if (closingFlag)
        return;

    if (isLoginError (result))
    {
        showUserInTitle (false);
        actionListenerCallback ("show_login_dialog_reset");
        return;
    }

    if (result.isNotEmpty())
    {
        showUserInTitle (false);
        showServerUnreachable (result);
        return;
    }

    refresh();
}

void Orvelant::coverContentArea()
{
    if (content == nullptr)
        return;

    auto width = viewport != nullptr ? viewport->getMaximumVisibleWidth() : content->getWidth();
    auto height = viewport != nullptr ? viewport->getHeight() : content->getHeight() - getHeaderHeight();
    setBounds (0, 0, width, juce::jmax (contentHeight, height));
}

//==============================================================================
void Orvelant::actionListenerCallback (const juce::String& message)
{
    if (message.startsWith ("MSG:"))
    {
        log (message.substring (4));

        // A job's "Status: " lines also tell the user what a long step is doing.
        if (message.startsWith ("MSG:Status: "))
            showStatus (message.substring (12));

        return;
    }

    if (message.startsWith ("SEARCH:"))
    {
        sendActionMessage ({});
        return;
    }

    if (message == "show_login_dialog_reset")
    {
        clearStrips();

        if (auto* parent = getParentComponent())
            setBounds (parent->getLocalBounds());

        sendActionMessage ("show_login_dialog");
        return;
    }

    if (message == "show_login_dialog")
    {
        handleShowLoginDialog();
        return;
    }

    if (message == "refresh_update_strips")
    {
        refreshUpdateStrips();
        return;
    }

    // The rest waits for no one: while a flow runs they are dropped.
    if (busyFlag)
        return;

    if (message == retryServerMessage)
    {
        retryServer();
        return;
    }

    if (message.isEmpty())
    {
        // A box opened from a strip runs its own message loop: the strips stay until it closes.
        if (juce::Component::getNumCurrentlyModalComponents() > 0)
        {
            refreshWhenNoBoxIsOpen();
            return;
        }

        refresh();
        return;
    }

    if (message == "update_all")
    {
        updateAll();
        return;
    }

    if (message == "install_all")
    {
        installAll();
        return;
    }

    // Unknown messages: the preparation only.
    prepareRefresh();
    finishRefresh();
}

void Orvelant::refreshWhenNoBoxIsOpen()
{
    if (refreshWaiting)
        return;

    refreshWaiting = true;
    juce::Component::SafePointer<Orvelant> self (this);

    juce::Timer::callAfterDelay (50, [self]
    {
        if (self == nullptr)
            return;

        self->refreshWaiting = false;
        self->sendActionMessage ({});
    });
}
