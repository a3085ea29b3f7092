/*
 * Holds one document as an XmlElement tree or a JSON object and runs the same key operations on
 * either. The constructors fix the notation, and the operations branch on it. Reads and remove()
 * work on the current node, which enter() saves on a stack and leave() restores; writes take a
 * Node handle. A Node is a raw element pointer in XML and a shared object in JSON, so an XML
 * handle lasts only as long as its element. New XML elements belong to the detached list until
 * append() or setDocumentElement() passes them on.
 */
#include "JXWrapper.h"
#include "BoundedParser.h"

using juce::String;
using juce::var;

namespace
{
    bool isAttributeKey (const String& key)    { return key.startsWithChar ('@'); }

    // Counts the index down over the children with this tag only, so index 1 is the second match.
    // A negative index finds nothing.
    juce::XmlElement* findChildElement (juce::XmlElement* parent, const String& tag, int index)
    {
        if (parent == nullptr)
            return nullptr;

        for (auto* child : parent->getChildWithTagNameIterator (tag))
            if (index-- == 0)
                return child;

        return nullptr;
    }
}

// A new JSON document can be filled at once, since its root object is the current node. In a new
// XML document the current node stays empty until setDocumentElement().
JXWrapper::JXWrapper (int notationToUse)
{
    if (notationToUse == json)
    {
        notation = json;
        jsonRoot = var (new juce::DynamicObject());
        current = getDocumentRoot();
    }
    else if (notationToUse == xml)
    {
        notation = xml;
        xmlFlag = true;
    }
}

JXWrapper::JXWrapper (const juce::File& file)
{
    String text, readError;

    // A file too large to be one of ours reads as no document at all.
    BoundedParser::readText (file, text, readError);
    parse (text);
}

JXWrapper::JXWrapper (const String& text)
{
    parse (text);
}

JXWrapper::~JXWrapper() = default;

// The notation is set only once a parse has succeeded. After a failure it stays none, which makes
// the other operations give their empty answers.
void JXWrapper::parse (const String& text)
{
    if (text.isEmpty())
    {
        errorText = "JXWrapper - file not found or empty/invalid";
        return;
    }

    String xmlError;

    if (auto element = BoundedParser::parseXml (text, xmlError))
    {
        notation = xml;
        xmlFlag = true;
        document = std::move (element);
        current = getDocumentRoot();
        return;
    }

    var parsed;

    // The document is an object; a bare array or value is no document of ours.
    if (BoundedParser::parseJson (text, parsed).wasOk() && parsed.getDynamicObject() != nullptr)
    {
        notation = json;
        jsonRoot = parsed;
        current = getDocumentRoot();
        return;
    }

    errorText = "JXWrapper - error parsing file - unknown format";
}

//==============================================================================
String JXWrapper::rootName() const
{
    if (notation == xml)
        return document != nullptr ? document->getTagName() : String();

    if (notation == json)
        if (auto* object = jsonRoot.getDynamicObject())
            if (object->getProperties().size() > 0)
                return object->getProperties().getName (0).toString();

    return {};
}

// Returns a node even when nothing matches, with a null element or an empty var inside, so that
// enter() and leave() stay in step. A JSON value that isn't an array answers to index 0 alone, as
// a single XML element does.
JXWrapper::Node JXWrapper::childOf (const Node& parent, const String& key, int index) const
{
    Node child;
    child.notation = notation;
    child.name = key;

    if (notation == xml)
    {
        if (! isAttributeKey (key))
            child.element = findChildElement (parent.element, key, index);
    }
    else if (notation == json)
    {
        if (auto* object = parent.object.getDynamicObject())
        {
            auto value = object->getProperty (key);

            if (auto* array = value.getArray())
                child.object = index >= 0 && index < array->size() ? array->getReference (index) : var();
            else if (index == 0)
                child.object = value;
        }
    }

    return child;
}

bool JXWrapper::has (const String& key) const
{
    if (notation == xml)
        return isAttributeKey (key) || findChildElement (current.element, key, 0) != nullptr;

    if (notation == json)
        if (auto* object = current.object.getDynamicObject())
            return object->hasProperty (key);

    return false;
}

// Test the result for nonzero, not for above zero: one XML match answers -1, three answer 3. JSON
// answers 1 both for a plain value and for an array of one.
int JXWrapper::count (const String& key) const
{
    if (notation == xml)
    {
        if (current.element == nullptr || isAttributeKey (key))
            return 0;

        int n = 0;
        for (auto* child : current.element->getChildWithTagNameIterator (key))
        {
            juce::ignoreUnused (child);
            ++n;
        }

        return n == 1 ? -1 : n;
    }

    if (notation == json)
    {
        if (auto* object = current.object.getDynamicObject())
        {
            if (! object->hasProperty (key))
                return 0;

            auto value = object->getProperty (key);
            return value.isArray() ? value.size() : 1;
        }
    }

    return 0;
}

void JXWrapper::enter (const String& key)               { enter (key, 0); }

// Pushes even when the child doesn't exist, so each enter() needs its leave(). With no notation
// nothing is pushed, and leave() on an empty stack does nothing.
void JXWrapper::enter (const String& key, int index)
{
    if (notation == none)
        return;

    parents.add (current);
    current = childOf (current, key, index);
}

// Moves without pushing: the next leave() goes back to the node saved by enter(), not to the one
// left here.
void JXWrapper::select (const String& key)
{
    if (notation != none)
        current = childOf (current, key, 0);
}

void JXWrapper::leave()
{
    if (! parents.isEmpty())
        current = parents.removeAndReturn (parents.size() - 1);
}

// Element text and JSON values are trimmed, which takes off the blanks that setValue() puts around
// element text; attribute values come back as stored.
String JXWrapper::getString (const String& key) const
{
    if (notation == xml)
    {
        if (current.element == nullptr)
            return {};

        if (isAttributeKey (key))
            return current.element->getStringAttribute (key.substring (1));

        if (auto* child = findChildElement (current.element, key, 0))
            return child->getAllSubText().trim();

        return {};
    }

    if (notation == json)
        if (auto* object = current.object.getDynamicObject())
            if (object->hasProperty (key))
                return object->getProperty (key).toString().trim();

    return {};
}

// With a notation set, a missing key or a text without a leading number gives 0.
int JXWrapper::getInt (const String& key) const
{
    if (notation == none)
        return -1;

    return getString (key).getIntValue();
}

// The notation is tested first because getInt() answers -1 without one, which would count as true.
// A JSON true reads as "1", but the text "true" has no number and so gives false.
bool JXWrapper::getBool (const String& key) const
{
    return notation != none && getInt (key) != 0;
}

//==============================================================================
JXWrapper::Node JXWrapper::getDocumentRoot() const
{
    Node root;
    root.notation = notation;

    if (notation == xml)
    {
        root.element = document.get();
        root.name = rootName();
    }
    else if (notation == json)
    {
        root.object = jsonRoot;
    }

    return root;
}

void JXWrapper::setDocumentElement (const Node& node)
{
    if (notation != xml || node.element == nullptr)
        return;

    // Ownership passes from the detached list to document without a delete in between. The reset
    // deletes the old tree, so the current node and the saved parents, which may point into it,
    // are renewed as well.
    detached.removeObject (node.element, false);
    document.reset (node.element);
    current = getDocumentRoot();
    parents.clear();
}

JXWrapper::Node JXWrapper::createNode (const String& name)
{
    Node node;
    node.notation = notation;
    node.name = name;

    if (notation == xml)
        node.element = detached.add (new juce::XmlElement (name));
    else if (notation == json)
        node.object = var (new juce::DynamicObject());

    return node;
}

// In XML the parent takes over ownership of the child. In JSON the parent's property shares the
// child's object, so a child can still be filled after it was appended, and a second child of the
// same name turns the property into an array.
void JXWrapper::append (Node& parent, Node& child)
{
    if (notation == xml)
    {
        if (parent.element == nullptr || child.element == nullptr)
            return;

        detached.removeObject (child.element, false);
        parent.element->addChildElement (child.element);
    }
    else if (notation == json)
    {
        setValue (parent, child.name, child.object);
    }
}

String JXWrapper::valueText (const var& value)
{
    return value.toString();    // booleans give "1"/"0", integers decimal
}

// In JSON, "a" set under a new key is stored plain, a following "b" makes it ["a", "b"], and "c"
// is then added at the end.
void JXWrapper::setValue (const Node& node, const String& key, const var& value)
{
    if (notation == xml)
    {
        if (node.element == nullptr)
            return;

        if (isAttributeKey (key))
            node.element->setAttribute (key.substring (1), valueText (value));
        else
            node.element->createNewChildElement (key)->addTextElement (" " + valueText (value) + " ");
    }
    else if (notation == json)
    {
        auto* object = node.object.getDynamicObject();

        if (object == nullptr)
            return;

        if (! object->hasProperty (key))
        {
            object->setProperty (key, value);
            return;
        }

        auto existing = object->getProperty (key);

        // existing shares its array with the property, so adding here changes the document without
        // a setProperty().
        if (auto* array = existing.getArray())
        {
            array->add (value);
        }
        else
        {
            juce::Array<var> both { existing, value };
            object->setProperty (key, var (both));
        }
    }
}

// In XML the new element goes to the end of the children, not to the old one's place, and no Node
// may still refer to the deleted element. In JSON the whole property goes, even an array.
void JXWrapper::replace (const Node& node, const String& key, const var& value)
{
    if (notation == xml)
    {
        if (node.element == nullptr)
            return;

        if (auto* old = findChildElement (node.element, key, 0))
            node.element->removeChildElement (old, true);
    }
    else if (notation == json)
    {
        if (auto* object = node.object.getDynamicObject())
            object->removeProperty (key);
    }

    setValue (node, key, value);
}

void JXWrapper::remove (const String& key)
{
    if (notation == xml)
    {
        if (! isAttributeKey (key))
            if (auto* old = findChildElement (current.element, key, 0))
                current.element->removeChildElement (old, true);
    }
    else if (notation == json)
    {
        if (auto* object = current.object.getDynamicObject())
            object->removeProperty (key);
    }
}

juce::XmlElement::TextFormat JXWrapper::xmlFormat() const
{
    juce::XmlElement::TextFormat format;
    format.dtd = header;
    format.customEncoding = "UTF-8";
    format.lineWrapLength = 60;
    return format;
}

bool JXWrapper::save (const juce::File& file)
{
    if (notation == xml)
    {
        if (document == nullptr)
        {
            errorText = "JXWrapper - nothing to save";
            return false;
        }

        if (! document->writeTo (file, xmlFormat()))
        {
            errorText = "JXWrapper - can not write " + file.getFullPathName();
            return false;
        }

        errorText.clear();
        return true;
    }

    if (notation == json)
    {
        juce::FileOutputStream out (file, 16384);

        // FileOutputStream opens an existing file at its end, so position and length are reset
        // first; otherwise the new text would follow the old.
        if (out.openedOk() && out.setPosition (0) && out.truncate().wasOk())
        {
            juce::JSON::writeToStream (out, jsonRoot);
            // The stream buffers its bytes, so a write error may show only after the flush; the
            // status is read after it.
            out.flush();

            if (out.getStatus().wasOk())
            {
                errorText.clear();
                return true;
            }
        }

        errorText = "JXWrapper - can not write " + file.getFullPathName();
        return false;
    }

    return false;
}

String JXWrapper::toText() const
{
    if (notation == xml && document != nullptr)
        return document->toString (xmlFormat());

    if (notation == json)
        return juce::JSON::toString (jsonRoot);

    return {};
}
