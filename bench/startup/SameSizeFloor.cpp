// SPDX-License-Identifier: GPL-3.0-or-later
// The floor of the start-up benchmark: a bare Qt Widgets window of Gallerio's size that paints
// what Gallerio's first screen shows, with the same fonts, and nothing else: a list's first lines
// of Japanese names where the works list stands, and the first work's picture, decoded and scaled
// into the preview's place. No folder is read and no other window is made, so the time to its
// content is what any Qt program needs for that screen.
// STARTUP_FLOOR_PICTURE names the picture; STARTUP_FLOOR_NAMES the first names, joined by "|".
#include <QApplication>
#include <QFont>
#include <QImage>
#include <QPainter>
#include <QWidget>

namespace
{

class Floor : public QWidget
{
public:
    Floor()
    {
        setWindowTitle(QStringLiteral("same-size-floor"));
        setFont(QFont(QStringLiteral("IPAPGothic"), 9));
        const QString names = qEnvironmentVariable("STARTUP_FLOOR_NAMES");
        m_names = names.split(u'|', Qt::SkipEmptyParts);
        resize(817, 606);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), palette().window());
        painter.fillRect(QRect(0, 72, 400, 534), Qt::white);
        const int line = fontMetrics().height() + 2;
        int y = 72 + fontMetrics().ascent() + 2;
        for (const QString& name : m_names) {
            painter.drawText(4, y, name);
            y += line;
        }
        // Decoded on the first paint, as a program that shows its picture at once does.
        if (m_picture.isNull()) {
            const QImage full(qEnvironmentVariable("STARTUP_FLOOR_PICTURE"));
            m_picture = full.scaled(390, 280, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        }
        painter.drawImage(422, 78, m_picture);
    }

private:
    QStringList m_names;
    QImage m_picture;
};

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    Floor floor;
    floor.show();
    return app.exec();
}
