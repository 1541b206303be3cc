#include "Translations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

namespace {

// The context every one of the program's own words is looked up in.
constexpr const char* kContext = "Quorvel";

} // namespace

void installTranslations(QCoreApplication& app)
{
    static bool installed = false;
    if (std::exchange(installed, true))
        return;
    const QLocale locale;
    // Qt's own: the line edit's menu, the colour chooser's buttons.
    auto* qt = new QTranslator(&app);
    if (qt->load(locale, QStringLiteral("qtbase"), QStringLiteral("_"),
            QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QCoreApplication::installTranslator(qt);
    // The program's, built into it.
    auto* own = new QTranslator(&app);
    if (own->load(locale, QStringLiteral("quorvel"), QStringLiteral("_"), QStringLiteral(":/i18n")))
        QCoreApplication::installTranslator(own);
}

QString translated(const std::string& english)
{
    return QCoreApplication::translate(kContext, english.c_str());
}

QString translated(const ui::Words& words)
{
    QString text = translated(words.english);
    for (const std::string& argument : words.arguments)
        text = text.arg(QString::fromStdString(argument));
    return text;
}
