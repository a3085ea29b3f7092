/*
 * Draws the skin's images from plain shapes and captions and writes them as PNG files. writeImages
 * opens the faces it needs, draws each picture in memory through a Canvas that carries the scale,
 * and keeps it in a map under its 1x file name. Only then does it walk getImageNames, look up each
 * drawing and pass it to writePng, so that list and the map must agree. Shapes are drawn in 1x
 * coordinates under a transform, while captions are set in real image pixels after the Graphics
 * has been closed. writeIcon is a separate path that redraws the logo alone.
 */
#include "SkinWriter.h"

using juce::Colour;
using juce::Graphics;
using juce::Image;
using juce::Path;
using juce::PathStrokeType;
using juce::Rectangle;

namespace
{
    const Colour white (255, 255, 255), lightGrey (211, 211, 211), grey (128, 128, 128),
                 panelGrey (232, 230, 230), lightBlue (173, 216, 230), text (48, 48, 48),
                 green (76, 160, 80), accent (70, 130, 180);

    Image makeImage (int width, int height)
    {
        // The image starts out fully transparent, which keeps the corners outside a rounded face
        // see-through. The software type keeps the pixels in ordinary memory, where SkinTypeface
        // can read and write them directly.
        return Image (Image::ARGB, width, height, true, juce::SoftwareImageType());
    }

    /** Draws the images at one scale: sizes and positions are given at 1x, the pixels are
        scale times as many each way, and the captions are rasterised at the scaled size so that
        they stay as crisp as at 1x. */
    struct Canvas
    {
        int scale = 1;

        Image make (int width, int height) const        { return makeImage (width * scale, height * scale); }
        Rectangle<int> area (Rectangle<int> r) const    { return r * scale; }
        int at (int v) const                            { return v * scale; }

        /** A graphics context that draws in 1x coordinates. */
        std::unique_ptr<Graphics> draw (Image& image) const
        {
            // The context must end before the image is used further, so callers hold the returned
            // pointer in a scope of its own. At scale 2 a one-pixel line drawn at y 59 covers rows
            // 118 and 119.
            auto g = std::make_unique<Graphics> (image);
            g->addTransform (juce::AffineTransform::scale ((float) scale));
            return g;
        }
    };

    //==============================================================================
    // Icons, drawn into a square area in one colour.
    void drawHouse (Graphics& g, Rectangle<float> r, Colour c)
    {
        // The roof is an open line from eave to ridge to eave, and the walls are a second sub-path
        // that starts 18% in from each side. There the roof line lies at about 29% of the height
        // and the walls begin at 35%; in a 14-pixel icon that gap is under one pixel, and the
        // 2-pixel stroke with its square caps closes it.
        Path p;
        p.startNewSubPath (r.getX(), r.getY() + r.getHeight() * 0.45f);
        p.lineTo (r.getCentreX(), r.getY());
        p.lineTo (r.getRight(), r.getY() + r.getHeight() * 0.45f);
        p.startNewSubPath (r.getX() + r.getWidth() * 0.18f, r.getY() + r.getHeight() * 0.35f);
        p.lineTo (r.getX() + r.getWidth() * 0.18f, r.getBottom());
        p.lineTo (r.getRight() - r.getWidth() * 0.18f, r.getBottom());
        p.lineTo (r.getRight() - r.getWidth() * 0.18f, r.getY() + r.getHeight() * 0.35f);
        g.setColour (c);
        g.strokePath (p, PathStrokeType (2.0f, PathStrokeType::mitered, PathStrokeType::square));
        // The door starts at 62% of the height and is 38% high, so it ends exactly on the floor
        // line.
        g.fillRect (Rectangle<float> (r.getCentreX() - r.getWidth() * 0.1f, r.getY() + r.getHeight() * 0.62f,
                                      r.getWidth() * 0.2f, r.getHeight() * 0.38f));
    }

    void drawBag (Graphics& g, Rectangle<float> r, Colour c)
    {
        g.setColour (c);
        // The upper 30% is left to the handle. The body is inset by 1 because a 2-pixel outline is
        // centred on its edge and would otherwise reach outside the area.
        auto body = r.withTrimmedTop (r.getHeight() * 0.3f);
        g.drawRoundedRectangle (body.reduced (1.0f), 2.0f, 2.0f);
        Path handle;
        // Angles run clockwise from twelve o'clock, so minus to plus half pi gives the upper half
        // of the ellipse, standing on the top edge of the body.
        handle.addCentredArc (r.getCentreX(), body.getY(), r.getWidth() * 0.22f, r.getHeight() * 0.25f,
                              0.0f, -juce::MathConstants<float>::halfPi, juce::MathConstants<float>::halfPi, true);
        g.strokePath (handle, PathStrokeType (2.0f));
    }

    void drawMagnifier (Graphics& g, Rectangle<float> r, Colour c, float thickness = 2.0f)
    {
        auto d = r.getWidth() * 0.62f;
        g.setColour (c);
        g.drawEllipse (r.getX() + thickness * 0.5f, r.getY() + thickness * 0.5f, d, d, thickness);
        // This is the point where the handle leaves the lens, not the lens centre: 0.35 of the
        // diameter is close to the radius times sin 45 degrees. With a 14-pixel area and thickness
        // 2, d is 8.68 and the point lies 1 + 4.34 + 3.04 = 8.38 in from the left. The line below
        // reuses the same offset from the top, which relies on the area being square.
        auto centre = r.getX() + thickness * 0.5f + d * 0.5f + d * 0.35f;
        g.drawLine (centre, centre - r.getX() + r.getY(), r.getRight() - 1.0f, r.getBottom() - 1.0f, thickness + 0.5f);
    }

    void drawArrows (Graphics& g, Rectangle<float> r, Colour c)
    {
        g.setColour (c);
        auto cx = r.getCentreX(), cy = r.getCentreY(), radius = r.getWidth() * 0.4f;
        Path arc;
        arc.addCentredArc (cx, cy, radius, radius, 0.0f, 0.3f, juce::MathConstants<float>::pi * 1.6f, true);
        g.strokePath (arc, PathStrokeType (2.0f));

        // The head is attached to the arc's last point, so it follows when the radius or the end
        // angle changes. Its own size is fixed at 8 by 6 pixels and doesn't grow with the area.
        auto end = arc.getCurrentPosition();
        Path head;
        head.addTriangle (end.x - 4.0f, end.y - 1.0f, end.x + 4.0f, end.y - 1.0f, end.x, end.y + 5.0f);
        g.fillPath (head, juce::AffineTransform::rotation (-0.9f, end.x, end.y));
    }

    void drawGear (Graphics& g, Rectangle<float> r, Colour c)
    {
        auto cx = r.getCentreX(), cy = r.getCentreY();
        auto outer = r.getWidth() * 0.48f, inner = r.getWidth() * 0.34f;
        Path gear;

        // Each tooth adds four points: up from the inner radius, across the outer one and down
        // again. The teeth stand 45 degrees apart and a tooth step is 11.25 degrees, so a tooth
        // spans 33.75 degrees at its foot and a straight line bridges the remaining 11.25 to the
        // next.
        for (int i = 0; i < 8; ++i)
        {
            auto a = juce::MathConstants<float>::twoPi * (float) i / 8.0f;
            auto tooth = juce::MathConstants<float>::twoPi / 32.0f;
            auto point = [&] (float angle, float radius) { return juce::Point<float> (cx + radius * std::sin (angle), cy - radius * std::cos (angle)); };

            if (i == 0) gear.startNewSubPath (point (a - tooth * 1.5f, inner));
            else        gear.lineTo (point (a - tooth * 1.5f, inner));

            gear.lineTo (point (a - tooth, outer));
            gear.lineTo (point (a + tooth, outer));
            gear.lineTo (point (a + tooth * 1.5f, inner));
        }

        gear.closeSubPath();
        // With even-odd filling the ellipse inside the outline becomes a hole; under the non-zero
        // rule it could be filled in. In a 24-pixel area the outer radius is 11.52 and the hole's
        // radius about 4.
        gear.addEllipse (cx - outer * 0.35f, cy - outer * 0.35f, outer * 0.7f, outer * 0.7f);
        gear.setUsingNonZeroWinding (false);

        g.setColour (c);
        g.fillPath (gear);
    }

    void drawTrash (Graphics& g, Rectangle<float> r, Colour c)
    {
        g.setColour (c);
        auto lid = r.getY() + r.getHeight() * 0.2f;
        g.fillRect (Rectangle<float> (r.getX() + 1.0f, lid, r.getWidth() - 2.0f, 2.0f));
        g.fillRect (Rectangle<float> (r.getCentreX() - r.getWidth() * 0.15f, lid - 3.0f, r.getWidth() * 0.3f, 3.0f));

        // The path stays open at the top, just below the lid, and the sides taper from 18% in at
        // the top to 25% at the bottom.
        Path can;
        can.startNewSubPath (r.getX() + r.getWidth() * 0.18f, lid + 3.0f);
        can.lineTo (r.getX() + r.getWidth() * 0.25f, r.getBottom() - 1.0f);
        can.lineTo (r.getRight() - r.getWidth() * 0.25f, r.getBottom() - 1.0f);
        can.lineTo (r.getRight() - r.getWidth() * 0.18f, lid + 3.0f);
        g.strokePath (can, PathStrokeType (2.0f));

        for (auto f : { 0.4f, 0.6f })
            g.drawLine (r.getX() + r.getWidth() * f, lid + 6.0f, r.getX() + r.getWidth() * f, r.getBottom() - 4.0f, 1.5f);
    }

    //==============================================================================
    // A view tab: an icon followed by its caption in the text size of the window, 28 pixels
    // high (a comfortable target), centred in the 60-pixel header. The tab under the mouse is
    // lit by its button; the selected tab sits on a panel, its caption and icon in the accent
    // colour with a thick accent line below, so that it reads as selected at a glance.
    Image drawTab (const Canvas& canvas, const SkinTypeface& measure, const SkinTypeface& caption, const juce::String& name,
                   void (*icon) (Graphics&, Rectangle<float>, Colour), bool selected)
    {
        // The caption column starts at 10 + 14 + 7 = 31.
        const int height = 28, iconX = 10, iconSize = 14, textX = iconX + iconSize + 7;
        // The width comes from the 1x face at every scale. Rounded advances at double size needn't
        // add up to exactly twice the 1x width, and measuring with the caption's face could give a
        // 2x tab that doesn't match its 1x layout. A 38-pixel caption gives 31 + 38 + 12 = 81, or
        // 162 at scale 2. Both states of a tab share this width, so selecting one doesn't shift
        // its neighbours.
        auto width = textX + measure.getTextWidth (name) + 12;
        auto image = canvas.make (width, height);
        const auto ink = selected ? accent.darker (0.35f) : Colour (56, 56, 56);

        {
            auto g = canvas.draw (image);

            if (selected)
            {
                g->setColour (panelGrey);
                g->fillRoundedRectangle (Rectangle<float> (0.0f, 0.0f, (float) width, (float) height), 4.0f);
                g->setColour (accent);
                // The accent line is inset by 4 on both sides, the corner radius of the panel, so
                // it doesn't stick out of the rounded corners.
                g->fillRect (4, height - 3, width - 8, 3);
            }

            // The bottom 3 pixels are kept for the accent line in both states, so icon and caption
            // don't jump on selection: the icon starts at (28 - 3 - 14) / 2 = 5.5.
            icon (*g, Rectangle<float> ((float) iconX, (float) (height - 3 - iconSize) / 2.0f, (float) iconSize, (float) iconSize), ink);
        }

        // The area is 4 pixels wider than the measured text, which leaves about 2 on either side
        // and takes up small differences of the scaled face.
        caption.drawTextCentred (image, name, canvas.area ({ textX, 0, width - textX - 8, height - 3 }), ink);
        return image;
    }

    // An action button: a rounded face with a centred caption.
    Image drawButton (const Canvas& canvas, const SkinTypeface& caption, const juce::String& name, Colour face)
    {
        // Buttons have one fixed size whatever their caption, so a longer caption has to fit into
        // 110 pixels; the width isn't measured here.
        auto image = canvas.make (110, 26);

        {
            auto g = canvas.draw (image);
            // Half a pixel of inset puts the 1-pixel outline on whole pixels instead of smearing
            // it over two.
            auto r = Rectangle<float> (0.0f, 0.0f, 110.0f, 26.0f).reduced (0.5f);
            g->setColour (face);
            g->fillRoundedRectangle (r, 6.0f);
            g->setColour (grey);
            g->drawRoundedRectangle (r, 6.0f, 1.0f);
        }

        caption.drawTextCentred (image, name, canvas.area ({ 0, 0, 110, 26 }), Colour (0, 0, 0));
        return image;
    }
}

//==============================================================================
juce::String SkinWriter::scaledName (const juce::String& fileName, int scale)
{
    // The 1x set keeps its plain names.
    if (scale <= 1)
        return fileName;

    // The scale goes in front of the last dot, so earlier dots stay part of the name. The name
    // must have an extension, because both searches return the whole string when there is no dot.
    return fileName.upToLastOccurrenceOf (".", false, false) + "@" + juce::String (scale) + "x"
           + fileName.fromLastOccurrenceOf (".", true, false);
}

const juce::StringArray& SkinWriter::getImageNames()
{
    // An image added to writeImages is written only if it is listed here, and a name listed
    // without a drawing makes writeImages fail.
    static const juce::StringArray names
    {
        "header.png", "header_loop.png", "info_green.png", "update.png", "update_all.png",
        "install_all.png", "downgrade.png", "uninstall.png", "install.png", "stop.png",
        "waiting.png", "line_loop.png", "settings.png", "purge.png", "home.png", "home_on.png",
        "purchased.png", "purchased_on.png", "search.png", "search_on.png", "updates.png",
        "updates_on.png", "search_box.png", "HelperToolMessage.png", "goto.png", "more.png"
    };

    return names;
}

juce::String SkinWriter::writePng (const Image& image, const juce::File& file)
{
    // FileOutputStream appends to an existing file, so the old one has to go first. The stream
    // doesn't create missing folders.
    file.deleteFile();
    juce::FileOutputStream out (file);
    juce::PNGImageFormat png;

    if (out.failedToOpen() || ! png.writeImageToStream (image, out))
        return "Could not write " + file.getFullPathName();

    return {};
}

juce::String SkinWriter::writeIcon (const juce::File& file, int size)
{
    // The logo of the header (28 pixels there), scaled to the icon with a small margin.
    auto image = makeImage (size, size);
    {
        Graphics g (image);
        // The icon is laid out on a 32-unit grid: 2 units of margin around the 28-unit logo. At
        // size 64 a unit is 2 pixels, so the square runs from 4 to 60 with a corner radius of 12.
        // The proportions repeat those in the header drawing; change both together.
        auto unit = (float) size / 32.0f;
        auto square = Rectangle<float> (2.0f, 2.0f, 28.0f, 28.0f) * unit;
        g.setColour (accent);
        g.fillRoundedRectangle (square, 6.0f * unit);
        g.setColour (white);
        g.fillEllipse (square.withSizeKeepingCentre (14.0f * unit, 14.0f * unit));
        g.setColour (accent);
        g.fillEllipse (square.withSizeKeepingCentre (6.0f * unit, 6.0f * unit));
    }

    if (! file.getParentDirectory().createDirectory())
        return "Could not create " + file.getParentDirectory().getFullPathName();

    return writePng (image, file);
}

juce::String SkinWriter::writeImages (const juce::File& fontFile, const juce::File& folder, int scale)
{
    const Canvas canvas { scale };
    // The faces that draw are opened at the scaled size, while tabMeasure stays at 14 because it
    // only measures tabs.
    SkinTypeface caption (fontFile, 13 * scale), logoFace (fontFile, 22 * scale), small (fontFile, 11 * scale),
                 tabCaption (fontFile, 14 * scale), tabMeasure (fontFile, 14);

    // The faces share one file, so a font that can't be opened already shows up in the first.
    if (! caption.isValid())
        return caption.getError();

    // Drawing is finished before the first file is written.
    std::map<juce::String, Image> images;

    // The header: the logo area (x 40 to 240) on white, with a light line along the bottom;
    // header_loop.png repeats its right edge across the window.
    {
        auto header = canvas.make (240, 60);
        {
            auto g = canvas.draw (header);
            g->fillAll (white);
            g->setColour (lightGrey);
            g->fillRect (0, 59, 240, 1);

            // The three shapes are concentric around (58, 30): 44 + 14, 51 + 7 and 55 + 3 across,
            // and likewise down.
            g->setColour (accent);
            g->fillRoundedRectangle (Rectangle<float> (44.0f, 16.0f, 28.0f, 28.0f), 6.0f);
            g->setColour (white);
            g->fillEllipse (Rectangle<float> (51.0f, 23.0f, 14.0f, 14.0f));
            g->setColour (accent);
            g->fillEllipse (Rectangle<float> (55.0f, 27.0f, 6.0f, 6.0f));
        }
        // drawText knows nothing of the Graphics transform, so its position is scaled by hand: at
        // scale 2 the pen starts at (160, 76).
        logoFace.drawText (header, "Orvelant", canvas.at (80), canvas.at (38), Colour (64, 64, 64));
        images["header.png"] = header;

        // Background and bottom line must match those of the header, or a seam would show where
        // the repeated part begins.
        auto loop = canvas.make (8, 60);
        {
            auto g = canvas.draw (loop);
            g->fillAll (white);
            g->setColour (lightGrey);
            g->fillRect (0, 59, 8, 1);
        }
        images["header_loop.png"] = loop;
    }

    images["home.png"]         = drawTab (canvas, tabMeasure, tabCaption, "Home", drawHouse, false);
    images["home_on.png"]      = drawTab (canvas, tabMeasure, tabCaption, "Home", drawHouse, true);
    images["purchased.png"]    = drawTab (canvas, tabMeasure, tabCaption, "Purchased", drawBag, false);
    images["purchased_on.png"] = drawTab (canvas, tabMeasure, tabCaption, "Purchased", drawBag, true);
    // drawMagnifier has a fourth parameter, and a default argument doesn't change the function's
    // type. The lambda captures nothing, so it converts to the plain function pointer drawTab
    // takes.
    images["search.png"]       = drawTab (canvas, tabMeasure, tabCaption, "Search", [] (Graphics& g, Rectangle<float> r, Colour c) { drawMagnifier (g, r, c); }, false);
    images["search_on.png"]    = drawTab (canvas, tabMeasure, tabCaption, "Search", [] (Graphics& g, Rectangle<float> r, Colour c) { drawMagnifier (g, r, c); }, true);
    images["updates.png"]      = drawTab (canvas, tabMeasure, tabCaption, "Updates", drawArrows, false);
    images["updates_on.png"]   = drawTab (canvas, tabMeasure, tabCaption, "Updates", drawArrows, true);

    // The map key is the file name and may differ from the caption, as with goto.png and "Web
    // page".
    images["install.png"]     = drawButton (canvas, caption, "Install", lightBlue);
    images["update.png"]      = drawButton (canvas, caption, "Update", lightBlue);
    images["install_all.png"] = drawButton (canvas, caption, "Install all", lightBlue);
    images["update_all.png"]  = drawButton (canvas, caption, "Update all", lightBlue);
    images["stop.png"]        = drawButton (canvas, caption, "Stop", lightGrey);
    images["waiting.png"]     = drawButton (canvas, caption, "Waiting", panelGrey);
    images["downgrade.png"]   = drawButton (canvas, caption, "Downgrade", lightGrey);
    images["uninstall.png"]   = drawButton (canvas, caption, "Uninstall", lightGrey);
    images["goto.png"]        = drawButton (canvas, caption, "Web page", lightGrey);
    images["more.png"]        = drawButton (canvas, caption, "Details", lightBlue);

    {
        auto info = canvas.make (22, 22);
        {
            auto g = canvas.draw (info);
            g->setColour (green);
            g->fillEllipse (Rectangle<float> (0.5f, 0.5f, 21.0f, 21.0f));
            g->setColour (white);
            // Dot and stem are 3 wide from 9.5, which centres them on 11, the middle of the
            // 22-pixel disc.
            g->fillEllipse (Rectangle<float> (9.5f, 4.0f, 3.0f, 3.0f));
            g->fillRoundedRectangle (Rectangle<float> (9.5f, 8.5f, 3.0f, 9.5f), 1.0f);
        }
        images["info_green.png"] = info;
    }

    {
        auto settings = canvas.make (26, 26);
        { auto g = canvas.draw (settings); drawGear (*g, Rectangle<float> (1.0f, 1.0f, 24.0f, 24.0f), grey); }
        images["settings.png"] = settings;

        auto purge = canvas.make (26, 26);
        { auto g = canvas.draw (purge); drawTrash (*g, Rectangle<float> (2.0f, 2.0f, 22.0f, 22.0f), grey); }
        images["purge.png"] = purge;
    }

    // The search box: a rounded panel with the search zone (x 10 to 32) and the clear zone
    // (the last 27 to 5 pixels); the editor covers the middle from x 35, y 5, 20 high.
    {
        const int w = 300, h = 30;
        auto box = canvas.make (w, h);
        {
            auto g = canvas.draw (box);
            auto r = Rectangle<float> (0.0f, 0.0f, (float) w, (float) h).reduced (0.5f);
            g->setColour (panelGrey);
            // The inset panel is 29 high, so a radius of 14.5 makes the ends full half circles.
            g->fillRoundedRectangle (r, 14.5f);
            g->setColour (lightGrey);
            g->drawRoundedRectangle (r, 14.5f, 1.0f);

            // The lens icon spans 13 to 29, centred on 21 like the search zone.
            drawMagnifier (*g, Rectangle<float> (13.0f, 7.0f, 16.0f, 16.0f), grey, 1.8f);

            // The clear zone runs from 273 to 295, so its centre is 300 - 16 = 284 and the cross
            // sits there.
            auto cx = (float) w - 16.0f, cy = (float) h * 0.5f;
            g->setColour (grey);
            g->drawLine (cx - 4.5f, cy - 4.5f, cx + 4.5f, cy + 4.5f, 1.8f);
            g->drawLine (cx - 4.5f, cy + 4.5f, cx + 4.5f, cy - 4.5f, 1.8f);
        }
        images["search_box.png"] = box;
    }

    {
        auto line = canvas.make (4, 1);
        // clear works in image pixels, so it takes the scaled bounds and needs no Graphics.
        line.clear (line.getBounds(), lightGrey);
        images["line_loop.png"] = line;
    }

    {
        auto message = canvas.make (360, 70);
        {
            auto g = canvas.draw (message);
            auto r = Rectangle<float> (0.0f, 0.0f, 360.0f, 70.0f).reduced (0.5f);
            g->setColour (white);
            g->fillRoundedRectangle (r, 6.0f);
            g->setColour (grey);
            g->drawRoundedRectangle (r, 6.0f, 1.0f);
            g->setColour (green);
            g->fillEllipse (Rectangle<float> (14.0f, 24.0f, 22.0f, 22.0f));
        }
        // Both lines start at 50, clear of the disc that ends at 36; the y values are baselines,
        // not top edges.
        caption.drawText (message, "The helper tool is working.", canvas.at (50), canvas.at (30), Colour (0, 0, 0));
        small.drawText (message, "Please keep this window open until it has finished.", canvas.at (50), canvas.at (50), grey);
        images["HelperToolMessage.png"] = message;
    }

    for (auto& name : getImageNames())
    {
        // find is used because operator[] would insert an empty image for an unknown name and hide
        // the mistake.
        auto found = images.find (name);

        if (found == images.end())
            return "No drawing for " + name;

        // The first failure ends the run, and files written before it stay in the folder.
        auto error = writePng (found->second, folder.getChildFile (scaledName (name, scale)));

        if (error.isNotEmpty())
            return error;
    }

    return {};
}
