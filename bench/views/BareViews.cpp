// The reference party of click_bench: a bare framework window with the program's tab row, which on
// a click on the purchased or updates tab fetches the same lists from the store with libcurl,
// parses them with the framework's JSON reader and shows one row of plain framework widgets per
// product (a picture button, a label, two image buttons, a combo box, a hidden progress bar, two
// lines of text) in a viewport. Nothing of the program's own code is used.
//
// usage: bare_views <store address> <e-mail> <password> <skin folder> <installed folder> <picture>
//   <installed folder> holds the installed products' descriptors ("*.S2S") with their history
//   files (".orv") beside them, as the program finds them.

#include <juce_gui_basics/juce_gui_basics.h>

#include "../support/PlainRow.h"

#include <curl/curl.h>

namespace
{
    constexpr int rowWidth = 1340;

    /** One connection to the store, kept open between requests. */
    class StoreConnection
    {
    public:
        StoreConnection()     { curl = curl_easy_init(); }
        ~StoreConnection()    { curl_easy_cleanup (curl); curl_slist_free_all (headers); }

        /** Posts the JSON body to /orvelant/<name> and returns the answer's payload (the fourth
            member of the envelope); void when the request or the answer failed. */
        juce::var post (const juce::String& address, const juce::String& name, const juce::String& body)
        {
            answer.reset();
            auto url = address + "/orvelant/" + name;

            if (headers == nullptr)
                headers = curl_slist_append (headers, "Content-Type: application/json");

            curl_easy_setopt (curl, CURLOPT_URL, url.toRawUTF8());
            curl_easy_setopt (curl, CURLOPT_HTTPHEADER, headers);
            curl_easy_setopt (curl, CURLOPT_POSTFIELDS, body.toRawUTF8());
            curl_easy_setopt (curl, CURLOPT_POSTFIELDSIZE, (long) body.getNumBytesAsUTF8());
            curl_easy_setopt (curl, CURLOPT_WRITEFUNCTION, &StoreConnection::write);
            curl_easy_setopt (curl, CURLOPT_WRITEDATA, &answer);
            curl_easy_setopt (curl, CURLOPT_TIMEOUT, 30L);

            if (curl_easy_perform (curl) != CURLE_OK)
                return {};

            auto parsed = juce::JSON::parse (answer.toString());
            auto* object = parsed.getDynamicObject();

            if (object == nullptr || object->getProperties().size() < 4 || (int) object->getProperties().getValueAt (0) != 1)
                return {};

            return object->getProperties().getValueAt (3);
        }

    private:
        static size_t write (char* data, size_t size, size_t count, void* user)
        {
            static_cast<juce::MemoryOutputStream*> (user)->write (data, size * count);
            return size * count;
        }

        CURL* curl = nullptr;
        curl_slist* headers = nullptr;
        juce::MemoryOutputStream answer;
    };

        /** The window's content: the tab row of the program's skin images, centred at the top as the
        program places it, and the list below. */
    class BareContent  : public juce::Component
    {
    public:
        BareContent (const juce::StringArray& a) : args (a)
        {
            skin = juce::File (args[3]);
            installed = juce::File (args[4]);
            picture = juce::ImageFileFormat::loadFrom (juce::File (args[5]));
            install = juce::ImageFileFormat::loadFrom (skin.getChildFile ("install.png"));
            help = juce::ImageFileFormat::loadFrom (skin.getChildFile ("info_green.png"));
            headerHeight = juce::ImageFileFormat::loadFrom (skin.getChildFile ("header.png")).getHeight();

            for (auto* name : { "home", "purchased", "search", "updates" })
            {
                auto* tab = tabs.add (new juce::ImageButton (name));
                auto image = juce::ImageFileFormat::loadFrom (skin.getChildFile (juce::String (name) + ".png"));
                tab->setImages (true, true, true, image, 1.0f, {}, image, 0.8f, {}, image, 0.7f, {});
                tab->onClick = [this, name] { showView (name); };
                addAndMakeVisible (tab);
            }

            viewport.setViewedComponent (&list, false);
            addAndMakeVisible (viewport);

            // Logged in at the start, as the program is with a remembered login.
            auto answer = store.post (args[0], "setOrvelantLogin",
                                      "{\"username\":" + juce::JSON::toString (args[1]) + ",\"password\":" + juce::JSON::toString (args[2]) + "}");
            token = answer["token"].toString();
            std::printf ("bare_views: %s\n", token.isNotEmpty() ? "logged in" : "the login failed");
            std::fflush (stdout);
        }

        ~BareContent() override
        {
            list.deleteAllChildren();
        }

        void resized() override
        {
            int row = 15, rowHeight = 0;

            for (auto* tab : tabs)
            {
                row += tab->getWidth();
                rowHeight = juce::jmax (rowHeight, tab->getHeight());
            }

            auto x = (getWidth() - row) / 2;
            const auto y = juce::jmax (3, (headerHeight - rowHeight) / 2);

            for (auto* tab : tabs)
            {
                tab->setTopLeftPosition (x, y);
                x += tab->getWidth() + 5;
            }

            viewport.setBounds (0, headerHeight, getWidth(), getHeight() - headerHeight);
        }

        void paint (juce::Graphics& g) override
        {
            g.fillAll (juce::Colours::white);
            g.setColour (juce::Colour (0xffd3d3d3));
            g.fillRect (0, 0, getWidth(), headerHeight);
        }

    private:
        juce::String tokenBody() const    { return "{\"token\":" + juce::JSON::toString (token); }

        void showView (const juce::String& name)
        {
            juce::StringArray rows;

            if (name == "purchased" || name == "updates")
            {
                auto purchased = store.post (args[0], "getOrvelantPurchased", tokenBody() + ",\"optimizePurchasedView\":"
                                             + juce::String (name == "purchased" ? "true" : "false") + "}");

                if (name == "purchased")
                {
                    if (auto* items = purchased["item"].getArray())
                        for (auto& element : *items)
                            rows.add (element["item"]["itemShortDesc"].toString() + " (" + element["catShortDesc"].toString() + ")");
                }
                else
                {
                    rows = fetchUpdates();
                }
            }

            list.deleteAllChildren();
            int y = 30;

            for (auto& text : rows)
            {
                auto* row = new PlainRow (text, rowWidth, picture, install, help);
                row->setTopLeftPosition (30, y);
                list.addAndMakeVisible (row);
                y += row->getHeight() + 10;
            }

            list.setSize (rowWidth + 60, y);
            viewport.setViewPosition (0, 0);
        }

        /** The installed products' descriptors sent to the store, then one updates request per
            product with its history file; a row text for each answered product. */
        juce::StringArray fetchUpdates()
        {
            auto descriptors = installed.findChildFiles (juce::File::findFiles, false, "*.S2S");
            descriptors.sort();
            juce::String items;

            for (auto& d : descriptors)
                items << (items.isEmpty() ? "" : ",") << "{\"masterId\":" << juce::JSON::toString ("c:\\Installed\\" + d.getFileName()) << "}";

            auto map = store.post (args[0], "getOrvelantMap", tokenBody() + ",\"items\":[" + items + "]}");
            juce::StringArray rows;

            for (auto& d : descriptors)
            {
                auto history = d.withFileExtension ("orv").loadFileAsString();
                auto answer = store.post (args[0], "getOrvelantUpdates",
                                          tokenBody() + ",\"history\":" + (history.isEmpty() ? juce::String ("null") : history) + "}");

                if (auto* releases = answer["histoRelease"].getArray(); releases != nullptr && ! releases->isEmpty())
                    rows.add (d.getFileNameWithoutExtension() + " - " + releases->getFirst()["releaseId"].toString());
            }

            if (map.isVoid())
                std::printf ("bare_views: the installed products were not mapped\n");

            return rows;
        }

        juce::StringArray args;
        juce::File skin, installed;
        juce::Image picture, install, help;
        int headerHeight = 0;
        StoreConnection store;
        juce::String token;
        juce::OwnedArray<juce::ImageButton> tabs;
        juce::Viewport viewport;
        juce::Component list;
    };
}

class BareViewsApplication  : public juce::JUCEApplication
{
public:
    const juce::String getApplicationName() override       { return "bare-views"; }
    const juce::String getApplicationVersion() override    { return "1"; }

    void initialise (const juce::String&) override
    {
        auto args = getCommandLineParameterArray();

        if (args.size() < 6)
        {
            std::printf ("usage: bare_views <store address> <e-mail> <password> <skin folder> <installed folder> <picture>\n");
            setApplicationReturnValue (2);
            quit();
            return;
        }

        window = std::make_unique<juce::DocumentWindow> ("Bare views", juce::Colour (0xffd3d3d3), juce::DocumentWindow::allButtons, true);
        window->setContentOwned (new BareContent (args), false);
        window->setTopLeftPosition (0, 0);
        window->setSize (1400, 860);
        window->setResizable (true, false);
        window->setVisible (true);
    }

    void shutdown() override                                { window = nullptr; }

private:
    std::unique_ptr<juce::DocumentWindow> window;
};

START_JUCE_APPLICATION (BareViewsApplication)
