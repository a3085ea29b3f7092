/*
 * Turns the response text of an exchange into parsed JSON, then into the success flag, status code
 * and execution time, and hands out the payload. Parsing has to come first, since the member
 * readers and payload getters look only at exchange.parsed. No state is kept here: everything
 * passes through the caller's exchange, which still holds the status code after a refusal.
 */
#include "ServerEnvelope.h"
#include "settings/BoundedParser.h"

juce::Result ServerEnvelope::parseJson (ServerExchange& exchange)
{
    return BoundedParser::parseJson (exchange.response, exchange.parsed);
}

void ServerEnvelope::readMembersByName (ServerExchange& exchange)
{
    auto& parsed = exchange.parsed;
    // The conversion to int also accepts true and the text "1"; a missing member, or an answer
    // that isn't an object, gives 0 and so no success.
    exchange.retSuccess = (int) parsed.getProperty ("retSuccess", 0) == 1;
    exchange.retStatusCode = valueToText (parsed.getProperty ("retStatusCode", {}));
    exchange.executionTime = valueToText (parsed.getProperty ("executionTime", {}));
}

void ServerEnvelope::readMembersByPosition (ServerExchange& exchange)
{
    // Slots beyond the answer's end stay void, which reads as 0 or empty text: an answer with two
    // members leaves executionTime empty.
    juce::var members[3];

    if (auto* object = exchange.parsed.getDynamicObject())
        for (int i = 0; i < 3 && i < object->getProperties().size(); ++i)
            members[i] = object->getProperties().getValueAt (i);

    exchange.retSuccess = (int) members[0] == 1;
    exchange.retStatusCode = valueToText (members[1]);
    exchange.executionTime = valueToText (members[2]);
}

juce::Result ServerEnvelope::read (ServerExchange& exchange)
{
    auto parsed = parseJson (exchange);

    // The envelope members aren't touched on this path, so after a parse failure they keep the
    // previous answer's values.
    if (parsed.failed())
        return parsed;

    readMembersByName (exchange);

    // An empty status code still fails: JUCE then uses "Unknown Error" as the message.
    if (! exchange.retSuccess)
        return juce::Result::fail (exchange.retStatusCode);

    return juce::Result::ok();
}

juce::Result ServerEnvelope::readByPosition (ServerExchange& exchange)
{
    auto parsed = parseJson (exchange);

    if (parsed.failed())
        return parsed;

    readMembersByPosition (exchange);

    if (! exchange.retSuccess)
        return juce::Result::fail (exchange.retStatusCode);

    return juce::Result::ok();
}

juce::Result ServerEnvelope::getNamedPayload (const ServerExchange& exchange, juce::var& payload)
{
    payload = exchange.parsed.getProperty ("retObject", {});

    if (payload.getDynamicObject() == nullptr)
        return juce::Result::fail ("Data error - retObject is missing");

    return juce::Result::ok();
}

juce::Result ServerEnvelope::getFourthPayload (const ServerExchange& exchange, const juce::String& functionName,
                                               juce::var& payload)
{
    payload = juce::var();

    if (auto* object = exchange.parsed.getDynamicObject())
    {
        // Index 3 needs at least four members; a null there still counts as a payload and returns
        // ok.
        if (object->getProperties().size() >= 4)
        {
            payload = object->getProperties().getValueAt (3);
            return juce::Result::ok();
        }
    }

    return juce::Result::fail ("Internal - " + functionName + "() failed - retObject is missing");
}

juce::String ServerEnvelope::valueToText (const juce::var& value)
{
    if (value.isVoid() || value.isUndefined())
        return {};

    if (value.isObject() || value.isArray())
        return juce::JSON::toString (value, true);

    return value.toString();
}

juce::Result ServerEnvelope::readNamedPayload (ServerExchange& exchange, juce::var& payload)
{
    auto outcome = read (exchange);
    return outcome.failed() ? outcome : getNamedPayload (exchange, payload);
}

juce::Result ServerEnvelope::readFourthPayload (ServerExchange& exchange, const juce::String& functionName,
                                                juce::var& payload)
{
    auto outcome = read (exchange);
    return outcome.failed() ? outcome : getFourthPayload (exchange, functionName, payload);
}
