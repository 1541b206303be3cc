#include "Frmmain.h"

#include "ColourValue.h"
#include "FrmDig.h"
#include "Magnifier.h"
#include "Module1.h"
#include "Pictures.h"
#include "Toolkit.h"
#include "mPlFile.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QSignalBlocker>

#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <utility>

using Module1::Colour;

namespace {

// The design, in twips: Fre and Pic children are placed in twips, the window's own children are
// converted to pixels once.
constexpr TwipsRect kClientArea { 4335, 2910, 5085, 3285 };
constexpr TwipsRect kFre { 2400, 600, 2535, 2175 };
constexpr TwipsRect kPic { 0, 240, 2535, 1815 };
// Row 0 as designed; start-up lays the row out again side by side from the left edge, so of
// these lefts only the design's own record remains (the widths and heights are used).
constexpr TwipsRect kCmdA { 0, 0, 255, 255 };
constexpr TwipsRect kCmdB { 240, 0, 255, 255 };
constexpr TwipsRect kCmdC { 480, 0, 255, 255 };
constexpr TwipsRect kLblsavCol { 720, 0, 255, 255 };
constexpr TwipsRect kTxtsavCol { 960, 0, 1215, 270 };
constexpr TwipsRect kVScl { 2160, 0, 255, 1815 };
constexpr TwipsRect kLabel1 { 840, 0, 855, 300 };
constexpr std::array<int, 2> kLine1Y { 135, 120 };
constexpr int kLine1Length = 2520;
constexpr TwipsRect kLblcolor { 120, 120, 150, 150 };
constexpr TwipsRect kImgbak { 5160, 120, 480, 480 };
constexpr std::array<TwipsRect, 2> kImg { { { 1800, 960, 480, 480 }, { 1800, 1800, 480, 480 } } };
constexpr std::array<TwipsRect, 3> kLblCK { { { 120, 1920, 1215, 255 }, { 120, 1200, 1215, 255 },
    { 120, 2640, 1695, 255 } } };
constexpr std::array<TwipsRect, 3> kLblckcol { { { 120, 1440, 375, 255 }, { 120, 2160, 375, 255 },
    { 120, 2880, 375, 255 } } };
constexpr std::array<TwipsRect, 3> kTxtBGR_WEB { { { 600, 1440, 1695, 270 },
    { 600, 2160, 1575, 270 }, { 600, 2880, 1575, 270 } } };
constexpr std::array<TwipsRect, 3> kLabel2 { { { 2400, 2880, 255, 255 }, { 3000, 2880, 255, 255 },
    { 3600, 2880, 255, 255 } } };
constexpr std::array<TwipsRect, 3> kLblRGB { { { 2520, 2880, 450, 240 }, { 3120, 2880, 450, 240 },
    { 3720, 2880, 450, 240 } } };
// Not in the design: the mark right of the favourites caption that shows a failed save, in Fre.
constexpr TwipsRect kUnsavedMark { 1830, 45, 180, 180 };

// Captions; LblCK(1) stands above A's swatch and LblCK(0) above B's.
const char* const kCaption = "Quorvel";
const std::array<const char*, 3> kLblCKCaption { "選択色　Ｂ", "選択色　Ａ", "選択色の合成色　C" };
const std::array<const char*, 3> kLabel2Caption { "R ", "G", "B " };
const char* const kLabel1Caption = "お気に入り";
const char* const kBlackCode = "#000000";

// Font sizes, in pixels, that keep every caption and code legible in its box.
constexpr int kCaptionPixels = 12;
constexpr int kFieldPixels = 11;

constexpr int kFavouriteRows = mPlFile::kFavouriteCount;
constexpr int kPaletteSwatches = 28;

// Favourites changed but not yet written. Kept apart from the widgets, so that a program ended
// by exit() (the X server going away) can still write them on its way out.
std::optional<mPlFile::tLiked> s_pendingSave;
// Whether the folder favourites are written to is the user's data directory, made when the first
// save needs it. The program's own folder is never made: one removed while the program runs
// stays removed, and the save says so.
bool s_makeSaveFolder = false;
std::string s_saveFailure;

bool writeFavourites(const mPlFile::tLiked& record)
{
    if (s_makeSaveFolder) {
        std::error_code error;
        if (!Places::makeFavouritesFolder(mPlFile::strAppPath, error)) {
            s_saveFailure
                = "cannot make the folder " + mPlFile::strAppPath.string() + ": " + error.message();
            return false;
        }
    }
    mPlFile::gLiked = record;
    if (mPlFile::SaveLiked(mPlFile::strAppPath))
        return true;
    s_saveFailure = mPlFile::lastSaveError().message;
    return false;
}

const std::string& saveFailure() { return s_saveFailure; }

// Said on standard error where no window can show it: at the close and on the way out.
void reportUnsaved()
{
    std::fprintf(stderr, "quorvel: favourites not saved: %s\n", saveFailure().c_str());
}

void writePendingOnExit()
{
    if (const auto record = std::exchange(s_pendingSave, std::nullopt)) {
        if (!writeFavourites(*record))
            reportUnsaved();
    }
}

void makeSwatch(ColourLabel* swatch, Colour colour)
{
    swatch->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    swatch->setLineWidth(1);
    swatch->setBackColor(colour);
}

void makeCodeField(QLineEdit* field, QStyle* style)
{
    field->setStyle(style);
    QFont font = field->font();
    font.setPixelSize(kFieldPixels);
    field->setFont(font);
    field->setTextMargins(0, 0, 0, 0);
    // The field's style fills all of it, so nothing beneath needs painting when its code changes.
    field->setAttribute(Qt::WA_OpaquePaintEvent);
    field->setText(QString::fromLatin1(kBlackCode));
}

// One Change of a colour field: the colour its text parses to, missing channels as zeros.
Colour parsedColour(const QLineEdit* field)
{
    std::int32_t red = 0;
    std::int32_t green = 0;
    std::int32_t blue = 0;
    // One byte per character, so the fixed positions of the RGB( form count characters; anything
    // outside Latin-1 becomes '?', which no field accepts.
    const QByteArray text = field->text().toLatin1();
    Module1::ColFromText(
        std::string_view(text.constData(), std::size_t(text.size())), blue, green, red);
    return Module1::RGB(red, green, blue);
}

} // namespace

Frmmain::Frmmain(std::filesystem::path programDir, std::unique_ptr<Screen> screen, QWidget* parent)
    : QWidget(parent)
    , Fre(new QWidget(this))
    , Pic(new QWidget(Fre))
    , CmdA(new QPushButton(Pic), QStringLiteral("CmdA"))
    , CmdB(new QPushButton(Pic), QStringLiteral("CmdB"))
    , CmdC(new QPushButton(Pic), QStringLiteral("CmdC"))
    , LblsavCol(new ColourLabel(Pic), QStringLiteral("LblsavCol"))
    , TxtsavCol(new QLineEdit(Pic), QStringLiteral("TxtsavCol"))
    , VScl(new QScrollBar(Qt::Vertical, Pic))
    , Label1(new QLabel(Fre))
    , Line1 { new QFrame(Fre), new QFrame(Fre) }
    , Lblcolor(new ColourLabel(this), QStringLiteral("Lblcolor"))
    , Imgbak(new ImageControl(this))
    , Img { new ImageControl(this), new ImageControl(this) }
    , LblCK { new QLabel(this), new QLabel(this), new QLabel(this) }
    , Lblckcol { new ColourLabel(this), new ColourLabel(this), new ColourLabel(this) }
    , TxtBGR_WEB { new QLineEdit(this), new QLineEdit(this), new QLineEdit(this) }
    , Label2 { new QLabel(this), new QLabel(this), new QLabel(this) }
    , LblRGB { new ReadoutLabel(this), new ReadoutLabel(this), new ReadoutLabel(this) }
    , m_screen(std::move(screen))
    , m_codeFieldStyle(new CodeFieldStyle())
    , m_saveTimer(new QTimer(this))
    , m_magnifier(new Magnifier(this))
    , m_resample(new QTimer(this))
    , m_unsavedMark(new WarningMark(Fre))
{
    m_codeFieldStyle->setParent(this);
    m_resample->setSingleShot(true);
    m_resample->setInterval(Magnifier::kSettleMs);
    connect(m_resample, &QTimer::timeout, this, &Frmmain::sampleLater);
    m_saveTimer->setSingleShot(true);
    m_saveTimer->setInterval(kSaveDelayMs);
    connect(m_saveTimer, &QTimer::timeout, this, &Frmmain::saveFavourites);
    static const bool exitHook = std::atexit(writePendingOnExit) == 0;
    Q_UNUSED(exitHook);
    const Places::FavouritesPlaces places = favouritesPlaces(programDir);
    mPlFile::strAppPath = places.saveTo;
    s_makeSaveFolder = places.saveTo != programDir;
    m_loadFrom = places.loadFrom;
    createControls();
    nameControls();
    wireHandlers();
    Form_Load();
    setFocusOrder();
    m_screen->onPickWayChanged([this] { showPickWay(); });
    showPickWay();
    m_loaded = true;
}

Frmmain::~Frmmain()
{
    // A window that goes without a close still keeps what the user stored.
    writePendingOnExit();
}

void Frmmain::createControls()
{
    setWindowTitle(QString::fromLatin1(kCaption));
    setWindowIcon(::windowIcon());
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint
        | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
    QFont font = this->font();
    font.setPixelSize(kCaptionPixels);
    // Captions and codes need no shaping, and a drag redraws some of them on every sample;
    // unhinted glyphs also keep most of the CJK font file out of memory.
    font.setStyleStrategy(QFont::PreferNoShaping);
    font.setHintingPreference(QFont::PreferNoHinting);
    setFont(font);
    const QRect client(pixelsFromTwips(kClientArea.left), pixelsFromTwips(kClientArea.top),
        pixelsFromTwips(kClientArea.width), pixelsFromTwips(kClientArea.height));
    setFixedSize(client.size());
    // The client area's place, not the frame's: under a window manager the frame lies around it.
    setGeometry(client);

    // Favourites: the frame, the rule under its caption, and the picture box with row 0.
    placeInTwips(Fre, kFre);
    placeInTwips(Pic, kPic);
    for (std::size_t i = 0; i < Line1.size(); ++i) {
        Line1[i]->setGeometry(0, pixelsFromTwips(kLine1Y[i]), pixelsFromTwips(kLine1Length) + 1, 1);
        Line1[i]->setAutoFillBackground(true);
        QPalette pal = Line1[i]->palette();
        pal.setColor(QPalette::Window, pal.color(i == 0 ? QPalette::Light : QPalette::Mid));
        Line1[i]->setPalette(pal);
    }
    Label1->setFont(captionFont(font));
    Label1->setText(QString::fromUtf8(kLabel1Caption));
    Label1->setAlignment(Qt::AlignCenter);
    Label1->setAutoFillBackground(true);
    placeInTwips(Label1, kLabel1);
    // Sized to its caption, about the design's centre.
    const int captionWidth = QFontMetrics(Label1->font()).horizontalAdvance(Label1->text()) + 4;
    const int centre = Label1->geometry().center().x();
    Label1->setGeometry(centre - captionWidth / 2, Label1->y(), captionWidth, Label1->height());
    placeInTwips(m_unsavedMark, kUnsavedMark);
    m_unsavedMark->hide();

    const std::array<std::pair<QPushButton*, const char*>, 3> buttons { { { CmdA(0), "A" },
        { CmdB(0), "B" }, { CmdC(0), "C" } } };
    const std::array<TwipsRect, 3> buttonPlaces { kCmdA, kCmdB, kCmdC };
    for (std::size_t i = 0; i < buttons.size(); ++i) {
        QPushButton* button = buttons[i].first;
        button->setText(QString::fromLatin1(buttons[i].second));
        button->setFocusPolicy(Qt::StrongFocus);
        placeInTwips(button, buttonPlaces[i]);
    }
    makeSwatch(LblsavCol(0), 0);
    placeInTwips(LblsavCol(0), kLblsavCol);
    makeCodeField(TxtsavCol(0), m_codeFieldStyle);
    placeInTwips(TxtsavCol(0), kTxtsavCol);
    VScl->setMaximum(3);
    VScl->setEnabled(false);
    placeInTwips(VScl, kVScl);

    // The palette's first swatch; the rest are loaded from it at start-up.
    Lblcolor(0)->setFrameStyle(QFrame::NoFrame);
    Lblcolor(0)->setBackColor(valueFromQColor(palette().color(QPalette::Base)));
    placeInTwips(Lblcolor(0), kLblcolor);

    // The pick area.
    placeInTwips(Imgbak, kImgbak);
    Imgbak->setPicture(dropperPicture());
    Imgbak->hide();
    for (std::size_t i = 0; i < Img.size(); ++i) {
        placeInTwips(Img[i], kImg[i]);
        Img[i]->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    }
    for (std::size_t i = 0; i < 3; ++i) {
        LblCK[i]->setFont(captionFont(font));
        LblCK[i]->setText(QString::fromUtf8(kLblCKCaption[i]));
        placeInTwips(LblCK[i], kLblCK[i]);
        makeSwatch(Lblckcol[i], 0);
        placeInTwips(Lblckcol[i], kLblckcol[i]);
        makeCodeField(TxtBGR_WEB[i], m_codeFieldStyle);
        placeInTwips(TxtBGR_WEB[i], kTxtBGR_WEB[i]);
        Label2[i]->setText(QString::fromLatin1(kLabel2Caption[i]));
        placeInTwips(Label2[i], kLabel2[i]);
        LblRGB[i]->setText(QStringLiteral("000"));
        placeInTwips(LblRGB[i], kLblRGB[i]);
    }
    TxtBGR_WEB[kSlotC]->setReadOnly(true);

    // Code fields stand above the droppers where they overlap; the readout above its captions.
    for (QLineEdit* field : TxtBGR_WEB)
        field->raise();
    for (ReadoutLabel* readout : LblRGB)
        readout->raise();
    Label1->raise();
    m_unsavedMark->raise();

    Pic->setFocusPolicy(Qt::TabFocus);
}

void Frmmain::nameControls()
{
    // The design's names, an array's element with its index, so a test finds a control by the
    // name a reader knows it by ("Lblckcol2", "TxtsavCol0").
    const auto name = [](QWidget* control, const char* designName, int index = -1) {
        QString text = QString::fromLatin1(designName);
        if (index >= 0)
            text += QString::number(index);
        control->setObjectName(text);
    };
    setObjectName(QStringLiteral("Frmmain"));
    name(Fre, "Fre");
    name(Pic, "Pic");
    name(VScl, "VScl");
    name(Label1, "Label1");
    name(Imgbak, "Imgbak");
    name(m_unsavedMark, "unsavedMark");
    for (int i = 0; i < 2; ++i) {
        name(Line1[std::size_t(i)], "Line1", i);
        name(Img[std::size_t(i)], "Img", i);
    }
    for (int i = 0; i < 3; ++i) {
        name(LblCK[std::size_t(i)], "LblCK", i);
        name(Lblckcol[std::size_t(i)], "Lblckcol", i);
        name(TxtBGR_WEB[std::size_t(i)], "TxtBGR_WEB", i);
        name(Label2[std::size_t(i)], "Label2", i);
        name(LblRGB[std::size_t(i)], "LblRGB", i);
    }
}

void Frmmain::setFocusOrder()
{
    // After start-up, so the controls it loads do not land in the middle of the chain.
    setTabOrder(TxtBGR_WEB[kSlotA], TxtBGR_WEB[kSlotB]);
    setTabOrder(TxtBGR_WEB[kSlotB], TxtBGR_WEB[kSlotC]);
    setTabOrder(TxtBGR_WEB[kSlotC], Pic);
    setTabOrder(Pic, TxtsavCol(0));
    setTabOrder(TxtsavCol(0), CmdA(0));
    setTabOrder(CmdA(0), CmdB(0));
    setTabOrder(CmdB(0), CmdC(0));
    TxtBGR_WEB[kSlotA]->setFocus();
    // A code typed at once replaces the one shown.
    TxtBGR_WEB[kSlotA]->selectAll();
}

void Frmmain::wireHandlers()
{
    for (int i = 0; i < int(Img.size()); ++i) {
        connect(Img[i], &ImageControl::keyDown, this,
            [this, i](int key, bool shift) { Img_KeyDown(i, key, shift); });
        connect(Img[i], &ImageControl::mouseDown, this, [this, i](int b) { Img_MouseDown(i, b); });
        connect(Img[i], &ImageControl::mouseMove, this, [this, i](int b) { Img_MouseMove(i, b); });
        connect(Img[i], &ImageControl::mouseUp, this, [this, i](int b) { Img_MouseUp(i, b); });
    }
    for (int i = 0; i < int(TxtBGR_WEB.size()); ++i)
        connect(TxtBGR_WEB[i], &QLineEdit::textChanged, this, [this, i] { TxtBGR_WEB_Change(i); });

    CmdA.wire([this](QPushButton* b, int k) {
        connect(b, &QPushButton::clicked, this, [this, k] { storeSlot(k, 0); });
    });
    CmdB.wire([this](QPushButton* b, int k) {
        connect(b, &QPushButton::clicked, this, [this, k] { storeSlot(k, 1); });
    });
    CmdC.wire([this](QPushButton* b, int k) {
        connect(b, &QPushButton::clicked, this, [this, k] { storeSlot(k, 2); });
    });
    TxtsavCol.wire([this](QLineEdit* field, int k) {
        connect(field, &QLineEdit::textChanged, this, [this, k] { TxtsavCol_Change(k); });
    });
    Lblcolor.wire([this](ColourLabel* swatch, int i) {
        connect(swatch, &ColourLabel::doubleClicked, this, [this, i] { Lblcolor_DblClick(i); });
    });
}

void Frmmain::Form_Load()
{
    // Stage 1, the program's directory, came with the constructor.
    const std::vector<Colour> lngPalette = buildPalette();
    const std::vector<Colour> lngSaved = loadSavedColours(m_loadFrom);
    for (ImageControl* dropper : Img)
        dropper->setPicture(Imgbak->Picture());
    placePalette(lngPalette);
    layoutFavourites(lngSaved);
}

void Frmmain::closeEvent(QCloseEvent* event)
{
    // Further requests (a burst of signals, the session and the close box together) find the
    // favourites saved already.
    if (std::exchange(m_closed, true)) {
        event->accept();
        return;
    }
    QueryUnload();
    event->accept();
    // Unloading ends the program, even from inside the colour chooser or a drag.
    QCoreApplication::quit();
}

// ---- Pick area ---------------------------------------------------------------------------------

void Frmmain::Img_MouseDown(int index, int button)
{
    if (button != kLeftButton)
        return;
    switch (m_screen->pickWay()) {
    case PickWay::None:
        return;
    case PickWay::Desktop:
        pickOnDesktop(index);
        return;
    case PickWay::Live:
        break;
    }
    m_beforeLift = pickArea();
    forgetWaitingSample();
    setApplicationPointer(Imgbak->Picture(), kDropperHotSpot, devicePixelRatioF());
    Img[std::size_t(index)]->setPicture(QPixmap());
    Img[std::size_t(index)]->grabMouse();
    Img[std::size_t(index)]->grabKeyboard();
    m_lifted = index;
}

bool Frmmain::event(QEvent* event)
{
    // A sample processes pending events, which would repaint the window once or more inside
    // every sample; the window is painted once, after the sample, instead.
    if (event->type() == QEvent::UpdateRequest && m_samplesRunning > 0) {
        m_repaintHeld = true;
        return true;
    }
    return QWidget::event(event);
}

class Frmmain::SampleHold {
public:
    explicit SampleHold(Frmmain& window)
        : m_window(window)
    {
        ++m_window.m_samplesRunning;
    }
    ~SampleHold()
    {
        if (--m_window.m_samplesRunning > 0)
            return;
        if (const auto channels = std::exchange(m_window.m_heldChannels, std::nullopt))
            m_window.showChannels((*channels)[0], (*channels)[1], (*channels)[2]);
        if (const auto area = std::exchange(m_window.m_restoreAfterSample, std::nullopt))
            m_window.restore(*area);
        if (std::exchange(m_window.m_repaintHeld, false))
            QCoreApplication::postEvent(
                &m_window, new QEvent(QEvent::UpdateRequest), Qt::LowEventPriority);
    }
    SampleHold(const SampleHold&) = delete;
    SampleHold& operator=(const SampleHold&) = delete;

private:
    Frmmain& m_window;
};

void Frmmain::Img_MouseMove(int index, int button)
{
    if (button != kLeftButton)
        return;
    sampleAtPointer(index);
}

void Frmmain::sampleAtPointer(int index)
{
    // Only the lifted dropper samples: not after Escape, though the button is still held.
    if (index != m_lifted || m_screen->pickWay() != PickWay::Live)
        return;
    const SampleHold hold(*this);
    const ScreenDC dc(*m_screen);
    if (!m_screen->GetCursorPos(ptCursor))
        return;
    if (!m_magnifierShown) {
        const Colour colour = m_screen->GetPixel(dc.get(), ptCursor.x, ptCursor.y);
        if (colour != Module1::kInvalidColour)
            takeSample(index, colour);
        return;
    }
    // Pixels under the magnifier, or just left by it, are not yet the screen's own: the
    // magnifier goes, and the sample waits for the windows beneath to paint them again.
    if (m_magnifier->covers(magnifier::shownPixels(ptCursor.x, ptCursor.y, Magnifier::kRadius))) {
        m_magnifier->putAway();
        m_resample->start();
        return;
    }
    // One read for the colour and the magnifier's picture: its centre is the sampled pixel.
    if (!m_screen->GetBlock(dc.get(), ptCursor.x, ptCursor.y, Magnifier::kRadius, m_block))
        return;
    m_magnifier->showBlock(m_block);
    takeSample(index, m_block.centre());
}

void Frmmain::setMagnifierShown(bool shown)
{
    m_magnifierShown = shown;
    if (!shown)
        m_magnifier->putAway();
}

void Frmmain::sampleLater()
{
    if (m_lifted >= 0) {
        sampleAtPointer(m_lifted);
        return;
    }
    // Released while the sample waited: the pixel where the button went up.
    const auto last = std::exchange(m_sampleAtRelease, std::nullopt);
    if (!last)
        return;
    const SampleHold hold(*this);
    const ScreenDC dc(*m_screen);
    const Colour colour = m_screen->GetPixel(dc.get(), last->at.x, last->at.y);
    if (colour == Module1::kInvalidColour)
        return;
    ptCursor = last->at;
    takeSample(last->index, colour);
}

void Frmmain::takeSample(int index, Colour colour)
{
    Lblckcol[std::size_t(index)]->setBackColor(colour);
    ColToText(colour, TxtBGR_WEB[std::size_t(index)]);
    MixUpdate();
}

void Frmmain::pickOnDesktop(int index)
{
    // One pick at a time: a press while the desktop's picker is up does nothing.
    if (m_desktopPick >= 0)
        return;
    m_desktopPick = index;
    Img[std::size_t(index)]->setPicture(QPixmap());
    std::string parent;
    if (QGuiApplication::platformName() == QLatin1String("xcb"))
        parent = "x11:" + QString::number(winId(), 16).toStdString();
    m_screen->pickOnDesktop(parent, [this, index](std::optional<Colour> colour) {
        m_desktopPick = -1;
        Img[std::size_t(index)]->setPicture(Imgbak->Picture());
        // Exactly what a drag's last sample does; a cancelled or failed pick changes nothing.
        if (colour) {
            const SampleHold hold(*this);
            takeSample(index, *colour);
        }
    });
}

void Frmmain::showPickWay()
{
    const bool canPick = m_screen->pickWay() != PickWay::None;
    FrmDig::offerScreenPicker(m_screen->pickWay() == PickWay::Live);
    const QString why = QString::fromStdString(m_screen->whyNoPick());
    for (ImageControl* dropper : Img) {
        dropper->setEnabled(canPick);
        dropper->setToolTip(why);
    }
}

void Frmmain::Img_MouseUp(int index, int /*button*/)
{
    // The desktop's picker is up: the dropper stays lifted until it answers.
    if (index == m_desktopPick)
        return;
    const bool waiting = index == m_lifted && m_resample->isActive();
    putDown(index);
    POINT at;
    if (waiting && m_screen->GetCursorPos(at)) {
        m_sampleAtRelease = ReleasedSample { index, at };
        m_resample->start();
    }
}

void Frmmain::forgetWaitingSample()
{
    m_resample->stop();
    m_sampleAtRelease.reset();
}

void Frmmain::putDown(int index)
{
    m_magnifier->putAway();
    forgetWaitingSample();
    resetApplicationPointer();
    Img[std::size_t(index)]->setPicture(Imgbak->Picture());
    Img[std::size_t(index)]->releaseMouse();
    Img[std::size_t(index)]->releaseKeyboard();
    if (index == m_lifted)
        m_lifted = -1;
}

void Frmmain::Img_KeyDown(int index, int key, bool shift)
{
    if (index != m_lifted)
        return;
    if (key == Qt::Key_Escape) {
        cancelDrag(index);
        return;
    }
    int dx = 0;
    int dy = 0;
    switch (key) {
    case Qt::Key_Left:
        dx = -1;
        break;
    case Qt::Key_Right:
        dx = 1;
        break;
    case Qt::Key_Up:
        dy = -1;
        break;
    case Qt::Key_Down:
        dy = 1;
        break;
    default:
        return;
    }
    const int step = shift ? 10 : 1;
    POINT at;
    if (!m_screen->GetCursorPos(at))
        return;
    // The screen's far edges stop the pointer by themselves; the near ones are at 0.
    if (!m_screen->SetCursorPos(std::max(at.x + dx * step, 0), std::max(at.y + dy * step, 0)))
        return;
    sampleAtPointer(index);
}

void Frmmain::cancelDrag(int index)
{
    putDown(index);
    if (m_samplesRunning > 0)
        m_restoreAfterSample = m_beforeLift;
    else
        restore(m_beforeLift);
}

Frmmain::PickArea Frmmain::pickArea() const
{
    PickArea area;
    for (std::size_t i = 0; i < 3; ++i) {
        area.colours[i] = Lblckcol[i]->BackColor();
        area.codes[i] = TxtBGR_WEB[i]->text();
        area.readout[i] = LblRGB[i]->text();
    }
    return area;
}

void Frmmain::restore(const PickArea& area)
{
    // As it was, not as the codes would parse: the fields' Change handling stays out of it.
    for (std::size_t i = 0; i < 3; ++i) {
        const QSignalBlocker quiet(TxtBGR_WEB[i]);
        TxtBGR_WEB[i]->setText(area.codes[i]);
        Lblckcol[i]->setBackColor(area.colours[i]);
        LblRGB[i]->setText(area.readout[i]);
    }
}

void Frmmain::dropLiftedDropper()
{
    if (m_lifted >= 0)
        Img_MouseUp(m_lifted, 0);
}

void Frmmain::changeEvent(QEvent* event)
{
    // A window minimised while a dropper is lifted loses its pointer grab, and with it the
    // button's release.
    if (event->type() == QEvent::WindowStateChange && isMinimized())
        dropLiftedDropper();
    QWidget::changeEvent(event);
}

void Frmmain::hideEvent(QHideEvent* event)
{
    dropLiftedDropper();
    QWidget::hideEvent(event);
}

void Frmmain::TxtBGR_WEB_Change(int index)
{
    Lblckcol[std::size_t(index)]->setBackColor(parsedColour(TxtBGR_WEB[std::size_t(index)]));
    MixUpdate();
}

void Frmmain::MixUpdate()
{
    const auto mix = [this] {
        return Module1::ColMix(Lblckcol[kSlotA]->BackColor(), Lblckcol[kSlotB]->BackColor());
    };
    Lblckcol[kSlotC]->setBackColor(mix());
    DoEvents();
    // The events just run may have changed A or B (queued keys, further samples); C's code and
    // the readout follow what they left, not the mix taken before them.
    const Colour c = mix();
    Lblckcol[kSlotC]->setBackColor(c);
    ColToText(c, TxtBGR_WEB[kSlotC]);
}

void Frmmain::ColToText(Colour value, QLineEdit* field)
{
    int red = 0;
    int green = 0;
    int blue = 0;
    Module1::ColToRGB(value, red, green, blue);
    // The same text raises no Change; not setting it also spares the field its layout.
    const QString code = QString::fromStdString(Module1::colourCode(value));
    if (field->text() != code)
        field->setText(code);
    // A code written into the field the user types in is selected, so a code typed next
    // replaces it.
    if (field->window()->focusWidget() == field
        && (field->selectionStart() != 0 || field->selectionLength() != field->text().size()))
        field->selectAll();
    showChannels(red, green, blue);
}

void Frmmain::showChannels(int red, int green, int blue)
{
    if (m_samplesRunning > 0) {
        m_heldChannels = { red, green, blue };
        return;
    }
    LblRGB[0]->setText(QString::number(red));
    LblRGB[1]->setText(QString::number(green));
    LblRGB[2]->setText(QString::number(blue));
}

// ---- Favourite rows ----------------------------------------------------------------------------

std::vector<Colour> Frmmain::loadSavedColours(const std::filesystem::path& loadFrom)
{
    std::vector<Colour> lngSaved;
    if (mPlFile::LoadLiked(loadFrom)) {
        // The loader has checked that the first seven entries are colour values.
        for (int k = 0; k < kFavouriteRows; ++k) {
            const std::string& text = mPlFile::gLiked.strCol[std::size_t(k)];
            Colour value = 0;
            std::from_chars(text.data(), text.data() + text.size(), value);
            lngSaved.push_back(value);
        }
        return lngSaved;
    }
    for (int k = 0; k < kFavouriteRows; ++k)
        lngSaved.push_back(Module1::RGB(20 + 2 * k, 255, 128));
    return lngSaved;
}

void Frmmain::layoutFavourites(const std::vector<Colour>& lngSaved)
{
    // Row 0 side by side from the left edge, the scroll bar after the code field, and the picture
    // box around them with room for seven rows.
    for (QPushButton* button : { CmdA(0), CmdB(0), CmdC(0) }) {
        TwipsRect r = twipsGeometry(button);
        r.width = 255;
        placeInTwips(button, r);
    }
    const std::array<QWidget*, 6> rowZero { CmdA(0), CmdB(0), CmdC(0), LblsavCol(0), TxtsavCol(0),
        VScl };
    int left = 0;
    for (QWidget* control : rowZero) {
        TwipsRect r = twipsGeometry(control);
        r.left = left;
        placeInTwips(control, r);
        left += r.width;
    }
    TwipsRect pic = twipsGeometry(Pic);
    pic.width = left;
    pic.height = kFavouriteRows * twipsGeometry(CmdA(0)).height + 10;
    placeInTwips(Pic, pic);

    for (int k = 1; k < kFavouriteRows; ++k) {
        std::array<QWidget*, 5> row { CmdA.load(), CmdB.load(), CmdC.load(), LblsavCol.load(),
            TxtsavCol.load() };
        const TwipsRect above = twipsGeometry(CmdA(k - 1));
        const int top = above.top + above.height;
        for (QWidget* control : row) {
            TwipsRect r = twipsGeometry(control);
            r.top = top;
            placeInTwips(control, r);
        }
        fillFavourite(k - 1, lngSaved[std::size_t(k - 1)]);
        for (QWidget* control : row)
            control->show();
    }
    fillFavourite(kFavouriteRows - 1, lngSaved[kFavouriteRows - 1]);
}

void Frmmain::fillFavourite(int row, Colour colour)
{
    LblsavCol(row)->setBackColor(colour);
    ColToText(LblsavCol(row)->BackColor(), TxtsavCol(row));
}

void Frmmain::TxtsavCol_Change(int index)
{
    LblsavCol(index)->setBackColor(parsedColour(TxtsavCol(index)));
    favouritesChanged();
}

void Frmmain::storeSlot(int row, int slot)
{
    SelectSavText(row);
    ColToText(Lblckcol[std::size_t(slot)]->BackColor(), TxtsavCol(row));
    LblsavCol(row)->setBackColor(Lblckcol[std::size_t(slot)]->BackColor());
    favouritesChanged();
}

void Frmmain::SelectSavText(int index)
{
    QLineEdit* field = TxtsavCol(index);
    field->setSelection(0, int(field->text().size()));
    field->setFocus();
}

mPlFile::tLiked Frmmain::favouritesRecord(bool processEvents)
{
    mPlFile::tLiked liked;
    liked.lngMax = kFavouriteRows - 1;
    liked.strVersion = "1.0";
    liked.strCol.assign(std::size_t(liked.lngMax + 1), std::string());
    for (int k = 0; k <= liked.lngMax; ++k) {
        liked.strCol[std::size_t(k)] = std::to_string(LblsavCol(k)->BackColor());
        if (processEvents)
            DoEvents(PendingEvents::ExceptInput);
    }
    return liked;
}

void Frmmain::favouritesChanged()
{
    if (!m_loaded || m_closed)
        return;
    s_pendingSave = favouritesRecord(false);
    m_saveTimer->start();
}

void Frmmain::saveFavourites()
{
    // Not in the middle of a drag: the write waits for the dropper to be put down.
    if (m_lifted >= 0 || processingPendingEvents()) {
        m_saveTimer->start();
        return;
    }
    if (!s_pendingSave)
        return;
    const bool saved = writeFavourites(*s_pendingSave);
    if (saved)
        s_pendingSave.reset();
    showSaveResult(saved);
}

void Frmmain::showSaveResult(bool saved)
{
    if (saved) {
        m_unsavedMark->hide();
        return;
    }
    m_unsavedMark->setToolTip(
        QStringLiteral("Favourites not saved: ") + QString::fromLocal8Bit(saveFailure()));
    m_unsavedMark->show();
}

void Frmmain::QueryUnload()
{
    m_saveTimer->stop();
    const mPlFile::tLiked liked = favouritesRecord(true);
    s_pendingSave.reset();
    const bool saved = writeFavourites(liked);
    if (!saved)
        reportUnsaved();
    showSaveResult(saved);
}

// ---- Palette -----------------------------------------------------------------------------------

std::vector<Colour> Frmmain::buildPalette()
{
    using Module1::RGB;
    return {
        RGB(0, 0, 0),
        RGB(128, 128, 128),
        RGB(128, 0, 0),
        RGB(128, 128, 0),
        RGB(0, 128, 0),
        RGB(0, 128, 128),
        RGB(0, 0, 128),
        RGB(128, 0, 128),
        RGB(128, 128, 64),
        RGB(0, 64, 64),
        RGB(0, 64, 255),
        RGB(0, 64, 128),
        RGB(64, 0, 255),
        RGB(128, 64, 0),
        RGB(255, 255, 255),
        RGB(192, 192, 192),
        RGB(255, 0, 0),
        RGB(255, 255, 0),
        RGB(0, 255, 0),
        RGB(0, 255, 255),
        RGB(0, 0, 255),
        RGB(255, 0, 255),
        RGB(255, 255, 128),
        RGB(0, 255, 128),
        RGB(128, 255, 255),
        RGB(128, 128, 255),
        RGB(255, 0, 128),
        RGB(255, 128, 64),
    };
}

void Frmmain::placePalette(const std::vector<Colour>& lngPalette)
{
    Lblcolor(0)->setBackColor(0);
    const int h = Lblcolor(0)->height();
    const int w = Lblcolor(0)->width();
    int top = Lblcolor(0)->y();
    constexpr int kPerRow = kPaletteSwatches / 2;
    for (int i = 1; i < kPaletteSwatches; ++i) {
        ColourLabel* swatch = Lblcolor.load();
        swatch->setBackColor(lngPalette[std::size_t(i)]);
        if (i == kPerRow) {
            top += h;
            swatch->move(Lblcolor(0)->x(), top);
        } else {
            swatch->move(Lblcolor(i - 1)->x() + w, top);
        }
        swatch->show();
    }
}

void Frmmain::Lblcolor_DblClick(int index)
{
    // A double-click that was queued behind the close would open the chooser before the
    // favourites are saved, and keep the close waiting for the user.
    if (m_closed)
        return;
    Colour c = Lblcolor(index)->BackColor();
    if (FrmDig::ColDig(c, 0))
        Lblcolor(index)->setBackColor(c);
}
