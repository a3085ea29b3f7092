#pragma once

#include <juce_core/juce_core.h>

/**
    What one kind of request keeps of its last exchange: the answer text, the parsed answer and
    the three envelope members. Each request kind of the Session (and each ServerTask) has one.
*/
struct ServerExchange
{
    juce::String response;          /**< The last answer, as text. */
    juce::var parsed;               /**< The last answer, parsed. */
    bool retSuccess = false;        /**< retSuccess was 1. */
    juce::String retStatusCode;     /**< retStatusCode, e.g. "STATUS200". */
    juce::String executionTime;     /**< executionTime, as text (only logged). */
};

/**
    The envelope every answer of the store server comes in: one JSON object whose members are,
    in this order, retSuccess (1 = success), retStatusCode, executionTime and the payload
    (normally named retObject).

    Parsers either look the payload up by name or take whatever member is fourth.
*/
class ServerEnvelope
{
public:
    /** Parses the exchange's response into its parsed value; fails with the JSON parser's
        message when the text isn't JSON. */
    static juce::Result parseJson (ServerExchange& exchange);

    /** Reads retSuccess, retStatusCode and executionTime by name into the exchange. */
    static void readMembersByName (ServerExchange& exchange);

    /** Reads the first three members by position into the exchange. */
    static void readMembersByPosition (ServerExchange& exchange);

    /** parseJson, then readMembersByName; fails with the status code when retSuccess isn't 1. */
    static juce::Result read (ServerExchange& exchange);

    /** parseJson, then readMembersByPosition; fails with the status code when retSuccess isn't 1. */
    static juce::Result readByPosition (ServerExchange& exchange);

    /** The member "retObject"; fails with "Data error - retObject is missing" when it is
        missing or not an object. */
    static juce::Result getNamedPayload (const ServerExchange& exchange, juce::var& payload);

    /** The fourth member, whatever its name; fails with "Internal - <functionName>() failed -
        retObject is missing" when the answer has fewer than four members. */
    static juce::Result getFourthPayload (const ServerExchange& exchange, const juce::String& functionName,
                                          juce::var& payload);

    /** read, then getNamedPayload: the usual reading of an answer whose payload goes by name. */
    static juce::Result readNamedPayload (ServerExchange& exchange, juce::var& payload);

    /** read, then getFourthPayload: the usual reading of an answer whose payload is the fourth member. */
    static juce::Result readFourthPayload (ServerExchange& exchange, const juce::String& functionName,
                                           juce::var& payload);

    /** A value as text: strings as they are, numbers and booleans written out, objects and
        arrays as one-line JSON, void as empty. */
    static juce::String valueToText (const juce::var& value);

private:
    ServerEnvelope() = delete;
};
