// The desktop portal's colour picker as the droppers use it, against a portal of our own
// (fakeportal.py) on a private bus: each row starts a bus and a portal that answers PickColor in
// one way, well or badly, and picks once through the real portal screen.
//
// - Answers: only a colour of exactly three doubles within 0..1, from the portal on the pick's
//   request path, is picked; any other shape, signature or refusal ends the pick with nothing,
//   and a Response from another connection or on another path is not taken for the answer.
// - Giving up: a pick the portal holds (silent, or answering only where it should not) ends at
//   once when the window gives it up or Escape is pressed in any window, and the portal is told
//   to close its Request.
// - Going away: the portal exiting or the bus going away ends a pick without waiting for the
//   pick's timeout; with the bus gone the droppers' way to pick is none, with the reason, and a
//   press afterwards is refused at once.
// - Still pictures: a Screenshot asked for without a dialog; the file it names read once and
//   deleted, and held as the screen's pixels at its device pixels (every other pixel of a picture
//   at twice the screen's scale); a picture of another size, a pipe, a link, what is not an image
//   or not a local file is no picture and is left where it is unless it was read; a refusal, a
//   failure or results without a file are no picture, a cancel by the user a cancel; a request
//   the portal holds is given up by the window or Escape, as a pick is.
#include "PortalScreen.h"

#include <QApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QLineEdit>
#include <QProcess>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

#include <memory>
#include <optional>

#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>

using Module1::Colour;

namespace {

// Far below the pick's own timeout, so a pick that ends only then fails here.
constexpr int kWaitMs = 20'000;
// Starting a bus or a portal takes well under this.
constexpr int kStartMs = 5'000;

// The bus and the portal go with the test, however it ends.
void endWithTheTest(QProcess& process)
{
    process.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGKILL); });
}

// A dbus-daemon of our own, with no services to start: a name nobody owns stays unowned.
class PrivateBus {
public:
    ~PrivateBus() { stop(); }

    bool start()
    {
        if (!m_dir.isValid())
            return false;
        const QString config = m_dir.filePath(QStringLiteral("bus.conf"));
        QFile file(config);
        if (!file.open(QIODevice::WriteOnly))
            return false;
        file.write(QStringLiteral("<busconfig><type>session</type>"
                                  "<listen>unix:dir=%1</listen><auth>EXTERNAL</auth>"
                                  "<policy context=\"default\">"
                                  "<allow send_destination=\"*\" eavesdrop=\"true\"/>"
                                  "<allow eavesdrop=\"true\"/><allow own=\"*\"/></policy>"
                                  "</busconfig>")
                       .arg(m_dir.path())
                       .toUtf8());
        file.close();
        endWithTheTest(m_daemon);
        m_daemon.start(QStringLiteral("dbus-daemon"),
            { QStringLiteral("--config-file=") + config, QStringLiteral("--nofork"),
                QStringLiteral("--print-address=1") });
        if (!m_daemon.waitForStarted())
            return false;
        while (!m_daemon.canReadLine()) {
            if (!m_daemon.waitForReadyRead(kStartMs))
                return false;
        }
        m_address = QString::fromUtf8(m_daemon.readLine()).trimmed();
        return !m_address.isEmpty();
    }

    void stop()
    {
        if (m_daemon.state() == QProcess::NotRunning)
            return;
        m_daemon.kill();
        m_daemon.waitForFinished();
    }

    QString address() const { return m_address; }

private:
    QTemporaryDir m_dir;
    QProcess m_daemon;
    QString m_address;
};

// fakeportal.py on a bus; its lines are read as they come.
class FakePortal {
public:
    ~FakePortal()
    {
        if (m_process.state() == QProcess::NotRunning)
            return;
        m_process.kill();
        m_process.waitForFinished();
    }

    bool start(const QString& address, const QString& behaviour, const QString& shotUri = {})
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), address);
        environment.insert(QStringLiteral("QUORVEL_SHOT_URI"), shotUri);
        m_process.setProcessEnvironment(environment);
        endWithTheTest(m_process);
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        QObject::connect(&m_process, &QProcess::readyReadStandardOutput, &m_process, [this] {
            while (m_process.canReadLine())
                m_lines << QString::fromUtf8(m_process.readLine()).trimmed();
        });
        m_process.start(
            QStringLiteral(QUORVEL_PYTHON), { QStringLiteral(QUORVEL_FAKE_PORTAL), behaviour });
        return m_process.waitForStarted() && waitFor(QStringLiteral("ready"));
    }

    // Whether a line starting with prefix has come, or comes within the wait.
    bool waitFor(const QString& prefix)
    {
        QDeadlineTimer deadline(kWaitMs);
        while (!hasLine(prefix) && !deadline.hasExpired())
            QTest::qWait(10);
        return hasLine(prefix);
    }

    bool hasLine(const QString& prefix) const
    {
        for (const QString& line : m_lines) {
            if (line.startsWith(prefix))
                return true;
        }
        return false;
    }

    bool exited() const { return m_process.state() == QProcess::NotRunning; }

private:
    QProcess m_process;
    QStringList m_lines;
};

// One row's bus, portal, connection and portal screen, and the outcome of its pick.
class Setting {
public:
    ~Setting()
    {
        m_screen.reset();
        QDBusConnection::disconnectFromBus(m_name);
    }

    bool start(const QString& behaviour, const QString& shotUri = {})
    {
        static int rows = 0;
        m_name = QStringLiteral("portal-test-%1").arg(++rows);
        if (!m_bus.start() || !m_portal.start(m_bus.address(), behaviour, shotUri))
            return false;
        m_connection = std::make_unique<QDBusConnection>(
            QDBusConnection::connectToBus(m_bus.address(), m_name));
        if (!m_connection->isConnected())
            return false;
        m_screen = makePortalScreen(*m_connection);
        return true;
    }

    void pick()
    {
        m_screen->pickOnDesktop({}, [this](std::optional<Colour> colour) {
            ++m_answers;
            m_picked = colour;
        });
    }

    void takeStill()
    {
        m_screen->takeStill({}, [this](Screen::Still outcome) {
            ++m_answers;
            m_still = outcome;
        });
    }

    // A round trip to the portal: what it sent before has reached this program and been handled.
    bool roundTrip()
    {
        QDBusMessage get
            = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.portal.Desktop"),
                QStringLiteral("/org/freedesktop/portal/desktop"),
                QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
        get << QStringLiteral("org.freedesktop.portal.Screenshot") << QStringLiteral("version");
        const bool answered = m_connection->call(get).type() == QDBusMessage::ReplyMessage;
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
        return answered;
    }

    // The path the portal's Request has for our picks, up to the token.
    QString requestPrefix() const
    {
        QString sender = m_connection->baseService().mid(1);
        sender.replace(QLatin1Char('.'), QLatin1Char('_'));
        return QStringLiteral("closed /org/freedesktop/portal/desktop/request/") + sender + "/";
    }

    Screen& screen() { return *m_screen; }
    QDBusConnection& connection() { return *m_connection; }
    PrivateBus& bus() { return m_bus; }
    FakePortal& portal() { return m_portal; }
    int answers() const { return m_answers; }
    std::optional<Colour> picked() const { return m_picked; }
    std::optional<Screen::Still> still() const { return m_still; }

private:
    PrivateBus m_bus;
    FakePortal m_portal;
    QString m_name;
    std::unique_ptr<QDBusConnection> m_connection;
    std::unique_ptr<Screen> m_screen;
    int m_answers = 0;
    std::optional<Colour> m_picked;
    std::optional<Screen::Still> m_still;
};

// A colour for each pixel of a picture, so that every one is told from its neighbours.
QRgb patternAt(int x, int y) { return qRgb(x & 0xff, y & 0xff, (x >> 8) * 16 + (y >> 8)); }

QImage patterned(QSize size)
{
    QImage image(size, QImage::Format_RGB32);
    for (int y = 0; y < size.height(); ++y) {
        for (int x = 0; x < size.width(); ++x)
            image.setPixel(x, y, patternAt(x, y));
    }
    return image;
}

Colour colourOf(QRgb rgb) { return Module1::RGB(qRed(rgb), qGreen(rgb), qBlue(rgb)); }

} // namespace

class tst_portal : public QObject {
    Q_OBJECT
private slots:
    void answers_data();
    void answers();
    void givingUp_data();
    void givingUp();
    void goingAway_data();
    void goingAway();
    void aPressAfterTheBusHasGoneIsRefused();
    void stills_data();
    void stills();
};

void tst_portal::answers_data()
{
    QTest::addColumn<QString>("behaviour");
    QTest::addColumn<int>("colour");
    constexpr int kNothing = -1;
    const int good = Module1::RGB(51, 102, 153);
    QTest::newRow("three doubles within 0..1 are the colour") << "good" << good;
    QTest::newRow("an older portal's own request path is followed") << "own-path" << good;
    QTest::newRow("a Response from another connection is not the portal's")
        << "other-name-then-good" << good;
    QTest::newRow("a Response on another path is not the pick's") << "other-path-then-good" << good;
    QTest::newRow("two values are not a colour") << "two-values" << kNothing;
    QTest::newRow("three integers are not a colour") << "three-integers" << kNothing;
    QTest::newRow("three strings are not a colour") << "three-strings" << kNothing;
    QTest::newRow("not-a-number channels are not a colour") << "nan" << kNothing;
    QTest::newRow("one not-a-number channel is not a colour") << "one-nan" << kNothing;
    QTest::newRow("an infinite channel is not a colour") << "infinity" << kNothing;
    QTest::newRow("a channel above 1 is not a colour") << "above-one" << kNothing;
    QTest::newRow("huge channels are not a colour") << "huge" << kNothing;
    QTest::newRow("a channel below 0 is not a colour") << "negative" << kNothing;
    QTest::newRow("four values are not a colour") << "four-values" << kNothing;
    QTest::newRow("an array of doubles is not a colour") << "array" << kNothing;
    QTest::newRow("a colour inside a structure is not a colour") << "nested" << kNothing;
    QTest::newRow("a cancelled pick picks nothing") << "cancelled" << kNothing;
    QTest::newRow("results without a colour pick nothing") << "no-colour" << kNothing;
    QTest::newRow("a Response of only its code ends the pick") << "code-only" << kNothing;
    QTest::newRow("a Response whose results are strings ends the pick")
        << "string-results" << kNothing;
    QTest::newRow("a refused call ends the pick") << "refuse" << kNothing;
    QTest::newRow("a call answered with other than a path ends the pick")
        << "not-a-path" << kNothing;
}

void tst_portal::answers()
{
    QFETCH(QString, behaviour);
    QFETCH(int, colour);
    Setting setting;
    QVERIFY(setting.start(behaviour));
    setting.pick();
    QTRY_VERIFY_WITH_TIMEOUT(setting.answers() > 0, kWaitMs);
    QCOMPARE(setting.picked().value_or(-1), colour);
    // Whatever the answer, the picker stays usable.
    QCOMPARE(setting.screen().pickWay(), PickWay::Desktop);
    QVERIFY(setting.roundTrip());
    QCOMPARE(setting.answers(), 1);
}

void tst_portal::givingUp_data()
{
    QTest::addColumn<QString>("behaviour");
    QTest::addColumn<bool>("escape");
    // A screenshot asked for rather than a colour.
    QTest::addColumn<bool>("still");
    for (const auto& [name, behaviour] : { std::pair { "a silent portal", "silent" },
             std::pair { "a portal answering only from another connection", "other-name" },
             std::pair { "a portal answering only on another path", "other-path" } }) {
        QTest::addRow("the window gives up a pick held by %s", name) << behaviour << false << false;
        QTest::addRow("Escape gives up a pick held by %s", name) << behaviour << true << false;
    }
    QTest::newRow("the window gives up a screenshot the portal holds")
        << "shot-silent" << false << true;
    QTest::newRow("Escape gives up a screenshot the portal holds") << "shot-silent" << true << true;
}

void tst_portal::givingUp()
{
    QFETCH(QString, behaviour);
    QFETCH(bool, escape);
    QFETCH(bool, still);
    Setting setting;
    QVERIFY(setting.start(behaviour));
    const auto giveUp = [&] {
        if (still)
            setting.screen().cancelStill();
        else
            setting.screen().cancelDesktopPick();
    };
    if (still)
        setting.takeStill();
    else
        setting.pick();
    QVERIFY(setting.portal().waitFor(QStringLiteral("sent")));
    QVERIFY(setting.roundTrip());
    QCOMPARE(setting.answers(), 0);

    QWidget window;
    auto* field = new QLineEdit(&window);
    window.show();
    field->setFocus();
    if (escape)
        QTest::keyClick(field, Qt::Key_Escape);
    else
        giveUp();
    QCOMPARE(setting.answers(), 1);
    if (still)
        QCOMPARE(setting.still(), Screen::Still::Cancelled);
    else
        QVERIFY(!setting.picked());
    QVERIFY(setting.portal().waitFor(setting.requestPrefix()));
    // Escape is the request's only while one waits: afterwards it reaches the window as ever. The
    // portal's colour picker is still there for the next press.
    QCOMPARE(setting.screen().pickWay(), PickWay::Desktop);
    giveUp();
    QCOMPARE(setting.answers(), 1);
}

void tst_portal::goingAway_data()
{
    QTest::addColumn<QString>("behaviour");
    QTest::addColumn<bool>("busGoes");
    QTest::newRow("the portal exiting while its picker is up ends the pick") << "exit" << false;
    QTest::newRow("the bus going away while the picker is up ends the pick") << "silent" << true;
}

void tst_portal::goingAway()
{
    QFETCH(QString, behaviour);
    QFETCH(bool, busGoes);
    Setting setting;
    QVERIFY(setting.start(behaviour));
    setting.pick();
    if (busGoes) {
        QVERIFY(setting.portal().waitFor(QStringLiteral("sent")));
        QVERIFY(setting.roundTrip());
        QCOMPARE(setting.answers(), 0);
        setting.bus().stop();
    }
    QTRY_VERIFY_WITH_TIMEOUT(setting.answers() > 0, kWaitMs);
    QCOMPARE(setting.answers(), 1);
    QVERIFY(!setting.picked());
    if (busGoes) {
        QCOMPARE(setting.screen().pickWay(), PickWay::None);
        QVERIFY(QString::fromStdString(setting.screen().whyNoPick()).contains("session bus"));
    } else {
        QVERIFY(setting.portal().exited());
        QCOMPARE(setting.screen().pickWay(), PickWay::Desktop);
    }
}

void tst_portal::aPressAfterTheBusHasGoneIsRefused()
{
    Setting setting;
    QVERIFY(setting.start(QStringLiteral("good")));
    QVERIFY(setting.roundTrip());
    setting.bus().stop();
    QTRY_VERIFY_WITH_TIMEOUT(!setting.connection().isConnected(), kWaitMs);
    setting.pick();
    QCOMPARE(setting.answers(), 1);
    QVERIFY(!setting.picked());
    QCOMPARE(setting.screen().pickWay(), PickWay::None);
    QVERIFY(!setting.screen().whyNoPick().empty());
    setting.pick();
    QCOMPARE(setting.answers(), 2);
}

void tst_portal::stills_data()
{
    QTest::addColumn<QString>("behaviour");
    // What the portal names: a PNG of the screen at scale 1 or 2, one of another size, a pipe, a
    // link to a PNG, a text file, a web address.
    QTest::addColumn<QString>("file");
    QTest::addColumn<int>("outcome");
    // Whether the file named is gone afterwards.
    QTest::addColumn<bool>("deleted");
    const int taken = int(Screen::Still::Taken);
    const int none = int(Screen::Still::NotOffered);
    const int cancelled = int(Screen::Still::Cancelled);
    QTest::newRow("a picture of the screen is held, and its file deleted")
        << "shot"
        << "png" << taken << true;
    QTest::newRow("a picture at twice the scale is held at the screen's pixels")
        << "shot"
        << "png-double" << taken << true;
    QTest::newRow("a picture of another size is not the screen's")
        << "shot"
        << "png-other-size" << none << true;
    QTest::newRow("a pipe is not read") << "shot"
                                        << "fifo" << none << false;
    QTest::newRow("a link is not followed") << "shot"
                                            << "link" << none << false;
    QTest::newRow("a file that is no image is no picture") << "shot"
                                                           << "text" << none << true;
    QTest::newRow("a web address is not fetched") << "shot"
                                                  << "http" << none << false;
    QTest::newRow("a refused call is no picture") << "shot-refuse"
                                                  << "png" << none << false;
    QTest::newRow("a failure is no picture") << "shot-failed"
                                             << "png" << none << false;
    QTest::newRow("results without a file are no picture") << "shot-no-uri"
                                                           << "png" << none << false;
    QTest::newRow("the user's cancel is a cancel") << "shot-cancelled"
                                                   << "png" << cancelled << false;
}

void tst_portal::stills()
{
    QFETCH(QString, behaviour);
    QFETCH(QString, file);
    QFETCH(int, outcome);
    QFETCH(bool, deleted);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QScreen* screen = QGuiApplication::primaryScreen();
    QVERIFY(screen && screen->devicePixelRatio() == 1.0);
    const QSize size = screen->geometry().size();
    const QString path = dir.filePath(QStringLiteral("shot.png"));
    const QString target = dir.filePath(QStringLiteral("target.png"));
    QString uri = QUrl::fromLocalFile(path).toString();
    const int scale = file == QLatin1String("png-double") ? 2 : 1;
    if (file.startsWith(QLatin1String("png"))) {
        const QSize shot = file == QLatin1String("png-other-size")
            ? size + QSize(size.width() / 10, 0)
            : size * scale;
        QVERIFY(patterned(shot).save(path, "PNG"));
    } else if (file == QLatin1String("fifo")) {
        QCOMPARE(mkfifo(QFile::encodeName(path).constData(), 0600), 0);
    } else if (file == QLatin1String("link")) {
        QVERIFY(patterned(size).save(target, "PNG"));
        QVERIFY(QFile::link(target, path));
    } else if (file == QLatin1String("text")) {
        QFile text(path);
        QVERIFY(text.open(QIODevice::WriteOnly));
        text.write("not a picture\n");
    } else if (file == QLatin1String("http")) {
        QVERIFY(patterned(size).save(path, "PNG"));
        uri = QStringLiteral("http://localhost/shot.png");
    }

    Setting setting;
    QVERIFY(setting.start(behaviour, uri));
    setting.takeStill();
    QTRY_VERIFY_WITH_TIMEOUT(setting.answers() > 0, kWaitMs);
    QVERIFY(setting.portal().hasLine(QStringLiteral("shot interactive=False")));
    QCOMPARE(int(setting.still().value()), outcome);
    QCOMPARE(!QFileInfo(path).isSymLink() && !QFileInfo::exists(path), deleted);
    if (file == QLatin1String("link"))
        QVERIFY(QFileInfo::exists(target));

    Screen& still = setting.screen();
    if (outcome != int(Screen::Still::Taken)) {
        QCOMPARE(still.still(), nullptr);
        QCOMPARE(still.GetDC(), nullptr);
        return;
    }
    const ScreenDC dc(still);
    QVERIFY(dc.get());
    const QRect g = screen->geometry();
    for (const QPoint at : { QPoint(0, 0), QPoint(g.width() - 1, g.height() - 1), QPoint(123, 45),
             QPoint(300, 257) }) {
        const QPoint device = g.topLeft() + at;
        QCOMPARE(still.GetPixel(dc.get(), device.x(), device.y()),
            colourOf(patternAt(at.x() * scale, at.y() * scale)));
    }
    QCOMPARE(still.GetPixel(dc.get(), g.right() + 1, g.top()), Module1::kInvalidColour);
    PixelBlock block;
    QVERIFY(still.GetBlock(dc.get(), g.left() + 10, g.top() + 20, 2, block));
    QCOMPARE(block.at(-2, 1), colourOf(patternAt(8 * scale, 21 * scale)));
    // The point is kept on the picture.
    QVERIFY(still.SetCursorPos(g.left() - 50, g.bottom() + 50));
    POINT point;
    QVERIFY(still.GetCursorPos(point));
    QCOMPARE(point.x, g.left());
    QCOMPARE(point.y, g.bottom());
    still.dropStill();
    QCOMPARE(still.still(), nullptr);
    QVERIFY(!still.GetCursorPos(point));
}

QTEST_MAIN(tst_portal)
#include "tst_portal.moc"
