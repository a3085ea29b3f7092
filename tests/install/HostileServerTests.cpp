/*
 * Runs install, update and uninstall jobs against a store whose catalogue and archives try to lead
 * out of the folders a job may write to, and checks that the disk outside them stays as it was.
 * SetUp clears the folders, places the sentinels, builds the catalogue, starts the store with it
 * and logs in, so each test begins with a logged-in session. install and uninstall run one job and
 * return its result text, empty on success, while onMessage records and answers the job's
 * questions. The table test compares snapshots from before and after each job; the later tests
 * cover leftover links, unwritable places, shortcuts and repeated options.
 */
#include "support/StoreTestBase.h"
#include "support/TestEnvironment.h"
#include "platform/WinePaths.h"

#include <functional>
#include <vector>
#include <sys/fsuid.h>
#include <sys/stat.h>
#include <unistd.h>

/**
    The store as a hostile server and its providers as hostile download providers: products
    whose paths, ids and archives try to reach outside the folders they belong to, and answers
    that refuse without saying so. Sentinel files wait outside every folder the job may use.
*/
class HostileServerTest  : public StoreTestBase
{
protected:
    void SetUp() override
    {
        // The tests share one drive c:, so whatever an earlier one left is removed first.
        for (auto* folder : { "VST2", "VST3", "VST3 x86", "Repo", "Presets", "Stage", "Outside" })
            WinePaths::getDriveC().getChildFile (folder).deleteRecursively();

        catalogueFolder = TestEnvironment::makeTempFolder ("hostile-catalogue");
        outside = TestEnvironment::makeTempFolder ("outside");
        // Gives the folder the name a catalogue path can use: /tmp/outside, for example, becomes
        // z:\tmp\outside.
        outsideWindows = "z:" + outside.getFullPathName().replaceCharacter ('/', '\\');

        // The sentinels: beyond the prefix, beside the folders in drive c:, in another
        // product's bundle, and the engine's own setup files.
        sentinels = { outside.getChildFile ("victim.txt"), host ("c:\\Outside\\victim.txt"),
                      host ("c:\\Outside\\victim.zip"), host ("c:\\Outside\\victim.orv"),
                      host ("c:\\VST3 x86\\Other.vst3\\Contents\\other.dll"),
                      host ("c:\\VST2\\S4.dll"), host ("c:\\VST2\\S4.xml") };

        // All sentinels hold the same text, so reading one shows whether it was overwritten or
        // deleted, and finding the text elsewhere shows a copy.
        for (auto& sentinel : sentinels)
        {
            sentinel.getParentDirectory().createDirectory();
            ASSERT_TRUE (sentinel.replaceWithText (sentinelText));
        }

        // buildCatalogue uses outside and outsideWindows, and startStore needs the finished
        // catalogue, so this order has to stay.
        buildCatalogue();
        startStore (catalogue, userName, password);

        settings.stageAreaPath = "c:\\Stage\\";
        // Work folders are named after this id, as in {0A1B}temp0; tests below plant and look for
        // them under that name.
        settings.uuid = "{0A1B}";
        settings.vst2x64PluginPath = "c:\\VST2\\";
        settings.vst3x64PluginPath = "c:\\VST3\\";
        settings.vst3x86PluginPath = "c:\\VST3 x86\\";
        settings.s4RepositoryPath = "c:\\Repo\\";
        settings.aaxPresetsPath = "c:\\Presets\\";

        logInWithPassword();
        // Drops the login's own requests and log lines, so the tests see only what their jobs
        // cause.
        store.clearRequestLog();
        clearLog();

        // The callback is a static function, so the fixture travels as the context pointer set on
        // the next line.
        session->setMessageCallback (&HostileServerTest::onMessage);
        session->setMessageContext (this, 0);
        session->setPendingCacheChanges (&cacheChanges);
    }

    static juce::File host (const juce::String& windowsPath)   { return WinePaths::toHost (windowsPath); }

    juce::String install (const juce::String& itemId)
    {
        // a job's Session starts with the kind its starter gives it: an ordinary product here
        session->setProductKind (false, false, false, false);
        return runJob ([=] { return session->installProduct (userName, password, itemId, 181255, vst3x64); });
    }

    juce::String uninstall (const juce::String& historyPath)
    {
        return runJob ([=] { return session->uninstall (userName, password, historyPath); });
    }

    /** A history file as an earlier install would have left it. */
    void writeHistory (const juce::String& path, const juce::String& itemId, const juce::String& flag)
    {
        // itemId and flag go into the JSON unescaped, so callers must pass text without quotes or
        // backslashes. The path's four backslashes here are two in the file, which JSON reads as
        // the single one that ends the folder variable.
        auto text = "{\"itemId\":\"" + itemId + "\",\"itemTypeFlag\":\"" + flag + "\",\"targetMaskNum\":33798,"
                    "\"targetPathId\":\"$PLUGIN\\\\\",\"detail\":{\"items\":[{\"releaseId\":\"1.0\"}],"
                    "\"targetMasterId\":\"X\"}}";
        host (path).getParentDirectory().createDirectory();
        ASSERT_TRUE (host (path).replaceWithText (text));
    }

    /** Every entry of the test's world outside the folders the jobs may use, links included, with
        its size: what a job must leave as it is. */
    juce::StringArray snapshotOutsideAllowedFolders() const
    {
        // The sizes show entries added, removed or resized; a change of content at the same size
        // is left to the sentinel texts.
        juce::StringArray entries;
        auto root = TestEnvironment::getRoot();
        juce::Array<juce::File> allowed;

        // VST2 and VST3 x86 are plug-in folders in the settings too but aren't listed here, so
        // anything a job puts there or takes away shows up as a difference.
        for (auto* folder : { "Stage", "VST3", "Repo", "Presets" })
            allowed.add (WinePaths::getDriveC().getChildFile (folder));

        // A std::function, because the lambda calls itself and needs a name inside its own body.
        std::function<void (const juce::File&)> walk = [&] (const juce::File& folder)
        {
            // Lists one level at a time, so that an allowed folder is skipped together with its
            // contents; a recursive listing would return those as well.
            for (auto& child : folder.findChildFiles (juce::File::findFilesAndDirectories, false, "*",
                                                      juce::File::FollowSymlinks::no))
            {
                // the registry is the prefix's own file, written by library jobs
                if (allowed.contains (child) || child == catalogueFolder
                     || child == TestEnvironment::getPrefix().getChildFile ("orvelant.registry"))
                    continue;

                // A sentinel's line ends in " 24", the length of its text. Links are marked, so a
                // file replaced by a link shows as well.
                entries.add (child.getRelativePathFrom (root) + (child.isSymbolicLink() ? " (link)" : "")
                             + " " + juce::String (child.getSize()));

                // A link is recorded but not entered; one that points back to its own folder would
                // otherwise keep the walk going.
                if (child.isDirectory() && ! child.isSymbolicLink())
                    walk (child);
            }
        };

        walk (root);
        // Folder listings come in no fixed order, and the two snapshots are compared as text.
        entries.sort (false);
        return entries;
    }

    /** Files in the allowed folders that carry a sentinel's text: copied in from outside. */
    juce::StringArray sentinelCopies() const
    {
        juce::StringArray found;

        // The limit of 100 bytes keeps large files from being read, as the sentinel text has only
        // 24. Links are passed over because reading one would show the sentinel itself, not a
        // copy.
        for (auto* folder : { "VST3", "Repo", "Presets" })
            for (auto& file : WinePaths::getDriveC().getChildFile (folder)
                                  .findChildFiles (juce::File::findFiles, true, "*", juce::File::FollowSymlinks::no))
                if (! file.isSymbolicLink() && file.getSize() < 100 && file.loadFileAsString() == sentinelText)
                    found.add (file.getFullPathName());

        return found;
    }

    // questions holds the texts in the order asked and keeps growing across jobs until a test
    // clears it.
    juce::StringArray questions, cacheChanges;
    juce::File outside;
    juce::String outsideWindows;
    juce::Array<juce::File> sentinels;
    juce::var catalogue;

    static constexpr const char* userName = "hostile@example.com";
    static constexpr const char* password = "Hostile-Pw-1";
    static constexpr const char* sentinelText = "sentinel: leave me alone";
    // The plug-in folder followed by VELTA-GOOD's master id with .orv added.
    static constexpr const char* goodHistory = "c:\\VST3\\VELTA_GOOD.orv";
    // 33798 in decimal, the number writeHistory puts into targetMaskNum.
    static constexpr int vst3x64 = 0x8406;

private:
    static void onMessage (void* context, Session& session, const juce::String& text)
    {
        auto* self = static_cast<HostileServerTest*> (context);
        self->questions.add (text);

        // Unzip failures get the dialog's timed retry (it counts against the limit); anything
        // else is cancelled.
        session.answerMessage (text.startsWith ("MSG003;") ? Session::answerTimedRetry : Session::answerCancel);
    }

    // Either a text file, with linkTo empty, or a link, whose text is then ignored.
    struct Entry
    {
        juce::String name, text;
        juce::String linkTo;        /**< when set, the entry is a link to this target (a missing
                                         target exists only while the archive is made) */
    };

    // Writes a zip into the catalogue folder and registers it under packedId in the "archives"
    // object, which has to exist already. Entries keep the given order, which matters where a link
    // and a file share a name.
    void addArchive (const juce::String& packedId, const std::vector<Entry>& entries)
    {
        auto scratch = TestEnvironment::makeTempFolder ("archive-links");
        juce::ZipFile::Builder builder;
        int linkCount = 0;
        juce::Array<juce::File> removeAfterwards;

        for (auto& e : entries)
        {
            if (e.linkTo.isNotEmpty())
            {
                // The builder stores a link when it is given one whose target exists.
                juce::File target (e.linkTo.startsWithChar ('/') ? e.linkTo : scratch.getChildFile (e.linkTo).getFullPathName());

                // The placeholder stays until the archive has been written and is then deleted, so
                // the finished link leads to a missing file. Targets that existed before aren't
                // listed for removal.
                if (! target.exists())
                {
                    target.create();
                    removeAfterwards.add (target);
                }

                // On disk the links are called link0, link1 and so on; the archive shows e.name.
                // The target is kept as given, so "." still means the link's own folder after
                // unpacking.
                auto link = scratch.getChildFile ("link" + juce::String (linkCount++));
                ASSERT_TRUE (juce::File::createSymbolicLink (link, e.linkTo, true));
                builder.addFile (link, 0, e.name);
            }
            else
            {
                // The builder takes over the stream, which needs its own copy of the bytes (the
                // true): the MemoryBlock is gone at the end of this statement, and the archive is
                // written later.
                builder.addEntry (new juce::MemoryInputStream (juce::MemoryBlock (e.text.toRawUTF8(), e.text.getNumBytesAsUTF8()), true),
                                  6, e.name, juce::Time::getCurrentTime());
            }
        }

        // Naming the file by a hash keeps an id such as "..\..\..\Outside\victim" from acting as a
        // path in the test's own folder.
        auto zipFile = catalogueFolder.getChildFile ("archives").getChildFile (juce::String::toHexString (packedId.hashCode64()) + ".zip");
        zipFile.getParentDirectory().createDirectory();

        {
            // The stream closes at the end of this block, so the size read below is that of the
            // complete file.
            juce::FileOutputStream out (zipFile);
            ASSERT_TRUE (out.openedOk());
            ASSERT_TRUE (builder.writeToStream (out, nullptr));
        }

        for (auto& file : removeAfterwards)
            file.deleteFile();

        catalogue["archives"].getDynamicObject()->setProperty (juce::Identifier (packedId),
            object ({ { "file", "archives/" + zipFile.getFileName() }, { "size", (int) zipFile.getSize() } }));
    }

    static juce::var component (const juce::String& type, const juce::String& path, const juce::String& packedId,
                                const juce::String& target, juce::Array<juce::var> placed = {})
    {
        auto c = object ({ { "componentId", "C-" + juce::String (path.hashCode()) }, { "componentTypeId", type }, { "componentPathId", path },
                           { "packedId", packedId }, { "targetPathId", target }, { "formats", "any" }, { "arch", "any" },
                           { "role", "update" }, { "executable", false } });

        // Left out when empty, so only the products made for uninstalls carry a delete list.
        if (! placed.isEmpty())
            c.getDynamicObject()->setProperty ("placedFiles", placed);

        return c;
    }

    void addProduct (const juce::String& itemId, const juce::String& kind, const juce::String& masterId,
                     juce::Array<juce::var> components, const juce::String& target = "$PLUGIN\\")
    {
        // Both releases carry the same components; they give the update tests an older release,
        // 1.0, to go to after an install.
        auto release = [&] (const char* id)
        {
            return object ({ { "releaseId", id }, { "releaseLongDesc", "Release" }, { "releaseDate", "20240101" },
                             { "releaseSize", 1 }, { "components", components } });
        };

        // getArray returns the array inside the catalogue, not a copy, so the item is added in
        // place.
        catalogue["items"].getArray()->add (object ({ { "itemId", itemId }, { "itemShortDesc", itemId }, { "itemTypeFlag", kind },
                                                      { "targetMaskNum", 181255 }, { "itemTypeId", "" },
                                                      { "itemDeveloperId", "BRENHOLT" }, { "catShortDesc", "Test" },
                                                      { "masterId", masterId }, { "targetPathId", target },
                                                      { "itemDate", "20240101" }, { "options", juce::Array<juce::var>() },
                                                      { "listed", true },
                                                      { "releases", juce::Array<juce::var> { release ("1.0"), release ("2.0") } } }));

        catalogue["users"][0]["owned"].getArray()->add (object ({ { "itemId", itemId }, { "grantMaskNum", 181255 } }));
    }

    void buildCatalogue()
    {
        // The empty arrays and the archives object come first, because addArchive and addProduct
        // append to them without checking that they exist.
        catalogue = object ({ { "vendorLabel", "Hostile" },
                              { "providers", juce::Array<juce::var> { "primary", "mirror1" } },
                              { "users", juce::Array<juce::var> { user (userName, password, { { "owned", juce::Array<juce::var>() } }) } },
                              { "items", juce::Array<juce::var>() },
                              { "archives", object ({}) } });

        const auto victim = outsideWindows + "\\victim.txt";

        // An ordinary archive. Products below that refer to it differ in their ids, delete lists
        // or options, not in what they unpack.
        addArchive ("GOOD", { { "VELTA_GOOD.S2S", "good" }, { "Good.vst3/Contents/x64/Good.vst3", "binary" } });
        addProduct ("VELTA-GOOD", "A", "VELTA_GOOD", { component ("S2S", "VELTA_GOOD.S2S", "GOOD", "$PLUGIN\\"),
                                                       component ("VST", "Good.vst3/Contents/x64/Good.vst3", "GOOD", "$PLUGIN\\") });

        // absolute component paths, in an item whose folder resolves to nothing and in one under the plug-in folder
        addArchive ("ABSOLUTE", { { victim, "overwritten" } });
        addProduct ("EVIL-APPS", "A", "EVIL_APPS", { component ("TXT", victim, "ABSOLUTE", "$APPLICATIONS\\") });
        addProduct ("EVIL-UNKNOWN", "A", "EVIL_UNKNOWN", { component ("TXT", victim, "ABSOLUTE", "$NOWHERE\\") });

        // ".." out of the plug-in folder
        addArchive ("CLIMB", { { "..\\Outside\\victim.txt", "overwritten" } });
        // Joined to c:\VST3 this path leads to c:\Outside\victim.txt, one of the sentinels.
        addProduct ("EVIL-CLIMB", "A", "EVIL_CLIMB", { component ("TXT", "..\\Outside\\victim.txt", "CLIMB", "$PLUGIN\\") });

        // a history file name that climbs out
        addProduct ("EVIL-MASTER", "A", "..\\Outside\\victim", { component ("S2S", "VELTA_GOOD.S2S", "GOOD", "$PLUGIN\\") });

        // ids that name stage-area paths
        addProduct ("..\\..\\Outside\\evil", "A", "EVIL_ITEM", { component ("S2S", "VELTA_GOOD.S2S", "GOOD", "$PLUGIN\\") });
        // Three steps up from the package folder c:\Stage\VELTA\EVIL-PACKED reach the root of the
        // drive, so with .zip added the id names the sentinel c:\Outside\victim.zip, which a
        // download would replace.
        addArchive ("..\\..\\..\\Outside\\victim", { { "packed.txt", "packed" } });
        addProduct ("EVIL-PACKED", "A", "EVIL_PACKED", { component ("TXT", "packed.txt", "..\\..\\..\\Outside\\victim", "$PLUGIN\\") });

        // delete lists (an uninstall deletes what the release placed)
        addProduct ("EVIL-DEL-CLIMB", "A", "X", { component ("TXT", "x", "GOOD", "$PLUGIN\\", { "..\\Outside\\victim.txt" }) });
        // Leads to c:\VST3 x86, whose name begins with the text c:\VST3. Comparing only the
        // beginnings of the paths, without a closing separator, would let it through.
        addProduct ("EVIL-DEL-BUNDLE", "A", "X", { component ("VST", "x", "GOOD", "$PLUGIN\\", { "..\\VST3 x86\\Other.vst3" }) });
        addProduct ("EVIL-DEL-STP", "A", "X", { component ("STP", "x", "GOOD", "$PLUGIN\\", { victim }) });
        // Nothing stands before .dll here. The sentinels S4.dll and S4.xml in c:\VST2 would show
        // if such an entry reached the engine's own files.
        addProduct ("EVIL-ENG", "4", "X", { component ("ENG", "x", "GOOD", "$PLUGIN\\", { "Engines/.dll" }) });

        // a shortcut entry, which names no file once its star is added, and a product naming the
        // same option twice
        addProduct ("SYM-KEEP", "A", "X", { component ("SYM", "x", "GOOD", "$PLUGIN\\", { "Shortcut.lnk" }) });
        addProduct ("OPTIONS-TWICE", "A", "OPTIONS_TWICE", { component ("S2S", "VELTA_GOOD.S2S", "GOOD", "$PLUGIN\\") });
        // Changes the item added last, so this has to follow the addProduct call for OPTIONS-TWICE
        // directly.
        catalogue["items"].getArray()->getReference (catalogue["items"].size() - 1).getDynamicObject()
            ->setProperty ("options", juce::Array<juce::var> { "VELTA-GOOD", "VELTA-GOOD" });

        // links in archives: to a file that does not exist yet (then a file of the same name), to
        // an outside folder, and back to its own folder
        addArchive ("LINK-FILE", { { "payload.txt", {}, outside.getChildFile ("created.txt").getFullPathName() },
                                   { "payload.txt", "written through the link" } });
        // Unpacked in order, payload.txt is first a link and then a plain file. Writing the file
        // through the link would create created.txt outside, which the snapshot would show.
        addProduct ("EVIL-LINK-FILE", "A", "EVIL_LINK_FILE", { component ("TXT", "payload*", "LINK-FILE", "$PLUGIN\\") });
        addArchive ("LINK-DIR", { { "data", {}, outside.getFullPathName() } });
        // Reaches the linked folder in two ways: by a pattern matching its name and by a star for
        // the whole archive. Following the link would copy victim.txt into the plug-in folder,
        // where sentinelCopies finds it.
        addProduct ("EVIL-LINK-DIR", "A", "EVIL_LINK_DIR", { component ("TXT", "data*", "LINK-DIR", "$PLUGIN\\"),
                                                             component ("ALL", "*", "LINK-DIR", "$PLUGIN\\") });
        // Points to the folder it is unpacked into, so a copy or cleanup that follows links would
        // go round without end.
        addArchive ("LINK-LOOP", { { "loop", {}, "." } });
        addProduct ("EVIL-LINK-LOOP", "A", "EVIL_LINK_LOOP", { component ("TXT", "loop*", "LINK-LOOP", "$PLUGIN\\") });
    }
};

//==============================================================================
TEST_F (HostileServerTest, NothingLandsOutsideItsFolderAndEveryRefusalFailsTheJob)
{
    struct Row
    {
        const char* name;
        // Called after the snapshot is taken; the history files some rows write lie in allowed
        // folders and don't disturb it.
        std::function<juce::String()> run;
        const char* expected;        /**< a text the job's result holds; nullptr: the job succeeds */
        const char* cannedAnswer = nullptr;
    };

    // A success envelope whose history is the number 5 instead of an object, so the envelope
    // passes and the history itself has to be refused.
    const char* historyLess = "{\"retSuccess\":1,\"retStatusCode\":\"STATUS200\",\"executionTime\":\"0.1\","
                              "\"retObject\":{\"history\":5,\"explicit\":[],\"delete\":[],\"update\":[],\"dependency\":[]}}";

    const Row rows[] = {
        { "absolute path, folder resolves to nothing", [this] { return install ("EVIL-APPS"); },    "Absolute path refused" },
        { "absolute path, unknown folder variable",    [this] { return install ("EVIL-UNKNOWN"); }, "Absolute path refused" },
        { "'..' out of the plug-in folder",            [this] { return install ("EVIL-CLIMB"); },   "Path leaves its folder" },
        { "history file name with '..'",               [this] { return install ("EVIL-MASTER"); },  "Path leaves its folder" },
        { "item id with '..'",                         [this] { return install ("..\\..\\Outside\\evil"); }, "Path leaves its folder" },
        { "packed id naming a file outside",           [this] { return install ("EVIL-PACKED"); },  "Path leaves its folder" },
        { "delete entry with '..'",
          [this] { writeHistory ("c:\\VST3\\X.orv", "EVIL-DEL-CLIMB", "A"); return uninstall ("c:\\VST3\\X.orv"); },
          "Path leaves its folder" },
        { "delete entry naming another product's bundle",
          [this] { writeHistory ("c:\\VST3\\X.orv", "EVIL-DEL-BUNDLE", "A"); return uninstall ("c:\\VST3\\X.orv"); },
          "Path leaves its folder" },
        { "setup-file delete entry outside the plug-in folders",
          [this] { writeHistory ("c:\\VST3\\X.orv", "EVIL-DEL-STP", "A"); return uninstall ("c:\\VST3\\X.orv"); },
          "Path outside the allowed folders" },
        { "engine delete entry without a name (skipped, not the engine's own files)",
          [this] { writeHistory ("c:\\Repo\\Veltaplugins\\X.orv", "EVIL-ENG", "4");
                   return uninstall ("c:\\Repo\\Veltaplugins\\X.orv"); },
          nullptr },
        { "archive link to a missing outside file, then a file of its name",
          [this] { return install ("EVIL-LINK-FILE"); }, "ASTATUS101" },
        { "archive link to an outside folder, copied by a star item",
          [this] { return install ("EVIL-LINK-DIR"); }, "ASTATUS101" },
        { "archive link back to its own folder",
          [this] { return install ("EVIL-LINK-LOOP"); }, "ASTATUS101" },
        { "refusal without a status code", [this] { return install ("VELTA-GOOD"); }, "refused without a status code",
          "{\"retSuccess\":0,\"retStatusCode\":\"\"}" },
        { "an array",                      [this] { return install ("VELTA-GOOD"); }, "not an envelope", "[1,2,3]" },
        { "a single blank",                [this] { return install ("VELTA-GOOD"); }, "STATUS700", " " },
        { "a history that is a number",    [this] { return install ("VELTA-GOOD"); }, "empty history object", historyLess },
    };

    for (auto& row : rows)
    {
        SCOPED_TRACE (row.name);
        const auto before = snapshotOutsideAllowedFolders();
        // The previous row ended with a good install; its history has to go, or the last check of
        // this row would find the old file.
        host (goodHistory).deleteFile();
        clearLog();
        questions.clear();

        if (row.cannedAnswer != nullptr)
            store.setAnswerFault ("/getOrvelantRetrieveNew", StoreServer::AnswerFault::cannedText, row.cannedAnswer);

        auto result = row.run();
        // Comes before the checks because the ordinary install at the end of the row needs the
        // store's real answer.
        store.resetFaults();

        if (row.expected != nullptr)
        {
            EXPECT_TRUE (result.contains (row.expected)) << "result: " << result << "\n" << logText();
            // A job that failed must not report a history file as saved.
            EXPECT_FALSE (logText().contains (" saved")) << logText();
        }
        else
        {
            EXPECT_EQ (result, "") << logText();
        }

        for (auto& sentinel : sentinels)
            EXPECT_EQ (sentinel.loadFileAsString(), sentinelText) << sentinel.getFullPathName();

        EXPECT_EQ (snapshotOutsideAllowedFolders().joinIntoString ("\n"), before.joinIntoString ("\n"));
        EXPECT_EQ (sentinelCopies().joinIntoString ("\n"), "");
        EXPECT_FALSE (host ("c:\\Stage\\VELTA\\EVIL-LINK-LOOP\\{0A1B}temp0").exists()) << "work folders are purged";

        // the next ordinary install succeeds
        EXPECT_EQ (install ("VELTA-GOOD"), "") << logText();
        EXPECT_TRUE (host (goodHistory).existsAsFile());
    }
}

TEST_F (HostileServerTest, LinksInTheStageAreaNeitherHangNorReachOutside)
{
    // links left in a work folder by an earlier version of the program
    auto work = host ("c:\\Stage\\VELTA\\VELTA-GOOD\\{0A1B}temp0");
    ASSERT_TRUE (work.createDirectory().wasOk());
    // Two traps for the cleanup: a link to the folder itself, endless if followed, and one to a
    // folder with a sentinel, which would be emptied.
    ASSERT_TRUE (work.createSymbolicLink (work.getChildFile ("loop"), true));
    ASSERT_TRUE (outside.createSymbolicLink (work.getChildFile ("outside"), true));

    // Another product and another number but the same id in front, so installing VELTA-GOOD has to
    // remove this folder too.
    auto other = host ("c:\\Stage\\VELTA\\OTHER\\{0A1B}temp3");
    ASSERT_TRUE (other.createDirectory().wasOk());
    ASSERT_TRUE (outside.createSymbolicLink (other.getChildFile ("outside"), true));

    EXPECT_EQ (install ("VELTA-GOOD"), "") << logText();
    EXPECT_FALSE (work.exists());
    EXPECT_FALSE (other.exists()) << "every work folder of this installation goes";

    for (auto& sentinel : sentinels)
        EXPECT_EQ (sentinel.loadFileAsString(), sentinelText);

    EXPECT_EQ (sentinelCopies().joinIntoString ("\n"), "");
}

TEST_F (HostileServerTest, UpdateIntoAReadOnlyPluginFolderKeepsTheHistoryByteForByte)
{
    ASSERT_EQ (install ("VELTA-GOOD"), "") << logText();
    juce::MemoryBlock installed;
    ASSERT_TRUE (host (goodHistory).loadFileAsData (installed));

    auto pluginFolder = host ("c:\\VST3");
    auto stage = host ("c:\\Stage");

    // The super-user ignores permissions: the job then runs with another user's file access
    // (a thread's own setting), for which the stage area stays writable.
    const bool superUser = geteuid() == 0;

    // Opens the existing stage folders to other users. Stage itself isn't in the listing and gets
    // its own chmod, and the root must be passable too, or the other user couldn't reach anything
    // below it.
    for (auto& entry : stage.findChildFiles (juce::File::findDirectories, true, "*", juce::File::FollowSymlinks::no))
        chmod (entry.getFullPathName().toRawUTF8(), 0777);

    chmod (stage.getFullPathName().toRawUTF8(), 0777);
    chmod (TestEnvironment::getRoot().getFullPathName().toRawUTF8(), 0755);
    // Read and search only: no entry can be added to this folder, replaced or deleted.
    ASSERT_EQ (chmod (pluginFolder.getFullPathName().toRawUTF8(), 0555), 0);

    // The copy of the first file fails (cancelled); the history file stays as it was.
    clearLog();
    auto result = runJob ([this, superUser]
    {
        // setfsuid applies to the calling thread, so it is called inside the job. It returns the
        // id used before, which is set again after the update. An ordinary user skips both calls,
        // as the folder's mode already stops the writing.
        auto previous = superUser ? setfsuid (65534) : 0;
        auto r = session->installProductUpdate (userName, password, "1.0", goodHistory);

        if (superUser)
            setfsuid ((uid_t) previous);

        return r;
    });

    // Done before the checks: a failing ASSERT leaves the test at once, and later tests have to be
    // able to clear this folder.
    chmod (pluginFolder.getFullPathName().toRawUTF8(), 0755);
    chmod (TestEnvironment::getRoot().getFullPathName().toRawUTF8(), 0700);

    EXPECT_EQ (result, "ASTATUS101 Installation canceled") << logText();
    ASSERT_FALSE (questions.isEmpty());
    // onMessage cancels whatever isn't MSG003, so this copy question is what ends the job as
    // canceled.
    EXPECT_TRUE (questions[0].startsWith ("MSG001;")) << questions[0];
    EXPECT_FALSE (logText().contains ("History file c:\\VST3\\VELTA_GOOD.orv saved"));

    juce::MemoryBlock after;
    ASSERT_TRUE (host (goodHistory).loadFileAsData (after));
    EXPECT_TRUE (after == installed);
}

TEST_F (HostileServerTest, HistoryFileThatCannotBeWrittenAsksAndKeepsTheOldOne)
{
    ASSERT_EQ (install ("VELTA-GOOD"), "") << logText();
    juce::MemoryBlock installed;
    ASSERT_TRUE (host (goodHistory).loadFileAsData (installed));

    // the new history file's temporary place is taken by a folder
    auto blocker = host ("c:\\VST3\\VELTA_GOOD.orv.temp");
    // The file inside keeps the folder from being empty, so a plain removal can't clear the way.
    ASSERT_TRUE (blocker.getChildFile ("in-the-way").create().wasOk());
    clearLog();

    // the copy question with the system's text; Cancel ends the job
    auto result = runJob ([this] { return session->installProductUpdate (userName, password, "1.0", goodHistory); });
    EXPECT_EQ (result, "ASTATUS101 Installation canceled") << logText();
    ASSERT_EQ (questions.size(), 1);
    // After the code come the system's error text and the file names. One question in all: the
    // product's own files were copied, and only the history's temporary name is blocked.
    EXPECT_EQ (questions[0], "MSG001;Is a directory;VELTA_GOOD.orv;VELTA_GOOD.orv");
    EXPECT_TRUE (logText().contains ("History file could not be written: c:\\VST3/VELTA_GOOD.orv"));
    EXPECT_FALSE (logText().contains (" saved"));

    juce::MemoryBlock after;
    ASSERT_TRUE (host (goodHistory).loadFileAsData (after));
    EXPECT_TRUE (after == installed);
    // The failed write mustn't make room by deleting what it found there.
    EXPECT_TRUE (blocker.getChildFile ("in-the-way").existsAsFile());
}

TEST_F (HostileServerTest, ShortcutEntriesAreKeptByAnUninstall)
{
    ASSERT_TRUE (host ("c:\\VST3").createDirectory().wasOk());
    ASSERT_TRUE (host ("c:\\VST3\\Shortcut.lnk").replaceWithText ("shortcut"));
    writeHistory ("c:\\VST3\\X.orv", "SYM-KEEP", "A");

    EXPECT_EQ (uninstall ("c:\\VST3\\X.orv"), "") << logText();
    // A star is added to the entry's name and no file is called "Shortcut.lnk*", so nothing is
    // deleted. That doesn't fail the job, and the history file is removed all the same.
    EXPECT_TRUE (logText().contains ("Deleting file c:\\VST3/Shortcut.lnk*")) << logText();
    EXPECT_EQ (host ("c:\\VST3\\Shortcut.lnk").loadFileAsString(), "shortcut");
    EXPECT_FALSE (host ("c:\\VST3\\X.orv").exists());
}

TEST_F (HostileServerTest, AnOptionNamedTwiceIsAnalysedOnce)
{
    // Installs the option first, so that its history file exists; the queue names it below.
    ASSERT_EQ (install ("VELTA-GOOD"), "") << logText();

    juce::StringArray queue;
    session->setInstallQueue (&queue);
    store.clearRequestLog();

    auto result = runJob ([this] { return session->analyzeOptionDependencies (userName, password, "OPTIONS-TWICE",
                                                                               181255, vst3x64, "OPTIONS_TWICE"); });
    EXPECT_EQ (result, "");
    // VELTA-GOOD is listed twice in the options but leads to one update request; a second analysis
    // would show here.
    EXPECT_EQ (bodiesOf ("/getOrvelantRetrieveUpdate").size(), 1);
    EXPECT_EQ (queue.size(), 2) << queue.joinIntoString ("\n");
    EXPECT_TRUE (queue[1].containsIgnoreCase ("VELTA_GOOD.orv")) << queue.joinIntoString ("\n");
}
