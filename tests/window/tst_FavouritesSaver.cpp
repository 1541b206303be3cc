// The favourites saver on the fake toolkit, time moved by hand: when a changed record is written
// (the delay, the waits and their bound), what it tells of a failed save and of an unreadable
// file, and the writes on the way out of the program. The window's side of saving (which rows,
// the mark, the close) is in tst_window.
#include "FakeToolkit.h"
#include "FavouritesSaver.h"
#include "mPlFile.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <ostream>
#include <string>

namespace {

constexpr int kDelay = FavouritesSaver::kSaveDelayMs;
constexpr int kMostWaits = FavouritesSaver::kMostSavesPostponed;

// A record whose seven rows all hold one colour value.
mPlFile::tLiked record(int colour)
{
    mPlFile::tLiked liked;
    liked.lngMax = mPlFile::kFavouriteCount - 1;
    liked.strVersion = "1.0";
    liked.strCol.assign(mPlFile::kFavouriteCount, std::to_string(colour));
    return liked;
}

class SaverTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "saver-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        m_dir = pattern;
        // Rows another test's saves left as known would make these saves merge.
        mPlFile::setKnownRows({});
    }
    void TearDown() override
    {
        m_saver.reset();
        std::filesystem::remove_all(m_dir);
    }

    FavouritesSaver& start(const std::filesystem::path& saveTo, bool makeFolder = false)
    {
        m_saver.reset();
        m_saver = std::make_unique<FavouritesSaver>(
            m_kit, saveTo, makeFolder, [this] { ++m_savesShown; });
        return *m_saver;
    }
    FavouritesSaver& start() { return start(m_dir); }

    // The colour of row 0 in the file written, or nothing when there is no readable file.
    std::optional<int> written(const std::filesystem::path& folder)
    {
        if (!mPlFile::LoadLiked(folder))
            return std::nullopt;
        return std::stoi(mPlFile::gLiked.strCol.at(0));
    }
    std::optional<int> written() { return written(m_dir); }

    std::filesystem::path m_dir;
    FakeToolkit m_kit;
    std::unique_ptr<FavouritesSaver> m_saver;
    int m_savesShown = 0;
};

// ---- When a change is written ------------------------------------------------------------------

TEST_F(SaverTest, TheWriteComesTheDelayAfterTheLastChange)
{
    FavouritesSaver& saver = start();
    EXPECT_FALSE(saver.saveDue());
    saver.changed(record(1));
    EXPECT_TRUE(saver.saveDue());
    m_kit.advance(kDelay - 400);
    saver.changed(record(2));
    m_kit.advance(kDelay - 1);
    EXPECT_EQ(written(), std::nullopt);
    EXPECT_TRUE(saver.saveDue());
    m_kit.advance(1);
    EXPECT_EQ(written(), 2);
    EXPECT_FALSE(saver.saveDue());
    EXPECT_EQ(m_savesShown, 1);
    EXPECT_EQ(saver.notice(), "");
}

TEST_F(SaverTest, AHoldPutsAWriteOffAtMostTheBoundTimesInARow)
{
    FavouritesSaver& saver = start();
    saver.setHeld(true);
    saver.changed(record(3));
    for (int i = 0; i < kMostWaits; ++i) {
        m_kit.advance(kDelay);
        ASSERT_EQ(written(), std::nullopt) << i;
        EXPECT_TRUE(saver.saveDue());
    }
    m_kit.advance(kDelay);
    EXPECT_EQ(written(), 3);
    EXPECT_FALSE(saver.saveDue());

    // The count starts again after the write: the next change, still held, waits as long.
    saver.changed(record(4));
    for (int i = 0; i < kMostWaits; ++i)
        m_kit.advance(kDelay);
    EXPECT_EQ(written(), 3);
    m_kit.advance(kDelay);
    EXPECT_EQ(written(), 4);
}

TEST_F(SaverTest, AWriteHeldBackIsMadeOneDelayAfterTheHoldEnds)
{
    FavouritesSaver& saver = start();
    saver.setHeld(true);
    saver.changed(record(5));
    m_kit.advance(kDelay);
    m_kit.advance(kDelay);
    saver.setHeld(false);
    EXPECT_EQ(written(), std::nullopt);
    m_kit.advance(kDelay);
    EXPECT_EQ(written(), 5);

    // Waits before a hold ended count no more: a new hold may put the next write off in full.
    saver.setHeld(true);
    saver.changed(record(6));
    for (int i = 0; i < kMostWaits; ++i)
        m_kit.advance(kDelay);
    EXPECT_EQ(written(), 5);
}

TEST_F(SaverTest, NoWriteWhileTheToolkitWorksOffItsQueueHoweverLong)
{
    FavouritesSaver& saver = start();
    saver.changed(record(7));
    // Each delay falls due inside the queue's work: unlike a hold, this has no bound.
    for (int i = 0; i < 3 * kMostWaits; ++i) {
        m_kit.post([this] { m_kit.advance(kDelay); }, false);
        m_kit.DoEvents(ui::PendingEvents::All);
        ASSERT_EQ(written(), std::nullopt) << i;
        ASSERT_TRUE(saver.saveDue()) << i;
    }
    // Nor do those waits use up what a hold may wait.
    saver.setHeld(true);
    for (int i = 0; i < kMostWaits; ++i)
        m_kit.advance(kDelay);
    EXPECT_EQ(written(), std::nullopt);
    m_kit.advance(kDelay);
    EXPECT_EQ(written(), 7);
}

TEST_F(SaverTest, SaveNowWritesTheRowsAsTheyAreAndLeavesNothingDue)
{
    FavouritesSaver& saver = start();
    saver.changed(record(8));
    bool dueWhenRead = true;
    saver.saveNow([&] {
        dueWhenRead = saver.saveDue();
        return record(9);
    });
    EXPECT_FALSE(dueWhenRead);
    EXPECT_EQ(written(), 9);
    EXPECT_EQ(m_savesShown, 1);
    EXPECT_FALSE(saver.saveDue());
    // The record that was due is not written after it.
    m_kit.advance(kDelay);
    saver.flushOnExit();
    EXPECT_EQ(written(), 9);
    EXPECT_EQ(m_savesShown, 1);
}

// ---- What it tells -----------------------------------------------------------------------------

TEST_F(SaverTest, AFailedSaveIsToldAndItsRecordKeptUntilASaveWorks)
{
    const std::filesystem::path gone = m_dir / "gone";
    FavouritesSaver& saver = start(gone);
    saver.changed(record(10));
    m_kit.advance(kDelay);
    EXPECT_EQ(m_savesShown, 1);
    EXPECT_EQ(saver.notice().rfind("Favourites not saved: ", 0), 0u) << saver.notice();
    EXPECT_NE(saver.notice().find(gone.string()), std::string::npos) << saver.notice();
    EXPECT_FALSE(saver.saveDue());

    // Not retried by itself; the way out still writes it once the folder is back.
    std::filesystem::create_directory(gone);
    m_kit.advance(kDelay);
    EXPECT_EQ(written(gone), std::nullopt);
    saver.flushOnExit();
    EXPECT_EQ(written(gone), 10);

    saver.changed(record(11));
    m_kit.advance(kDelay);
    EXPECT_EQ(saver.notice(), "");
}

TEST_F(SaverTest, TheDataFolderIsMadeByTheFirstSaveThatNeedsIt)
{
    const std::filesystem::path data = m_dir / "data" / "quorvel";
    FavouritesSaver& saver = start(data, true);
    EXPECT_FALSE(std::filesystem::exists(data));
    saver.changed(record(12));
    m_kit.advance(kDelay);
    EXPECT_EQ(written(data), 12);
    EXPECT_EQ(saver.notice(), "");
}

TEST_F(SaverTest, ADataFolderThatCannotBeMadeIsToldWithItsReason)
{
    // A file stands where the folder's parent should be.
    std::ofstream(m_dir / "data") << "a file";
    const std::filesystem::path data = m_dir / "data" / "quorvel";
    FavouritesSaver& saver = start(data, true);
    saver.changed(record(13));
    m_kit.advance(kDelay);
    EXPECT_EQ(saver.notice().rfind(
                  "Favourites not saved: cannot make the folder " + data.string() + ": ", 0),
        0u)
        << saver.notice();
}

struct UnreadableCase {
    const char* name;
    bool readFromSaveFolder;
    const char* ending;
};

void PrintTo(const UnreadableCase& row, std::ostream* out) { *out << row.name; }

class UnreadableTest : public SaverTest, public testing::WithParamInterface<UnreadableCase> { };

TEST_P(UnreadableTest, AFileStartUpCouldNotReadIsToldAfterAnyFailure)
{
    const UnreadableCase& c = GetParam();
    FavouritesSaver& saver = start(m_dir / "save");
    const std::filesystem::path loadFrom = c.readFromSaveFolder ? m_dir / "save" : m_dir;
    saver.loadFailed("cannot read it: it is cut short", loadFrom);
    const std::string told
        = std::string("Favourites file unreadable: cannot read it: it is cut short. ") + c.ending;
    EXPECT_EQ(saver.notice(), told);

    // The save folder is missing: the failure first, then the file, for the rest of the run.
    saver.changed(record(14));
    m_kit.advance(kDelay);
    EXPECT_EQ(saver.notice().rfind("Favourites not saved: ", 0), 0u) << saver.notice();
    EXPECT_EQ(saver.notice().substr(saver.notice().size() - told.size() - 1), " " + told);
    std::filesystem::create_directory(m_dir / "save");
    saver.changed(record(15));
    m_kit.advance(kDelay);
    EXPECT_EQ(saver.notice(), told);
}

INSTANTIATE_TEST_SUITE_P(Saver, UnreadableTest,
    testing::Values(
        UnreadableCase { "ReadFromTheSaveFolderItIsKeptBeforeItIsWrittenOver", true,
            "The default colours are shown; the file is kept beside itself before it is written "
            "over." },
        UnreadableCase {
            "ReadFromElsewhereItIsLeftAlone", false, "The default colours are shown." }),
    [](const testing::TestParamInfo<UnreadableCase>& info) { return info.param.name; });

TEST_F(SaverTest, AFileASaveHadToKeepAsideReplacesTheStartUpNotice)
{
    {
        std::ofstream out(m_dir / "Liked.Dat", std::ios::binary);
        out << "damaged";
    }
    FavouritesSaver& saver = start();
    saver.loadFailed("cannot read it", m_dir);
    saver.changed(record(16));
    m_kit.advance(kDelay);
    EXPECT_EQ(written(), 16);
    const auto kept = m_dir / "Liked.Dat.unreadable";
    EXPECT_TRUE(std::filesystem::exists(kept));
    EXPECT_EQ(saver.notice(),
        "Favourites file unreadable: " + (m_dir / "Liked.Dat").string()
            + " could not be read (it is damaged or cut short); it was kept as " + kept.string()
            + ".");
    // A fresh run has nothing to tell.
    EXPECT_EQ(start().notice(), "");
}

// ---- On the way out ----------------------------------------------------------------------------

TEST_F(SaverTest, TheSaverGoingWritesWhatIsDueAndNothingAfter)
{
    start().changed(record(17));
    m_saver.reset();
    EXPECT_EQ(written(), 17);
    // Nothing is left for the exit hook, nor for a late call from another thread.
    std::filesystem::remove(m_dir / "Liked.Dat");
    FavouritesSaver::writePendingNow();
    EXPECT_FALSE(std::filesystem::exists(m_dir / "Liked.Dat"));
}

TEST_F(SaverTest, WritePendingNowWritesWhatIsDueOnce)
{
    FavouritesSaver& saver = start();
    FavouritesSaver::writePendingNow();
    EXPECT_EQ(written(), std::nullopt);
    saver.changed(record(18));
    FavouritesSaver::writePendingNow();
    EXPECT_EQ(written(), 18);
    // The timer still runs, and finds nothing to write or tell.
    std::filesystem::remove(m_dir / "Liked.Dat");
    m_kit.advance(kDelay);
    FavouritesSaver::writePendingNow();
    m_saver.reset();
    EXPECT_FALSE(std::filesystem::exists(m_dir / "Liked.Dat"));
    EXPECT_EQ(m_savesShown, 0);
}

TEST_F(SaverTest, AFailureOnTheWayOutIsToldOnStandardError)
{
    FavouritesSaver& saver = start(m_dir / "gone");
    saver.changed(record(19));
    testing::internal::CaptureStderr();
    saver.flushOnExit();
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_EQ(said.rfind("quorvel: favourites not saved: ", 0), 0u) << said;
    EXPECT_NE(said.find((m_dir / "gone").string()), std::string::npos) << said;
}

TEST_F(SaverTest, AProgramEndedByExitStillWritesWhatIsDue)
{
    EXPECT_EXIT(
        {
            start().changed(record(20));
            std::exit(3);
        },
        testing::ExitedWithCode(3), "");
    EXPECT_EQ(written(), 20);
}

} // namespace
