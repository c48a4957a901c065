// SPDX-License-Identifier: GPL-3.0-or-later
// The reference of the start-up benchmark: the least a careful programmer writes to show one
// window with a line of Japanese text in Qt Widgets. The window takes its size from the text, so
// the Japanese fonts are loaded before it is mapped, as Gallerio's are; given a size instead, it
// would be mapped before it ever looked at its text.
#include <QApplication>
#include <QLabel>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QLabel line(QStringLiteral("みんなのLOGO の さくひんを えらんでね"));
    line.setWindowTitle(QStringLiteral("bare-japanese-window"));
    line.show();
    return app.exec();
}
