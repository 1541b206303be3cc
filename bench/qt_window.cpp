// A start-up baseline for the toolkit: a Qt window with the main window's widgets and nothing
// behind them. The same kinds from the same classes, in the same counts, places, fonts, texts and
// pictures: 88 widgets (two frames of favourites with 21 buttons, 7 swatches, 7 code fields and a
// disabled scroll bar, a caption, two rules and the hidden save mark; 28 palette swatches; three
// droppers' pictures, one hidden; three Japanese captions, three swatches, three code fields with
// the first one focused and selected, three channel captions and three readouts). No handlers,
// favourites, screen or chooser. The first palette swatch is black at (8,8), as in the main window.
#include "BenchWidgets.h"
#include "CodeField.h"
#include "ColourValue.h"
#include "Pictures.h"
#include "QtControls.h"
#include "QtToolkit.h"
#include "WarningMark.h"

#include <QApplication>
#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <QScrollBar>
#include <QWidget>

#include <array>

namespace {

CodeField* codeField(QWidget* parent, const QRect& place, const char* code)
{
    auto* field = new CodeField(parent);
    QFont font = field->font();
    font.setPixelSize(11);
    field->setFont(font);
    field->setAttribute(Qt::WA_OpaquePaintEvent);
    field->setText(QString::fromLatin1(code));
    field->setGeometry(place);
    return field;
}

ColourLabel* swatch(QWidget* parent, const QRect& place, QRgb colour, bool sunken)
{
    auto* label = new ColourLabel(parent);
    if (sunken) {
        label->setFrameStyle(QFrame::Panel | QFrame::Sunken);
        label->setLineWidth(1);
    }
    label->setBackColor(valueFromQColor(QColor::fromRgb(colour)));
    label->setGeometry(place);
    return label;
}

} // namespace

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    QWidget window;
    window.setWindowTitle(QStringLiteral("Qt baseline"));
    window.setWindowIcon(windowIcon());
    window.setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint
        | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
    QFont font = window.font();
    font.setPixelSize(12);
    font.setStyleStrategy(QFont::PreferNoShaping);
    font.setHintingPreference(QFont::PreferNoHinting);
    window.setFont(font);
    window.setFixedSize(339, 219);
    window.move(289, 194);

    // Favourites.
    auto* frame = new QWidget(&window);
    frame->setGeometry(160, 40, 169, 145);
    auto* rows = new QWidget(frame);
    rows->setGeometry(0, 16, 166, 120);
    for (int row = 0; row < 7; ++row) {
        const int top = 17 * row;
        for (int k = 0; k < 3; ++k) {
            auto* button = new QPushButton(QString(QChar('A' + k)), rows);
            button->setGeometry(17 * k, top, 17, 17);
        }
        swatch(rows, QRect(51, top, 17, 17), qRgb(20 + 2 * row, 255, 128), true);
        const QByteArray code = "#" + QByteArray::number(20 + 2 * row, 16).toUpper() + "FF80";
        codeField(rows, QRect(68, top, 81, 18), code.constData());
    }
    auto* scrollBar = new QScrollBar(Qt::Vertical, rows);
    scrollBar->setMaximum(3);
    scrollBar->setEnabled(false);
    scrollBar->setGeometry(149, 0, 17, 121);
    for (int i = 0; i < 2; ++i) {
        auto* rule = new QFrame(frame);
        rule->setGeometry(0, 9 - i, 169, 1);
        rule->setAutoFillBackground(true);
        QPalette pal = rule->palette();
        pal.setColor(QPalette::Window, pal.color(i == 0 ? QPalette::Light : QPalette::Mid));
        rule->setPalette(pal);
    }
    auto* favourites = new QLabel(QString::fromUtf8("お気に入り"), frame);
    favourites->setFont(captionFont(font));
    favourites->setAlignment(Qt::AlignCenter);
    favourites->setAutoFillBackground(true);
    favourites->setGeometry(52, 0, 64, 20);
    auto* mark = new WarningMark(frame);
    mark->setGeometry(122, 3, 12, 12);
    mark->hide();

    // The palette.
    constexpr std::array<QRgb, 28> kPalette { 0x000000, 0x808080, 0x800000, 0x808000, 0x008000,
        0x008080, 0x000080, 0x800080, 0x808040, 0x004040, 0x0040FF, 0x004080, 0x4000FF, 0x804000,
        0xFFFFFF, 0xC0C0C0, 0xFF0000, 0xFFFF00, 0x00FF00, 0x00FFFF, 0x0000FF, 0xFF00FF, 0xFFFF80,
        0x00FF80, 0x80FFFF, 0x8080FF, 0xFF0080, 0xFF8040 };
    for (int i = 0; i < 28; ++i)
        swatch(&window, QRect(8 + (i % 14) * 10, 8 + (i / 14) * 10, 10, 10),
            kPalette[std::size_t(i)], false);

    // The pick area.
    auto* spare = new QtImage(&window, "Img");
    spare->SetPicture(ui::Picture::Dropper);
    spare->setGeometry(344, 8, 32, 32);
    spare->hide();
    for (const int top : { 64, 120 }) {
        auto* image = new QtImage(&window, "Img");
        image->SetPicture(ui::Picture::Dropper);
        image->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        image->setGeometry(120, top, 32, 32);
    }
    const std::array<const char*, 3> captions { "選択色　Ａ", "選択色　Ｂ", "選択色の合成色　C" };
    const std::array<const char*, 3> channels { "R ", "G", "B " };
    std::array<CodeField*, 3> fields {};
    for (int i = 0; i < 3; ++i) {
        const int top = 80 + 48 * i;
        auto* caption = new QLabel(QString::fromUtf8(captions[std::size_t(i)]), &window);
        caption->setFont(captionFont(font));
        caption->setGeometry(8, top, i == 2 ? 113 : 81, 17);
        swatch(&window, QRect(8, top + 16, 25, 17), qRgb(0, 0, 0), true);
        fields[std::size_t(i)]
            = codeField(&window, QRect(40, top + 16, i == 0 ? 113 : 105, 18), "#000000");
        auto* channel = new QLabel(QString::fromLatin1(channels[std::size_t(i)]), &window);
        channel->setGeometry(160 + 40 * i, 192, 17, 17);
        auto* readout = new ReadoutLabel(&window);
        readout->setText(QStringLiteral("000"));
        readout->setGeometry(168 + 40 * i, 192, 30, 16);
    }
    fields[2]->setReadOnly(true);
    // The first code field has the keyboard focus with its code selected, as in the main window.
    fields[0]->setFocus();
    fields[0]->selectAll();
    window.show();
    return app.exec();
}
