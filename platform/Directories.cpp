/*
 * Finds the program's own folder, asking Places first and Qt second, and the user's data folder
 * named by the application's name.
 */
#include "Directories.h"

#include "Places.h"

#include <QCoreApplication>
#include <QFile>

std::filesystem::path programDirectory()
{
    std::filesystem::path dir = Places::executableDirectory();
    // Qt is asked only when Places gives an empty path; encodeName turns Qt's text back into the
    // system's file-name bytes.
    if (dir.empty())
        dir = QFile::encodeName(QCoreApplication::applicationDirPath()).toStdString();
    return dir;
}

std::filesystem::path dataDirectory()
{
    return Places::userDataDirectory(QCoreApplication::applicationName().toStdString());
}
