// The reference of the start-up benchmark: the least a careful programmer writes to show one
// window with a line of Japanese text in Qt Widgets. It loads the Japanese fonts as Gallerio does.
#include <QApplication>
#include <QLabel>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QLabel line(QStringLiteral("みんなのLOGO の さくひんを えらんでね"));
    line.setWindowTitle(QStringLiteral("bare-japanese-window"));
    line.resize(817, 606);
    line.show();
    return app.exec();
}
