// A start-up baseline for the toolkit: an empty Qt window of the main window's size and place
// with 59 absolutely placed widgets of the kinds the main window uses (28 coloured swatches, 21
// buttons, 7 code fields and 3 labels), and no behaviour. The first swatch is black at (8,8).
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QWidget>

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    QWidget window;
    window.setWindowTitle(QStringLiteral("Qt baseline"));
    window.setFixedSize(339, 219);
    window.move(289, 194);
    for (int i = 0; i < 28; ++i) {
        auto* swatch = new QLabel(&window);
        swatch->setGeometry(8 + (i % 14) * 10, 8 + (i / 14) * 10, 10, 10);
        QPalette pal = swatch->palette();
        pal.setColor(QPalette::Window, QColor::fromHsv((i * 13) % 360, 200, i == 0 ? 0 : 200));
        swatch->setPalette(pal);
        swatch->setAutoFillBackground(true);
    }
    for (int row = 0; row < 7; ++row) {
        for (int k = 0; k < 3; ++k) {
            auto* button = new QPushButton(QString(QChar('A' + k)), &window);
            button->setGeometry(160 + 16 * k, 56 + 17 * row, 17, 17);
        }
        auto* field = new QLineEdit(QStringLiteral("#14FF80"), &window);
        field->setGeometry(224, 56 + 17 * row, 81, 18);
        // The first field has the keyboard focus, as the main window's first code field does.
        if (row == 0)
            field->setFocus();
    }
    for (int i = 0; i < 3; ++i) {
        auto* label = new QLabel(QStringLiteral("Label"), &window);
        label->setGeometry(8, 80 + 48 * i, 81, 17);
    }
    window.show();
    return app.exec();
}
