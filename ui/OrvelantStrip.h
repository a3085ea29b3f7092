#pragma once

#include <juce_gui_basics/juce_gui_basics.h>
#include "bmfont/BitmapFont.h"
#include "PictureButton.h"

class Orvelant;

/** What a strip is in its view; the view layout chooses the gaps by it. */
enum class StripKind
{
    ManualLegacy    = 0,    /**< updates view: a product that can only be updated by hand */
    ReinstallLegacy = 1,    /**< updates view: a product that must be installed again */
    Installed       = 2,    /**< updates view: an installed product without a newer release */
    Upgrade         = 3,    /**< updates view: an installed product with other releases */
    Product         = 4,    /**< purchased view: an owned product, takes part in install-all */
    Separator       = 5,    /**< a LineSeparator */
    Header          = 6,    /**< a heading (LabelStrip, DoubleLabelStrip, AllStrip, the search box strip) */
    Spacer          = 7,    /**< an empty LabelStrip: vertical space between groups */
    Search          = 8,    /**< search view: a result or suggestion row */
    Chart           = 9,    /**< home view: a product row */
    ChartBig        = 10,   /**< home view: a product row with a gallery picture */
    Notice          = 11    /**< any view: what stands in it while the server can't be reached */
};

/**
    One row of a view in the main window. The view creates it, sets its kind, places it at the
    view's left margin with the view's common width and asks it for its preferred size.

    Every strip reaches the controller for fonts, skin images, pictures, settings and the busy flag.
*/
class OrvelantStrip  : public juce::Component
{
public:
    explicit OrvelantStrip (Orvelant* controller);
    ~OrvelantStrip() override;

    StripKind stripKind = StripKind::Header;

    /** The width this strip would like the view's common width to be. */
    virtual int getPreferredWidth() const           { return getWidth(); }

    /** The height the layout gives this strip. */
    virtual int getPreferredHeight() const          { return getHeight(); }

    Orvelant* getController() const noexcept        { return controller; }

    //==============================================================================
    /** The widest a product row may ask for. */
    static constexpr int maxPreferredWidth = 1016;

    /** The margins of a view whose strips are narrower than its viewport, or that is not sized yet. */
    static constexpr int defaultMargin = 30;

    /** The size a missing thumbnail (or gallery picture) is assumed to have. */
    static constexpr int missingPictureWidth = 216, missingPictureHeight = 100;

    struct Margins
    {
        int left = defaultMargin, right = defaultMargin;
        bool operator== (const Margins& other) const noexcept   { return left == other.left && right == other.right; }
    };

    /** The margins that centre strips of the common width in a content of the given width;
        30 pixels each when the content is not sized yet or narrower than the strips. */
    static Margins computeMargins (int contentWidth, int commonWidth);

    /** A release date of eight digits (year, month, day) as "5 Mar 2019"; any other text is
        returned as it is. */
    static juce::String formatReleaseDate (const juce::String& yyyymmdd);

    //==============================================================================
    /** A font of the controller by index (Orvelant::FontIndex), nullptr when it did not load. */
    juce::BitmapFont* getFont (int index) const;

    /** The line height a font lays lines out with; the framework's fallback size without it. */
    static int getFontSize (const juce::BitmapFont* font, int fallbackSize = 13);

    /** The height a line of the font needs so that no glyph is cut: the font size, or more when
        descenders reach below it. */
    static int getInkHeight (const juce::BitmapFont* font, int fallbackSize = 13);

    /** The height of one line of the font as its header gives it, or the ink height when glyphs
        reach lower: what a label or heading of one line needs (23 for a 20-point font, 15 for
        13). The framework's font height of the fallback size without a font. */
    static int getLineHeight (const juce::BitmapFont* font, int fallbackSize = 13);

    /** The width of a text in a font (the framework's font of the fallback size without it). */
    static int getTextWidth (const juce::BitmapFont* font, const juce::String& text, int fallbackSize = 13);

    /** Draws a line of text with its top-left at (x, y): in the bitmap font when there is one,
        otherwise in the framework's font of the fallback size, in black. */
    static void drawText (juce::Graphics& g, const juce::BitmapFont* font, const juce::String& text,
                          int x, int y, int fallbackSize = 13);

    /** A skin image of the controller ("install.png"); empty without a controller. */
    juce::Image getSkinImage (const juce::String& name) const;

    /** The picture of a thumbnail or gallery identifier from the thumbnails folder; empty when
        the identifier is empty or the file is missing or not a picture. */
    juce::Image loadPicture (const juce::String& identifier) const;

    /** The host file a thumbnail or gallery identifier is kept in; none without a controller or
        for an identifier that names no file in the thumbnails folder. */
    juce::File getPictureFile (const juce::String& identifier) const;

    /** Puts the identifier's picture on the button with the views' opacities, decoded when the
        button is first drawn; false (the button left 0 x 0) when there is no whole picture. */
    bool showPicture (PictureButton& button, const juce::String& identifier) const;

    /** True while the controller runs a flow (clicks that open things are ignored then). */
    bool isControllerBusy() const;

protected:
    Orvelant* controller;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (OrvelantStrip)
};
