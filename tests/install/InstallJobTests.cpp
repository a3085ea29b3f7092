/*
 * Runs install, update and uninstall jobs of a session against the fixture's store server and
 * judges them by what they leave behind: files, history, log, questions and requests. A job is a
 * lambda handed to runJob, whose string is empty on success and otherwise carries a status or
 * message. The history file written by an install is the input of later updates and uninstalls, so
 * several tests install first. Log, requests and questions add up within a test, so they are
 * cleared before a second job whose own traces are checked.
 */
#include "InstallFixture.h"
#include "install/HistoryFile.h"
#include "platform/PlatformRegistry.h"
#include "platform/WinePaths.h"

#include <sys/stat.h>

using InstallJobTest = InstallFixture;

namespace
{
    // Kept in the Windows form that the session takes; host() turns it into a file the test can
    // open.
    const char* wrenHistory = "c:\\VST3\\VELTA_WREN.orv";
}

TEST_F (InstallJobTest, InstallPlacesFilesAndWritesTheHistoryAsSent)
{
    // The assertion after the job stops the test on a failure, because the file checks would then
    // only repeat the same news.
    auto result = runJob ([this] { return session->installProduct (userName, password, "VELTA-WREN", 181255, vst3x64); });
    ASSERT_EQ (result, "") << logText();

    EXPECT_EQ (host ("c:\\VST3\\VELTA_WREN.S2S").loadFileAsString(), "descriptor 2.0");
    EXPECT_EQ (host ("c:\\VST3\\Wren.vst3\\Contents\\x64\\Wren.vst3").loadFileAsString(), "binary 2.0");
    EXPECT_TRUE (host ("c:\\VST3\\Docs\\Notes 2.0.txt").existsAsFile());
    EXPECT_TRUE (host ("c:\\Presets\\Presets\\Wren.tfx").existsAsFile()) << "$AAXPRESET\\ items go to the preset folder";

    // the history file is the history object of the answer, unknown members included, on one line
    auto historyText = host (wrenHistory).loadFileAsString();
    EXPECT_FALSE (historyText.containsChar ('\n'));
    EXPECT_TRUE (historyText.contains ("\"storeNote\":")) << historyText;
    // Reading the ids back through the session shows that the saved text can also be parsed, which
    // the text searches above do not.
    EXPECT_EQ (Session::readHistoryReleaseId (wrenHistory), "2.0");
    EXPECT_EQ (Session::readHistoryItemId (wrenHistory), "VELTA-WREN");
    EXPECT_TRUE (logText().contains ("History file c:\\VST3\\VELTA_WREN.orv saved"));

    // the descriptor for the product cache, and the plug-in binary with its archive's size for
    // the check after the job
    EXPECT_EQ (cacheChanges, lines ({ "+c:\\VST3\\VELTA_WREN.S2S", "=10 c:\\VST3\\Wren.vst3/Contents/x64/Wren.vst3" }));

    // MAGIC comes from the upper-case ".XML" only
    EXPECT_EQ (session->getMagicByName()["Wren"], "WrN1");
    EXPECT_EQ (session->getVendorByName()["Wren"], "Wren Works");
    EXPECT_FALSE (session->getMagicByName().containsKey ("lower"));

    // request body in member order
    auto bodies = bodiesOf ("/getOrvelantRetrieveNew");
    ASSERT_EQ (bodies.size(), 1);
    // The whole body is compared as text, so member order, the nulls of a first install and the
    // quoting of the masks all count: 181255 goes in as a number and out as "181255".
    EXPECT_EQ (bodies[0], "{\"token\":\"" + settings.token + "\",\"history\":null,\"releaseId\":null,"
                          "\"itemId\":\"VELTA-WREN\",\"grantMaskNum\":\"181255\",\"targetMaskNum\":\"33798\"}");

    // work folders are purged, archives stay
    EXPECT_TRUE (host ("c:\\Stage\\VELTA\\VELTA-WREN\\VELTA-WREN-2.0.zip").existsAsFile());
    EXPECT_FALSE (host ("c:\\Stage\\VELTA\\VELTA-WREN\\{0A1B}temp0").exists());
    EXPECT_EQ (session->getInstallMode(), (int) Session::installJob);
}

// An update to an older release takes the same call as one to a newer release; the release id
// passed in decides.
TEST_F (InstallJobTest, DowngradeReplacesFilesAndRemovesWhatTheOlderReleaseLacks)
{
    ASSERT_EQ (runJob ([this] { return session->installProduct (userName, password, "VELTA-WREN", 181255, vst3x64); }), "");
    // Taken before the second job, which overwrites this file with the history of release 1.0.
    auto installedText = host (wrenHistory).loadFileAsString();
    cacheChanges.clear();
    store.clearRequestLog();
    clearLog();

    auto result = runJob ([this] { return session->installProductUpdate (userName, password, "1.0", wrenHistory); });
    ASSERT_EQ (result, "") << logText();

    EXPECT_EQ (host ("c:\\VST3\\Wren.vst3\\Contents\\x64\\Wren.vst3").loadFileAsString(), "binary 1.0");
    EXPECT_FALSE (host ("c:\\VST3\\Docs\\Notes 2.0.txt").exists());
    EXPECT_TRUE (host ("c:\\VST3\\Docs").isDirectory()) << "an emptied folder goes only on uninstall";
    EXPECT_TRUE (host ("c:\\Presets\\Presets\\Wren.tfx").existsAsFile())
        << "a preset item goes to the preset folder, not to the history file's folder";
    EXPECT_EQ (Session::readHistoryReleaseId (wrenHistory), "1.0");

    // the installed history went out unchanged
    auto bodies = bodiesOf ("/getOrvelantRetrieveUpdate");
    ASSERT_EQ (bodies.size(), 1);
    // Searching for the raw text between its neighbouring members shows that the history is
    // embedded as an object, not as a quoted string, and without being formatted anew.
    EXPECT_TRUE (bodies[0].contains (",\"history\":" + installedText + ",\"releaseId\":\"1.0\","));
}

TEST_F (InstallJobTest, UninstallRemovesComponentsFoldersAndTheHistoryFile)
{
    ASSERT_EQ (runJob ([this] { return session->installProduct (userName, password, "VELTA-WREN", 181255, vst3x64); }), "");
    cacheChanges.clear();
    // Needed for the "History file" check below, which would otherwise find the line logged by the
    // install.
    clearLog();

    // a file of the user's own in a folder the product used keeps that folder alive
    ASSERT_TRUE (host ("c:\\VST3\\Wren.vst3\\user.txt").replaceWithText ("mine"));

    auto result = runJob ([this] { return session->uninstall (userName, password, wrenHistory); });
    ASSERT_EQ (result, "") << logText();

    EXPECT_FALSE (host (wrenHistory).exists());
    EXPECT_FALSE (host ("c:\\VST3\\VELTA_WREN.S2S").exists());
    EXPECT_FALSE (host ("c:\\VST3\\Docs").exists()) << "an emptied folder of the product is removed";
    // The user.txt placed above lies inside this bundle, so the bundle is expected to go together
    // with a file that the job did not install.
    EXPECT_FALSE (host ("c:\\VST3\\Wren.vst3").exists()) << "a .vst3 bundle goes with its contents";
    // The leading line break ties the match to the start of a log line.
    EXPECT_FALSE (logText().contains ("\nHistory file ")) << logText();
    // The slash after the folder is part of the recorded text, and the comparison is exact, so the
    // path cannot be written here as in wrenHistory.
    EXPECT_TRUE (cacheChanges.contains ("-c:\\VST3/VELTA_WREN.S2S")) << cacheChanges.joinIntoString (" ");

    // the delete list ends with the history file and then the folders
    auto log = logLines();
    juce::StringArray deletions;

    // Collects the bare paths in log order, so that positions in the list show the order of
    // deletion.
    for (auto& line : log)
        if (line.startsWith ("Deleting file "))
            deletions.add (line.fromFirstOccurrenceOf ("Deleting file ", false, false));

    // The lookup is case-sensitive and the log has the name in upper case. It gives -1 when
    // nothing matches, and the loop below would then start at the first file, hence the assertion.
    auto historyIndex = deletions.indexOf ("c:\\VST3/VELTA_WREN.ORV");
    ASSERT_GE (historyIndex, 0) << deletions.joinIntoString ("\n");
    // Counts the entries after the history file: in a list of 8 with the history at index 4, 8 - 4
    // - 1 = 3 folders follow.
    EXPECT_EQ (deletions.size() - historyIndex - 1, 3) << deletions.joinIntoString ("\n");

    // A trailing slash marks a folder. Folders come last so that the files in them are gone by the
    // time they are tried.
    for (int i = historyIndex + 1; i < deletions.size(); ++i)
        EXPECT_TRUE (deletions[i].endsWith ("/")) << deletions[i];

    EXPECT_TRUE (deletions.contains ("c:\\Presets\\Presets/")) << "a folder keeps its own variable";
}

TEST_F (InstallJobTest, UninstallWithoutHistorySendsNull)
{
    host ("c:\\VST3").createDirectory();
    // The text begins with a complete object and goes on after it. A reader that stopped at the
    // closing brace would accept it, and copying it into the request would add a second token
    // member.
    ASSERT_TRUE (host ("c:\\VST3\\broken.orv").replaceWithText ("{\"itemId\":\"VELTA-WREN\"} ,\"token\":\"x\""));

    for (auto* path : { "c:\\VST3\\missing.orv", "c:\\VST3\\broken.orv" })
    {
        // Without this the second round would find two bodies and fail the count.
        store.clearRequestLog();
        auto result = runJob ([this, path] { return session->uninstall (userName, password, path); });
        EXPECT_EQ (result, "STATUS500") << "the store refuses a history that is no object";

        auto bodies = bodiesOf ("/getOrvelantRetrieveUninstaller");
        ASSERT_EQ (bodies.size(), 1);
        EXPECT_TRUE (bodies[0].contains ("\"history\":null,\"releaseId\":null")) << bodies[0];
    }
}

TEST_F (InstallJobTest, LibraryFolderIsUnpackedByExplicitItemsAndPlacedByTheStarItem)
{
    // The kind is set on the session before an install starts; an update takes it from the history
    // file instead, as the next test shows.
    session->setProductKind (true, false, false, false);
    auto result = runJob ([this] { return session->installProduct (userName, password, "S3-LYRE", 181255, vst3x64); });
    ASSERT_EQ (result, "") << logText();

    EXPECT_EQ (host ("c:\\Repo\\Lyre\\Instruments\\Lyre Plucked.s3i").loadFileAsString(), "instrument");
    EXPECT_TRUE (host ("c:\\Repo\\Tools\\readme.txt").existsAsFile());
    EXPECT_TRUE (host ("c:\\Repo\\S3_LYRE.orv").existsAsFile());
    // The 64-bit view is named because Windows keeps separate 32-bit and 64-bit views of this part
    // of the registry. The value keeps its trailing backslash.
    EXPECT_EQ (PlatformRegistry::getValue ("HKEY_LOCAL_MACHINE\\SOFTWARE\\Brenholt Audio\\S4TempRepository",
                                           PlatformRegistry::View::view64), "c:\\Repo\\");

    // the exe archive is downloaded but not counted in the total
    auto total = session->getTotalBytes();
    auto lyreArchive = (float) catalogueFolder.getChildFile ("archives/S3-LYRE-1.0.zip").getSize();
    // One byte of tolerance allows for float rounding, while a counted tools archive of more than
    // a byte or so would still show.
    EXPECT_NEAR (total, lyreArchive, 1.0f);
    EXPECT_EQ (countRequests ("/S3-LYRE-TOOLS.zip"), 1);
}

TEST_F (InstallJobTest, SorvexItemsGoWhereTheirOwnVariablesPoint)
{
    session->setProductKind (false, true, false, false);
    auto result = runJob ([this] { return session->installProduct (userName, password, "SORVEX-X", 181255, vst3x64); });
    ASSERT_EQ (result, "") << logText();

    EXPECT_TRUE (host ("c:\\Repo\\S4.S2S").existsAsFile());
    EXPECT_TRUE (host ("c:\\VST3\\S4.xml").existsAsFile());
    EXPECT_TRUE (host ("c:\\Repo\\S4.orv").existsAsFile()) << "a Sorvex history lives in the repository";

    // every user may change the engine settings file
    struct stat st {};
    // The structure starts zeroed, so a failed stat would otherwise look like a file without
    // permissions.
    ASSERT_EQ (stat (host ("c:\\VST3\\S4.xml").getFullPathName().toRawUTF8(), &st), 0);
    // The mask picks read and write for group and others: 0666 gives 0066 and passes, 0644 gives
    // 0044 and fails. The owner's bits are not looked at.
    EXPECT_EQ (st.st_mode & 0066, 0066u);

    // an update reads the kind from the history file, whatever the starter set
    session->setProductKind (false, false, false, false);
    result = runJob ([this] { return session->installProductUpdate (userName, password, "4.0", "c:\\Repo\\S4.orv"); });
    EXPECT_EQ (result, "") << logText();
    // The flags were all cleared before the update, so a true here can only come from the history.
    EXPECT_TRUE (session->isSorvex());
    EXPECT_TRUE (host ("c:\\VST3\\S4.xml").existsAsFile());
    // The history lies in c:\Repo, so this shows that the settings file does not simply follow the
    // history's folder.
    EXPECT_FALSE (host ("c:\\Repo\\S4.xml").exists());
}

TEST_F (InstallJobTest, ServerErrorsAndExpiredTokens)
{
    // an expired token is renewed and the request sent again
    store.expireNextToken();
    auto result = runJob ([this] { return session->installProduct (userName, password, "VELTA-FINCH", 181255, vst3x64); });
    EXPECT_EQ (result, "") << logText();
    // One request that was refused and one sent again with the new token.
    EXPECT_EQ (countRequests ("/getOrvelantRetrieveNew"), 2);

    struct Case { StoreServer::AnswerFault fault; juce::String expected; };
    // The STATUS602 given to the server reaches the result only with the failure envelope. An
    // answer lacking a member and an empty one are reported with texts of their own.
    const Case cases[] = {
        { StoreServer::AnswerFault::failureEnvelope, "STATUS602" },
        { StoreServer::AnswerFault::threeMembers,    "Internal - loadInstallHeader() failed - retObject is missing" },
        { StoreServer::AnswerFault::emptyBody,       "STATUS700" },
    };

    for (auto& c : cases)
    {
        store.setAnswerFault ("/getOrvelantRetrieveNew", c.fault, "STATUS602");
        // The install above, and its archives, used the stage area. Left in place, they could be
        // taken for a download of the failed job.
        WinePaths::toHost ("c:\\Stage").deleteRecursively();
        result = runJob ([this] { return session->installProduct (userName, password, "VELTA-FINCH", 181255, vst3x64); });
        EXPECT_EQ (result, c.expected);
        EXPECT_FALSE (host ("c:\\Stage\\VELTA").exists()) << "nothing is downloaded after a server error";
    }
}

TEST_F (InstallJobTest, CopyFailureAsksAndRetriesOrCancels)
{
    // a folder where the descriptor should go makes the copy fail until it is removed
    auto blocker = host ("c:\\VST3\\VELTA_WREN.S2S");
    ASSERT_TRUE (blocker.createDirectory());
    // The file inside keeps the folder from being an empty one that could be removed without
    // effort.
    ASSERT_TRUE (blocker.getChildFile ("x").replaceWithText ("x"));

    // Stands for the user: it clears the obstacle while the question is open, then asks for a
    // retry. A retry alone would meet the same folder and ask again.
    answerer = [&] (const juce::String& text)
    {
        if (text.startsWith ("MSG001;"))
            blocker.deleteRecursively();

        return (int) Session::answerRetry;
    };

    auto result = runJob ([this] { return session->installProduct (userName, password, "VELTA-WREN", 181255, vst3x64); });
    EXPECT_EQ (result, "");
    // A single question means that the first retry succeeded.
    ASSERT_EQ (questions.size(), 1);
    EXPECT_TRUE (questions[0].startsWith ("MSG001;"));
    EXPECT_TRUE (questions[0].endsWith (";VELTA_WREN.S2S;VELTA_WREN.S2S")) << questions[0];
    // The same path now names a file, since the folder was replaced by the copied descriptor.
    EXPECT_EQ (blocker.loadFileAsString(), "descriptor 2.0");

    // cancel: the job ends and no history is written
    host (wrenHistory).deleteFile();
    blocker.deleteFile();
    // Creating the child also creates its parent folder, which works only because the installed
    // descriptor was deleted just before.
    ASSERT_TRUE (blocker.getChildFile ("x").create().wasOk());
    questions.clear();
    // Without an answerer the question leads to the cancel outcome expected below.
    answerer = nullptr;

    result = runJob ([this] { return session->installProduct (userName, password, "VELTA-WREN", 181255, vst3x64); });
    EXPECT_EQ (result, "ASTATUS101 Installation canceled");
    EXPECT_EQ (questions.size(), 1);
    EXPECT_FALSE (host (wrenHistory).exists());
}

// Hands a header built by hand straight to installComponent, so that single delete items can be
// tried without an answer from the store.
TEST_F (InstallJobTest, DeletesOfOneHeader)
{
    // a file that nobody, not even the super-user, can delete; a missing file; a folder with files
    settings.aaxPresetsPath = "z:\\proc\\self\\";
    ASSERT_TRUE (host ("c:\\VST3\\Keep\\a.txt").create().wasOk());

    InstallHeader header;
    header.itemId = "X";
    header.itemTypeFlag = "A";
    header.targetPathId = "$PLUGIN\\";
    header.targetMaskNum = vst3x64;

    // Each item enters the list first and is filled in through the pointer that add returns.
    auto addDelete = [&] (const char* target, const char* path)
    {
        auto* item = header.deleteItems.add (new DeleteItem());
        item->targetPathId = target;
        item->componentPathId = path;
    };

    // Of these three only the last may raise a question: a missing file counts as done, and a
    // folder that still has files, marked by its trailing slash, is left alone.
    addDelete ("$PLUGIN\\", "missing.dll");
    addDelete ("$PLUGIN\\", "Keep/");
    addDelete ("$AAXPRESET\\", "status");

    auto result = runJob ([&] { return session->installComponent (header, {}); });
    EXPECT_EQ (result, "ASTATUS101 Uninstallation not completed");
    ASSERT_EQ (questions.size(), 1);
    EXPECT_TRUE (questions[0].startsWith ("MSG004;"));
    // The item's variable stands for the preset path set above, so "status" becomes
    // z:\proc\self\status.
    EXPECT_TRUE (questions[0].endsWith (";z:\\proc\\self\\status")) << questions[0];
    EXPECT_TRUE (host ("c:\\VST3\\Keep\\a.txt").existsAsFile()) << "a folder with files stays";
    EXPECT_TRUE (logText().contains ("System error message: "));
}

TEST_F (InstallJobTest, ExpiredTokensDuringAnUpdateAndAnUninstallAreRenewed)
{
    ASSERT_EQ (runJob ([this] { return session->installProduct (userName, password, "VELTA-WREN", 181255, vst3x64); }), "");

    struct Case { const char* path; std::function<juce::String()> run; };
    // The order matters: the update leaves a history file behind, and the uninstall needs it and
    // removes it.
    const Case cases[] = {
        { "/getOrvelantRetrieveUpdate",      [this] { return session->installProductUpdate (userName, password, "1.0", wrenHistory); } },
        { "/getOrvelantRetrieveUninstaller", [this] { return session->uninstall (userName, password, wrenHistory); } },
    };

    for (auto& c : cases)
    {
        store.clearRequestLog();
        // One expiry is armed per job, after the request log is emptied, so each round should show
        // two requests to its path and one login.
        store.expireNextToken();
        EXPECT_EQ (runJob (c.run), "") << c.path << "\n" << logText();
        EXPECT_EQ (countRequests (c.path), 2) << c.path;
        EXPECT_EQ (countRequests ("/setOrvelantLogin"), 1) << c.path;
    }

    EXPECT_FALSE (host (wrenHistory).exists()) << "uninstalled after the renewal";
}

TEST_F (InstallJobTest, AnUpdateWhoseRequestFailedLeavesTheStageAreaAsItIs)
{
    ASSERT_EQ (runJob ([this] { return session->installProduct (userName, password, "VELTA-WREN", 181255, vst3x64); }), "");

    // an install and an update alike: a refused request changes nothing on disk
    auto leftover = host ("c:\\Stage\\VELTA\\VELTA-WREN\\{0A1B}temp0\\left.txt");
    // The install purged its work folder, so it is made again to look like the remains of a
    // broken-off job.
    ASSERT_TRUE (leftover.getParentDirectory().createDirectory().wasOk());
    ASSERT_TRUE (leftover.replaceWithText ("left by an interrupted job"));

    store.setAnswerFault ("/getOrvelantRetrieveUpdate", StoreServer::AnswerFault::failureEnvelope, "STATUS602");
    EXPECT_EQ (runJob ([this] { return session->installProductUpdate (userName, password, "1.0", wrenHistory); }), "STATUS602");
    EXPECT_TRUE (leftover.existsAsFile());

    store.setAnswerFault ("/getOrvelantRetrieveNew", StoreServer::AnswerFault::failureEnvelope, "STATUS602");
    EXPECT_EQ (runJob ([this] { return session->installProduct (userName, password, "VELTA-WREN", 181255, vst3x64); }), "STATUS602");
    EXPECT_TRUE (leftover.existsAsFile());

    // a job that ran purges it
    store.resetFaults();
    // The faults had to be reset first, since this job must get past its request to reach the
    // purge.
    EXPECT_EQ (runJob ([this] { return session->installProductUpdate (userName, password, "1.0", wrenHistory); }), "");
    EXPECT_FALSE (leftover.getParentDirectory().exists());
}
