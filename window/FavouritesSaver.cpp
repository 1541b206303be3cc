#include "FavouritesSaver.h"

#include "Places.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <utility>

namespace {

const char* const kUnreadablePrefix = "Favourites file unreadable: ";

// The saver whose record the exit hook writes: the window's, which a program ended by exit()
// (the X server going away) never destroys. Another thread may ask for it (writePendingNow).
std::atomic<FavouritesSaver*> s_alive = nullptr;

void writeOnExit()
{
    if (FavouritesSaver* saver = s_alive.load())
        saver->flushOnExit();
}

} // namespace

FavouritesSaver::FavouritesSaver(ui::Toolkit& toolkit, const std::filesystem::path& saveTo,
    bool makeFolder, std::function<void()> saved)
    : m_toolkit(toolkit)
    , m_makeFolder(makeFolder)
    , m_saved(std::move(saved))
    , m_timer(toolkit.CreateTimer(kSaveDelayMs, [this] { saveWhenDue(); }))
{
    static const bool exitHook = std::atexit(writeOnExit) == 0;
    (void)exitHook;
    mPlFile::strAppPath = saveTo;
    s_alive = this;
}

FavouritesSaver::~FavouritesSaver()
{
    flushOnExit();
    FavouritesSaver* self = this;
    s_alive.compare_exchange_strong(self, nullptr);
}

void FavouritesSaver::changed(mPlFile::tLiked record)
{
    m_pending = std::move(record);
    m_timer->Start();
}

void FavouritesSaver::saveWhenDue()
{
    // Not in the middle of a drag: the write waits for the dropper to be put down, though not
    // for ever, should a dropper stay lifted.
    if (m_toolkit.ProcessingPendingEvents() || (m_held && m_postponed < kMostSavesPostponed)) {
        if (m_held)
            ++m_postponed;
        m_timer->Start();
        return;
    }
    m_postponed = 0;
    if (!m_pending)
        return;
    if (write(*m_pending))
        m_pending.reset();
    if (m_saved)
        m_saved();
}

void FavouritesSaver::saveNow(const std::function<mPlFile::tLiked()>& readRows)
{
    m_timer->Stop();
    const mPlFile::tLiked record = readRows();
    m_pending.reset();
    if (!write(record))
        reportUnsaved();
    if (m_saved)
        m_saved();
}

void FavouritesSaver::flushOnExit()
{
    if (const auto record = std::exchange(m_pending, std::nullopt)) {
        if (!write(*record))
            reportUnsaved();
    }
}

void FavouritesSaver::writePendingNow() { writeOnExit(); }

void FavouritesSaver::loadFailed(const std::string& problem, const std::filesystem::path& loadFrom)
{
    m_unreadable = kUnreadablePrefix + problem + ". The default colours are shown"
        + (loadFrom == mPlFile::strAppPath
                ? "; the file is kept beside itself before it is written over."
                : ".");
}

std::string FavouritesSaver::notice() const
{
    std::string text = m_lastSaveFailed ? "Favourites not saved: " + m_failure : std::string();
    if (!m_unreadable.empty())
        text += (text.empty() ? "" : " ") + m_unreadable;
    return text;
}

bool FavouritesSaver::write(const mPlFile::tLiked& record)
{
    m_lastSaveFailed = true;
    if (m_makeFolder) {
        std::error_code error;
        if (!Places::makeFavouritesFolder(mPlFile::strAppPath, error)) {
            m_failure
                = "cannot make the folder " + mPlFile::strAppPath.string() + ": " + error.message();
            return false;
        }
    }
    mPlFile::gLiked = record;
    const bool saved = mPlFile::SaveLiked(mPlFile::strAppPath);
    if (const std::string& kept = mPlFile::lastSaveNotice().message; !kept.empty()) {
        m_unreadable = kUnreadablePrefix + kept + ".";
        std::fprintf(stderr, "quorvel: %s\n", kept.c_str());
    }
    m_lastSaveFailed = !saved;
    if (!saved)
        m_failure = mPlFile::lastSaveError().message;
    return saved;
}

// Said on standard error where no window can show it: at the close and on the way out.
void FavouritesSaver::reportUnsaved() const
{
    std::fprintf(stderr, "quorvel: favourites not saved: %s\n", m_failure.c_str());
}
