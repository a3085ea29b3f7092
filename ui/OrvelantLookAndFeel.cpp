/*
 * Gives JUCE's widgets a flat look in white, greys and black on top of the V2 look. The
 * constructor registers the palette as default colours; some drawing methods ask for them through
 * findColour(), so a component can override them, while others use the palette directly and ignore
 * such overrides. Labels and tab captions are drawn in the bitmap font if one was given, else the
 * V2 or ordinary font path is taken. Buttons, toggles and combo boxes share one focus frame, and
 * tab drawing and tab sizing must measure the caption the same way.
 */
#include "OrvelantLookAndFeel.h"
#include "HiResImages.h"

using namespace juce;

// The constructor copies these values, so they must be initialised first: a look-and-feel object
// should not be a static of another source file, where the order of initialisation is not fixed.
const Colour OrvelantLookAndFeel::white     (255, 255, 255);
const Colour OrvelantLookAndFeel::lightGrey (211, 211, 211);
const Colour OrvelantLookAndFeel::grey      (128, 128, 128);
const Colour OrvelantLookAndFeel::black     (0, 0, 0);
const Colour OrvelantLookAndFeel::lightBlue (173, 216, 230);
const Colour OrvelantLookAndFeel::panelGrey (232, 230, 230);

// A null font is allowed and switches labels and tabs to their fallback drawing.
OrvelantLookAndFeel::OrvelantLookAndFeel (BitmapFont* font)  : labelFont (font)
{
    // These are defaults: a colour set on a component itself takes precedence when that component
    // is asked through findColour().
    setColour (ResizableWindow::backgroundColourId, white);
    setColour (DocumentWindow::textColourId, black);

    setColour (TextButton::buttonColourId, lightGrey);
    setColour (TextButton::buttonOnColourId, grey);
    setColour (TextButton::textColourOffId, black);
    setColour (TextButton::textColourOnId, black);
    setColour (ToggleButton::textColourId, black);
    setColour (ToggleButton::tickColourId, black);

    setColour (TextEditor::backgroundColourId, white);
    setColour (TextEditor::textColourId, black);
    setColour (TextEditor::highlightColourId, lightGrey);
    setColour (TextEditor::highlightedTextColourId, black);
    setColour (TextEditor::outlineColourId, grey);
    setColour (TextEditor::focusedOutlineColourId, grey);
    setColour (CaretComponent::caretColourId, black);

    setColour (Label::backgroundColourId, Colours::transparentWhite);
    setColour (Label::textColourId, black);

    setColour (ComboBox::backgroundColourId, white);
    setColour (ComboBox::outlineColourId, grey);
    setColour (ComboBox::textColourId, black);
    setColour (ComboBox::arrowColourId, grey);
    setColour (ComboBox::buttonColourId, lightGrey);

    setColour (PopupMenu::backgroundColourId, white);
    setColour (PopupMenu::textColourId, black);
    setColour (PopupMenu::highlightedBackgroundColourId, lightGrey);
    setColour (PopupMenu::highlightedTextColourId, black);

    setColour (TooltipWindow::backgroundColourId, white);
    setColour (TooltipWindow::outlineColourId, grey);
    setColour (TooltipWindow::textColourId, black);

    setColour (Slider::backgroundColourId, white);
    setColour (Slider::trackColourId, lightGrey);
    setColour (Slider::thumbColourId, lightGrey);

    setColour (ScrollBar::thumbColourId, lightGrey);
    setColour (ScrollBar::backgroundColourId, white);

    setColour (TabbedButtonBar::tabOutlineColourId, grey);
    setColour (TabbedButtonBar::frontOutlineColourId, grey);

    setColour (TableHeaderComponent::backgroundColourId, lightGrey);
    setColour (TableHeaderComponent::textColourId, black);
    setColour (TableHeaderComponent::outlineColourId, grey);
    setColour (TableHeaderComponent::highlightColourId, white);

    setColour (PropertyComponent::backgroundColourId, white);
    setColour (PropertyComponent::labelTextColourId, black);

    setColour (Toolbar::backgroundColourId, white);
    setColour (Toolbar::buttonMouseOverBackgroundColourId, lightGrey);
    setColour (Toolbar::buttonMouseDownBackgroundColourId, grey);
}

OrvelantLookAndFeel::~OrvelantLookAndFeel() {}

//==============================================================================
void OrvelantLookAndFeel::drawButtonBackground (Graphics& g, Button& button, const Colour&,
                                                bool isMouseOverButton, bool isButtonDown)
{
    // Hovering and pressing look alike. The background colour JUCE passes in is ignored, so
    // setting buttonColourId on a single button changes nothing here.
    g.setColour (isMouseOverButton || isButtonDown ? grey : lightGrey);
    g.fillRoundedRectangle (button.getLocalBounds().toFloat(), 6.0f);

    if (button.hasKeyboardFocus (false))
        drawFocusFrame (g, button.getLocalBounds().toFloat(), 6.0f);
}

void OrvelantLookAndFeel::drawFocusFrame (Graphics& g, Rectangle<float> area, float cornerSize)
{
    g.setColour (focusColour);
    // The 2-pixel line reaches one pixel to each side of its path; moving the path in by one keeps
    // the whole frame inside the area, where it is not clipped.
    g.drawRoundedRectangle (area.reduced (1.0f), cornerSize, 2.0f);
}

void OrvelantLookAndFeel::drawImageButton (Graphics& g, Image* image, int imageX, int imageY, int imageW, int imageH,
                                            const Colour& overlayColour, float imageOpacity, ImageButton& button)
{
    // The skin's twin at twice the pixels, placed where the image would go, on dense screens.
    auto twin = image != nullptr && HiResImages::isHighDensity (g) ? HiResImages::find (*image) : Image();
    // The target rectangle stays that of the normal image, so the twin's extra pixels add detail
    // and not size. The twin is a local, which lives long enough because the drawing is done
    // before the call returns.
    LookAndFeel_V2::drawImageButton (g, twin.isValid() ? &twin : image, imageX, imageY, imageW, imageH,
                                     overlayColour, imageOpacity, button);
}

void OrvelantLookAndFeel::drawButtonText (Graphics& g, TextButton& button, bool, bool)
{
    Font font (getTextButtonFont (button, button.getHeight()));
    g.setFont (font);
    g.setColour (button.findColour (button.getToggleState() ? TextButton::textColourOnId
                                                            : TextButton::textColourOffId)
                       .withMultipliedAlpha (button.isEnabled() ? 1.0f : 0.5f));

    // The text keeps clear of the rounded ends. For a button 24 high and 100 wide, cornerSize is
    // 12, so a free side is indented by 2 + 12 / 2 = 8 and a connected one by 2 + 12 / 4 = 5,
    // neither by more than 0.6 of the font height.
    auto yIndent = jmin (4, button.proportionOfHeight (0.3f));
    auto cornerSize = jmin (button.getHeight(), button.getWidth()) / 2;
    auto fontHeight = roundToInt (font.getHeight() * 0.6f);
    auto leftIndent  = jmin (fontHeight, 2 + cornerSize / (button.isConnectedOnLeft() ? 4 : 2));
    auto rightIndent = jmin (fontHeight, 2 + cornerSize / (button.isConnectedOnRight() ? 4 : 2));
    auto textWidth = button.getWidth() - leftIndent - rightIndent;

    // On a very narrow button the indents use up the whole width, and no text is drawn.
    if (textWidth > 0)
        g.drawFittedText (button.getButtonText(), leftIndent, yIndent, textWidth,
                          button.getHeight() - yIndent * 2, Justification::centred, 2);
}

void OrvelantLookAndFeel::drawToggleButton (Graphics& g, ToggleButton& button, bool isMouseOverButton, bool isButtonDown)
{
    // The box is three quarters of the height, up to 15 pixels: a 16-pixel button gets 12, a
    // 24-pixel button 15, drawn 4.5 pixels from the top.
    auto side = jmin ((float) button.getHeight() * 0.75f, 15.0f);

    drawTickBox (g, button, 4.0f, ((float) button.getHeight() - side) * 0.5f, side, side,
                 button.getToggleState(), button.isEnabled(), isMouseOverButton, isButtonDown);

    // The frame surrounds the tick box only, not the text. This rectangle repeats the one passed
    // to drawTickBox() and must change with it.
    if (button.hasKeyboardFocus (false))
        drawFocusFrame (g, Rectangle<float> (4.0f, ((float) button.getHeight() - side) * 0.5f, side, side).expanded (2.0f), 3.0f);

    g.setColour (button.findColour (ToggleButton::textColourId).withMultipliedAlpha (button.isEnabled() ? 1.0f : 0.5f));
    // The text height follows the box, so both shrink together on a low button.
    g.setFont (side);
    // With a 15-pixel box, which ends at 19, the text starts at 25.
    g.drawFittedText (button.getButtonText(),
                      button.getLocalBounds().withTrimmedLeft (roundToInt (side) + 10).withTrimmedRight (2),
                      Justification::centredLeft, 10);
}

void OrvelantLookAndFeel::drawTickBox (Graphics& g, Component&, float x, float y, float w, float h,
                                       bool ticked, bool isEnabled, bool isMouseOverButton, bool)
{
    auto alpha = isEnabled ? 1.0f : 0.5f;
    Rectangle<float> box (x, y, w, h);

    g.setColour ((isMouseOverButton ? lightGrey.darker (0.1f) : lightGrey).withMultipliedAlpha (alpha));
    g.fillRoundedRectangle (box, 2.0f);
    g.setColour (grey.withMultipliedAlpha (alpha));
    // Half a pixel inwards keeps the one-pixel outline within the box.
    g.drawRoundedRectangle (box.reduced (0.5f), 2.0f, 1.0f);

    if (ticked)
    {
        Path tick;
        tick.startNewSubPath (x + w * 0.2f, y + h * 0.5f);
        tick.lineTo (x + w * 0.42f, y + h * 0.72f);
        tick.lineTo (x + w * 0.8f, y + h * 0.25f);

        g.setColour (black.withMultipliedAlpha (alpha));
        g.strokePath (tick, PathStrokeType (jmax (1.5f, w * 0.12f)));
    }
}

//==============================================================================
void OrvelantLookAndFeel::fillTextEditorBackground (Graphics& g, int width, int height, TextEditor& editor)
{
    g.setColour (editor.findColour (TextEditor::backgroundColourId));
    g.fillRect (0, 0, width, height);
}

void OrvelantLookAndFeel::drawTextEditorOutline (Graphics& g, int width, int height, TextEditor&)
{
    g.setColour (grey);
    // The outline lies on the last row, and one pixel in from the top, left and right edges.
    g.drawRect (1, 1, width - 2, height - 1, 1);
}

// This and the outline below repeat the TextEditor versions for BMFTextEditor, so that both kinds
// of field look the same; a change to one pair belongs in the other too.
void OrvelantLookAndFeel::fillBMFTextEditorBackground (Graphics& g, int width, int height, BMFTextEditor& editor)
{
    g.setColour (editor.findColour (TextEditor::backgroundColourId));
    g.fillRect (0, 0, width, height);
}

void OrvelantLookAndFeel::drawBMFTextEditorOutline (Graphics& g, int width, int height, BMFTextEditor&)
{
    g.setColour (grey);
    g.drawRect (1, 1, width - 2, height - 1, 1);
}

//==============================================================================
void OrvelantLookAndFeel::drawComboBox (Graphics& g, int width, int height, bool,
                                        int buttonX, int buttonY, int buttonW, int buttonH, ComboBox& box)
{
    g.fillAll (box.findColour (ComboBox::backgroundColourId));
    g.setColour (box.findColour (ComboBox::outlineColourId));
    g.drawRect (0, 0, width, height);

    // The arrow takes the middle of the button area. A button of 20 by 24 loses 6 pixels on each
    // side and 9.12 above and below, which leaves a triangle 8 wide and 5.76 high.
    auto area = Rectangle<int> (buttonX, buttonY, buttonW, buttonH).toFloat().reduced ((float) buttonW * 0.3f, (float) buttonH * 0.38f);
    Path arrow;
    arrow.addTriangle (area.getX(), area.getY(), area.getRight(), area.getY(), area.getCentreX(), area.getBottom());

    g.setColour (box.findColour (ComboBox::arrowColourId).withMultipliedAlpha (box.isEnabled() ? 1.0f : 0.3f));
    g.fillPath (arrow);

    // Passing true counts focus on a child as well, since an editable box hands the keyboard to
    // the label inside it.
    if (box.hasKeyboardFocus (true))
        drawFocusFrame (g, Rectangle<float> ((float) width, (float) height), 0.0f);
}

//==============================================================================
void OrvelantLookAndFeel::drawLabel (Graphics& g, Label& label)
{
    if (labelFont == nullptr)
    {
        LookAndFeel_V2::drawLabel (g, label);
        return;
    }

    g.fillAll (label.findColour (Label::backgroundColourId));

    // During editing the label's editor shows the text; drawing it here too would put a second
    // copy behind it. The background is filled already.
    if (label.isBeingEdited())
        return;

    auto textArea = getLabelBorderSize (label).subtractedFrom (label.getLocalBounds());
    auto text = label.getText();

    // Only horizontal centring is honoured; other justifications start 2 pixels from the left of
    // the text area.
    auto x = label.getJustificationType().testFlags (Justification::horizontallyCentred)
                ? textArea.getX() + (textArea.getWidth() - labelFont->getStringWidth (text)) / 2
                : textArea.getX() + 2;
    auto y = textArea.getY() + (textArea.getHeight() - labelFont->getSize()) / 2;

    // The saved state confines the opacity to this text, so later drawing in the same context is
    // not dimmed.
    Graphics::ScopedSaveState state (g);
    g.setOpacity (label.isEnabled() ? 1.0f : 0.5f);
    labelFont->drawText (g, text, x, y);
}

//==============================================================================
void OrvelantLookAndFeel::drawLinearSlider (Graphics& g, int x, int y, int width, int height,
                                            float sliderPos, float minSliderPos, float maxSliderPos,
                                            Slider::SliderStyle style, Slider& slider)
{
    // Only the bar styles are drawn flat; the others, with thumbs or a rotary-free track, are left
    // to V2.
    if (! slider.isBar())
    {
        LookAndFeel_V2::drawLinearSlider (g, x, y, width, height, sliderPos, minSliderPos, maxSliderPos, style, slider);
        return;
    }

    g.fillAll (white);
    g.setColour (lightGrey);

    // sliderPos is a pixel position, not a value. A horizontal bar fills from the left up to it, a
    // vertical one from it down to the bottom: with y 0, height 100 and sliderPos 30, the lower 70
    // pixels are filled.
    if (slider.isHorizontal())
        g.fillRect (Rectangle<float> ((float) x, (float) y, sliderPos - (float) x, (float) height));
    else
        g.fillRect (Rectangle<float> ((float) x, sliderPos, (float) width, (float) (y + height) - sliderPos));
}

//==============================================================================
void OrvelantLookAndFeel::drawPopupMenuBackground (Graphics& g, int, int)
{
    g.fillAll (findColour (PopupMenu::backgroundColourId));
}

void OrvelantLookAndFeel::drawPopupMenuItem (Graphics& g, const Rectangle<int>& area,
                                             bool isSeparator, bool isActive, bool isHighlighted, bool isTicked,
                                             bool hasSubMenu, const String& text, const String& shortcutKeyText,
                                             const Drawable* icon, const Colour* textColour)
{
    // A separator is a one-pixel line at mid-height, and nothing else of the item is drawn.
    if (isSeparator)
    {
        auto line = area.reduced (5, 0).withHeight (1).withY (area.getCentreY());
        g.setColour (lightGrey);
        g.fillRect (line);
        return;
    }

    // An item's own text colour beats the default, but the highlight colour set below replaces
    // both.
    auto colour = textColour != nullptr ? *textColour : findColour (PopupMenu::textColourId);
    auto r = area.reduced (1);

    // A disabled item gets no highlight under the mouse, which shows that it can't be chosen.
    if (isHighlighted && isActive)
    {
        g.setColour (findColour (PopupMenu::highlightedBackgroundColourId));
        g.fillRect (r);
        colour = findColour (PopupMenu::highlightedTextColourId);
    }

    g.setColour (colour.withMultipliedAlpha (isActive ? 1.0f : 0.5f));

    auto font = getPopupMenuFont();
    // Keeps the text within low rows: a row of 26 pixels allows a font height of 20.
    auto maxFontHeight = (float) area.getHeight() / 1.3f;

    if (font.getHeight() > maxFontHeight)
        font.setHeight (maxFontHeight);

    g.setFont (font);

    // removeFromLeft() shrinks r, so the order of these steps fixes the layout. The column is
    // taken even without icon or tick, which keeps the texts of all rows of one height aligned. A
    // row of 22 leaves r 20 high, so the column is 25 wide and the icon area 19 by 14.
    auto iconArea = r.removeFromLeft ((r.getHeight() * 5) / 4).reduced (3).toFloat();

    // The icon comes first: a ticked item that has an icon shows no tick.
    if (icon != nullptr)
    {
        icon->drawWithin (g, iconArea, RectanglePlacement::centred | RectanglePlacement::onlyReduceInSize, 1.0f);
    }
    else if (isTicked)
    {
        auto tick = getTickShape (1.0f);
        g.fillPath (tick, tick.getTransformToScaleToFit (iconArea.reduced (iconArea.getWidth() / 5, 0).toFloat(), true));
    }

    if (hasSubMenu)
    {
        auto arrowH = 0.6f * getPopupMenuFont().getAscent();
        // The arrow's room is cut from r before the text is drawn, so a long text is fitted beside
        // the arrow and not under it.
        auto x = (float) r.removeFromRight ((int) arrowH).getX();
        auto halfH = (float) r.getCentreY();

        Path arrow;
        arrow.addTriangle (x, halfH - arrowH * 0.5f, x, halfH + arrowH * 0.5f, x + arrowH * 0.6f, halfH);
        g.fillPath (arrow);
    }

    r.removeFromRight (3);
    g.drawFittedText (text, r, Justification::centredLeft, 1);

    // The shortcut is drawn in the same rectangle as the text, aligned right and at three quarters
    // of its height; nothing reserves separate room for it here.
    if (shortcutKeyText.isNotEmpty())
    {
        auto f2 = font;
        f2.setHeight (f2.getHeight() * 0.75f);
        f2.setHorizontalScale (0.95f);
        g.setFont (f2);
        g.drawText (shortcutKeyText, r, Justification::centredRight, true);
    }
}

void OrvelantLookAndFeel::getIdealPopupMenuItemSize (const String& text, bool isSeparator, int standardMenuItemHeight,
                                                     int& idealWidth, int& idealHeight)
{
    if (isSeparator)
    {
        idealWidth = 50;
        // Half an ordinary row, so 22 gives 11; 10 applies when no standard height is set.
        idealHeight = standardMenuItemHeight > 0 ? standardMenuItemHeight / 2 : 10;
        return;
    }

    LookAndFeel_V2::getIdealPopupMenuItemSize (text, false, standardMenuItemHeight, idealWidth, idealHeight);
}

//==============================================================================
void OrvelantLookAndFeel::drawTooltip (Graphics& g, const String& text, int width, int height)
{
    g.fillAll (findColour (TooltipWindow::backgroundColourId));

    g.setColour (findColour (TooltipWindow::outlineColourId));
    g.drawRect (0, 0, width, height, 1);

    g.setColour (findColour (TooltipWindow::textColourId));
    g.setFont (Font (13.0f));
    // Text that is too long for one line may wrap to as many as ten.
    g.drawFittedText (text, Rectangle<int> (width, height).reduced (4, 2), Justification::centred, 10);
}

//==============================================================================
void OrvelantLookAndFeel::fillTabButtonShape (TabBarButton& button, Graphics& g, const Path& path, bool isMouseOver, bool)
{
    auto isFront = button.isFrontTab();

    // The front tab is white whether or not the mouse is over it; only the tabs behind it react.
    g.setColour (isFront ? white : (isMouseOver ? lightGrey.brighter (0.1f) : lightGrey));
    g.fillPath (path);

    g.setColour (button.findColour (isFront ? TabbedButtonBar::frontOutlineColourId
                                            : TabbedButtonBar::tabOutlineColourId, false));
    g.strokePath (path, PathStrokeType (1.0f));
}

void OrvelantLookAndFeel::drawTabButton (TabBarButton& button, Graphics& g, bool isMouseOver, bool isMouseDown)
{
    Path tabShape;
    createTabButtonShape (button, tabShape, isMouseOver, isMouseDown);

    auto activeArea = button.getActiveArea();
    // The shape is built around the origin, so it has to be moved to the active area before it is
    // filled.
    tabShape.applyTransform (AffineTransform::translation ((float) activeArea.getX(), (float) activeArea.getY()));

    fillTabButtonShape (button, g, tabShape, isMouseOver, isMouseDown);

    if (labelFont == nullptr)
    {
        drawTabButtonText (button, g, isMouseOver, isMouseDown);
        return;
    }

    // The caption is centred between the tab's slanted edges, so that it reads whole.
    auto text = button.getButtonText().trim();
    // The caption and the focus line below both use this area, so the line has exactly the
    // caption's width and place.
    auto caption = getTabCaptionArea (button);

    {
        Graphics::ScopedSaveState state (g);
        g.setOpacity (button.isEnabled() ? 1.0f : 0.5f);
        labelFont->drawText (g, text, caption.getX(), caption.getY());
    }

    if (button.hasKeyboardFocus (false))
    {
        g.setColour (Colour (70, 130, 180));
        g.fillRect (caption.getX(), caption.getBottom() + 1, caption.getWidth(), 1);
    }
}

// Centres the caption in the active area: 40 pixels of text in an area 100 wide start 30 from its
// left edge. The text is trimmed as in drawTabButton() and getTabButtonBestWidth(); measuring it
// untrimmed would shift it off centre.
Rectangle<int> OrvelantLookAndFeel::getTabCaptionArea (TabBarButton& button) const
{
    auto text = button.getButtonText().trim();
    auto activeArea = button.getActiveArea();
    auto width = labelFont != nullptr ? labelFont->getStringWidth (text) : roundToInt (Font (13.0f).getStringWidthFloat (text));
    auto height = labelFont != nullptr ? jmax (labelFont->getLineHeight(), labelFont->getSize()) : 15;
    return { activeArea.getX() + (activeArea.getWidth() - width) / 2, activeArea.getY() + (activeArea.getHeight() - height) / 2,
             width, height };
}

// For a caption of 50 pixels and an overlap of 11, the width is 50 + 28 + 44 = 122.
int OrvelantLookAndFeel::getTabButtonBestWidth (TabBarButton& button, int tabDepth)
{
    if (labelFont == nullptr)
        return LookAndFeel_V2::getTabButtonBestWidth (button, tabDepth);

    // Wide enough for the centred caption to clear both slanted edges and the neighbour that
    // overlaps it, with room to spare.
    return labelFont->getStringWidth (button.getButtonText().trim()) + 2 * 14 + 4 * getTabButtonOverlap (tabDepth);
}

//==============================================================================
void OrvelantLookAndFeel::drawPropertyPanelSectionHeader (Graphics& g, const String& name, bool isOpen, int width, int height)
{
    g.fillAll (white);

    // The plus/minus box is placed with equal margins at the left, top and bottom. A header 20
    // high gets a box of 15 with a margin of 2.5, and the name starts at 5 + 15 + 2 = 22.
    auto buttonSize = (float) height * 0.75f;
    auto buttonIndent = ((float) height - buttonSize) * 0.5f;

    drawTreeviewPlusMinusBox (g, Rectangle<float> (buttonIndent, buttonIndent, buttonSize, buttonSize), black, isOpen, false);

    auto textX = (int) (buttonIndent * 2.0f + buttonSize + 2.0f);

    g.setColour (black);
    g.setFont (Font ((float) height * 0.7f, Font::bold));
    g.drawText (name, textX, 0, width - textX - 4, height, Justification::centredLeft, true);
}

void OrvelantLookAndFeel::drawPropertyComponentLabel (Graphics& g, int, int height, PropertyComponent& component)
{
    g.setColour (black.withMultipliedAlpha (component.isEnabled() ? 1.0f : 0.6f));
    // Rows taller than 24 don't enlarge the text further, so the font height stops at 15.6.
    g.setFont (Font ((float) jmin (height, 24) * 0.65f));

    // The label fills what the content leaves free: from 3 to 2 pixels before the content's left
    // edge. Changing the split below moves both.
    auto r = getPropertyComponentContentPosition (component);
    g.drawFittedText (component.getName(), 3, r.getY(), r.getX() - 5, r.getHeight(), Justification::centredLeft, 2);
}

Rectangle<int> OrvelantLookAndFeel::getPropertyComponentContentPosition (PropertyComponent& component)
{
    // The name gets a third of the width, up to 200 pixels. A row 450 wide gives 150 to the name
    // and 299 to the content; from 600 on the name's share stays at 200.
    auto textWidth = jmin (200, component.getWidth() / 3);
    return { textWidth, 1, component.getWidth() - textWidth - 1, component.getHeight() - 3 };
}

//==============================================================================
void OrvelantLookAndFeel::drawTableHeaderBackground (Graphics& g, TableHeaderComponent& header)
{
    g.fillAll (lightGrey);

    g.setColour (grey);
    g.fillRect (0, header.getHeight() - 1, header.getWidth(), 1);

    // Draws a divider on the last pixel column of each visible column. The rectangle is a
    // temporary copy, so cutting from it doesn't alter the header's layout.
    for (int i = header.getNumColumns (true); --i >= 0;)
        g.fillRect (header.getColumnPosition (i).removeFromRight (1));
}

void OrvelantLookAndFeel::drawTableHeaderColumn (Graphics& g, TableHeaderComponent&, const String& columnName,
                                                 int, int width, int height, bool isMouseOver, bool isMouseDown,
                                                 int columnFlags)
{
    // Translucent white is laid over the background painted before, stronger for a press than for
    // hovering; it has to come before the title, which it would otherwise veil.
    if (isMouseDown || isMouseOver)
        g.fillAll (white.withAlpha (isMouseDown ? 0.8f : 0.4f));

    Rectangle<int> area (width, height);
    area.reduce (4, 0);

    if ((columnFlags & (TableHeaderComponent::sortedForwards | TableHeaderComponent::sortedBackwards)) != 0)
    {
        Path sortArrow;
        // Forward sorting puts the tip above the base, so the arrow points up; backward sorting
        // turns it down. These units only set the shape, which is scaled to fit below.
        sortArrow.addTriangle (0.0f, 0.0f,
                               0.5f, (columnFlags & TableHeaderComponent::sortedForwards) != 0 ? -0.8f : 0.8f,
                               1.0f, 0.0f);

        g.setColour (black);
        // The strip for the arrow is removed from area, so the title drawn afterwards is fitted
        // into the rest.
        g.fillPath (sortArrow, sortArrow.getTransformToScaleToFit (area.removeFromRight (height / 2).reduced (2).toFloat(), true));
    }

    g.setColour (black);
    g.setFont (Font ((float) height * 0.5f));
    g.drawFittedText (columnName, area, Justification::centredLeft, 1);
}

//==============================================================================
void OrvelantLookAndFeel::paintToolbarBackground (Graphics& g, int, int, Toolbar& toolbar)
{
    g.fillAll (toolbar.findColour (Toolbar::backgroundColourId));
}

void OrvelantLookAndFeel::paintToolbarButtonBackground (Graphics& g, int, int, bool isMouseOver, bool isMouseDown,
                                                        ToolbarItemComponent& component)
{
    // Pressing is tested first because the mouse is normally over the item as well. Passing true
    // lets the colour come from a parent, so one set on the toolbar applies to its items.
    if (isMouseDown)
        g.fillAll (component.findColour (Toolbar::buttonMouseDownBackgroundColourId, true));
    else if (isMouseOver)
        g.fillAll (component.findColour (Toolbar::buttonMouseOverBackgroundColourId, true));
}

//==============================================================================
void OrvelantLookAndFeel::drawStretchableLayoutResizerBar (Graphics& g, int, int, bool, bool, bool)
{
    // The bar looks the same whether it is idle, hovered or dragged.
    g.fillAll (lightGrey);
}
