/*
 * Offers one button whose job depends on the product: installing a purchased one, opening the web
 * page of one that has an address, and otherwise hidden. The constructor picks the format list and
 * button image, then layOut turns visibility and sizes into positions. A click packs the product
 * and format into a request for JobStarter, whose callbacks swap the button image, lock the format
 * list and feed the status line and bar.
 */
#include "ProductInfoActionBox.h"
#include "FormatChoices.h"
#include "app/Orvelant.h"
#include "install/JobThread.h"

ProductInfoActionBox::ProductInfoActionBox (Orvelant& c, const CatalogueEntry& p)
    : OrvelantStrip (&c),
      JobStarter (c, JobThread::actionBox),
      product (p),
      progressBar (c.getLoadedFont (Orvelant::textFont))
{
    button.addListener (this);
    addAndMakeVisible (button);
    addChildComponent (progressBar);

    if (product.purchased)
    {
        auto& s = c.settings;
        auto& flag = product.itemTypeFlag;

        if (flag == "A")
        {
            FormatChoices::fill (comboBox, FormatChoices::List::velta, product, s, c.getChosenFormat (product.itemId));
        }
        else if (flag == "N")
        {
            FormatChoices::fill (comboBox, FormatChoices::List::sorvex, product, s, c.getChosenFormat (product.itemId));
        }
        else if (flag == "4")
        {
            FormatChoices::fill (comboBox, FormatChoices::List::veltaLibrary, product, s, c.getChosenFormat (product.itemId));
            // Set here because the visibility rule below reads it back for flag "4"; the list
            // stays hidden when library setups can't be made.
            comboBox.setVisible (FormatChoices::canMakeLibrarySetups (s));
        }
        else
        {
            // Other kinds get this one entry, selected but hidden below, so a click still sends
            // format 2.
            comboBox.addItem ("S4 VST2 x64", 2);
            comboBox.setSelectedId (2, juce::dontSendNotification);
        }

        // An item id containing INSTALLER-, in any letter case, hides the list even for flag "A",
        // yet its selection still goes into the request.
        comboBox.setVisible ((flag == "A" || flag == "N" || (flag == "4" && comboBox.isVisible()))
                              && ! product.itemId.containsIgnoreCase ("INSTALLER-"));
        button.setImage (c.getSkinImage ("install.png"), Orvelant::normalOpacity, Orvelant::overOpacity, Orvelant::downOpacity);
        button.setTooltip ("Install the product");
    }
    else if (product.detailAddress.isNotEmpty())
    {
        button.setImage (c.getSkinImage ("goto.png"), Orvelant::normalOpacity, Orvelant::overOpacity, Orvelant::downOpacity);
        button.setTooltip ("Open the product's web page");
    }
    else
    {
        button.setVisible (false);
    }

    layOut();
}

ProductInfoActionBox::~ProductInfoActionBox()
{
    button.removeListener (this);
}

// Works from the current sizes and the list's visibility, so it must run again after either
// changes. With a button 90 by 30 and a visible list, the button sits at x 30, the list at y 35
// and the status line at y 70; with the list hidden the status line moves up to 35.
void ProductInfoActionBox::layOut()
{
    if (! product.purchased)
    {
        if (product.detailAddress.isEmpty())
        {
            setSize (0, 0);
            return;
        }

        button.setTopLeftPosition ((boxWidth - button.getWidth()) / 2, 0);
        setSize (boxWidth, button.getHeight());
        return;
    }

    button.setTopLeftPosition ((boxWidth - button.getWidth()) / 2, 0);
    comboBox.setBounds (button.getX(), button.getBottom() + 5, button.getWidth(), juce::jmax (20, button.getHeight()));

    auto lineHeight = getFontSize (getFont (Orvelant::lightFont));
    statusY = (comboBox.isVisible() ? comboBox.getBottom() : button.getBottom()) + 5;
    progressBar.setTopLeftPosition (0, statusY + lineHeight + 5);
    setSize (boxWidth, progressBar.getBottom() + 16);
}

// ComboBox reports 0 when nothing is selected; 2 is used then, so a request doesn't carry 0.
int ProductInfoActionBox::getSelectedFormat() const
{
    auto id = comboBox.getSelectedId();
    return id != 0 ? id : 2;
}

void ProductInfoActionBox::paint (juce::Graphics& g)
{
    if (statusText.isNotEmpty())
    {
        auto* font = getFont (Orvelant::lightFont);
        drawText (g, font, statusText, (getWidth() - getTextWidth (font, statusText)) / 2, statusY);
    }
}

void ProductInfoActionBox::buttonClicked (juce::Button*)
{
    if (! product.purchased)
    {
        // OrvelantStrip and JobStarter both have a controller member, so the name has to be
        // qualified.
        JobStarter::controller.openWebAddress (product.detailAddress);
        return;
    }

    InstallRequest request;
    request.itemId = product.itemId;
    request.grantMaskNum = product.grantMaskNum;
    request.formatChoice = getSelectedFormat();
    request.masterId = product.releaseMasterId;
    request.itemTypeFlag = product.itemTypeFlag;

    if (comboBox.getSelectedId() != 0)
        JobStarter::controller.chosenFormats[product.itemId] = comboBox.getSelectedId();

    installClicked (request);
}

void ProductInfoActionBox::jobStateChanged (JobState state)
{
    // Indexed by the numeric value of JobState, so the order must follow that enum and a new state
    // needs its own image.
    static const char* const images[] = { "install.png", "waiting.png", "stop.png" };
    button.setImage (getSkinImage (images[(int) state]), Orvelant::normalOpacity, Orvelant::overOpacity, Orvelant::downOpacity);
    comboBox.setEnabled (state == idle);
    progressBar.setHighlighted (state == running);

    if (state == idle)
        progressBar.setVisible (false);

    layOut();
}

void ProductInfoActionBox::progressEventReceived (const ProgressEvent& e)
{
    switch (e.phase)
    {
        case 1:
        case 2:
            progressBar.setVisible (true);
            progressBar.setPercent (e.getPercent());
            statusText = e.getProgressLine();
            break;

        case 3:
        case 4:
            progressBar.setVisible (false);
            break;

        // Any other phase leaves before the repaint, as nothing drawn has changed.
        default:
            return;
    }

    repaint();
}
