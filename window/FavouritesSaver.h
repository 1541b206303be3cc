// FavouritesSaver: writes the favourite rows to Liked.Dat soon after they change, so a stored
// colour survives a crash, and once more on every way out of the program.
//
// It keeps the latest record not yet written and writes it kSaveDelayMs after the last change:
// never while the toolkit is working off its queue, and not while held (a dropper lifted), though
// a hold puts a write off at most kMostSavesPostponed times in a row. A record still due is
// written when the saver goes, by the exit hook when the program ends through exit(), and by
// writePendingNow. What went wrong is kept for the window to show: why the latest save failed,
// and, for the whole run, a favourites file that could not be read. Times are in milliseconds.
#pragma once

#include "Toolkit.h"
#include "mPlFile.h"

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

class FavouritesSaver {
public:
    // How long after the last change the favourites are written.
    static constexpr int kSaveDelayMs = 1000;
    // How many times in a row a write waits for a hold to end.
    static constexpr int kMostSavesPostponed = 10;

    // Saves go to Liked.Dat in saveTo, which becomes mPlFile::strAppPath. With makeFolder the
    // folder (the user's data directory) is made when the first save needs it; without, a folder
    // removed while the program runs stays removed and the save says so. saved runs after each
    // save the window may show the outcome of: the timer's and saveNow's.
    FavouritesSaver(ui::Toolkit& toolkit, const std::filesystem::path& saveTo, bool makeFolder,
        std::function<void()> saved);
    // Writes a record still due.
    ~FavouritesSaver();
    FavouritesSaver(const FavouritesSaver&) = delete;
    FavouritesSaver& operator=(const FavouritesSaver&) = delete;

    // The rows changed to this record: it is written kSaveDelayMs from now.
    void changed(mPlFile::tLiked record);
    // Whether a write of a changed record is due.
    bool saveDue() const { return m_timer->Active(); }
    // While held (a dropper lifted) a due write waits, within kMostSavesPostponed.
    void setHeld(bool held) { m_held = held; }

    // Writes the rows at once, as the close does: the due write is given up, readRows is asked
    // for the rows, and a save that fails is told on standard error as well.
    void saveNow(const std::function<mPlFile::tLiked()>& readRows);
    // Writes a record still due, at once; a save that fails is told on standard error, the only
    // place left to tell it.
    void flushOnExit();
    // flushOnExit of the saver alive, if any: for ways out of the program that skip the exit
    // hooks. Callers on other threads take turns, while the window thread is stuck.
    static void writePendingNow();

    // Start-up could not read the favourites file in loadFrom, for that reason, and shows the
    // default colours.
    void loadFailed(const std::string& problem, const std::filesystem::path& loadFrom);
    // What the window tells of saving, or nothing when all is well: why the latest save failed,
    // then that the favourites file could not be read.
    std::string notice() const;

private:
    bool write(const mPlFile::tLiked& record);
    void saveWhenDue();
    void reportUnsaved() const;

    ui::Toolkit& m_toolkit;
    bool m_makeFolder = false;
    std::function<void()> m_saved;
    std::unique_ptr<ui::Timer> m_timer;
    // The rows changed but not yet written.
    std::optional<mPlFile::tLiked> m_pending;
    bool m_held = false;
    // Writes that have waited for a hold, in a row.
    int m_postponed = 0;
    bool m_lastSaveFailed = false;
    std::string m_failure;
    // A favourites file that could not be read: the user has a kept copy to look for.
    std::string m_unreadable;
};
