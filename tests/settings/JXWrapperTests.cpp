/*
 * Checks one document wrapper over two notations, XML and JSON, including the places where the two
 * answer differently. Text or a file is parsed into a document with a current node; enter and
 * leave move that node, and the reading calls look at it. Writing calls take an explicit node
 * instead. An XML document starts at its root element, whereas a JSON one starts above it, so the
 * JSON tests enter the root name before they read.
 */
#include <gtest/gtest.h>

#include "settings/JXWrapper.h"
#include "support/TestEnvironment.h"

using juce::String;

TEST (JXWrapper, DetectsTheNotationOrSaysWhyNot)
{
    struct Case { const char* text; int notation; const char* root; const char* error; };
    // Valid JSON is not enough: the array "[1, 2]" has no named root and is refused like plain
    // text. Empty text has an error of its own, shared with a missing file.
    const Case cases[] = {
        { "<a/>",             JXWrapper::xml,  "a", "" },
        { "{\"a\":{}}",       JXWrapper::json, "a", "" },
        { "abc",              JXWrapper::none, "",  "JXWrapper - error parsing file - unknown format" },
        { "[1, 2]",           JXWrapper::none, "",  "JXWrapper - error parsing file - unknown format" },
        { "",                 JXWrapper::none, "",  "JXWrapper - file not found or empty/invalid" },
    };

    for (auto& c : cases)
    {
        JXWrapper doc { String (c.text) };
        EXPECT_EQ (doc.getNotation(), c.notation) << c.text;
        EXPECT_EQ (doc.rootName(), c.root) << c.text;
        EXPECT_EQ (doc.getError(), c.error) << c.text;
    }

    JXWrapper missing (TestEnvironment::getRoot().getChildFile ("missing.settings"));
    EXPECT_EQ (missing.getError(), "JXWrapper - file not found or empty/invalid");
}

TEST (JXWrapper, WrapperWithoutDocumentAnswersNeutrally)
{
    // Text that failed to parse leaves no document. Reads then give neutral values, with -1 for a
    // number, and save reports failure.
    JXWrapper doc { String ("abc") };
    EXPECT_FALSE (doc.has ("X"));
    EXPECT_EQ (doc.count ("X"), 0);
    EXPECT_EQ (doc.getString ("X"), String());
    EXPECT_EQ (doc.getInt ("X"), -1);
    EXPECT_FALSE (doc.getBool ("X"));
    EXPECT_FALSE (doc.save (TestEnvironment::getRoot().getChildFile ("none.txt")));
}

TEST (JXWrapper, CountsAndAttributesDifferBetweenNotations)
{
    JXWrapper xml { String ("<R><ONE/><TWO/><TWO/><E VALUE=\"v\"/></R>") };
    // Callers must not test for count > 0: one match gives -1, two give 2 and none gives 0.
    EXPECT_EQ (xml.count ("ONE"), -1);     // a single match counts -1 in XML
    EXPECT_EQ (xml.count ("TWO"), 2);
    EXPECT_EQ (xml.count ("NONE"), 0);
    EXPECT_TRUE (xml.has ("@NAME"));       // attributes are not looked up
    EXPECT_EQ (xml.getString ("@NAME"), String());
    // An attribute is readable only once its element is the current node. At the root, has answers
    // true for any "@" key checked here while getString stays empty.
    xml.enter ("E");
    EXPECT_EQ (xml.getString ("@VALUE"), "v");
    xml.leave();
    EXPECT_TRUE (xml.has ("ONE"));

    JXWrapper json { String (R"({"R":{"ONE":{},"TWO":[{"@VALUE":"a"},{"@VALUE":"b"}]}})") };
    // Without this step the lookups would run beside "R" instead of inside it.
    json.enter (json.rootName());
    EXPECT_EQ (json.count ("ONE"), 1);
    EXPECT_EQ (json.count ("TWO"), 2);
    EXPECT_FALSE (json.has ("@NAME"));
    // The index counts from 0, so 1 picks the second object of the array, the one holding "b".
    json.enter ("TWO", 1);
    EXPECT_TRUE (json.has ("@VALUE"));
    EXPECT_EQ (json.getString ("@VALUE"), "b");
}

TEST (JXWrapper, ValuesReadBackTheSameInBothNotations)
{
    for (auto notation : { (int) JXWrapper::xml, (int) JXWrapper::json })
    {
        JXWrapper doc (notation);
        auto root = doc.createNode ("ROOT");

        if (notation == JXWrapper::json)
        {
            // JSON hangs the root into the document under its name, while XML makes it the
            // document element. The XML node is then fetched again so that the values below land
            // in the document's own element.
            auto top = doc.getDocumentRoot();
            doc.append (top, root);
        }
        else
        {
            doc.setDocumentElement (root);
            root = doc.getDocumentRoot();
        }

        doc.setValue (root, "USERNAME", "x");
        doc.setValue (root, "COUNT", 42);
        doc.setValue (root, "ON", true);
        doc.setValue (root, "OFF", false);

        // The values go through text and a fresh parse, so the notation has to be recognised again
        // as well.
        JXWrapper back (doc.toText());
        ASSERT_EQ (back.getNotation(), notation);
        if (notation == JXWrapper::json)
            back.enter (back.rootName());

        EXPECT_EQ (back.getString ("USERNAME"), "x");
        EXPECT_EQ (back.getInt ("COUNT"), 42);
        // Booleans are stored as "1" and "0" in both notations, not as true and false.
        EXPECT_EQ (back.getString ("ON"), "1");
        EXPECT_EQ (back.getString ("OFF"), "0");
        EXPECT_TRUE (back.getBool ("ON"));
    }
}

TEST (JXWrapper, XmlElementTextsArePaddedAndAttributesAreNot)
{
    JXWrapper doc (JXWrapper::xml);
    auto root = doc.createNode ("R");
    doc.setDocumentElement (root);
    root = doc.getDocumentRoot();

    doc.setValue (root, "USERNAME", "x");
    auto entry = doc.createNode ("PLUGINPATH");
    doc.append (root, entry);
    doc.setValue (entry, "@ACTIVE", false);

    // Element text is stored with a space on each side and trimmed by getString, so only a look at
    // the raw element shows the padding.
    EXPECT_EQ (root.element->getChildByName ("USERNAME")->getAllSubText(), " x ");
    EXPECT_EQ (entry.element->getStringAttribute ("ACTIVE"), "0");
    EXPECT_EQ (doc.getString ("USERNAME"), "x");
}

TEST (JXWrapper, ReplaceSwapsWhereSetValueCollects)
{
    JXWrapper xml { String ("<R><K> 1 </K><K> 2 </K></R>") };
    auto root = xml.getDocumentRoot();
    // The children go from 1, 2 to 2, 3: the count stays 2 and the first match is now "2".
    xml.replace (root, "K", 3);
    // The first element goes, the new one is appended at the end: still two.
    EXPECT_EQ (xml.count ("K"), 2);
    EXPECT_EQ (xml.getString ("K"), "2");
    EXPECT_EQ (root.element->getChildElement (1)->getAllSubText().trim(), "3");

    JXWrapper json (JXWrapper::json);
    auto top = json.getDocumentRoot();
    // A second setValue with the same key does not overwrite in JSON; both values are kept as an
    // array, which replace then swaps for the single "c".
    json.setValue (top, "K", "a");
    json.setValue (top, "K", "b");
    EXPECT_EQ (json.count ("K"), 2);
    json.replace (top, "K", "c");
    EXPECT_EQ (json.count ("K"), 1);
    EXPECT_EQ (json.getString ("K"), "c");

    // remove works on the current node; "@" keys remove nothing in XML.
    xml.remove ("K");
    // One of the two elements is left, and a single match counts as -1.
    EXPECT_EQ (xml.count ("K"), -1);
    xml.remove ("@K");
    EXPECT_EQ (xml.count ("K"), -1);
}

TEST (JXWrapper, AppendCollectsRepeatedJsonChildrenIntoAnArray)
{
    JXWrapper json (JXWrapper::json);
    auto top = json.getDocumentRoot();

    for (auto name : { "a", "b" })
    {
        auto child = json.createNode ("PLUGINPATH");
        json.append (top, child);
        // The value is set after the append and still reaches the document, so child must go on
        // referring to the appended node.
        json.setValue (child, "@VALUE", name);
    }

    EXPECT_EQ (json.count ("PLUGINPATH"), 2);
    json.enter ("PLUGINPATH", 1);
    EXPECT_EQ (json.getString ("@VALUE"), "b");
}

TEST (JXWrapper, SavesXmlWithHeaderAndCrLf)
{
    JXWrapper doc (JXWrapper::xml);
    doc.setHeader ("<?generated by test?>");
    auto root = doc.createNode ("R");
    doc.setDocumentElement (root);
    root = doc.getDocumentRoot();
    doc.setValue (root, "A", "b");

    auto file = TestEnvironment::makeTempFolder ("jx").getChildFile ("out.xml");
    ASSERT_TRUE (doc.save (file));
    // The extra header stands between the XML declaration and the root, and every line ends in CR
    // LF, the last one too.
    EXPECT_EQ (file.loadFileAsString(),
               "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n\r\n<?generated by test?>\r\n<R>\r\n  <A> b </A>\r\n</R>\r\n");

    // A JSON save replaces a longer file completely.
    file.replaceWithText (String::repeatedString ("x", 1000));
    JXWrapper json (JXWrapper::json);
    auto top = json.getDocumentRoot();
    json.setValue (top, "A", 1);
    ASSERT_TRUE (json.save (file));
    // Any of the 1000 characters left behind the short JSON text would spoil this parse.
    EXPECT_EQ (JXWrapper (file).getInt ("A"), 1);
}
