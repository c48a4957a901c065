// SPDX-License-Identifier: GPL-3.0-or-later
// Lays out the demo classroom: a program folder with the shared works folder, sample works, their
// memos and pictures, and a MicroWorlds EX folder with its menu file and picture libraries.
#include "portable/TextCodec.h"

#include <QColor>
#include <QDate>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QTextStream>

namespace
{

// Each file goes out either through writeFile, which creates the parent folders and counts a short
// write as a failure, or through QImage::save on an image drawn by picture. main folds the results
// into one flag with &=, which still evaluates its right side after a failure, so one bad file
// does not keep the later ones from being written. The exit code is 2 without an argument, 1 if a
// write or save failed, and 0 otherwise. Files of the same names are overwritten, and the names of
// the day files depend on the current date.
bool writeFile(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// Draws one figure over a vertical gradient. All measures are fractions of w and h, so the same
// figure fits each size, and shape is reduced modulo 4, which lets main pass a running counter.
QImage picture(int w, int h, const QColor& sky, const QColor& thing, int shape)
{
    QImage image(w, h, QImage::Format_RGB32);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient g(0, 0, 0, h);
    g.setColorAt(0, sky.lighter(130));
    g.setColorAt(1, sky);
    // A new QImage has undefined pixels, so this fill has to cover the whole rectangle before the
    // figure is drawn.
    p.fillRect(image.rect(), g);
    // The outline grows with the picture: 640 wide gives a pen of 10, 160 wide gives 2, and the
    // lower bound of 1 keeps tiny pictures from getting width 0.
    p.setPen(QPen(thing.darker(160), std::max(1, w / 60)));
    p.setBrush(thing);
    const QRectF r(w * 0.25, h * 0.25, w * 0.5, h * 0.5);
    switch (shape % 4) {
    case 0:
        p.drawEllipse(r);
        break;
    case 1:
        p.drawRect(r);
        break;
    case 2: {
        QPolygonF tri;
        tri << QPointF(w / 2.0, h * 0.15) << QPointF(w * 0.85, h * 0.85)
            << QPointF(w * 0.15, h * 0.85);
        p.drawPolygon(tri);
        break;
    }
    default:
        p.drawRoundedRect(r, w / 10.0, h / 10.0);
        p.setBrush(Qt::white);
        p.drawEllipse(QRectF(w * 0.4, h * 0.4, w * 0.2, h * 0.2));
        break;
    }
    return image;
}

} // namespace

int main(int argc, char** argv)
{
    // Has to be set before QGuiApplication is constructed, because the constructor picks the
    // platform plugin; offscreen lets the program draw without a display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    if (argc < 2) {
        QTextStream(stderr) << "usage: make_classroom <program folder>\n";
        return 2;
    }
    const QString root = QString::fromLocal8Bit(argv[1]);
    const QString shared = root + QStringLiteral("/【みんなのLOGO】");
    bool ok = true;

    struct Work {
        const char* name;
        QColor sky;
        QColor thing;
        int shape;
    };
    const Work works[] = {
        {"うみのさかな", QColor(40, 120, 220), QColor(255, 140, 0), 0},
        {"ロケット", QColor(20, 20, 70), QColor(230, 230, 240), 2},
        {"turtle_dance", QColor(120, 200, 120), QColor(40, 120, 40), 3},
    };
    for (const Work& w : works) {
        const QString base = shared + '/' + QString::fromUtf8(w.name);
        ok &= writeFile(base + ".mwx", QByteArray("MWX demo work: ") + w.name + "\n");
        QDir().mkpath(shared);
        ok &= picture(640, 480, w.sky, w.thing, w.shape).save(base + ".jpeg", "JPEG", 90);
    }
    // One memo in UTF-8 with a byte-order mark, one in Shift_JIS without one.
    ok &= writeFile(shared + QStringLiteral("/うみのさかな.txt"),
                    portable::encodeWithBom(
                        QStringLiteral("さかながおよぐよ。\r\nくりかえしをつかったよ。\r\n"),
                        portable::TextEncoding::Utf8));
    ok &= writeFile(shared + QStringLiteral("/ロケット.txt"),
                    portable::encodeCp932(QStringLiteral(
                        "ロケットが　とぶ　さくひん。\r\nボタンで　はっしゃ！\r\n")));
    ok &= picture(320, 240, QColor(250, 250, 200), QColor(200, 60, 60), 1)
              .save(shared + QStringLiteral("/turtle_dance.bmp"), "BMP");

    // Day memos and a day picture in this month, so that the calendar marks some days. They are
    // named as Gallerio names them under the Japanese short date format (yyyy/MM/dd).
    const QDate today = QDate::currentDate();
    // Run on the 10th, the last two entries are the same day, so the third memo overwrites the
    // second and two day memos remain instead of three.
    const QDate days[] = {QDate(today.year(), today.month(), 3),
                          QDate(today.year(), today.month(), 10), today};
    const QString dayMemos[] = {QStringLiteral("きょうは　かめを　うごかした。\r\n"),
                                QStringLiteral("ロケットの　ボタンを　つくった。\r\n"),
                                QStringLiteral("さかなの　えを　かいた。\r\n")};
    for (int i = 0; i < 3; ++i) {
        const QString day = shared + '/' + days[i].toString(QStringLiteral("yyyy_MM_dd"));
        ok &= writeFile(day + ".txt",
                        portable::encodeWithBom(dayMemos[i], portable::TextEncoding::Utf8));
    }
    ok &= picture(320, 240, QColor(200, 230, 255), QColor(60, 160, 60), 2)
              .save(shared + '/' + days[1].toString(QStringLiteral("yyyy_MM_dd")) + ".jpeg", "JPEG",
                    90);

    const QString mwex = root + QStringLiteral("/MWEX");
    // StandinWindow::kanjiMenus searches the file of this name for this very word.
    ok &= writeFile(mwex + QStringLiteral("/MWEx.ini"), "Kanji");
    const char* libraries[] = {"Button", "Illustrations", "Landscape1", "Landscape2", "Shape"};
    int n = 0;
    for (const char* library : libraries) {
        const QString folder = mwex + QStringLiteral("/Graphics/") + QString::fromLatin1(library);
        // Unlike writeFile, QImage::save creates no folders, so the library folder must exist
        // before the first picture.
        QDir().mkpath(folder);
        for (int i = 0; i < 4; ++i, ++n) {
            // n keeps counting across the libraries, so hues and shapes differ from one to the
            // next; the figure's hue lies opposite the background's. For n = 10 the sky gets 370 %
            // 360 = 10 and the figure 550 % 360 = 190.
            const QColor sky = QColor::fromHsv((n * 37) % 360, 120, 230);
            const QColor thing = QColor::fromHsv((n * 37 + 180) % 360, 200, 200);
            const QImage img = picture(160 + 40 * i, 120 + 20 * i, sky, thing, n);
            const QString name = QStringLiteral("%1/%2%3")
                                     .arg(folder, QString::fromLatin1(library).toLower())
                                     .arg(i + 1);
            // Each library gets both formats: Button holds button1.jpg to button3.jpg and
            // button4.bmp.
            ok &= (i == 3) ? img.save(name + ".bmp", "BMP") : img.save(name + ".jpg", "JPEG", 90);
        }
    }
    if (!ok) {
        QTextStream(stderr) << "could not lay out the demo classroom in " << root << "\n";
        return 1;
    }
    return 0;
}
