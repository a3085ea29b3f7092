/*
 * Declares the drawing overrides that JUCE calls while components paint, on top of
 * LookAndFeel_V2's behaviour. Ordinary text editors and BMFTextEditor have separate pairs of
 * background and outline methods, the second pair coming from the second base class. The colours
 * are shared constants, and the label font is the one piece of state each instance declares.
 * OrvelantLookAndFeelSearch derives from this class and replaces just those four editor methods.
 */
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>
#include "bmfont/BMFTextEditor.h"

/**
    The program's flat, light look: white surfaces, light grey button faces, grey outlines, and
    labels and tabs drawn with the bitmap font "Verdana 13 T90.fnt" when the fonts loaded.
*/
class OrvelantLookAndFeel  : public juce::LookAndFeel_V2,
                             public juce::BMFTextEditor::LookAndFeelMethods
{
public:
    /** @param labelFont  the "Verdana 13 T90.fnt" font of the controller, or nullptr when the
                          fonts didn't all load (labels then use the framework's fonts) */
    explicit OrvelantLookAndFeel (juce::BitmapFont* labelFont = nullptr);
    // Components refer to a look-and-feel without owning it, so each one using this object must be
    // given another, or nullptr, before it is destroyed.
    ~OrvelantLookAndFeel() override;

    /** Changes the font of labels and tabs; nullptr falls back to the framework's fonts. */
    void setLabelFont (juce::BitmapFont* font) noexcept     { labelFont = font; }
    // setLabelFont only stores the pointer and repaints nothing, so components already on screen
    // keep their old text until they are next painted.
    juce::BitmapFont* getLabelFont() const noexcept         { return labelFont; }

    // These are initialised at run time in a source file, so static objects elsewhere must not
    // read them during their own construction.
    static const juce::Colour white, lightGrey, grey, black, lightBlue, panelGrey;

    //==============================================================================
    void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour& backgroundColour,
                               bool isMouseOverButton, bool isButtonDown) override;
    void drawButtonText (juce::Graphics&, juce::TextButton&, bool isMouseOverButton, bool isButtonDown) override;
    void drawImageButton (juce::Graphics&, juce::Image*, int imageX, int imageY, int imageW, int imageH,
                          const juce::Colour& overlayColour, float imageOpacity, juce::ImageButton&) override;
    void drawToggleButton (juce::Graphics&, juce::ToggleButton&, bool isMouseOverButton, bool isButtonDown) override;
    void drawTickBox (juce::Graphics&, juce::Component&, float x, float y, float w, float h,
                      bool ticked, bool isEnabled, bool isMouseOverButton, bool isButtonDown) override;

    void fillTextEditorBackground (juce::Graphics&, int width, int height, juce::TextEditor&) override;
    void drawTextEditorOutline (juce::Graphics&, int width, int height, juce::TextEditor&) override;
    // BMFTextEditor doesn't go through the juce::TextEditor pair above, so a change to the
    // editors' look has to be made in both pairs.
    void fillBMFTextEditorBackground (juce::Graphics&, int width, int height, juce::BMFTextEditor&) override;
    void drawBMFTextEditorOutline (juce::Graphics&, int width, int height, juce::BMFTextEditor&) override;

    // The chosen text isn't part of this call: JUCE shows it in a child Label, which is painted
    // through drawLabel.
    void drawComboBox (juce::Graphics&, int width, int height, bool isButtonDown,
                       int buttonX, int buttonY, int buttonW, int buttonH, juce::ComboBox&) override;

    void drawLabel (juce::Graphics&, juce::Label&) override;

    // The three positions are pixel coordinates along the track, not slider values; the min and
    // max ones matter for the two- and three-value styles.
    void drawLinearSlider (juce::Graphics&, int x, int y, int width, int height,
                           float sliderPos, float minSliderPos, float maxSliderPos,
                           juce::Slider::SliderStyle, juce::Slider&) override;

    void drawPopupMenuBackground (juce::Graphics&, int width, int height) override;
    // icon and textColour are null for an item that has none of its own.
    void drawPopupMenuItem (juce::Graphics&, const juce::Rectangle<int>& area,
                            bool isSeparator, bool isActive, bool isHighlighted, bool isTicked, bool hasSubMenu,
                            const juce::String& text, const juce::String& shortcutKeyText,
                            const juce::Drawable* icon, const juce::Colour* textColour) override;
    // The menu is laid out from these two results before drawPopupMenuItem receives its area, so
    // both methods have to assume the same font and spacing or long items get cut.
    void getIdealPopupMenuItemSize (const juce::String& text, bool isSeparator, int standardMenuItemHeight,
                                    int& idealWidth, int& idealHeight) override;

    void drawTooltip (juce::Graphics&, const juce::String& text, int width, int height) override;

    void fillTabButtonShape (juce::TabBarButton&, juce::Graphics&, const juce::Path&,
                             bool isMouseOver, bool isMouseDown) override;
    // A TabBarButton's paint enters here. The V2 version builds the shape, calls
    // fillTabButtonShape and writes the caption, so an override must do or delegate those steps
    // itself.
    void drawTabButton (juce::TabBarButton&, juce::Graphics&, bool isMouseOver, bool isMouseDown) override;
    // The tab bar uses this width for its layout, so it has to leave room for the caption in
    // getTabCaptionArea.
    int getTabButtonBestWidth (juce::TabBarButton&, int tabDepth) override;

    /** The frame that marks the control with the keyboard focus. */
    static void drawFocusFrame (juce::Graphics&, juce::Rectangle<float> area, float cornerSize);
    inline static const juce::Colour focusColour { 70, 130, 180 };

    /** Where drawTabButton puts a tab's caption, in the button's coordinates. */
    juce::Rectangle<int> getTabCaptionArea (juce::TabBarButton&) const;

    void drawPropertyPanelSectionHeader (juce::Graphics&, const juce::String& name, bool isOpen,
                                         int width, int height) override;
    void drawPropertyComponentLabel (juce::Graphics&, int width, int height, juce::PropertyComponent&) override;
    // Splits a property row: the editor gets this rectangle and the label has what remains, so
    // keep it in step with drawPropertyComponentLabel.
    juce::Rectangle<int> getPropertyComponentContentPosition (juce::PropertyComponent&) override;

    void drawTableHeaderBackground (juce::Graphics&, juce::TableHeaderComponent&) override;
    void drawTableHeaderColumn (juce::Graphics&, juce::TableHeaderComponent&, const juce::String& columnName,
                                int columnId, int width, int height, bool isMouseOver,
                                bool isMouseDown, int columnFlags) override;

    void paintToolbarBackground (juce::Graphics&, int width, int height, juce::Toolbar&) override;
    void paintToolbarButtonBackground (juce::Graphics&, int width, int height,
                                       bool isMouseOver, bool isMouseDown, juce::ToolbarItemComponent&) override;

    void drawStretchableLayoutResizerBar (juce::Graphics&, int w, int h, bool isVerticalBar,
                                          bool isMouseOver, bool isMouseDragging) override;

private:
    // May be nullptr. The setter replaces it without deleting the old font, so whoever supplies a
    // font must keep it alive while it is set here.
    juce::BitmapFont* labelFont;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (OrvelantLookAndFeel)
};
