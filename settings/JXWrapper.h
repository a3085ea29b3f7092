#pragma once

#include <juce_core/juce_core.h>

/**
    One structured document in XML or JSON notation, behind the same path-like operations.

    The settings file, the server list and the install engine's configuration documents are read
    and written through this class, so a file may be in either notation and the caller need not
    know which. Keys name children of the current node; in XML a key starting with "@" names an
    attribute, in JSON the "@" is part of the property name.

    Nothing throws: failures leave an error text (see getError) and the operations of a wrapper
    without a document answer empty, false, 0 or -1.
*/
class JXWrapper
{
public:
    enum Notation
    {
        none = 0,
        json = 1,
        xml  = 2
    };

    /** A handle on one node of the document: an XML element or a JSON object. */
    struct Node
    {
        int notation = none;
        juce::XmlElement* element = nullptr;
        juce::var object;
        juce::String name;

        bool isValid() const noexcept   { return notation == xml ? element != nullptr
                                                                 : (notation == json && object.getDynamicObject() != nullptr); }
    };

    /** An empty document: json starts with a root object, xml with no root element, none with nothing. */
    explicit JXWrapper (int notation);

    /** Reads the whole file and parses it as text (see the text constructor). */
    explicit JXWrapper (const juce::File& file);

    /** Parses the text as XML first and then as JSON. */
    explicit JXWrapper (const juce::String& text);

    ~JXWrapper();

    int getNotation() const noexcept                 { return notation; }
    bool isXml() const noexcept                      { return xmlFlag; }
    const juce::String& getError() const noexcept    { return errorText; }

    //==============================================================================
    /** XML: the document element's tag; JSON: the name of the root object's first property. */
    juce::String rootName() const;

    bool hasRoot (const juce::String& name) const    { return notation != none && rootName() == name; }

    bool has (const juce::String& key) const;

    /** The number of children with the key; in XML a single match counts -1. */
    int count (const juce::String& key) const;

    void enter (const juce::String& key);
    void enter (const juce::String& key, int index);
    void select (const juce::String& key);
    void leave();

    /** The node that key operations address. */
    Node getCurrent() const                          { return current; }

    juce::String getString (const juce::String& key) const;
    int getInt (const juce::String& key) const;
    bool getBool (const juce::String& key) const;

    //==============================================================================
    /** The document's root: the JSON root object, or the XML document element once set. */
    Node getDocumentRoot() const;

    /** XML: makes a node from createNode the document element (and the current node). */
    void setDocumentElement (const Node& node);

    /** A new node of this notation; it belongs to the wrapper until it is appended. */
    Node createNode (const juce::String& name);

    void append (Node& parent, Node& child);

    /** Sets a string, integer or boolean value. JSON keeps a value set twice as an array;
        XML adds another element (or overwrites an attribute). */
    void setValue (const Node& node, const juce::String& key, const juce::var& value);

    /** Like setValue, but the first existing value under the key goes first. */
    void replace (const Node& node, const juce::String& key, const juce::var& value);

    /** Removes the first child with the key from the current node. */
    void remove (const juce::String& key);

    void setHeader (const juce::String& text)        { header = text; }

    bool save (const juce::File& file);

    /** The document as text, in its notation (XML with the header line). */
    juce::String toText() const;

private:
    void parse (const juce::String& text);
    Node childOf (const Node& parent, const juce::String& key, int index) const;
    static juce::String valueText (const juce::var& value);
    juce::XmlElement::TextFormat xmlFormat() const;

    int notation = none;
    bool xmlFlag = false;
    std::unique_ptr<juce::XmlElement> document;
    juce::var jsonRoot;
    Node current;
    juce::Array<Node> parents;
    juce::String errorText, header;
    juce::OwnedArray<juce::XmlElement> detached;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (JXWrapper)
};
