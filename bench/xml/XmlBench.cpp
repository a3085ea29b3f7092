/*
    Reading an XML document with many sibling elements: BoundedParser (the reader of every
    component, settings and font document) against `xmllint --noout`, which reads and checks
    the same file with libxml2 in its own process.

    For 10,000, 100,000 and 1,000,000 empty siblings (an update item's document a server could
    send), it writes the file, then reads it three times with each and prints the medians, the
    time per element (equal per-element times mean linear time) and their ratio; the CPU time of
    the reading tells its cost apart from waiting on a busy machine.
    Run: build/bin/xml_bench
*/

#include "settings/BoundedParser.h"

#include <juce_core/juce_core.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <vector>

namespace
{
    double median (std::vector<double> values)
    {
        std::sort (values.begin(), values.end());
        return values[values.size() / 2];
    }

    template <typename Function>
    double secondsFor (Function&& f)
    {
        auto start = juce::Time::getMillisecondCounterHiRes();
        f();
        return (juce::Time::getMillisecondCounterHiRes() - start) / 1000.0;
    }
}

int main()
{
    auto folder = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("orvelant-xml-bench");
    folder.deleteRecursively();
    folder.createDirectory();

    for (int count : { 10000, 100000, 1000000 })
    {
        auto file = folder.getChildFile ("siblings-" + juce::String (count) + ".xml");
        {
            juce::FileOutputStream out (file);
            out << "<?xml version=\"1.0\"?>\n<MASTER><MAGIC>M</MAGIC><ITEMS>";

            for (int i = 0; i < count; ++i)
                out << "<a/>";

            out << "</ITEMS></MASTER>\n";
        }

        std::vector<double> ours, theirs, oursCpu;
        int children = 0;

        for (int round = 0; round < 3; ++round)
        {
            auto cpuStart = std::clock();

            ours.push_back (secondsFor ([&]
            {
                juce::String error;
                auto root = BoundedParser::parseXml (file, error);

                if (root == nullptr)
                    std::printf ("BoundedParser failed: %s\n", error.toRawUTF8());
                else
                    children = root->getChildByName ("ITEMS")->getNumChildElements();
            }));

            oursCpu.push_back ((double) (std::clock() - cpuStart) / CLOCKS_PER_SEC);

            theirs.push_back (secondsFor ([&]
            {
                juce::ChildProcess xmllint;

                if (! xmllint.start (juce::StringArray { "xmllint", "--noout", file.getFullPathName() }))
                    std::printf ("xmllint could not be started (Debian package libxml2-utils)\n");
                else
                    xmllint.waitForProcessToFinish (-1);
            }));
        }

        const auto a = median (ours), b = median (theirs);
        std::printf ("%8d siblings (%.1f MB, %d read): BoundedParser %.3f s (%.0f ns per element; %.3f s of CPU time), "
                     "xmllint %.3f s (%.0f ns per element)\n",
                     count, (double) file.getSize() / 1e6, children, a, a * 1e9 / count, median (oursCpu), b, b * 1e9 / count);
        std::printf ("ratio BoundedParser / xmllint: %.2f (%d siblings)\n", a / b, count);
    }

    folder.deleteRecursively();
    return 0;
}
