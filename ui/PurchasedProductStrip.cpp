/*
 * Lays out and paints one owned product's row and turns its clicks into install requests or a
 * product page. The constructor loads the pictures and measures the name before it sizes the row,
 * as both feed the preferred size. pressInstall gathers the item's ids and the chosen format into
 * a request for JobStarter, and the job reports back through jobStateChanged,
 * progressEventReceived and jobFinished. These change the button picture, the download bar and the
 * texts that paint draws. The derived classes fill the format box and decide whether it is shown.
 */
#include "PurchasedProductStrip.h"
#include "FormatChoices.h"
#include "InstalledReleases.h"
#include "app/Orvelant.h"
#include "install/JobThread.h"

namespace
{
    const juce::String veltaHelp ("Select desired plugin format and use \"Install\" button to install product.");
    const juce::String libraryHelp ("Use \"Install\" button to install library.");
    // paint compares updateMark with upToDateMark to choose the font, so this text also serves as
    // the state.
    const juce::String upToDateMark ("Up to date"), updateAvailableMark ("Update available");
}

PurchasedProductStrip::PurchasedProductStrip (Orvelant& c, const CatalogueEntry& entry)
    : OrvelantStrip (&c),
      JobStarter (c, JobThread::purchasedStrip),
      item (entry),
      nameLabel (entry.itemShortDesc + " (" + entry.catShortDesc + ")", c.getLoadedFont (Orvelant::textFont), entry.itemId),
      downloadBar (c.getLoadedFont (Orvelant::textFont))
{
    stripKind = StripKind::Product;

    showPicture (thumbnailButton, item.thumbId);

    installButton.setImage (getSkinImage ("install.png"), Orvelant::normalOpacity, Orvelant::overOpacity, Orvelant::downOpacity);
    helpButton.setImage (getSkinImage ("info_green.png"), Orvelant::normalOpacity, Orvelant::overOpacity, Orvelant::downOpacity);
    helpButton.setTooltip (getHelpText());
    nameLabel.sizeToText();
    nameLabel.setSize (nameLabel.getWidth(), juce::jmax (nameLabel.getHeight(), getInkHeight (c.getLoadedFont (Orvelant::textFont))));

    for (auto* b : std::initializer_list<HandImageButton*> { &thumbnailButton, &installButton, &helpButton })
    {
        b->addListener (this);
        addAndMakeVisible (b);
    }

    nameLabel.addActionListener (&nameListener);
    addAndMakeVisible (nameLabel);
    // Both start hidden: progress events reveal the bar, and the derived constructors reveal the
    // box through showFormatBox.
    addChildComponent (downloadBar);
    addChildComponent (comboBox);
    downloadBar.setSize (OrvelantDownloadProgressBar::barWidth, OrvelantDownloadProgressBar::barHeight);

    // Sizing comes last because it runs resized(), which places the children from the sizes they
    // were given above.
    setSize (getPreferredWidth(), getPreferredHeight());
}

PurchasedProductStrip::~PurchasedProductStrip()
{
    // nameListener is declared after nameLabel and so is destroyed before it; without this the
    // label would briefly hold a dangling listener.
    nameLabel.removeActionListener (&nameListener);
}

//==============================================================================
juce::String PurchasedProductStrip::getHelpText() const
{
    return item.itemTypeFlag == "A" ? veltaHelp : libraryHelp;
}

int PurchasedProductStrip::lineHeight() const
{
    return getFontSize (getFont (Orvelant::lightFont));
}

int PurchasedProductStrip::getTextColumnX() const
{
    // Without a picture the assumed width keeps the text in its column: 216 + 30 = 246.
    return (thumbnailButton.hasPicture() ? thumbnailButton.getWidth() : missingPictureWidth) + 30;
}

int PurchasedProductStrip::getPreferredWidth() const
{
    // A name of 120, a header of 100 and a missing picture of 216 ask for 1026 pixels, before the
    // cap is applied.
    auto width = nameLabel.getWidth() + getSkinImage ("header.png").getWidth()
               + (thumbnailButton.hasPicture() ? thumbnailButton.getWidth() : missingPictureWidth) + 590;
    return juce::jmin (width, maxPreferredWidth);
}

int PurchasedProductStrip::getPreferredHeight() const
{
    // The text part must hold what resized() stacks: the bar's top is at 3 * line + 28, which
    // leaves 9 pixels for it. With a line of 13 that is 67 in a height of 76.
    return juce::jmax (thumbnailButton.getHeight(), 3 * lineHeight() + 37);
}

int PurchasedProductStrip::getFormatChoice() const
{
    // A combo box reports id 0 when nothing is selected. Visibility is not considered, so a
    // selection in a hidden box still counts.
    auto id = comboBox.getSelectedId();
    return id > 0 ? id : 2;
}

//==============================================================================
void PurchasedProductStrip::resized()
{
    const auto x = getTextColumnX();
    const auto line = lineHeight();

    thumbnailButton.setTopLeftPosition (0, 0);
    nameLabel.setTopLeftPosition (x, 0);

    installButton.setTopLeftPosition (getWidth() - installButton.getWidth(), 0);
    // The help button and the format box are placed from the install button, so that one has to be
    // positioned first.
    helpButton.setTopLeftPosition (installButton.getX() - 10 - helpButton.getWidth(), 0);
    comboBox.setBounds (installButton.getX(), installButton.getBottom() + 5, installButton.getWidth(), installButton.getHeight());

    // The same sum as in paint() for the status text; change both together or the bar and its text
    // drift apart. A line of 13 puts the text at 50 and the bar at 67.
    const auto statusY = line + 8 + line + 16;
    downloadBar.setTopLeftPosition (x, statusY + line + 4);
}

void PurchasedProductStrip::paint (juce::Graphics& g)
{
    auto* light = getFont (Orvelant::lightFont);
    const auto x = getTextColumnX();
    const auto line = lineHeight();

    if (item.developer.isNotEmpty())
        drawText (g, light, item.developer, x + nameLabel.getWidth() + getTextWidth (light, "     "), 0);

    const auto releaseText = "Release: " + formatReleaseDate (item.releaseDate);
    drawText (g, light, releaseText, x, line + 8);

    // What is installed, after the release date; an update available in the darker font.
    if (installedText.isNotEmpty())
    {
        auto* text = getFont (Orvelant::textFont);
        const auto gap = getTextWidth (light, "     ");
        // Each piece starts after the measured width of the one before it plus five spaces, so the
        // parts stay apart whatever the length of the date or format list.
        auto installedX = x + getTextWidth (light, releaseText) + gap;
        drawText (g, light, installedText, installedX, line + 8);
        drawText (g, updateMark == upToDateMark ? light : text, updateMark,
                  installedX + getTextWidth (light, installedText) + gap, line + 8);
    }

    if (statusText.isNotEmpty())
        drawText (g, light, statusText, x, line + 8 + line + 16);
}

void PurchasedProductStrip::showInstalledState (const InstalledReleases& installed)
{
    installedText = installed.getInstalledText (item.releaseMasterId);
    // The mark depends on the text just read: nothing installed clears it, so the update check is
    // made only for an installed product.
    updateMark = installedText.isEmpty() ? juce::String()
               : installed.isUpdateAvailable (item) ? updateAvailableMark : upToDateMark;
    repaint();
}

//==============================================================================
void PurchasedProductStrip::showFormatBox (bool shouldShow)
{
    comboBox.setVisible (shouldShow);
}

void PurchasedProductStrip::pressInstall()
{
    JobStarter::InstallRequest request;
    request.itemId = item.itemId;
    request.grantMaskNum = item.grantMaskNum;
    request.formatChoice = getFormatChoice();
    request.masterId = item.releaseMasterId;
    request.itemTypeFlag = item.itemTypeFlag;

    // Only a real selection is remembered under the item id. The fallback of 2 goes into the
    // request but is not stored as the user's choice.
    if (comboBox.getSelectedId() != 0)
        OrvelantStrip::controller->chosenFormats[item.itemId] = comboBox.getSelectedId();

    installClicked (request);
}

void PurchasedProductStrip::buttonClicked (juce::Button* button)
{
    if (button == &installButton)
        pressInstall();
    else if (button == &helpButton)
        OrvelantStrip::controller->showMessage (getHelpText());
    else if (button == &thumbnailButton)
        openProductInfo();
}

void PurchasedProductStrip::NameListener::actionListenerCallback (const juce::String& message)
{
    if (message.startsWith (HandLabel::messagePrefix))
        strip.openProductInfo();
}

void PurchasedProductStrip::openProductInfo()
{
    // Posted by the controller: the refresh deletes this strip with its view.
    OrvelantStrip::controller->openProductInfo (item.itemId);
}

//==============================================================================
void PurchasedProductStrip::jobStateChanged (JobState state)
{
    // States other than running and queued get the install picture, and the format can be changed
    // only while idle, when no request made from it is pending.
    const char* image = state == running ? "stop.png" : state == queued ? "waiting.png" : "install.png";
    installButton.setImage (getSkinImage (image), Orvelant::normalOpacity, Orvelant::overOpacity, Orvelant::downOpacity);
    comboBox.setEnabled (state == idle);
    downloadBar.setHighlighted (state == running);
    // The new picture may have another size, so the right-aligned button and the controls placed
    // from it are laid out again.
    resized();
    repaint();
}

void PurchasedProductStrip::progressEventReceived (const ProgressEvent& event)
{
    switch (event.phase)
    {
        case 1:
        case 2:
            downloadBar.setVisible (true);
            downloadBar.setPercent (event.getPercent());
            statusText = event.getProgressText();
            break;

        // These phases hide the bar but leave the last progress text on the status line.
        case 3:
        case 4:
            downloadBar.setVisible (false);
            break;

        // Other phases change nothing here, so the repaint below is skipped too.
        default:
            return;
    }

    repaint();
}

void PurchasedProductStrip::jobFinished (JobType type)
{
    downloadBar.setVisible (false);

    // The outcome stays on the status line: the installed line shows what is there now.
    if (type == installJob)
    {
        // Must come before the status is chosen, because it refreshes the installedText tested
        // below.
        showInstalledState (OrvelantStrip::controller->getInstalledReleases());

        // An empty error alone does not count as finished: if no installed release is found
        // either, the line says only that the installation ended.
        if (OrvelantStrip::controller->installError.isEmpty())
            statusText = installedText.isNotEmpty() ? juce::String ("Installation finished") : juce::String ("Installation ended");
        else
            statusText = "Installation failed";
    }

    repaint();
}

//==============================================================================
PurchasedProductStripVelta::PurchasedProductStripVelta (Orvelant& c, const CatalogueEntry& entry)
    : PurchasedProductStrip (c, entry)
{
    // The box and the item belong to the base class, which is fully constructed by now; the
    // earlier choice for this item id is passed in so that a rebuilt row can offer it again.
    FormatChoices::fill (comboBox, FormatChoices::List::velta, item, c.settings, c.getChosenFormat (item.itemId));
    // The test ignores case and matches anywhere in the id, not just at its start.
    showFormatBox (! item.itemId.containsIgnoreCase ("INSTALLER-"));
}

PurchasedProductStripVeltaLib::PurchasedProductStripVeltaLib (Orvelant& c, const CatalogueEntry& entry)
    : PurchasedProductStrip (c, entry)
{
    FormatChoices::fill (comboBox, FormatChoices::List::veltaLibrary, item, c.settings, c.getChosenFormat (item.itemId));
    showFormatBox (FormatChoices::canMakeLibrarySetups (c.settings));
}

PurchasedProductStripSorvex::PurchasedProductStripSorvex (Orvelant& c, const CatalogueEntry& entry)
    : PurchasedProductStrip (c, entry)
{
    FormatChoices::fill (comboBox, FormatChoices::List::sorvex, item, c.settings, c.getChosenFormat (item.itemId));
    showFormatBox (true);
}
